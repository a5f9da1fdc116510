// Timing two ways of doing the same frame in turns within one run, frame by frame, so that a
// change in the machine's load weighs on both alike; the counters give each one's time per frame
// and their ratio.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>

namespace bench {

template <class Ours, class Bare>
void TimeInTurns(benchmark::State& state, Ours&& ours, Bare&& bare) {
  using Clock = std::chrono::steady_clock;
  Clock::duration oursTotal{}, bareTotal{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    ours();
    const auto t1 = Clock::now();
    bare();
    const auto t2 = Clock::now();
    oursTotal += t1 - t0;
    bareTotal += t2 - t1;
  }
  // The iteration time holds both; the counters part them.
  const double frames = static_cast<double>(state.iterations());
  const double oursSeconds = std::chrono::duration<double>(oursTotal).count();
  const double bareSeconds = std::chrono::duration<double>(bareTotal).count();
  state.counters["ours_us"] = oursSeconds / frames * 1e6;
  state.counters["bare_us"] = bareSeconds / frames * 1e6;
  state.counters["ratio_to_bare"] = oursSeconds / bareSeconds;
}

}  // namespace bench
