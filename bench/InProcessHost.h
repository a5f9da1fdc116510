// The host side of the processing benchmarks: the plug-in linked into the benchmark program and
// called through the host-side library, with the simulated loopback's pins.
#pragma once

#include <benchmark/benchmark.h>

#include <ctime>
#include <vector>

#include "Loopback.h"
#include "host/Abi.h"
#include "hostlib/HeavyRuns.h"
#include "hostlib/HostLib.h"
#include "plugin/PlugIn.h"

// The plug-in's exports, linked into the benchmark program.
extern "C" void ZRKORBDefProps(char name[12], int32_t* value, void* props);
extern "C" ZREffect* LoadEffect(HostCallback callback, intptr_t hostValue, intptr_t parentWindow);
extern "C" int32_t UnLoadEffect(ZREffect* effect);

namespace bench {

inline double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

inline hostlib::PluginLibrary& InProcessLibrary() {
  static hostlib::PluginLibrary library;
  library.DefProps = &ZRKORBDefProps;
  library.Load = &LoadEffect;
  library.Unload = &UnLoadEffect;
  return library;
}

// A loopback of `channels` inputs, each through `response`, one block of input latency.
inline quellin::hostdrivers::LoopbackConfig LoopFor(int channels, int block, std::vector<double> response) {
  quellin::hostdrivers::LoopbackConfig lc;
  lc.BlockLength = block;
  lc.InputLatency = block;
  lc.Responses.assign(static_cast<size_t>(channels), response);
  return lc;
}

inline hostlib::HostConfig HostFor(int channels, int block, int rate) {
  hostlib::HostConfig hc;
  hc.BlockLength = block;
  hc.SampleRate = rate;
  hc.InputLatency = block;
  hc.InputPins = channels;
  return hc;
}

// Loads the plug-in into `host`, sets it up for the heavy row and starts processing. Null, with
// the benchmark skipped, when the plug-in does not load.
inline PlugIn* StartHeavyRun(benchmark::State& state, hostlib::Instance& host, const hostlib::HeavyRun& row) {
  if (!host.Load()) {
    state.SkipWithError("LoadEffect failed");
    return nullptr;
  }
  hostlib::SetUpHeavyRun(host, row);
  host.StartProcessing();
  return PlugIn::From(host.Effect());
}

}  // namespace bench
