// The start of a real-time run: StartProcessing at the rows of hostlib::kHeavyRuns, each on an
// instance loaded afresh (a new process's memory, as a user's first run has it), timed by the wall
// clock. "start_ms" is the call's duration; "start_of_50ms" the same as a fraction of 50 ms, the
// most a host's start button should wait; "start_of_record" as a fraction of the recording's
// duration. Loading and setting up the instance are not timed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <iterator>

#include "InProcessHost.h"
#include "hostlib/HeavyRuns.h"
#include "plugin/PlugIn.h"

namespace {

void Start(benchmark::State& state) {
  const hostlib::HeavyRun& r = hostlib::kHeavyRuns[state.range(0)];
  double seconds = 0.0, recorded = 0.0;
  for (auto _ : state) {
    hostlib::Instance host(bench::InProcessLibrary(), bench::HostFor(r.Channels, r.Block, r.Rate));
    if (!host.Load()) {
      state.SkipWithError("LoadEffect failed");
      return;
    }
    hostlib::SetUpHeavyRun(host, r);
    const auto t0 = std::chrono::steady_clock::now();
    host.StartProcessing();
    const double dt = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(dt);
    seconds += dt;
    recorded += static_cast<double>(PlugIn::From(host.Effect())->Buffers.RecordLength) / r.Rate;
    host.StopProcessing();
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["start_ms"] = 1e3 * seconds / runs;
  state.counters["start_of_50ms"] = seconds / runs / 0.05;
  state.counters["start_of_record"] = recorded > 0.0 ? seconds / recorded : 0.0;
}

}  // namespace

BENCHMARK(Start)
    ->DenseRange(0, static_cast<int>(std::size(hostlib::kHeavyRuns)) - 1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

BENCHMARK_MAIN();
