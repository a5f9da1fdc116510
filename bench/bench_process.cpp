// A whole real-time identification at the defaults (48000 Hz, 1024-sample blocks, logarithmic
// sweep of 16384 samples, three repetitions, half a second of silence) through the processing
// routine, with 1 and 8 input channels on the simulated loopback. Only the processing calls are
// timed. Reports the ratio of the run's real time to its processing time ("x_realtime") and the
// longest single call as a fraction of one block's duration ("max_call_of_block"), both by the
// wall clock; the same two figures by the calling thread's CPU time ("x_realtime_cpu",
// "max_call_cpu_of_block") leave out the time a busy machine keeps the thread waiting.
//
// A calibration run with "Silence" at 192000 Hz, 64-sample blocks and 8 input channels: the
// longest scopes (5 s each, nine of them) with the shortest blocks, where the scopes' upkeep
// decides whether the routine keeps up with real time. Same figures.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <vector>

#include "Loopback.h"
#include "host/Abi.h"
#include "hostlib/HostLib.h"
#include "plugin/PlugIn.h"

// The plug-in's exports, linked into this program.
extern "C" void ZRKORBDefProps(char name[12], int32_t* value, void* props);
extern "C" ZREffect* LoadEffect(HostCallback callback, intptr_t hostValue, intptr_t parentWindow);
extern "C" int32_t UnLoadEffect(ZREffect* effect);

namespace {

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

hostlib::PluginLibrary& InProcessLibrary() {
  // The plug-in is linked into this program; the host-side library calls its exports directly.
  static hostlib::PluginLibrary library;
  library.DefProps = &ZRKORBDefProps;
  library.Load = &LoadEffect;
  library.Unload = &UnLoadEffect;
  return library;
}

// The figures both benchmarks report, gathered over the timed processing calls.
struct CallFigures {
  double Processed = 0.0, Longest = 0.0, ProcessedCpu = 0.0, LongestCpu = 0.0, Played = 0.0;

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
    return dt;
  }

  void Report(benchmark::State& state, int block, int rate) const {
    const double blockSeconds = static_cast<double>(block) / rate;
    state.counters["x_realtime"] = Processed > 0.0 ? Played / Processed : 0.0;
    state.counters["max_call_of_block"] = Longest / blockSeconds;
    state.counters["x_realtime_cpu"] = ProcessedCpu > 0.0 ? Played / ProcessedCpu : 0.0;
    state.counters["max_call_cpu_of_block"] = LongestCpu / blockSeconds;
  }
};

quellin::hostdrivers::LoopbackConfig LoopFor(int channels, int block, std::vector<double> response) {
  quellin::hostdrivers::LoopbackConfig lc;
  lc.BlockLength = block;
  lc.InputLatency = block;
  lc.Responses.assign(static_cast<size_t>(channels), response);
  return lc;
}

hostlib::HostConfig HostFor(int channels, int block, int rate) {
  hostlib::HostConfig hc;
  hc.BlockLength = block;
  hc.SampleRate = rate;
  hc.InputLatency = block;
  hc.InputPins = channels;
  return hc;
}

void DefaultRun(benchmark::State& state) {
  const int channels = static_cast<int>(state.range(0));
  const int block = 1024, rate = 48000;
  CallFigures figures;
  for (auto _ : state) {
    quellin::hostdrivers::Loopback loop(LoopFor(channels, block, {0.0, 0.0, 0.5}));
    hostlib::Instance host(InProcessLibrary(), HostFor(channels, block, rate));
    if (!host.Load()) {
      state.SkipWithError("LoadEffect failed");
      return;
    }
    host.SetInt(ParamInputChannel, channels);
    host.SetInt(ParamMode, ModeRealTime);
    host.SetInt(ParamExternalSaveMode, 1);  // no dialog and no file at completion
    host.StartProcessing();
    PlugIn& p = *PlugIn::From(host.Effect());
    double seconds = 0.0;
    int calls = 0;
    while (p.Saving.RunComplete.load(std::memory_order_acquire) == 0 && calls < 1000) {
      seconds += figures.Call(host, loop);
      ++calls;
    }
    host.StopProcessing();
    if (p.Saving.RunComplete.load() == 0) {
      state.SkipWithError("the run did not complete");
      return;
    }
    state.SetIterationTime(seconds);
    figures.Played += static_cast<double>(calls) * block / rate;
  }
  figures.Report(state, block, rate);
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
BENCHMARK(DefaultRun)->Arg(1)->Arg(8)->UseManualTime()->Unit(benchmark::kMillisecond)
    ->Iterations(10);

BENCHMARK_MAIN();
