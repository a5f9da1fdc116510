// The calibration meters: per-block input and output levels with their smoothing, and the short
// oscilloscope traces of each signal, all written on the audio thread.
#pragma once

#include <vector>

class PlugIn;
struct ChannelRecord;

namespace engine {

// Scrolls the trace by count places and appends x * scale, or, for a block at least as long as
// the trace, replaces it by the block's tail. Elements are stored race-free (SharedViews.h).
void UpdateScope(std::vector<double>& scope, const double* x, int count, double scale);

// Input meter of a connected channel: x is the channel's converted block of count samples after
// its gains (overwritten); the mean square is taken over meanCount samples (the first input pin's
// count).
void MeterInput(PlugIn& plugin, ChannelRecord& channel, double* x, int count, int meanCount);

// A channel without a connected pin reads -96 dB at once, with an empty trace.
void MeterUnconnected(ChannelRecord& channel);

// Output meter over the first count samples of OutputBlock.
void MeterOutput(PlugIn& plugin, int count);

}  // namespace engine
