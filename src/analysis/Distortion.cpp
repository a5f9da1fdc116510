// Deconvolution of a sweep period, the windows of the harmonic responses and their spectra.
#include "analysis/Distortion.h"

#include "analysis/Spectrum.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace analysis {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Magnitude of a spectrum of `length` points at frequency f, between its bins.
double MagnitudeAt(const Bins& bins, int length, double fs, double f) {
  const double u = f / fs * length;
  const size_t k = std::min(static_cast<size_t>(u), bins.size() - 2);
  const double w = std::clamp(u - static_cast<double>(k), 0.0, 1.0);
  return (1.0 - w) * std::abs(bins[k]) + w * std::abs(bins[k + 1]);
}

// The window [at - pre, at + post) of the circular response h, tapered over the first half of
// `pre` and the last half of `post`, as a signal that starts at its first sample; its spectrum over
// `length` points.
Bins WindowSpectrum(const std::vector<double>& h, double at, double pre, double post, int length) {
  const long n = static_cast<long>(h.size());
  const long first = static_cast<long>(std::floor(at - pre));
  const long count = std::min(static_cast<long>(std::ceil(pre + post)), std::min(n, static_cast<long>(length)));
  const double rise = std::max(1.0, pre / 2.0), fall = std::max(1.0, post / 2.0);
  std::vector<double> w(static_cast<size_t>(count));
  for (long i = 0; i < count; ++i) {
    const double t = static_cast<double>(first + i) - (at - pre);  // from the window's start
    double g = 1.0;
    if (t < rise) g = 0.5 - 0.5 * std::cos(kPi * std::max(0.0, t) / rise);
    const double left = pre + post - t;
    if (left < fall) g *= 0.5 - 0.5 * std::cos(kPi * std::max(0.0, left) / fall);
    const long index = ((first + i) % n + n) % n;
    w[static_cast<size_t>(i)] = g * h[static_cast<size_t>(index)];
  }
  return RealSpectrum(w.data(), count, length);
}

}  // namespace

double SweepRateConstant(const SweepShape& s, std::string* why) {
  auto refuse = [&](const char* reason) {
    if (why) *why = reason;
    return 0.0;
  };
  if (!s.Logarithmic) return refuse("the sweep is linear: its harmonics do not stand apart from the linear response");
  if (s.Length < 2 || !(s.SampleRate > 0.0)) return refuse("the sweep has no length or rate");
  const double duration = static_cast<double>(s.Length) / s.SampleRate;
  const double ratio = s.FrequencyDomain ? s.SampleRate / 2.0 * static_cast<double>(s.Length) : s.High / s.Low;
  if (!(s.Low > 0.0) && !s.FrequencyDomain) return refuse("the sweep's low frequency is 0");
  if (!(ratio > 1.0) || !std::isfinite(ratio)) return refuse("the sweep stays on one frequency");
  return duration / std::log(ratio);
}

double DistortionAnalysis::RelativeDb(int order, size_t i) const {
  const double h = Harmonic[static_cast<size_t>(order - 2)][i];
  return 20.0 * std::log10(h / Linear[i]);
}

std::vector<double> SteadyPeriod(const std::vector<double>& recording, long start, long length, int count) {
  std::vector<double> period(static_cast<size_t>(std::max(0L, length)), 0.0);
  const int first = count > 1 ? 1 : 0;
  int used = 0;
  for (int p = first; p < count; ++p) {
    const long from = start + p * length;
    if (from < 0 || from + length > static_cast<long>(recording.size())) continue;
    for (long i = 0; i < length; ++i) period[static_cast<size_t>(i)] += recording[static_cast<size_t>(from + i)];
    ++used;
  }
  if (used > 1)
    for (double& v : period) v /= used;
  return period;
}

DistortionAnalysis AnalyzeDistortion(const double* recorded, const double* played, const SweepShape& sweep,
                                     int maxOrder, int pointsPerOctave) {
  DistortionAnalysis d;
  d.MaxOrder = std::clamp(maxOrder, 2, 5);
  const double L = SweepRateConstant(sweep, &d.Error);
  if (L <= 0.0) return d;
  const long n = sweep.Length;
  const double fs = sweep.SampleRate;
  const int length = PowerOfTwoAtLeast(n);
  if (length != n) {
    d.Error = "the sweep period is not a power of two";
    return d;
  }
  // The whole period deconvolved, circularly; regularised where the sweep carries no energy.
  const Bins y = RealSpectrum(recorded, n, length), x = RealSpectrum(played, n, length);
  double peak = 0.0;
  for (const auto& b : x) peak = std::max(peak, std::norm(b));
  if (!(peak > 0.0)) {
    d.Error = "the played sweep is silent";
    return d;
  }
  // Outside the sweep's range the division would only blow up the leakage of its ends (and the
  // harmonics above its top): the response fades out over the range's outer twelfths of an
  // octave and is 0 beyond.
  const double low = sweep.FrequencyDomain ? 0.0 : sweep.Low, high = sweep.FrequencyDomain ? fs : sweep.High;
  const double fade = std::pow(2.0, 1.0 / 12.0);
  Bins h(x.size());
  for (size_t k = 0; k < x.size(); ++k) {
    const double f = static_cast<double>(k) * fs / length;
    double g = 1.0;
    if (f < low * fade) g = f <= low ? 0.0 : 0.5 - 0.5 * std::cos(kPi * std::log(f / low) / std::log(fade));
    if (f > high / fade) g = f >= high ? 0.0 : 0.5 + 0.5 * std::cos(kPi * std::log(f * fade / high) / std::log(fade));
    h[k] = g * y[k] * std::conj(x[k]) / (std::norm(x[k]) + 1e-8 * peak);
  }
  const std::vector<double> ir = RealSignal(h, length);
  // The linear response's main peak; the harmonics come before it.
  long at = 0;
  for (long i = 0; i < n; ++i)
    if (std::fabs(ir[static_cast<size_t>(i)]) > std::fabs(ir[static_cast<size_t>(at)])) at = i;
  const double perNeper = L * fs;
  const double spacing2 = perNeper * std::log(2.0);
  if (spacing2 < 8.0) {
    d.Error = "the sweep is too short to hold its harmonics apart";
    return d;
  }
  // Order m's window: half the way back to order m + 1 and half the way on to order m - 1 (the
  // linear one as far on as order 2 lies before it), tapered in its outer halves: a harmonic's
  // response is an impulse turned in phase, whose quadrature part decays slowly.
  auto window = [&](int m) {
    const double pre = 0.5 * perNeper * std::log((m + 1.0) / m);
    const double post = 0.5 * (m == 1 ? spacing2 : perNeper * std::log(m / (m - 1.0)));
    return std::pair<double, double>{pre, post};
  };
  const auto [pre1, post1] = window(1);
  const int spectrumLength = std::max(1024, PowerOfTwoAtLeast(static_cast<long>(4.0 * (pre1 + post1))));
  std::vector<Bins> spectra;
  for (int m = 1; m <= d.MaxOrder; ++m) {
    const auto [pre, post] = window(m);
    spectra.push_back(WindowSpectrum(ir, static_cast<double>(at) - perNeper * std::log(m), pre, post, spectrumLength));
  }
  const double top = sweep.FrequencyDomain ? fs / 2.0 : std::min(sweep.High, fs / 2.0);
  const double bottom = std::max(sweep.FrequencyDomain ? 20.0 : sweep.Low, 20.0);
  if (!(top > bottom)) {
    d.Error = "the sweep does not reach above 20 Hz";
    return d;
  }
  const int points = static_cast<int>(std::floor(std::log2(top / bottom) * pointsPerOctave)) + 1;
  d.Harmonic.assign(static_cast<size_t>(d.MaxOrder - 1), {});
  for (int i = 0; i < points; ++i) {
    const double f = bottom * std::pow(2.0, static_cast<double>(i) / pointsPerOctave);
    d.Frequency.push_back(f);
    const double linear = MagnitudeAt(spectra[0], spectrumLength, fs, f);
    d.Linear.push_back(linear);
    double sum = 0.0;
    int orders = 0;
    for (int m = 2; m <= d.MaxOrder; ++m) {
      const bool inside = m * f <= top / (fade * fade);
      const double v = inside ? MagnitudeAt(spectra[static_cast<size_t>(m - 1)], spectrumLength, fs, m * f) : kNaN;
      d.Harmonic[static_cast<size_t>(m - 2)].push_back(v);
      if (inside) sum += v * v, ++orders;
    }
    d.Total.push_back(linear > 0.0 && orders > 0 ? std::sqrt(sum) / linear : kNaN);
  }
  d.Valid = true;
  return d;
}

}  // namespace analysis
