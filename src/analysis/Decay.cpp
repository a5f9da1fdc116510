// Start, Lundeby's noise floor and truncation, Schroeder's backward integration with the energy
// correction, the fits and the energy ratios.
#include "analysis/Decay.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace analysis {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

double Db(double power) { return 10.0 * std::log10(std::max(power, 1e-300)); }

// The squared response averaged over blocks of `block` samples: each block's centre time and
// level in dB.
struct Envelope {
  std::vector<double> Time, Level;
};

// prefix[i]: the sum of the squared response's first i samples.
Envelope Smooth(const std::vector<double>& prefix, long block, double fs) {
  Envelope env;
  const long n = static_cast<long>(prefix.size()) - 1;
  env.Time.reserve(static_cast<size_t>(n / block + 1));
  env.Level.reserve(static_cast<size_t>(n / block + 1));
  for (long start = 0; start < n; start += block) {
    const long end = std::min(n, start + block);
    const double sum = prefix[static_cast<size_t>(end)] - prefix[static_cast<size_t>(start)];
    env.Time.push_back(0.5 * static_cast<double>(start + end - 1) / fs);
    env.Level.push_back(Db(sum / static_cast<double>(end - start)));
  }
  return env;
}

double MeanFrom(const std::vector<double>& prefix, long from) {
  const long n = static_cast<long>(prefix.size()) - 1;
  from = std::clamp(from, 0L, n - 1);
  return (prefix[static_cast<size_t>(n)] - prefix[static_cast<size_t>(from)]) / static_cast<double>(n - from);
}

// A least-squares line through the points (t[i], y[i]) for i in [from, to).
LineFit FitPoints(const std::vector<double>& t, const std::vector<double>& y, long from, long to) {
  LineFit f;
  const long count = to - from;
  f.Points = std::max(0L, count);
  if (count < 2) return f;
  double mt = 0, my = 0;
  for (long i = from; i < to; ++i) mt += t[static_cast<size_t>(i)], my += y[static_cast<size_t>(i)];
  mt /= static_cast<double>(count), my /= static_cast<double>(count);
  double stt = 0, syy = 0, sty = 0;
  for (long i = from; i < to; ++i) {
    const double dt = t[static_cast<size_t>(i)] - mt, dy = y[static_cast<size_t>(i)] - my;
    stt += dt * dt, syy += dy * dy, sty += dt * dy;
  }
  if (stt <= 0.0) return f;
  f.Slope = sty / stt;
  f.Intercept = my - f.Slope * mt;
  f.Correlation = syy > 0.0 ? sty / std::sqrt(stt * syy) : 0.0;
  return f;
}

// The first index from `from` whose level is at or below `db`; the size when there is none.
long FirstAtOrBelow(const std::vector<double>& level, long from, double db) {
  for (long k = std::max(0L, from); k < static_cast<long>(level.size()); ++k)
    if (level[static_cast<size_t>(k)] <= db) return k;
  return static_cast<long>(level.size());
}

long PeakIndex(const std::vector<double>& level) {
  return static_cast<long>(std::max_element(level.begin(), level.end()) - level.begin());
}

// What Lundeby's method finds in the squared response from its start.
struct Truncation {
  long Cross = 0;            // samples from the start where the decay meets the noise
  double Noise = 0;          // mean square of the noise
  double RangeDb = 0;        // peak of the smoothed decay above the noise
  double Slope = 0;          // the late decay, dB per second (negative; 0 when none was found)
  double Intercept = 0;
};

Truncation FindTruncation(const std::vector<double>& e, double fs) {
  const long n = static_cast<long>(e.size());
  std::vector<double> prefix(static_cast<size_t>(n) + 1, 0.0);
  for (long i = 0; i < n; ++i) prefix[static_cast<size_t>(i) + 1] = prefix[static_cast<size_t>(i)] + e[static_cast<size_t>(i)];
  Truncation tr;
  tr.Cross = n;
  // 1, 2: the squared response over 20 ms blocks, and the noise of its last tenth.
  long block = std::max(1L, std::lround(0.02 * fs));
  Envelope env = Smooth(prefix, block, fs);
  tr.Noise = MeanFrom(prefix, n - std::max(1L, n / 10));
  double noiseDb = Db(tr.Noise);
  tr.RangeDb = env.Level[static_cast<size_t>(PeakIndex(env.Level))] - noiseDb;
  // 3, 4: the decay from the peak to 10 dB above the noise, and where it meets the noise.
  long peak = PeakIndex(env.Level);
  LineFit fit = FitPoints(env.Time, env.Level, peak, FirstAtOrBelow(env.Level, peak, noiseDb + 10.0));
  if (fit.Points < 2 || !(fit.Slope < 0.0)) return tr;
  double cross = (noiseDb - fit.Intercept) / fit.Slope;
  for (int iteration = 0; iteration < 5; ++iteration) {
    // 5, 6: blocks of a fifth of the time of 10 dB of decay.
    block = std::clamp(std::lround(10.0 / -fit.Slope / 5.0 * fs), 1L, std::max(1L, n / 4));
    env = Smooth(prefix, block, fs);
    // 7: the noise from 10 dB of decay after the crosspoint, over at least the last tenth.
    const long noiseFrom = std::min(std::lround((cross + 10.0 / -fit.Slope) * fs), n - std::max(1L, n / 10));
    tr.Noise = MeanFrom(prefix, noiseFrom);
    noiseDb = Db(tr.Noise);
    // 8: the late decay over 20 dB, from 10 dB above the noise up (what there is of it).
    peak = PeakIndex(env.Level);
    const long end = FirstAtOrBelow(env.Level, peak, noiseDb + 10.0);
    long begin = std::min(FirstAtOrBelow(env.Level, peak, noiseDb + 30.0), end);
    if (end - begin < 2) begin = peak;
    const LineFit late = FitPoints(env.Time, env.Level, begin, end);
    if (late.Points < 2 || !(late.Slope < 0.0)) break;
    fit = late;
    // 9: the new crosspoint, until it settles within a block.
    const double next = (noiseDb - fit.Intercept) / fit.Slope;
    const bool settled = std::fabs(next - cross) < static_cast<double>(block) / fs;
    cross = next;
    if (settled) break;
  }
  tr.RangeDb = env.Level[static_cast<size_t>(PeakIndex(env.Level))] - noiseDb;
  tr.Slope = fit.Slope;
  tr.Intercept = fit.Intercept;
  tr.Cross = std::clamp(std::lround(cross * fs), 1L, n);
  return tr;
}

DecayTime TimeFromFit(const std::vector<double>& curve, double fs, double hi, double lo, double needRange,
                      double range) {
  DecayTime d;
  d.Seconds = kNaN;
  const LineFit f = FitDecay(curve, fs, hi, lo);
  const bool reached = !curve.empty() && curve.back() <= lo;
  if (f.Points < 2 || !(f.Slope < 0.0)) return d;
  d.Seconds = -60.0 / f.Slope;
  d.Correlation = f.Correlation;
  d.Flagged = !reached || range < needRange || std::fabs(f.Correlation) < 0.98;
  return d;
}

// Replaces v[0 .. n) by the sums v[i] + v[i + 1] + ... + v[n - 1] + start and returns the first.
// Four stretches are summed side by side, each from its own start (the sum of what lies behind
// it), so that the additions do not wait on one another.
double BackwardIntegral(double* v, long n, double start) {
  if (n <= 0) return start;
  const long part = n / 4;
  double offset[4];
  offset[3] = start;
  for (long i = 3 * part; i < n; ++i) offset[3] += v[i];
  for (int k = 2; k >= 0; --k) {
    double s = 0.0;
    for (long i = k * part; i < (k + 1) * part; ++i) s += v[i];
    offset[k] = offset[k + 1] + s;
  }
  // The last stretch holds the remainder too: its extra samples first.
  double acc[4] = {start, 0, 0, 0};
  for (long i = n - 1; i >= 4 * part; --i) acc[0] += v[i], v[i] = acc[0];
  acc[3] = acc[0];
  acc[0] = offset[1], acc[1] = offset[2], acc[2] = offset[3];
  for (long t = part - 1; t >= 0; --t)
    for (int k = 0; k < 4; ++k) {
      double& a = acc[k];
      a += v[k * part + t];
      v[k * part + t] = a;
    }
  return part > 0 ? v[0] : acc[3];
}

}  // namespace

long DecayOnset(const double* x, long n) {
  double peak = 0.0;
  for (long i = 0; i < n; ++i) peak = std::max(peak, x[i] * x[i]);
  if (!(peak > 0.0)) return -1;
  for (long i = 0; i < n; ++i)
    if (x[i] * x[i] >= 0.01 * peak) return i;
  return -1;
}

LineFit FitDecay(const std::vector<double>& curveDb, double fs, double hiDb, double loDb) {
  const long n = static_cast<long>(curveDb.size());
  long from = 0;
  while (from < n && curveDb[static_cast<size_t>(from)] > hiDb) ++from;
  long to = from;
  while (to < n && curveDb[static_cast<size_t>(to)] >= loDb) ++to;
  LineFit f;
  f.Points = std::max(0L, to - from);
  if (f.Points < 2) return f;
  // The times are i / fs: the sums over them have closed forms, the rest is one pass.
  double my = 0;
  for (long i = from; i < to; ++i) my += curveDb[static_cast<size_t>(i)];
  const double count = static_cast<double>(to - from);
  my /= count;
  const double mi = 0.5 * static_cast<double>(from + to - 1);
  double sii = 0, syy = 0, siy = 0;
  for (long i = from; i < to; ++i) {
    const double di = static_cast<double>(i) - mi, dy = curveDb[static_cast<size_t>(i)] - my;
    sii += di * di, syy += dy * dy, siy += di * dy;
  }
  f.Slope = siy / sii * fs;
  f.Intercept = my - siy / sii * mi;
  f.Correlation = syy > 0.0 ? siy / std::sqrt(sii * syy) : 0.0;
  return f;
}

DecayAnalysis AnalyzeDecay(const double* x, long n, double fs, const DecayOptions& options, long onset) {
  if (!x || n < 2) return AnalyzeDecay(std::vector<double>{}, fs, options, onset);
  return AnalyzeDecay(std::vector<double>(x, x + n), fs, options, onset);
}

DecayAnalysis AnalyzeDecay(std::vector<double>&& x, double fs, const DecayOptions& options, long onset) {
  DecayAnalysis a;
  a.Edt.Seconds = a.T20.Seconds = a.T30.Seconds = kNaN;
  const long n = static_cast<long>(x.size());
  if (n < 2 || !(fs > 0.0)) return a;
  if (onset < 0) onset = DecayOnset(x.data(), n);
  if (onset < 0 || onset >= n - 1) return a;
  // The squared response from the start, in x's own storage.
  const long m = n - onset;
  std::vector<double>& e = x;
  for (long i = 0; i < m; ++i) {
    const double v = x[static_cast<size_t>(onset + i)];
    e[static_cast<size_t>(i)] = v * v;
  }
  e.resize(static_cast<size_t>(m));
  // Four sums side by side: one would wait on each addition.
  double part[4] = {0, 0, 0, 0};
  for (long i = 0; i + 3 < m; i += 4)
    for (int k = 0; k < 4; ++k) part[k] += e[static_cast<size_t>(i + k)];
  double energy = part[0] + part[1] + part[2] + part[3];
  for (long i = m - m % 4; i < m; ++i) energy += e[static_cast<size_t>(i)];
  if (!(energy > 0.0) || !std::isfinite(energy)) return a;

  const Truncation tr = FindTruncation(e, fs);
  long cross = m;
  double correction = 0.0, correctionMoment = 0.0;
  if (options.Truncate) {
    cross = tr.Cross;
    if (tr.Slope < 0.0) {
      // The decay continued past the crosspoint at its late slope: a geometric series of samples.
      const double at = static_cast<double>(cross) / fs;
      const double level = std::pow(10.0, (tr.Intercept + tr.Slope * at) / 10.0);
      const double q = std::pow(10.0, tr.Slope / (10.0 * fs));
      correction = level / (1.0 - q);
      correctionMoment = level / fs * (static_cast<double>(cross) / (1.0 - q) + q / ((1.0 - q) * (1.0 - q)));
    }
  }
  a.Valid = true;
  a.Onset = onset;
  a.Truncation = onset + cross;
  a.TruncationSeconds = static_cast<double>(cross) / fs;
  a.NoiseDb = Db(tr.Noise);
  a.RangeDb = tr.RangeDb;

  // The early energies about the 50 and 80 ms boundaries from the start (all of it when the
  // truncation comes first).
  auto earlyUntil = [&](double seconds) {
    const long end = std::min(cross, std::lround(seconds * fs));
    double s = 0.0;
    for (long i = 0; i < end; ++i) s += e[static_cast<size_t>(i)];
    return std::pair<double, bool>{s, end < cross};
  };
  const auto [e50, before50] = earlyUntil(0.05);
  const auto [e80, before80] = earlyUntil(0.08);

  // Schroeder's integral, backwards from the truncation, in double precision, in place.
  std::vector<double>& curve = e;
  curve.resize(static_cast<size_t>(cross));
  const double sum = BackwardIntegral(curve.data(), cross, correction);
  // The first moment of the energy up to the truncation, in samples: the sum of i e[i] is the sum
  // of the integral's values from sample 1 on (each without the correction).
  double parts[4] = {0, 0, 0, 0};
  long k = 1;
  for (; k + 3 < cross; k += 4)
    for (int j = 0; j < 4; ++j) parts[j] += curve[static_cast<size_t>(k + j)];
  double moment = parts[0] + parts[1] + parts[2] + parts[3];
  for (; k < cross; ++k) moment += curve[static_cast<size_t>(k)];
  moment = (moment - correction * static_cast<double>(cross - 1)) / fs + correctionMoment;
  const double total = sum;
  a.CorrectionShare = correction / total;
  // The reported curve, a point about every millisecond; and the curve the fits read, in dB down
  // to -36 dB, on a grid of at most 8000 points a second (a finer one changes no fit).
  const double scale = 1.0 / total;
  const long step = std::max(1L, std::lround(fs / 1000.0));
  a.CurveStep = static_cast<double>(step) / fs;
  a.CurveDb.reserve(static_cast<size_t>(cross / step + 1));
  for (long i = 0; i < cross; i += step) a.CurveDb.push_back(Db(curve[static_cast<size_t>(i)] * scale));
  const long fitStep = std::max(1L, static_cast<long>(fs / 8000.0));
  const double deepest = std::pow(10.0, -3.6) * total;
  std::vector<double> fitted;
  fitted.reserve(static_cast<size_t>(cross / fitStep + 1));
  for (long i = 0; i < cross; i += fitStep) {
    fitted.push_back(Db(curve[static_cast<size_t>(i)] * scale));
    if (curve[static_cast<size_t>(i)] < deepest) break;
  }
  const double fitRate = fs / static_cast<double>(fitStep);
  a.Edt = TimeFromFit(fitted, fitRate, 0.0, -10.0, 20.0, a.RangeDb);
  a.T20 = TimeFromFit(fitted, fitRate, -5.0, -25.0, 35.0, a.RangeDb);
  a.T30 = TimeFromFit(fitted, fitRate, -5.0, -35.0, 45.0, a.RangeDb);
  a.Curvature = 100.0 * (a.T30.Seconds / a.T20.Seconds - 1.0);

  const double early50 = before50 ? e50 : total, early80 = before80 ? e80 : total;
  a.C50 = 10.0 * std::log10(early50 / (total - early50));
  a.C80 = 10.0 * std::log10(early80 / (total - early80));
  a.D50 = early50 / total;
  a.Ts = moment / total;
  return a;
}

}  // namespace analysis
