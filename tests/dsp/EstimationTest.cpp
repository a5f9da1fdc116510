// Impulse-response estimation: systems recovered from a period that passed through them, for the
// sweep (to round-off, band-limited or not) and the MLS (against the correlation it is defined
// as, and its error against the true system), the regularisation, averaging and the per-period
// step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "Reference.h"
#include "dsp/BandLimitFilter.h"
#include "dsp/Estimation.h"
#include "dsp/Mls.h"
#include "dsp/Sweep.h"

namespace {

constexpr int kFs = 48000;
constexpr double kFullScale = 32768.0;
constexpr double kAmplitude = 16384.0;

// A known system: a pure delay followed by a short echo pattern.
std::vector<double> System(int delay, double gain = 1.0) {
  std::vector<double> h(delay + 6, 0.0);
  const double taps[] = {0.6, -0.3, 0.15, 0.05, -0.02, 0.01};
  for (int j = 0; j < 6; ++j) h[delay + j] = gain * taps[j];
  return h;
}

std::vector<double> TimeDomainSweep(int law, int N, double f1, double f2) {
  dsp::SweepParams p;
  p.Law = law;
  p.SampleRate = kFs;
  p.LowFrequency = f1;
  p.HighFrequency = f2;
  p.Duration = static_cast<double>(N) / kFs;
  p.Amplitude = kAmplitude;
  std::vector<double> x(N);
  for (int i = 0; i < N; ++i) x[i] = dsp::NextTimeDomainSweepSample(i, p);
  return x;
}

std::vector<double> FrequencyDomainSweep(int law, int N) {
  dsp::FftPlan plan(dsp::FftOrder(N));
  std::vector<double> x(N);
  dsp::MakeFrequencyDomainSweep(x.data(), N, law, kFs, kAmplitude, true, &plan);
  return x;
}

// One period through the per-period step, one channel; returns the impulse response.
struct Measurement {
  dsp::FilterPlan plan;
  dsp::PeriodSettings settings;
  std::vector<double> ir;
  int periodsDone = 0;

  Measurement(int n, double f1, double f2, int irLen) : ir(irLen, 0.0) {
    EXPECT_TRUE(plan.Make(n));
    dsp::DesignBandLimitFilter(n, kFs, f1, f2, plan.H.get(), plan.Plan2N);
    settings.IrLength = irLen;
    settings.FullScale = kFullScale;
  }
  // Feeds one period of output x and input y (each at most n samples; the rest stays zero);
  // returns whether the step cleared the input buffer, as it does for an evaluated period.
  bool Period(const std::vector<double>& x, const std::vector<double>& y) {
    std::vector<double> out(plan.N, 0.0), in(plan.N, 0.0);
    std::copy(x.begin(), x.end(), out.begin());
    std::copy(y.begin(), y.end(), in.begin());
    double* inputs[1] = {in.data()};
    double* irs[1] = {ir.data()};
    dsp::EvaluatePeriod(settings, out.data(), inputs, irs, 1, periodsDone, plan);
    EXPECT_EQ(out, std::vector<double>(plan.N, 0.0));
    return in == std::vector<double>(plan.N, 0.0);
  }
};

// A steady-state sweep period through a known system gives back the system times the full scale
// to round-off, for every sweep kind; band-limited, it gives the system convolved with the
// closed-form taps, delay removed. A sweep built in the frequency domain is never band-limited.
TEST(SweepEstimation, RecoversTheSystemToRoundOff) {
  const int N = 8192, irLen = N / 2;
  const struct {
    const char* name;
    std::vector<double> x;
    int domain;
    bool filter;
    double f1, f2;
  } cases[] = {
      {"time log", TimeDomainSweep(1, N, 10, 24000), 0, false, 10, 24000},
      {"time linear", TimeDomainSweep(0, N, 10, 24000), 0, false, 10, 24000},
      {"freq log", FrequencyDomainSweep(1, N), 1, false, 10, 24000},
      {"freq linear", FrequencyDomainSweep(0, N), 1, false, 10, 24000},
      {"time log high-pass", TimeDomainSweep(1, N, 10, 24000), 0, true, 10, 24000},
      {"time log band-pass", TimeDomainSweep(1, N, 50, 16000), 0, true, 50, 16000},
      {"freq log, filter asked", FrequencyDomainSweep(1, N), 1, true, 50, 16000},
  };
  const auto h = System(300);
  for (const auto& c : cases) {
    Measurement run(N, c.f1, c.f2, irLen);
    run.settings.Signal = 1;
    run.settings.SweepDomain = c.domain;
    run.settings.FilterIrByBandPass = c.filter;
    EXPECT_TRUE(run.Period(c.x, ref::CircularConvolution(c.x, h)));

    std::vector<double> want(N, 0.0);
    if (c.filter && c.domain == 0) {
      const int T0 = N / 4 + 1, D = N / 8;
      const bool highPass = c.f2 >= 0.5 * kFs;
      const auto taps = ref::NormalisedTaps(c.f1 / kFs, c.f2 / kFs, highPass, T0);
      for (int i = 0; i < N; ++i)
        for (size_t j = 0; j < h.size(); ++j) {
          const int k = i + D - static_cast<int>(j);
          if (k >= 0 && k < T0) want[i] += kFullScale * h[j] * taps[k];
        }
    } else {
      for (size_t j = 0; j < h.size(); ++j) want[j] = kFullScale * h[j];
    }
    const double db = ref::ErrorDb(run.ir.data(), want, irLen);
    std::printf("sweep estimate, %s: error %.1f dB\n", c.name, db);
    EXPECT_LT(db, -200.0) << c.name;
  }
}

// The first two evaluated sweep periods each replace the response; from the third on it is
// a*IR + (1-a)*estimate.
TEST(SweepEstimation, AveragingRule) {
  const int N = 1024, irLen = 64;
  const auto x = TimeDomainSweep(1, N, 10, 24000);
  const std::vector<double> h[] = {System(3, 1.0), System(5, 0.5), System(7, -1.0),
                                   System(9, 2.0)};
  for (double a : {1.0, 0.25, 0.0}) {
    Measurement run(N, 10, 24000, irLen);
    run.settings.Signal = 1;
    run.settings.FilterIrByBandPass = false;
    run.settings.AverageFactor = a;
    std::vector<double> want(irLen, 0.0);
    for (int p = 0; p < 4; ++p) {
      run.Period(x, ref::CircularConvolution(x, h[p]));
      std::vector<double> est(irLen, 0.0);
      for (size_t j = 0; j < h[p].size(); ++j) est[j] = kFullScale * h[p][j];
      for (int i = 0; i < irLen; ++i) want[i] = p < 2 ? est[i] : a * want[i] + (1 - a) * est[i];
      for (int i = 0; i < irLen; ++i)
        ASSERT_NEAR(run.ir[i], want[i], 1e-9 * kFullScale) << "a=" << a << " p=" << p << " " << i;
    }
    EXPECT_EQ(run.periodsDone, 4);
  }
}

// A stimulus bin of exactly zero gives 1/eps at DC and fs/2 and 0 elsewhere.
TEST(SweepEstimation, ZeroStimulusBins) {
  const int n = 16;
  dsp::FilterPlan plan;
  ASSERT_TRUE(plan.Make(n));
  const double eps = 1e-12;
  const struct {
    int element;  // the one packed element of Y set to 1
    double sign;  // +1: constant response, -1: alternating (fs/2)
    double size;  // expected magnitude of every sample, before the full scale
  } cases[] = {{0, 1.0, 1.0 / eps / n}, {n - 1, -1.0, 1.0 / eps / n}, {1, 1.0, 0.0}, {6, 1.0, 0.0}};
  for (const auto& c : cases) {
    std::vector<double> Y(n, 0.0), X(n, 0.0), ir(n, 7.0);
    Y[c.element] = 1.0;
    dsp::EstimateImpulseResponse(dsp::kSpectralDivision, Y.data(), X.data(), n, ir.data(), n, 0,
                                 1.0, 2.0, plan.PlanN, plan.W.get(), plan.H.get(), plan.Plan2N,
                                 0, false);
    for (int t = 0; t < n; ++t) {
      const double want = 2.0 * c.size * (c.sign < 0 && t % 2 ? -1.0 : 1.0);
      ASSERT_NEAR(ir[t], want, 1e-12 * (c.size + 1)) << c.element << " " << t;
    }
  }
}

// The MLS estimate is the circular cross-correlation of input and output over the transform
// length L + 1 (the period followed by one zero), divided by n*s: checked against that sum
// computed directly, for small orders, through the per-period step.
TEST(MlsEstimation, IsTheCorrelationOverLPlusOnePoints) {
  const auto h = System(4);
  for (int m = 5; m <= 9; ++m) {
    const int L = (1 << m) - 1, n = L + 1, irLen = n / 2;
    dsp::MlsGenerator g;
    dsp::InitMlsRegister(g, m);
    std::vector<double> x(L);
    for (auto& v : x) v = kAmplitude * dsp::NextMlsSample(g);
    const auto y = ref::CircularConvolution(x, h);
    std::vector<double> want(irLen, 0.0);
    for (int lag = 0; lag < irLen; ++lag) {
      double sum = 0.0;
      for (int t = 0; t < n; ++t) {
        const int u = (t + lag) % n;
        sum += (t < L ? x[t] : 0.0) * (u < L ? y[u] : 0.0);
      }
      want[lag] = sum / (n * kFullScale);
    }
    Measurement run(n, 10, 24000, irLen);
    run.settings.Signal = 0;
    run.settings.MlsRepetitions = 1;
    run.Period(x, y);
    for (int i = 0; i < irLen; ++i) ASSERT_NEAR(run.ir[i], want[i], 1e-9 * kAmplitude) << m << " " << i;
  }
}

// Against the true system the MLS estimate is only approximate, because the L-sample period is
// correlated over L + 1 points: the error (over the first 1024 samples, relative to A^2/s times
// the system) is measured and printed for orders 10, 14 and 18; it shrinks as the order grows and
// stays within a few dB of the figures first measured (-2.8, -22.2 and -49.6 dB).
TEST(MlsEstimation, ErrorAgainstTheTrueSystem) {
  const auto h = System(100);
  double previous = 0.0;
  const std::pair<int, double> orders[] = {{10, 0.0}, {14, -19.0}, {18, -46.0}};
  for (auto [m, bound] : orders) {
    const int L = (1 << m) - 1, n = L + 1, irLen = 1024;
    dsp::MlsGenerator g;
    dsp::InitMlsRegister(g, m);
    std::vector<double> x(L);
    for (auto& v : x) v = kAmplitude * dsp::NextMlsSample(g);
    Measurement run(n, 10, 24000, irLen);
    run.settings.Signal = 0;
    run.settings.MlsRepetitions = 3;
    run.Period(std::vector<double>(L, 0.0), std::vector<double>(L, 0.0));  // played, not evaluated
    run.Period(x, ref::CircularConvolution(x, h));
    std::vector<double> want(irLen, 0.0);
    for (size_t j = 0; j < h.size(); ++j) want[j] = kAmplitude * kAmplitude / kFullScale * h[j];
    const double db = ref::ErrorDb(run.ir.data(), want, irLen);
    std::printf("MLS order %d: error against the true system %.1f dB\n", m, db);
    EXPECT_LT(db, bound) << m;
    if (m > 10) {
      EXPECT_LT(db, previous) << m;
    }
    previous = db;
  }
}

// The entry point on packed spectra (which the offline computation uses) gives the same response
// as the per-period step, for both methods, band-limited or not, replacing and averaging.
TEST(Estimation, PackedEntryPointAgreesWithThePeriodStep) {
  const int m = 9, n = 1 << m, irLen = n / 2;
  dsp::MlsGenerator g;
  dsp::InitMlsRegister(g, m);
  std::vector<double> mls(n - 1);
  for (auto& v : mls) v = kAmplitude * dsp::NextMlsSample(g);
  const auto sweep = TimeDomainSweep(1, n, 100, 15000);
  const struct {
    int signal;
    bool filter;
  } cases[] = {{0, false}, {1, false}, {1, true}};
  for (const auto& c : cases) {
    const auto& x = c.signal == 0 ? mls : sweep;
    Measurement run(n, 100, 15000, irLen);
    run.settings.Signal = c.signal;
    run.settings.MlsRepetitions = 1;
    run.settings.FilterIrByBandPass = c.filter;
    run.settings.AverageFactor = 0.3;
    std::vector<double> ir(irLen, 0.0);
    for (int p = 0; p < 3; ++p) {
      const auto y = ref::CircularConvolution(x, System(5 + 40 * p, 1.0 - 0.4 * p));
      run.Period(x, y);
      if (c.signal == 0 && p > 0) continue;  // only the first MLS period is evaluated
      std::vector<double> X(n, 0.0), Y(n, 0.0);
      std::copy(x.begin(), x.end(), X.begin());
      std::copy(y.begin(), y.end(), Y.begin());
      run.plan.PlanN.Forward(X.data());
      run.plan.PlanN.Forward(Y.data());
      dsp::EstimateImpulseResponse(c.signal, Y.data(), X.data(), n, ir.data(), irLen, p, 0.3,
                                   kFullScale, run.plan.PlanN, run.plan.W.get(), run.plan.H.get(),
                                   run.plan.Plan2N, 0, c.filter);
      double peak = 0.0;
      for (double v : ir) peak = std::max(peak, std::abs(v));
      ASSERT_GT(peak, 0.0);
      for (int i = 0; i < irLen; ++i)
        ASSERT_NEAR(ir[i], run.ir[i], 1e-12 * peak)
            << c.signal << c.filter << " p=" << p << " " << i;
    }
  }
}

// Which periods are evaluated: MLS with three repetitions only the second, with one only the
// first; silence none; in every case the counter advances and the buffers are cleared.
TEST(PeriodStep, EvaluatesOnlyTheChosenPeriods) {
  const int m = 6, L = (1 << m) - 1, n = L + 1, irLen = 16;
  dsp::MlsGenerator g;
  dsp::InitMlsRegister(g, m);
  std::vector<double> x(L);
  for (auto& v : x) v = kAmplitude * dsp::NextMlsSample(g);
  const auto y = ref::CircularConvolution(x, System(2));
  const struct {
    int signal, repetitions;
    bool changes[3];
  } cases[] = {{0, 3, {false, true, false}}, {0, 1, {true, false, false}},
               {4, 3, {false, false, false}}, {1, 3, {true, true, true}}};
  for (const auto& c : cases) {
    Measurement run(n, 10, 24000, irLen);
    run.settings.Signal = c.signal;
    run.settings.MlsRepetitions = c.repetitions;
    run.settings.FilterIrByBandPass = false;
    run.settings.AverageFactor = 0.5;  // so that a third sweep period changes the response too
    for (int p = 0; p < 3; ++p) {
      run.ir.assign(irLen, 99.0);
      EXPECT_EQ(run.Period(x, y), c.changes[p]);
      EXPECT_EQ(run.periodsDone, p + 1);
      EXPECT_EQ(run.ir != std::vector<double>(irLen, 99.0), c.changes[p])
          << c.signal << " " << c.repetitions << " p=" << p;
    }
  }
}

}  // namespace
