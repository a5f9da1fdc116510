// Whole-signal transforms for the analysis: the spectrum of a real signal zero-filled to a power
// of two, and back. Plans come from the plug-in's FFT primitives (estimated, made at once), so
// the planner rules of the process hold here too.
#pragma once

#include <complex>
#include <vector>

namespace analysis {

using Bins = std::vector<std::complex<double>>;

// The smallest power of two that is at least n (1 for n below 2).
int PowerOfTwoAtLeast(long n);

// Bins 0 .. length/2 of the length-point transform of x (n samples, zero-filled to length, a power
// of two of at least 2), unscaled.
Bins RealSpectrum(const double* x, long n, int length);

// The length real samples whose spectrum is bins (length/2 + 1 of them), scaled by 1/length.
std::vector<double> RealSignal(const Bins& bins, int length);

}  // namespace analysis
