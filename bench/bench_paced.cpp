// Real-time identifications called the way a sound card calls them: one block at each block's
// deadline, at the rows of hostlib::kHeavyRuns, each row one whole run in real time. Unpaced
// benchmarks (bench_process) hide how long a user waits for the result, because there a period of
// trailing passes in milliseconds; here it takes its real duration.
//
// Per row, all from the same run:
// - "done_after_last_s": from the call that delivered the last recorded sample to the run's
//   completion (impulse responses ready), and "saved_after_last_s" to "Identification State:
//   Done" reported by the save thread;
// - "estimate_last_s": from the end of the call that handed the last period to the estimation
//   worker to the completion, which is about the estimation time of that period; "excess_s" is
//   done_after_last_s minus it, the time the result waits beyond its own estimation;
// - "max_call_of_block", "p999_call_of_block": the longest call and the 99.9th percentile of the
//   calls, by the wall clock, over one block's duration; "max_call_cpu_of_block" the longest by
//   the calling thread's CPU time;
// - "floor_max_call_of_block": the machine's floor, the longest of the same host's muted calls
//   (a call then only clears its output) paced the same way for up to 5 s after the run.
// The figures are fractions and seconds measured within one run; on a shared machine compare
// rows and builds measured side by side.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <iterator>
#include <vector>

#include "InProcessHost.h"
#include "hostlib/HeavyRuns.h"
#include "plugin/PlugIn.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void SleepUntil(Clock::time_point t) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  timespec until{};
  until.tv_sec = static_cast<time_t>(ns / 1000000000);
  until.tv_nsec = static_cast<long>(ns % 1000000000);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) != 0) {
  }
}

// Calls of one paced stream, timed by the wall clock and the calling thread's CPU time.
struct PacedCalls {
  std::vector<double> Wall;
  double LongestCpu = 0.0;

  void Call(hostlib::Instance& host, quellin::hostdrivers::Loopback& loop) {
    loop.BeginBlock();
    const double c0 = bench::ThreadCpuSeconds();
    const auto t0 = Clock::now();
    host.Process(loop.InputPins(), loop.OutputPins());
    Wall.push_back(Seconds(Clock::now() - t0));
    LongestCpu = std::max(LongestCpu, bench::ThreadCpuSeconds() - c0);
    loop.EndBlock();
  }
  double Longest() const { return Wall.empty() ? 0.0 : *std::max_element(Wall.begin(), Wall.end()); }
  double Percentile999() {
    if (Wall.empty()) return 0.0;
    const std::size_t k = Wall.size() - 1 - Wall.size() / 1000;
    std::nth_element(Wall.begin(), Wall.begin() + static_cast<std::ptrdiff_t>(k), Wall.end());
    return Wall[k];
  }
};

// True once the run's last period has been handed to the worker (the set that holds it says so).
bool LastHandedOver(const PlugIn& p) {
  for (const PeriodSet& set : p.Worker.Sets)
    if (set.Last) return true;
  return false;
}

void PacedRun(benchmark::State& state) {
  const hostlib::HeavyRun& r = hostlib::kHeavyRuns[state.range(0)];
  const auto block = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
      static_cast<double>(r.Block) / r.Rate));
  PacedCalls calls, floor;
  double doneAfter = 0.0, savedAfter = 0.0, estimate = 0.0;
  for (auto _ : state) {
    quellin::hostdrivers::Loopback loop(bench::LoopFor(r.Channels, r.Block, {0.0, 0.0, 0.5}));
    hostlib::Instance host(bench::InProcessLibrary(), bench::HostFor(r.Channels, r.Block, r.Rate));
    PlugIn* plugin = bench::StartHeavyRun(state, host, r);
    if (!plugin) return;
    PlugIn& p = *plugin;
    calls.Wall.reserve(calls.Wall.size() + static_cast<std::size_t>(p.Buffers.RecordLength / r.Block + 4096));
    const auto start = Clock::now();
    const auto limit = start + std::chrono::seconds(120) +
                       std::chrono::duration_cast<Clock::duration>(block * (p.Buffers.RecordLength / r.Block));
    Clock::time_point lastSample{}, handedOver{}, done{}, saved{};
    auto deadline = start;
    while (saved == Clock::time_point{} && Clock::now() < limit) {
      // Between calls, look for the completion and the save thread's report every millisecond.
      for (;;) {
        const auto now = Clock::now();
        if (done == Clock::time_point{} && p.Saving.RunComplete.load(std::memory_order_acquire) != 0) done = now;
        if (saved == Clock::time_point{} && p.Saving.SaveDone.Load() != 0) saved = now;
        if (now >= deadline) break;
        SleepUntil(std::min(deadline, now + std::chrono::milliseconds(1)));
      }
      if (saved != Clock::time_point{}) break;
      const auto called = Clock::now();
      calls.Call(host, loop);
      if (lastSample == Clock::time_point{} && p.Run.CapturePosition >= p.Buffers.RecordLength) lastSample = called;
      if (handedOver == Clock::time_point{} && LastHandedOver(p)) handedOver = Clock::now();
      deadline += block;
    }
    if (saved == Clock::time_point{} || done == Clock::time_point{}) {
      state.SkipWithError("the run did not complete");
      return;
    }
    host.StopProcessing();
    doneAfter += Seconds(done - lastSample);
    savedAfter += Seconds(saved - lastSample);
    estimate += Seconds(done - handedOver);

    host.SetInt(ParamMute, 1);
    const auto f0 = Clock::now();
    const auto floorEnd = f0 + std::min(std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(5)),
                                        Clock::now() - start);
    for (auto t = f0; t < floorEnd; t += block) {
      SleepUntil(t);
      floor.Call(host, loop);
    }
  }
  const double blockSeconds = static_cast<double>(r.Block) / r.Rate;
  const double runs = static_cast<double>(state.iterations());
  state.counters["done_after_last_s"] = doneAfter / runs;
  state.counters["saved_after_last_s"] = savedAfter / runs;
  state.counters["estimate_last_s"] = estimate / runs;
  state.counters["excess_s"] = (doneAfter - estimate) / runs;
  state.counters["max_call_of_block"] = calls.Longest() / blockSeconds;
  state.counters["p999_call_of_block"] = calls.Percentile999() / blockSeconds;
  state.counters["max_call_cpu_of_block"] = calls.LongestCpu / blockSeconds;
  state.counters["floor_max_call_of_block"] = floor.Longest() / blockSeconds;
}

}  // namespace

BENCHMARK(PacedRun)->DenseRange(0, static_cast<int>(std::size(hostlib::kHeavyRuns)) - 1)->Unit(benchmark::kSecond)->Iterations(1);

BENCHMARK_MAIN();
