// Harmonic distortion from a logarithmic sweep. Deconvolving one whole period of the recording by
// the played sweep puts the response of each harmonic order n at L ln(n) before the linear one
// (L = T / ln(f2 / f1), the sweep's time per neper of frequency), wrapped around the period. Each
// is cut out with a window that reaches neither neighbour, and its spectrum at n f, against the
// linear response's at f, gives the distortion of that order at the excitation frequency f.
#pragma once

#include <string>
#include <vector>

namespace analysis {

// The sweep a session played: what its law and domain make of L.
struct SweepShape {
  long Length = 0;         // samples per period, N
  double SampleRate = 0;
  bool Logarithmic = true;
  bool FrequencyDomain = false;  // synthesised as a spectrum: it runs from 1/N Hz to rate / 2
  double Low = 0, High = 0;      // the time-domain sweep's limits
};

// L in seconds: T / ln(f2 / f1), T = N / rate; the frequency-domain sweep runs from 1/N Hz to
// rate / 2. 0 with a reason in `why` when the sweep has no logarithmic law to use.
double SweepRateConstant(const SweepShape& sweep, std::string* why);

struct DistortionAnalysis {
  bool Valid = false;
  std::string Error;                  // why not, when not valid
  std::vector<double> Frequency;      // excitation frequencies, Hz (a logarithmic grid)
  std::vector<double> Linear;         // |H1(f)|
  // Harmonic[n - 2][i]: |Hn(n f_i)| for orders 2 .. MaxOrder; NaN where n f lies beyond the sweep
  // (or within a sixth of an octave of its top, where the response is faded out).
  std::vector<std::vector<double>> Harmonic;
  std::vector<double> Total;          // sqrt(sum of |Hn(n f)|^2) / |H1(f)| over the orders there (NaN: none)
  int MaxOrder = 5;
  // Each order's distortion relative to the linear response (|Hn(n f)| / |H1(f)|), in dB.
  double RelativeDb(int order, size_t i) const;
};

// recorded and played: one period of N samples each, in one scale, the recorded one in steady
// state (a later period of a repeated sweep, or the average of several). pointsPerOctave sets
// the grid from max(f1, 20 Hz) to the sweep's top.
DistortionAnalysis AnalyzeDistortion(const double* recorded, const double* played, const SweepShape& sweep,
                                     int maxOrder = 5, int pointsPerOctave = 12);

// The average of `count` periods of N samples of a recording from `start`, skipping the first
// when there are several (it holds no response to the period before it); the period is left
// short where the recording ends.
std::vector<double> SteadyPeriod(const std::vector<double>& recording, long start, long length, int count);

}  // namespace analysis
