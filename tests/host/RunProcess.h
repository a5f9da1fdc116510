// Running a program from a test: its exit status and what it printed, with a time limit, and
// background processes (servers) that are stopped when the test ends.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace hosttest {

struct Outcome {
  int Status = -1;   // exit status, or -1 when killed or not started
  bool TimedOut = false;
  std::string Out, Err;
};

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Starts a program with stdout and stderr going to files (and its stdin reading from `input`
// when that is a descriptor, whose other end `closeInChild` the program does not keep); returns
// its pid or -1.
inline pid_t Spawn(const std::vector<std::string>& args, const std::string& outPath, const std::string& errPath,
                   const std::vector<std::string>& extraEnv = {}, int input = -1, int closeInChild = -1) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (input >= 0) {
    posix_spawn_file_actions_adddup2(&actions, input, 0);
    posix_spawn_file_actions_addclose(&actions, input);
    if (closeInChild >= 0) posix_spawn_file_actions_addclose(&actions, closeInChild);
  }
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // The extra variables replace the process's own of the same name.
  std::vector<std::string> envStrings;
  for (char** e = environ; *e; ++e) {
    const std::string entry(*e);
    const std::string name = entry.substr(0, entry.find('=') + 1);
    bool replaced = false;
    for (const auto& x : extraEnv) replaced = replaced || x.rfind(name, 0) == 0;
    if (!replaced) envStrings.push_back(entry);
  }
  for (const auto& e : extraEnv) envStrings.push_back(e);
  std::vector<char*> env;
  for (auto& e : envStrings) env.push_back(e.data());
  env.push_back(nullptr);
  pid_t pid = -1;
  const int r = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  return r == 0 ? pid : -1;
}

// Polls done() every 20 ms until it holds; false when `seconds` passed first.
inline bool WaitFor(double seconds, const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Waits for a process up to the limit; kills it when the limit passes.
inline int WaitFor(pid_t pid, double seconds, bool* timedOut) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000));
  *timedOut = false;
  for (;;) {
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (r < 0) return -1;
    if (std::chrono::steady_clock::now() > deadline) {
      *timedOut = true;
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Runs a program to its end (at most `seconds`).
inline Outcome Run(const std::vector<std::string>& args, double seconds = 120.0,
                   const std::vector<std::string>& extraEnv = {}) {
  static int counter = 0;
  const std::string base = "/tmp/quellin-host-test-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
  Outcome o;
  const pid_t pid = Spawn(args, base + ".out", base + ".err", extraEnv);
  if (pid < 0) return o;
  o.Status = WaitFor(pid, seconds, &o.TimedOut);
  o.Out = ReadText(base + ".out");
  o.Err = ReadText(base + ".err");
  std::remove((base + ".out").c_str());
  std::remove((base + ".err").c_str());
  return o;
}

// A process that runs in the background for the length of a test and is stopped (TERM, then
// KILL) when it goes out of scope.
class Background {
 public:
  // With `input`, the process reads its standard input from what Send writes.
  Background(const std::vector<std::string>& args, const std::string& logBase,
             const std::vector<std::string>& extraEnv = {}, bool input = false)
      : Log_(logBase) {
    int pipeEnds[2] = {-1, -1};
    if (input && pipe(pipeEnds) == 0) {
      Pid_ = Spawn(args, logBase + ".out", logBase + ".err", extraEnv, pipeEnds[0], pipeEnds[1]);
      close(pipeEnds[0]);
      Input_ = pipeEnds[1];
    } else {
      Pid_ = Spawn(args, logBase + ".out", logBase + ".err", extraEnv);
    }
  }
  // Stops the process and removes its logs (a failing test has shown them already).
  ~Background() {
    if (Input_ >= 0) close(Input_);
    Stop();
    std::remove((Log_ + ".out").c_str());
    std::remove((Log_ + ".err").c_str());
  }
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;
  bool Started() const { return Pid_ > 0; }
  bool Running() const {
    if (Pid_ <= 0) return false;
    int status = 0;
    return waitpid(Pid_, &status, WNOHANG) == 0;
  }
  // Stops the process; returns its exit status (-1 when it had to be killed).
  int Stop() {
    if (Pid_ <= 0) return Status_;
    kill(Pid_, SIGTERM);
    bool timedOut = false;
    Status_ = WaitFor(Pid_, 5.0, &timedOut);
    Pid_ = -1;
    return Status_;
  }
  std::string Log() const { return ReadText(Log_ + ".out") + ReadText(Log_ + ".err"); }
  // Writes a text to the process's standard input; false when it has none or the write failed.
  bool Send(const std::string& text) {
    return Input_ >= 0 && write(Input_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  }

 private:
  std::string Log_;
  int Input_ = -1;
  pid_t Pid_ = -1;
  int Status_ = -1;
};

}  // namespace hosttest
