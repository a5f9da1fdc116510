// Reference computations for the signal-processing tests, written from the definitions and sharing
// no code with what they check: closed-form window-method taps, direct convolutions and
// correlations, and the error of an estimate in dB.
#pragma once

#include <cmath>
#include <complex>
#include <vector>

namespace ref {

constexpr double kPi = 3.14159265358979323846;

// |sum h[k] e^{-i 2 pi f k}|: the gain of the taps at frequency f (fraction of fs).
inline double Gain(const std::vector<double>& h, double f) {
  std::complex<double> sum = 0;
  for (size_t k = 0; k < h.size(); ++k) sum += h[k] * std::polar(1.0, -2.0 * kPi * f * double(k));
  return std::abs(sum);
}

// The ideal band-pass (or high-pass above lo) response times the Hann window, before
// normalisation.
inline std::vector<double> WindowedIdeal(double lo, double hi, bool highPass, int len) {
  std::vector<double> h(len);
  const int centre = (len - 1) / 2;
  for (int k = 0; k < len; ++k) {
    const int j = k - centre;
    double ideal;
    if (j == 0)
      ideal = highPass ? 1.0 - 2.0 * lo : 2.0 * (hi - lo);
    else if (highPass)
      ideal = -std::sin(2 * kPi * lo * j) / (kPi * j);
    else
      ideal = (std::sin(2 * kPi * hi * j) - std::sin(2 * kPi * lo * j)) / (kPi * j);
    h[k] = ideal * (0.5 - 0.5 * std::cos(2 * kPi * k / (len - 1)));
  }
  return h;
}

// The windowed ideal response scaled to gain 1 at the pass-band centre.
inline std::vector<double> NormalisedTaps(double lo, double hi, bool highPass, int len) {
  auto h = WindowedIdeal(lo, hi, highPass, len);
  const double g = Gain(h, highPass ? 0.5 : 0.5 * (lo + hi));
  for (auto& v : h) v /= g;
  return h;
}

// y[t] = sum_j h[j] x[(t - j) mod n]: the steady state of a periodic input through h.
inline std::vector<double> CircularConvolution(const std::vector<double>& x,
                                               const std::vector<double>& h) {
  const size_t n = x.size();
  std::vector<double> y(n, 0.0);
  for (size_t j = 0; j < h.size(); ++j) {
    if (h[j] == 0.0) continue;
    for (size_t t = 0; t < n; ++t) y[(t + j) % n] += h[j] * x[t];
  }
  return y;
}

// 10*log10 of the energy of (got - want) over the energy of want, over the first len samples.
inline double ErrorDb(const double* got, const std::vector<double>& want, size_t len) {
  double e = 0.0, w = 0.0;
  for (size_t i = 0; i < len; ++i) {
    const double d = got[i] - want[i];
    e += d * d;
    w += want[i] * want[i];
  }
  if (e == 0.0) return -400.0;
  return 10.0 * std::log10(e / w);
}

}  // namespace ref
