// Whole real-time identifications at the settings that weigh most on the processing routine: the
// defaults with one and eight channels, long band-limited sweeps (the longest one also as a single
// sweep, whose one period is transformed over twice its length) and the longest MLS with eight
// channels, and the shortest blocks at the highest rate. The validator's call-time rows and the
// processing benchmark run the same table.
#pragma once

#include <cstdint>

#include "hostlib/HostLib.h"

namespace hostlib {

struct HeavyRun {
  const char* Name;
  int32_t Rate, Block, Channels;
  int32_t Signal;       // SignalSweep or SignalMls
  int32_t Length;       // sweep length, or MLS order
  int32_t Repetitions;  // sweep repetitions (the MLS plays its default three periods)
};

inline constexpr HeavyRun kHeavyRuns[] = {
    {"defaults, 1 channel", 48000, 1024, 1, SignalSweep, 16384, 3},
    {"defaults, 8 channels", 48000, 1024, 8, SignalSweep, 16384, 3},
    {"sweep 2^18 x 2, 8 channels, band-limited", 48000, 1024, 8, SignalSweep, 1 << 18, 2},
    {"sweep 2^20 x 2, 8 channels, band-limited", 48000, 1024, 8, SignalSweep, 1 << 20, 2},
    {"MLS order 20, 8 channels", 48000, 1024, 8, SignalMls, 20, 3},
    {"192 kHz, block 64, sweep 2^16 x 3, 8 channels", 192000, 64, 8, SignalSweep, 1 << 16, 3},
    {"sweep 2^20 x 1, 8 channels, band-limited", 48000, 1024, 8, SignalSweep, 1 << 20, 1},
};

// A loaded instance set up for the run: channels, real-time mode, the signal with its length,
// band-limiting on, and external save mode 1 (no dialog and no file at completion).
inline void SetUpHeavyRun(Instance& instance, const HeavyRun& run) {
  instance.SetInt(ParamInputChannel, run.Channels);
  instance.SetInt(ParamMode, ModeRealTime);
  instance.SetInt(ParamIdentificationSignal, run.Signal);
  if (run.Signal == SignalMls) {
    instance.SetInt(ParamMlsOrder, run.Length);
  } else {
    instance.SetInt(ParamSweepLength, run.Length);
    instance.SetInt(ParamSweepRepetitions, run.Repetitions);
  }
  instance.SetInt(ParamFilterIrByBandPass, 1);
  instance.SetInt(ParamExternalSaveMode, 1);
}

}  // namespace hostlib
