// The per-block processing routine and the calibration step at stop.
#pragma once

#include <cstdint>

struct PinFormat;
class PlugIn;

// Runs one block on the audio thread: converts the input pins, records or meters them, writes the
// stimulus to the first output pin and advances a real-time identification. Returns 1.
int32_t ProcessBlock(PlugIn& plugin, PinFormat** in, PinFormat** out);

// Turns the dialled-in input gains into calibration factors when "SPL Calibr." is on (at stop).
void SplCalibration(PlugIn& plugin);
