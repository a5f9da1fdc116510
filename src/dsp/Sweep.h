// The sine sweep: the closed-form chirp computed sample by sample, the sweep synthesised in the
// frequency domain from a prescribed magnitude and group delay, and the playback of R repetitions.
// Gain: amplitude A (time domain: peak A; frequency domain: bin magnitude sqrt(N/2)*A at the
// reference bin). Length: N samples per repetition, R*N samples in all, then zeros.
#pragma once

#include "dsp/Fft.h"

namespace dsp {

enum SweepLawCode { kLinearSweep = 0, kLogarithmicSweep = 1 };

struct SweepParams {
  int Law = kLogarithmicSweep;  // 0 linear, 1 logarithmic
  int SampleRate = 48000;       // fs, Hz
  double LowFrequency = 10.0;   // f1, Hz
  double HighFrequency = 24000.0;  // f2, Hz
  double Duration = 0.0;        // T = N/fs, s
  double Amplitude = 0.0;       // A
};

// A * s at position p (samples into the current repetition). Linear:
// sin(2*pi*f1*t + (2*pi*(f2-f1)/T)*(t*t/2)); logarithmic: sin((exp(t/Lc) - 1)*K) with
// K = 2*T*pi*f1/ln(f2/f1), Lc = T/ln(f2/f1), and 0 when f1 equals f2. t = p/fs.
// Returns 0 where the formula has no finite value (fs below 1, T of 0, f1 or f2 not above 0).
double NextTimeDomainSweepSample(int p, const SweepParams& sweep);

// Smallest 2^i (i >= 0) not below a; 1 for a below 2, 2^30 for a above 2^30.
int NextPowerOfTwo(int a);

// The sizes that shape a frequency-domain sweep of N samples at fs (logarithmic: the reference
// bin kref, the bin klo of 20 Hz, the rotation w = N/20; both laws: fade-in and fade-out lengths).
struct FrequencyDomainSweepFigures {
  int Kref = 0;
  int Klo = 0;
  int Rotation = 0;
  int FadeIn = 0;
  int FadeOut = 0;
};
FrequencyDomainSweepFigures SweepFigures(int N, int fs, int law);

// Fills sweepBuffer (N doubles) with the frequency-domain sweep, using plan (length N) for the
// inverse transform. Any law other than linear is the logarithmic one. When fs is below 1 the
// buffer is left as it was; otherwise it is zeroed first and stays zero when N is not a power of
// two of at least 4 or the plan is missing or of another length (false is returned in both cases).
// Runs on the window thread (it allocates its work arrays); the caller holds the processing lock
// and afterwards sets the play position and the repetition counter to 0.
bool MakeFrequencyDomainSweep(double* sweepBuffer, int N, int law, int fs, double amplitude,
                              bool fade, FftPlan* plan);

// One sample of the playback sequence: p is the position in the current repetition, r the
// repetition counter, both 0 at the start. buffer is the frequency-domain sweep (N doubles), or
// null for the time-domain sweep computed from sweep. Exactly R*N samples, then zeros.
double NextSweepSample(int& p, int& r, int N, int R, const double* buffer,
                       const SweepParams& sweep);

// One block of an identification run: the silence rule of the MLS block (all zeros while
// silenceCountdown covers the block, else per sample), then the playback sequence.
void SweepIdentificationBlock(double* out, int count, int& silenceCountdown, int& p, int& r, int N,
                              int R, const double* buffer, const SweepParams& sweep);

}  // namespace dsp
