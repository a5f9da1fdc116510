// Impulse-response estimation: systems recovered from a period that passed through them, for the
// sweep (to round-off, band-limited or not) and the MLS (exact at every order, amplitude and
// rotation; other played periods against the correlation over the period), the regularisation,
// averaging and the per-period step.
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
    std::vector<double> out(plan.N + 2, 0.0), in(plan.N + 2, 0.0);
    std::copy(x.begin(), x.end(), out.begin());
    std::copy(y.begin(), y.end(), in.begin());
    double* inputs[1] = {in.data()};
    double* irs[1] = {ir.data()};
    dsp::EvaluatePeriod(settings, out.data(), inputs, irs, 1, periodsDone, plan);
    EXPECT_EQ(out, std::vector<double>(plan.N + 2, 0.0));
    return in == std::vector<double>(plan.N + 2, 0.0);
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
                                 1.0, 2.0, plan.PlanN, plan.Plan2N.RealBuffer(), plan.H.get(), plan.Plan2N,
                                 0, false);
    for (int t = 0; t < n; ++t) {
      const double want = 2.0 * c.size * (c.sign < 0 && t % 2 ? -1.0 : 1.0);
      ASSERT_NEAR(ir[t], want, 1e-12 * (c.size + 1)) << c.element << " " << t;
    }
  }
}

// A dense, decaying system of `length` taps (deterministic).
std::vector<double> DenseSystem(int length) {
  std::vector<double> h(length);
  unsigned state = 12345;
  for (int j = 0; j < length; ++j) {
    state = state * 1103515245u + 12345u;
    const double r = static_cast<double>((state >> 8) & 0xFFFF) / 65536.0 - 0.5;
    h[j] = r * std::exp(-4.0 * j / length);
  }
  return h;
}

std::vector<double> MlsPeriod(int m, double amplitude, int rotation = 0) {
  dsp::MlsGenerator g;
  dsp::InitMlsRegister(g, m);
  const int L = (1 << m) - 1;
  std::vector<double> p(L), x(L);
  for (auto& v : p) v = dsp::NextMlsSample(g);
  for (int j = 0; j < L; ++j) x[j] = amplitude * p[(j + rotation) % L];
  return x;
}

// The MLS estimate is the exact response: a steady-state period through a dense system of up
// to L/2 taps gives FullScale times the system to round-off at every order, at any amplitude
// (negative included) and for any rotation of the sequence (a period cut elsewhere).
TEST(MlsEstimation, IsExactAtEveryOrderAmplitudeAndRotation) {
  for (int m = 5; m <= 20; ++m) {
    const int L = (1 << m) - 1, n = L + 1, irLen = std::min(n / 2, 65536);
    const auto h = DenseSystem(std::min(L / 2, 400));
    const struct {
      double amplitude;
      int rotation;
    } cases[] = {{kAmplitude, 0}, {-3.5, L / 3}, {1e-3, L - 1}};
    Measurement run(n, 10, 24000, irLen);
    ASSERT_TRUE(run.plan.MakeMls(m)) << m;
    run.settings.Signal = 0;
    run.settings.MlsPeriod = 0;
    std::vector<double> want(irLen, 0.0);
    for (size_t j = 0; j < h.size(); ++j) want[j] = kFullScale * h[j];
    for (const auto& c : cases) {
      if (m > 16 && c.rotation != 0) break;  // the long orders once: the reference is slow
      const auto x = MlsPeriod(m, c.amplitude, c.rotation);
      run.periodsDone = 0;
      run.Period(x, ref::CircularConvolution(x, h));
      const double db = ref::ErrorDb(run.ir.data(), want, irLen);
      EXPECT_LT(db, -200.0) << "order " << m << " amplitude " << c.amplitude;
    }
  }
}

// A played period that is not a scaled rotation of the sequence (the gain changed within it, or
// it was cut short) is still correlated over L: (c/A^2 + S)/(L + 1) with A^2 its mean power,
// against the sums computed directly; a silent one gives zeros.
TEST(MlsEstimation, OtherPlayedPeriodsAreCorrelatedOverThePeriod) {
  const int m = 7, L = (1 << m) - 1, n = L + 1, irLen = n / 2;
  const auto h = System(3);
  auto changed = MlsPeriod(m, kAmplitude);
  for (int j = 50; j < L; ++j) changed[j] *= 0.5;
  auto shortened = MlsPeriod(m, kAmplitude);
  std::fill(shortened.begin() + 90, shortened.end(), 0.0);
  for (const auto& x : {changed, shortened}) {
    const auto y = ref::CircularConvolution(MlsPeriod(m, 1.0), h);
    double power = 0.0;
    for (double v : x) power += v * v / L;
    std::vector<double> c(L, 0.0);
    double sum = 0.0;
    for (int k = 0; k < L; ++k) {
      for (int j = 0; j < L; ++j) c[k] += y[(j + k) % L] * x[j] / power;
      sum += c[k];
    }
    Measurement run(n, 10, 24000, irLen);
    ASSERT_TRUE(run.plan.MakeMls(m));
    run.settings.Signal = 0;
    run.settings.MlsPeriod = 0;
    run.Period(x, y);
    for (int k = 0; k < irLen; ++k)
      ASSERT_NEAR(run.ir[k], kFullScale * (c[k] + sum) / (L + 1), 1e-9 * kFullScale) << k;
  }
  Measurement silent(n, 10, 24000, irLen);
  ASSERT_TRUE(silent.plan.MakeMls(m));
  silent.settings.Signal = 0;
  silent.settings.MlsPeriod = 0;
  silent.ir.assign(irLen, 5.0);
  silent.Period(std::vector<double>(L, 0.0), ref::CircularConvolution(MlsPeriod(m, 1.0), h));
  EXPECT_EQ(silent.ir, std::vector<double>(irLen, 0.0));
}

// The Hadamard transform against its definition, for every order the blocking splits
// differently (within one block, one and several radix-4 passes, a last radix-2 one).
TEST(MlsEstimation, HadamardTransformMatchesItsDefinition) {
  for (int order : {1, 3, 11, 12, 13, 14}) {
    const int size = 1 << order;
    std::vector<double> a(size);
    for (int i = 0; i < size; ++i) a[i] = std::sin(0.37 * i) + (i % 7);
    auto got = a;
    dsp::HadamardTransform(got.data(), order);
    for (int w : {0, 1, size / 3, size - 1}) {
      double want = 0.0;
      for (int v = 0; v < size; ++v) want += a[v] * ((__builtin_popcount(w & v) & 1) ? -1 : 1);
      ASSERT_NEAR(got[w], want, 1e-9 * size) << order << " " << w;
    }
  }
}

// The entry point on packed spectra (which the offline computation uses) gives the same response
// as the per-period step for the sweep, band-limited or not, replacing and averaging.
TEST(Estimation, PackedEntryPointAgreesWithThePeriodStep) {
  const int m = 9, n = 1 << m, irLen = n / 2;
  const auto x = TimeDomainSweep(1, n, 100, 15000);
  for (bool filter : {false, true}) {
    Measurement run(n, 100, 15000, irLen);
    run.settings.Signal = 1;  // the sweep
    run.settings.MlsPeriod = 0;
    run.settings.FilterIrByBandPass = filter;
    run.settings.AverageFactor = 0.3;
    std::vector<double> ir(irLen, 0.0);
    for (int p = 0; p < 3; ++p) {
      const auto y = ref::CircularConvolution(x, System(5 + 40 * p, 1.0 - 0.4 * p));
      run.Period(x, y);
      std::vector<double> X(n, 0.0), Y(n, 0.0);
      std::copy(x.begin(), x.end(), X.begin());
      std::copy(y.begin(), y.end(), Y.begin());
      run.plan.PlanN.Forward(X.data());
      run.plan.PlanN.Forward(Y.data());
      dsp::EstimateImpulseResponse(dsp::kSpectralDivision, Y.data(), X.data(), n, ir.data(),
                                   irLen, p, 0.3, kFullScale, run.plan.PlanN, run.plan.Plan2N.RealBuffer(),
                                   run.plan.H.get(), run.plan.Plan2N, 0, filter);
      double peak = 0.0;
      for (double v : ir) peak = std::max(peak, std::abs(v));
      ASSERT_GT(peak, 0.0);
      for (int i = 0; i < irLen; ++i)
        ASSERT_NEAR(ir[i], run.ir[i], 1e-12 * peak) << filter << " p=" << p << " " << i;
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
    run.settings.MlsPeriod = c.repetitions == 1 ? 0 : 1;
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

// Several channels at once share the output's spectrum: every channel's response is the one the
// step gives it alone (to round-off: the shared inverse rounds apart from the one-pass division),
// channels without a response are skipped, and every buffer is all zero afterwards, whichever
// channel is the last estimated and over whichever length the filter runs (n/2, n, 2n).
TEST(PeriodStep, ChannelsShareTheOutputAndEveryBufferIsCleared) {
  const int n = 1 << 11;
  const auto x = TimeDomainSweep(1, n, 100, 15000);
  const std::vector<int> delays = {3, 17, 40, 9};
  for (int irLen : {n / 8, n / 2, n})
  for (int skipped : {-1, 1, 3}) {  // the channel given no response
    SCOPED_TRACE(testing::Message() << "irLen " << irLen << ", skipped " << skipped);
    std::vector<std::vector<double>> ys;
    for (int d : delays) ys.push_back(ref::CircularConvolution(x, System(d, 0.5)));
    // Each channel alone.
    std::vector<std::vector<double>> alone;
    for (const auto& y : ys) {
      Measurement one(n, 100, 15000, irLen);
      one.settings.FilterIrByBandPass = true;
      one.Period(x, y);
      alone.push_back(one.ir);
    }
    // All at once.
    dsp::FilterPlan plan;
    ASSERT_TRUE(plan.Make(n));
    dsp::DesignBandLimitFilter(n, kFs, 100, 15000, plan.H.get(), plan.Plan2N);
    dsp::PeriodSettings settings;
    settings.IrLength = irLen;
    settings.FullScale = kFullScale;
    std::vector<double> out(n + 2, 0.0);
    std::copy(x.begin(), x.end(), out.begin());
    std::vector<std::vector<double>> in, irs;
    std::vector<double*> inPointers, irPointers;
    for (std::size_t c = 0; c < ys.size(); ++c) {
      in.emplace_back(n + 2, 0.0);
      std::copy(ys[c].begin(), ys[c].begin() + n, in.back().begin());
      irs.emplace_back(irLen, 77.0);
    }
    for (std::size_t c = 0; c < ys.size(); ++c) {
      inPointers.push_back(in[c].data());
      irPointers.push_back(static_cast<int>(c) == skipped ? nullptr : irs[c].data());
    }
    int done = 0;
    dsp::EvaluatePeriod(settings, out.data(), inPointers.data(), irPointers.data(),
                        static_cast<int>(ys.size()), done, plan);
    EXPECT_EQ(out, std::vector<double>(n + 2, 0.0));
    for (std::size_t c = 0; c < ys.size(); ++c) {
      EXPECT_EQ(in[c], std::vector<double>(n + 2, 0.0)) << "channel " << c;
      if (static_cast<int>(c) == skipped) {
        EXPECT_EQ(irs[c], std::vector<double>(irLen, 77.0));
        continue;
      }
      double peak = 0.0;
      for (double v : alone[c]) peak = std::max(peak, std::abs(v));
      ASSERT_GT(peak, 0.0);
      for (int i = 0; i < irLen; ++i)
        ASSERT_NEAR(irs[c][i], alone[c][i], 1e-12 * peak) << "channel " << c << " sample " << i;
    }
  }
}

// A period read from where it was recorded gives the very responses of period buffers filled
// beforehand, through one period buffer that every channel shares: sweeps with one and with four
// channels, band-limited; an MLS period read where it lies, and one cut short by the end of the
// recording. The worker's buffers are left zeroed, and nothing past the period is read.
TEST(PeriodStep, ASourceGivesTheResponsesOfFilledBuffers) {
  struct Case {
    const char* Name;
    int Signal, Order, Channels, Length;  // Length: the period's recorded samples, 0: all of it
  };
  const Case cases[] = {{"sweep, 1 channel", 1, 11, 1, 0},
                        {"sweep, 4 channels", 1, 11, 4, 0},
                        {"sweep, 4 channels, short", 1, 11, 4, 1500},
                        {"MLS, 3 channels", 0, 10, 3, 0},
                        {"MLS, 3 channels, short", 0, 10, 3, 700}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const bool mls = c.Signal == 0;
    const int n = 1 << c.Order, period = mls ? n - 1 : n, irLen = n / 4;
    const int length = c.Length > 0 ? c.Length : period, start = 333;
    const auto x = mls ? MlsPeriod(c.Order, kAmplitude) : TimeDomainSweep(1, n, 100, 15000);
    // Recordings with other samples before and after the period.
    std::vector<double> output(start + period + 50, 1e6);
    std::copy(x.begin(), x.end(), output.begin() + start);
    std::vector<std::vector<double>> inputs;
    for (int ch = 0; ch < c.Channels; ++ch) {
      const auto y = ref::CircularConvolution(x, System(3 + 11 * ch, 0.5));
      inputs.emplace_back(start + period + 50, -1e6);
      std::copy(y.begin(), y.begin() + period, inputs.back().begin() + start);
    }
    dsp::FilterPlan plan;
    ASSERT_TRUE(plan.Make(n));
    plan.DesignFilter(kFs, 100, 15000);
    if (mls) {
      ASSERT_TRUE(plan.MakeMls(c.Order));
    }
    dsp::PeriodSettings settings;
    settings.Signal = c.Signal;
    settings.MlsPeriod = 0;
    settings.IrLength = irLen;
    settings.FullScale = kFullScale;

    // Filled buffers, one per channel.
    std::vector<double> out(n + 2, 0.0);
    std::copy(output.begin() + start, output.begin() + start + length, out.begin());
    std::vector<std::vector<double>> filled, want(c.Channels, std::vector<double>(irLen, 0.0));
    std::vector<double*> filledPointers, wantPointers;
    for (int ch = 0; ch < c.Channels; ++ch) {
      filled.emplace_back(n + 2, 0.0);
      std::copy(inputs[ch].begin() + start, inputs[ch].begin() + start + length, filled.back().begin());
    }
    for (int ch = 0; ch < c.Channels; ++ch) {
      filledPointers.push_back(filled[ch].data());
      wantPointers.push_back(want[ch].data());
    }
    int done = 0;
    dsp::EvaluatePeriod(settings, out.data(), filledPointers.data(), wantPointers.data(), c.Channels, done, plan);

    // The source, through one shared buffer.
    std::vector<double> workOut(n + 2, 0.0), workIn(n + 2, 0.0);
    std::vector<std::vector<double>> got(c.Channels, std::vector<double>(irLen, 0.0));
    std::vector<const double*> sources;
    std::vector<double*> shared, gotPointers;
    for (int ch = 0; ch < c.Channels; ++ch) {
      sources.push_back(inputs[ch].data() + start);
      shared.push_back(workIn.data());
      gotPointers.push_back(got[ch].data());
    }
    dsp::PeriodSource source;
    source.Output = output.data() + start;
    source.Inputs = sources.data();
    source.Length = length;
    int doneFromSource = 0;
    dsp::EvaluatePeriod(settings, workOut.data(), shared.data(), gotPointers.data(), c.Channels, doneFromSource,
                        plan, &source);

    EXPECT_EQ(doneFromSource, 1);
    EXPECT_EQ(workOut, std::vector<double>(n + 2, 0.0));
    EXPECT_EQ(workIn, std::vector<double>(n + 2, 0.0));
    for (int ch = 0; ch < c.Channels; ++ch) {
      EXPECT_NE(want[ch], std::vector<double>(irLen, 0.0)) << "channel " << ch;
      EXPECT_EQ(got[ch], want[ch]) << "channel " << ch;
    }
  }
}

}  // namespace
