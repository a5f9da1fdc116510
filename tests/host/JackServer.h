// A JACK server of a test's own (jackd with the dummy backend) and what tests that run JACK
// clients share: whether a program is installed, and waiting for the simulated room's client.
#pragma once

#include "RunProcess.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace hosttest {

inline bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string rest = path ? path : "";
  while (!rest.empty()) {
    const auto colon = rest.find(':');
    const std::string dir = rest.substr(0, colon);
    if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    if (colon == std::string::npos) break;
    rest = rest.substr(colon + 1);
  }
  return false;
}

// Whether this process may schedule a thread in real time (SCHED_FIFO), as a JACK server and its
// clients' process threads then are.
inline bool CanRunRealTime() {
  bool allowed = false;
  std::thread probe([&] {
    sched_param param{};
    param.sched_priority = 1;
    allowed = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
  });
  probe.join();
  return allowed;
}

// A JACK server of the test's own, with the dummy backend at 48000 Hz and the given period, under
// a unique name that the environment hands to every client; stopped when the test ends. Without
// `realtime` the server and its clients run at normal priority.
struct JackServer {
  explicit JackServer(int period, bool realtime = false)
      : Name("quellin-test-" + std::to_string(getpid()) + "-" + std::to_string(period)),
        Logs((std::filesystem::temp_directory_path() / Name).string()),
        Env{"JACK_NO_AUDIO_RESERVATION=1", "JACK_DEFAULT_SERVER=" + Name},
        Jackd(Arguments(Name, period, realtime), Logs + "-jackd", Env) {}
  static std::vector<std::string> Arguments(const std::string& name, int period, bool realtime) {
    std::vector<std::string> args = {"jackd", "-n", name};
    if (!realtime) args.push_back("-r");
    for (const char* a : {"-d", "dummy", "-r", "48000", "-p"}) args.push_back(a);
    args.push_back(std::to_string(period));
    return args;
  }
  std::string Name, Logs;
  std::vector<std::string> Env;
  Background Jackd;
};

// Waits until the room says it is a client of the server, which it prints once its ports are
// registered and it runs; a measurement started before that finds no port to connect to.
inline bool RoomReady(const Background& room, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    if (room.Log().find(" as JACK client ") != std::string::npos) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace hosttest
