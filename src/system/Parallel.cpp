// Shares of work on threads, and the count of cores they may use.
#include "system/Parallel.h"

#include <sched.h>

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

namespace sys {

int UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0) return std::max(CPU_COUNT(&set), 1);
  return std::max(static_cast<int>(std::thread::hardware_concurrency()), 1);
}

void RunShares(int count, const std::function<void(int)>& share) {
  // Joined on every way out.
  struct Helpers : std::vector<std::thread> {
    ~Helpers() {
      for (std::thread& h : *this)
        if (h.joinable()) h.join();
    }
  } helpers;
  std::vector<int> here;  // shares no thread could be started for
  for (int t = 1; t < count; ++t) {
    try {
      helpers.emplace_back([&share, t] { share(t); });
    } catch (const std::system_error&) {
      here.push_back(t);
    }
  }
  if (count > 0) share(0);
  for (int t : here) share(t);
}

dsp::SharedWork SharedWorkOnThreads(int workers) { return {workers, RunShares}; }

}  // namespace sys
