// The calibration meters: per-block input and output levels with their smoothing, and the short
// oscilloscope traces of each signal, all written on the audio thread.
#pragma once

#include "engine/Engine.h"

namespace engine {

// Input meter of a connected channel: x is the channel's converted block of count samples after
// its gains (overwritten); the mean square is taken over meanCount samples (the first input pin's
// count).
void MeterInput(EngineState plugin, ChannelRecord& channel, double* x, int count, int meanCount);

// A channel without a connected pin reads -96 dB at once, with an empty trace (all zeros).
void MeterUnconnected(ChannelRecord& channel);

// Output meter over the first count samples of OutputBlock.
void MeterOutput(EngineState plugin, int count);

}  // namespace engine
