// The per-block processing routine and the calibration step at stop.
#pragma once

#include <cstdint>

#include "plugin/PlugIn.h"

struct PinFormat;

// What the processing routine works on: the run state and buffers it writes, the settings and
// values it only reads, and the hand-over of completed periods to the estimation worker. Made from
// the plug-in at each call; it holds references only.
struct EngineState {
  EngineState(PlugIn& p)  // NOLINT: implicit on purpose, every engine step takes a plug-in
      : Settings(p.Settings), Derived(p.Derived), Host(p.Host), Run(p.Run), Buffers(p.Buffers), Worker(p.Worker) {}
  const PlugInSettings& Settings;
  const DerivedValues& Derived;
  const HostValues& Host;
  RunState& Run;
  RunBuffers& Buffers;
  EstimationWorker& Worker;
};

// Runs one block on the audio thread: converts the input pins, records or meters them, writes the
// stimulus to the first output pin and advances a real-time identification. Returns 1.
int32_t ProcessBlock(PlugIn& plugin, PinFormat** in, PinFormat** out);
