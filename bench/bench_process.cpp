// Whole real-time identifications through the processing routine on the simulated loopback, at
// seven settings: the defaults (48000 Hz, 1024-sample blocks, logarithmic sweep of 16384 samples,
// three repetitions, half a second of silence) with 1 and 8 input channels; 8 channels with
// band-limited sweeps of 2^18 and 2^20 samples, two repetitions each; 8 channels with the MLS of
// order 20; 8 channels at 192000 Hz with 64-sample blocks and a sweep of 2^16 samples, three
// repetitions; and 8 channels with one band-limited sweep of 2^20 samples. Each reports times
// real time, the longest call over its block and the 99.9th percentile of its calls over its
// block (WholeRun).
//
// Beside them, each row gives the machine's floor for the longest call ("floor_max_call_..."):
// after each run the same host calls the plug-in muted (a call only clears its output), back to
// back for as long as the run took. What the machine adds to a call at random (interrupts, a
// hypervisor taking the core) comes at a rate per second, not per call, and shows in the floor's
// longest call; a row whose longest call is no longer than its floor has no long call of its own.
//
// A calibration run with "Silence" at 192000 Hz, 64-sample blocks and 8 input channels: the
// longest scopes (5 s each, nine of them) with the shortest blocks, where the scopes' upkeep
// decides whether the routine keeps up with real time. Reports the ratio of the audio's duration
// to the processing time ("x_realtime") and the longest single call as a fraction of one block's
// duration ("max_call_of_block"), both by the wall clock; the same two by the calling thread's CPU
// time ("x_realtime_cpu", "max_call_cpu_of_block") leave out the time a busy machine keeps the
// thread waiting.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <vector>

#include "InProcessHost.h"
#include "hostlib/HeavyRuns.h"
#include "plugin/PlugIn.h"

namespace {

using bench::HostFor;
using bench::InProcessLibrary;
using bench::LoopFor;
using bench::ThreadCpuSeconds;

// The figures both benchmarks report, gathered over the timed processing calls.
struct CallFigures {
  double Processed = 0.0, Longest = 0.0, ProcessedCpu = 0.0, LongestCpu = 0.0, Played = 0.0;
  bool KeepCalls = true;
  std::vector<double> CallsCpu;  // every call's CPU time, for the percentile, when KeepCalls

  // One processing call of the loopback's block, timed by the wall clock and the thread's CPU
  // clock; returns its wall-clock seconds.
  double Call(hostlib::Instance& host, quellin::hostdrivers::Loopback& loop) {
    loop.BeginBlock();
    const double c0 = ThreadCpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    host.Process(loop.InputPins(), loop.OutputPins());
    const double dt = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double dc = ThreadCpuSeconds() - c0;
    loop.EndBlock();
    Processed += dt;
    Longest = std::max(Longest, dt);
    ProcessedCpu += dc;
    LongestCpu = std::max(LongestCpu, dc);
    if (KeepCalls) CallsCpu.push_back(dc);
    return dt;
  }

  // The CPU time that 99.9 % of the calls stay within.
  double Percentile999Cpu() {
    if (CallsCpu.empty()) return 0.0;
    const std::size_t k = CallsCpu.size() - 1 - CallsCpu.size() / 1000;
    std::nth_element(CallsCpu.begin(), CallsCpu.begin() + static_cast<std::ptrdiff_t>(k), CallsCpu.end());
    return CallsCpu[k];
  }

  void Report(benchmark::State& state, int block, int rate) const {
    const double blockSeconds = static_cast<double>(block) / rate;
    state.counters["x_realtime"] = Processed > 0.0 ? Played / Processed : 0.0;
    state.counters["max_call_of_block"] = Longest / blockSeconds;
    state.counters["x_realtime_cpu"] = ProcessedCpu > 0.0 ? Played / ProcessedCpu : 0.0;
    state.counters["max_call_cpu_of_block"] = LongestCpu / blockSeconds;
  }
};

// One whole run per iteration at a row of hostlib::kHeavyRuns, the processing calls back to back until the plug-in marks the
// run complete. "x_realtime" is the recording's duration over the run's wall-clock time, from
// the first call to completion: the calls and whatever estimation is still to be done after
// the last one. "max_call_of_block" and "max_call_cpu_of_block" are the longest single call over
// one block's duration, by the wall clock and by the calling thread's CPU time.
void WholeRun(benchmark::State& state) {
  const hostlib::HeavyRun& r = hostlib::kHeavyRuns[state.range(0)];
  CallFigures figures, floor;
  floor.KeepCalls = false;
  figures.CallsCpu.reserve(1 << 20);
  double runSeconds = 0.0;
  for (auto _ : state) {
    quellin::hostdrivers::Loopback loop(LoopFor(r.Channels, r.Block, {0.0, 0.0, 0.5}));
    hostlib::Instance host(InProcessLibrary(), HostFor(r.Channels, r.Block, r.Rate));
    PlugIn* plugin = bench::StartHeavyRun(state, host, r);
    if (!plugin) return;
    PlugIn& p = *plugin;
    const auto t0 = std::chrono::steady_clock::now();
    const auto limit = t0 + std::chrono::seconds(300);
    while (p.Saving.RunComplete.load(std::memory_order_acquire) == 0 &&
           std::chrono::steady_clock::now() < limit)
      figures.Call(host, loop);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    host.StopProcessing();
    if (p.Saving.RunComplete.load() == 0) {
      state.SkipWithError("the run did not complete");
      return;
    }
    state.SetIterationTime(seconds);
    runSeconds += seconds;
    figures.Played += static_cast<double>(p.Buffers.RecordLength) / r.Rate;

    host.SetInt(ParamMute, 1);
    const auto f0 = std::chrono::steady_clock::now();
    while (std::chrono::duration<double>(std::chrono::steady_clock::now() - f0).count() < seconds)
      floor.Call(host, loop);
  }
  const double blockSeconds = static_cast<double>(r.Block) / r.Rate;
  state.counters["x_realtime"] = runSeconds > 0.0 ? figures.Played / runSeconds : 0.0;
  state.counters["max_call_of_block"] = figures.Longest / blockSeconds;
  state.counters["max_call_cpu_of_block"] = figures.LongestCpu / blockSeconds;
  state.counters["p999_call_cpu_of_block"] = figures.Percentile999Cpu() / blockSeconds;
  state.counters["floor_max_call_cpu_of_block"] = floor.LongestCpu / blockSeconds;
}

void SilentCalibration(benchmark::State& state) {
  const int channels = 8, block = 64, rate = 192000, calls = 3000;  // one second of audio
  CallFigures figures;
  for (auto _ : state) {
    quellin::hostdrivers::Loopback loop(LoopFor(channels, block, {1.0}));
    hostlib::Instance host(InProcessLibrary(), HostFor(channels, block, rate));
    if (!host.Load()) {
      state.SkipWithError("LoadEffect failed");
      return;
    }
    host.SetInt(ParamInputChannel, channels);
    host.SetInt(ParamMode, ModeCalibration);
    host.SetInt(ParamCalibrationSignal, SignalSilence);
    host.StartProcessing();
    PlugIn& p = *PlugIn::From(host.Effect());
    if (p.Buffers.OutputScope.size() != static_cast<size_t>(5 * rate)) {
      state.SkipWithError("unexpected scope length");
      return;
    }
    double seconds = 0.0;
    for (int k = 0; k < calls; ++k) seconds += figures.Call(host, loop);
    host.StopProcessing();
    state.SetIterationTime(seconds);
    figures.Played += static_cast<double>(calls) * block / rate;
  }
  figures.Report(state, block, rate);
}

}  // namespace

BENCHMARK(SilentCalibration)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(WholeRun)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(WholeRun)->Arg(2)->Arg(3)->Arg(4)->Arg(5)->Arg(6)->UseManualTime()->Unit(benchmark::kMillisecond)
    ->Iterations(2);

BENCHMARK_MAIN();
