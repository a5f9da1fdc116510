// Whole-signal transforms over the plug-in's FFT plans.
#include "analysis/Spectrum.h"

#include "dsp/Fft.h"

#include <algorithm>
#include <stdexcept>

namespace analysis {

// Moves whole real signals to half spectra and back, building a plan for each call after rejecting
// lengths that are not a power of two. The forward direction leaves its sums unscaled and the
// inverse divides by the length, so a round trip returns the zero-filled signal.
int PowerOfTwoAtLeast(long n) {
  long p = 1;
  while (p < n) p *= 2;
  return static_cast<int>(p);
}

namespace {

dsp::FftPlan PlanFor(int length) {
  const int order = dsp::FftOrder(length);
  if (length < 2 || (1 << order) != length || order > dsp::kMaxFftOrder)
    throw std::invalid_argument("transform length must be a power of two of at least 2");
  return dsp::FftPlan(order, dsp::PlanEffort::Estimate);
}

}  // namespace

Bins RealSpectrum(const double* x, long n, int length) {
  dsp::FftPlan plan = PlanFor(length);
  std::vector<double> padded(static_cast<size_t>(length), 0.0);
  std::copy(x, x + std::min<long>(n, length), padded.begin());
  // Two doubles more than the signal, because length / 2 + 1 complex bins are stored as real and
  // imaginary pairs: 8 samples give 5 bins, 10 doubles.
  std::vector<double> raw(static_cast<size_t>(length) + 2);
  plan.ForwardToBins(padded.data(), raw.data());
  Bins bins(static_cast<size_t>(length / 2 + 1));
  for (size_t k = 0; k < bins.size(); ++k) bins[k] = {raw[2 * k], raw[2 * k + 1]};
  return bins;
}

std::vector<double> RealSignal(const Bins& bins, int length) {
  dsp::FftPlan plan = PlanFor(length);
  double* work = plan.Bins();
  for (size_t k = 0; k < static_cast<size_t>(length / 2 + 1); ++k) {
    // Bins past the end of a short vector count as zero.
    const std::complex<double> b = k < bins.size() ? bins[k] : 0.0;
    work[2 * k] = b.real();
    work[2 * k + 1] = b.imag();
  }
  std::vector<double> out(static_cast<size_t>(length));
  plan.InverseFromBins(out.data());
  const double scale = 1.0 / length;
  for (double& v : out) v *= scale;
  return out;
}

}  // namespace analysis
