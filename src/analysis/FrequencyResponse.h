// The frequency response of an impulse response (samples in full-scale units, 1.0 = full scale):
// magnitude in dB, unwrapped phase, group delay; fractional-octave smoothing of it; and the
// energy-time curve.
#pragma once

#include <vector>

namespace analysis {

struct FrequencyResponse {
  double BinHz = 0;                 // bin k lies at k * BinHz, k = 0 .. size - 1 (up to rate / 2)
  std::vector<double> Power;        // |H|^2
  std::vector<double> MagnitudeDb;  // 10 log10 |H|^2: 0 dB for a unit impulse
  std::vector<double> Phase;        // radians, unwrapped from 0 Hz up
  std::vector<double> GroupDelay;   // seconds; 0 where the magnitude vanishes
};

// Over a transform of at least n points (the next power of two).
FrequencyResponse ComputeFrequencyResponse(const double* x, long n, double sampleRate);

// Each bin's power averaged over the bins within 1/fraction octave centred on it (its edges a
// factor 2^(1/2 fraction) below and above; bins counted in part at the edges), so a flat
// response stays flat. Bin 0 is kept as it is.
std::vector<double> SmoothPower(const std::vector<double>& power, int fraction);

// The smoothing fractions offered: 1, 3, 6, 12, 24 and 48 (1/1 to 1/48 octave).
bool IsSmoothingFraction(int fraction);

// 10 log10 of the squared analytic envelope of x, per sample, dB relative to full scale.
std::vector<double> EnergyTimeCurve(const double* x, long n);

// dB of a power, with a floor far below anything measurable instead of -infinity.
double PowerDb(double power);

}  // namespace analysis
