// Spectrum, phase and group delay of a response; fractional-octave smoothing; the ETC.
#include "analysis/FrequencyResponse.h"

#include "analysis/Spectrum.h"

#include <algorithm>
#include <cmath>

namespace analysis {

namespace {
constexpr double kPi = 3.14159265358979323846;
}

double PowerDb(double power) { return 10.0 * std::log10(std::max(power, 1e-30)); }

bool IsSmoothingFraction(int fraction) {
  for (int f : {1, 3, 6, 12, 24, 48})
    if (fraction == f) return true;
  return false;
}

FrequencyResponse ComputeFrequencyResponse(const double* x, long n, double fs) {
  FrequencyResponse r;
  if (!x || n < 1 || !(fs > 0.0)) return r;
  const int length = std::max(2, PowerOfTwoAtLeast(n));
  const Bins h = RealSpectrum(x, n, length);
  // The group delay is Re(FFT(t h) / FFT(h)): no differences of a wrapped phase.
  std::vector<double> ramp(static_cast<size_t>(n));
  for (long i = 0; i < n; ++i) ramp[static_cast<size_t>(i)] = static_cast<double>(i) * x[i];
  const Bins th = RealSpectrum(ramp.data(), n, length);
  r.BinHz = fs / length;
  const size_t bins = h.size();
  r.Power.resize(bins), r.MagnitudeDb.resize(bins), r.Phase.resize(bins), r.GroupDelay.resize(bins);
  double peak = 0.0;
  for (size_t k = 0; k < bins; ++k) peak = std::max(peak, std::norm(h[k]));
  double previous = 0.0, unwrapped = 0.0;
  for (size_t k = 0; k < bins; ++k) {
    r.Power[k] = std::norm(h[k]);
    r.MagnitudeDb[k] = PowerDb(r.Power[k]);
    const double wrapped = std::arg(h[k]);
    if (k > 0) {
      double step = wrapped - previous;
      step -= 2.0 * kPi * std::round(step / (2.0 * kPi));
      unwrapped += step;
    } else {
      unwrapped = wrapped;
    }
    previous = wrapped;
    r.Phase[k] = unwrapped;
    r.GroupDelay[k] = r.Power[k] > 1e-20 * peak ? (th[k] / h[k]).real() / fs : 0.0;
  }
  return r;
}

std::vector<double> SmoothPower(const std::vector<double>& power, int fraction) {
  const size_t n = power.size();
  std::vector<double> out(power);
  if (n < 2 || fraction < 1) return out;
  // Bin k covers [k - 1/2, k + 1/2); prefix[k] is the sum of bins below k.
  std::vector<double> prefix(n + 1, 0.0);
  for (size_t k = 0; k < n; ++k) prefix[k + 1] = prefix[k] + power[k];
  const double top = static_cast<double>(n) - 0.5;
  // The integral of the piecewise-constant power from -1/2 up to u.
  auto integral = [&](double u) {
    u = std::clamp(u, -0.5, top);
    const double shifted = u + 0.5;
    const size_t whole = std::min(static_cast<size_t>(shifted), n - 1);
    return prefix[whole] + (shifted - static_cast<double>(whole)) * power[whole];
  };
  const double half = std::pow(2.0, 1.0 / (2.0 * fraction));
  for (size_t k = 1; k < n; ++k) {
    const double lo = std::max(0.5, static_cast<double>(k) / half), hi = std::min(top, static_cast<double>(k) * half);
    if (hi > lo) out[k] = (integral(hi) - integral(lo)) / (hi - lo);
  }
  return out;
}

std::vector<double> EnergyTimeCurve(const double* x, long n) {
  std::vector<double> etc;
  if (!x || n < 1) return etc;
  const int length = std::max(2, PowerOfTwoAtLeast(2 * n));  // room for the envelope's spread
  Bins h = RealSpectrum(x, n, length);
  // The analytic signal's spectrum: positive frequencies doubled, negative ones gone. Its real part
  // is x; the imaginary part is the Hilbert transform, which is the real signal of -j sgn(f) X.
  for (size_t k = 1; k + 1 < h.size(); ++k) h[k] *= std::complex<double>(0.0, -1.0);
  h.front() = 0.0, h.back() = 0.0;
  const std::vector<double> quadrature = RealSignal(h, length);
  etc.resize(static_cast<size_t>(n));
  for (long i = 0; i < n; ++i) {
    const double q = quadrature[static_cast<size_t>(i)];
    etc[static_cast<size_t>(i)] = PowerDb(x[i] * x[i] + q * q);
  }
  return etc;
}

}  // namespace analysis
