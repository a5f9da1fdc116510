// This process's child processes and their states, read from /proc, for the tests that see the
// plug-in's background measuring child come and go.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

struct ChildProcess {
  pid_t Pid;
  char State;  // R, S, D, Z (a zombie: ended, not reaped)...
};

inline std::vector<ChildProcess> ChildProcesses() {
  namespace fs = std::filesystem;
  std::vector<ChildProcess> children;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "stat");
    std::string line;
    if (!std::getline(in, line)) continue;
    const auto close = line.rfind(')');  // the command name may hold spaces
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 1));
    char state = 0;
    pid_t parent = 0;
    if (rest >> state >> parent && parent == getpid())
      children.push_back({static_cast<pid_t>(std::stol(name)), state});
  }
  return children;
}

// The child processes once there is one, or none after `seconds`.
inline std::vector<ChildProcess> WaitForChildProcess(double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  std::vector<ChildProcess> children;
  while ((children = ChildProcesses()).empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return children;
}

}  // namespace testsupport
