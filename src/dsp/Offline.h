// The offline identification: a stored recording (the played output and every input over the
// whole run) cut into stimulus periods again and turned into one impulse response per channel
// with the same estimation step as a real-time run, under evaluation settings the user may change
// (initial silence, latency, IR length, averaging).
#pragma once

#include <functional>
#include <vector>

#include "dsp/MeasurementSettings.h"

namespace dsp {

// A plain view of a recording and the settings of its evaluation. The arrays belong to the caller.
struct OfflineRecording : MeasurementSettings {
  // A recording with nothing set reads as empty: no rate, no lengths, no band limits.
  OfflineRecording() {
    SampleRate = 0;
    MlsLength = 0;
    SweepLength = 0;
    SweepLowFrequency = 0.0;
    SweepHighFrequency = 0.0;
  }
  const double* Output = nullptr;          // the played output, aligned with the inputs
  int OutputLength = 0;                    // samples in Output
  const double* const* Inputs = nullptr;   // Channels arrays of InputLength samples
  int InputLength = 0;                     // total: the samples of the recording
  int Channels = 0;
  // One sweep recorded with the room's answer to its end after it: deconvolved linearly, as one
  // period from the start to the end of the recording over twice the sweep's length at most
  // (IsSingleSweep).
  bool SingleSweep = false;
  bool FilterIrByBandPass = true;
};

// How the computation may share its work out: Run calls share(0) on the calling thread and
// share(1) .. share(count - 1) at the same time on others (any it cannot start, on the calling
// thread after share(0)), and returns once all have ended, also when share(0) throws; count is at
// most Workers. Without Run everything is computed on the calling thread. The numerics start no
// threads themselves (system/Parallel.h gives a Run over threads).
struct SharedWork {
  int Workers = 1;
  std::function<void(int count, const std::function<void(int)>& share)> Run;
};

// Full scale of an offline evaluation: 2147483520 for 32-bit host samples, else 32768.
double OfflineFullScale(int hostSampleType);

// The sample where the first period starts: latency - b when the latency is at least one block
// (latency itself otherwise), plus the initial silence.
long long OfflineStart(const OfflineRecording& rec);

// Replaces `irs` with Channels zeroed arrays of IrLength samples and fills them: periods of P
// samples (L for the MLS, N otherwise) from OfflineStart on, the last one possibly shorter and
// zero-filled to the transform length; the sweep periods are averaged as in a run (the first two
// replace, the later ones average with a), except that a short last period after whole ones is
// left out; a single sweep is one period over 2N points; an MLS recording uses only the period of
// EvaluatedMlsPeriod, a silence recording none. Samples beyond the end of an array read as zero.
// `progress` (may be empty) gets min(i*100/K, 100) percent after each period i of K. Returns false
// (leaving every IR zero) when the transform length is not a power of two that plans can be made
// for, or the memory for the plans and periods cannot be had. Sweep recordings are shared out
// among up to four of work's workers, channel period by channel period (fewer for short
// recordings, where waking a thread costs more than it saves), which share each period's stimulus
// inverse, with the same results to the last bit. On one worker progress follows each
// period; on several, each batch of up to four computed periods. The band-limiting filter is kept
// for the next computation of the same length, rate and band (one filter, the last).
bool ComputeOfflineImpulseResponses(const OfflineRecording& rec,
                                    std::vector<std::vector<double>>& irs,
                                    const std::function<void(double)>& progress,
                                    const SharedWork& work = {});

}  // namespace dsp
