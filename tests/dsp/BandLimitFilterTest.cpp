// The band-limiting filter: its taps held as a 2n-point spectrum, unit gain where the design puts
// it, the refused empty band, and fast convolution with the delay removed and nothing wrapped.
#include <gtest/gtest.h>

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "Reference.h"
#include "dsp/BandLimitFilter.h"
#include "dsp/Estimation.h"
#include "dsp/Fft.h"

namespace {

// Taps back from the packed 2n-point spectrum H by a plain FFTW inverse transform.
std::vector<double> TapsOf(const std::vector<double>& H) {
  const int m = static_cast<int>(H.size());
  std::vector<double> halfComplex(m), taps(m);
  // FFTW's half-complex order: r0, r1 .. r(m/2), i(m/2-1) .. i1.
  halfComplex[0] = H[0];
  halfComplex[m / 2] = H[m - 1];
  for (int k = 1; k < m / 2; ++k) {
    halfComplex[k] = H[2 * k - 1];
    halfComplex[m - k] = H[2 * k];
  }
  fftw_plan p = fftw_plan_r2r_1d(m, halfComplex.data(), taps.data(), FFTW_HC2R, FFTW_ESTIMATE);
  fftw_execute(p);
  fftw_destroy_plan(p);
  for (auto& t : taps) t /= m;
  return taps;
}

// H is the spectrum of n/4 + 1 closed-form taps followed by zeros: a high-pass at f1 when f2 is
// fs/2 (gain exactly 1 at fs/2), a band-pass otherwise (gain 1 at the band's centre).
TEST(BandLimitFilter, SpectrumOfTheClosedFormTaps) {
  const struct {
    int n, fs;
    double f1, f2;
    bool highPass;
  } cases[] = {{16384, 48000, 10.0, 24000.0, true},
               {1024, 44100, 100.0, 22050.0, true},
               {1024, 48000, 200.0, 12000.0, false},
               {32, 48000, 1000.0, 20000.0, false}};
  for (const auto& c : cases) {
    const int T0 = c.n / 4 + 1;
    EXPECT_EQ(dsp::BandLimitTapCount(c.n), T0);
    dsp::FftPlan plan2n(dsp::FftOrder(2 * c.n));
    std::vector<double> H(2 * c.n, 0.0);
    dsp::DesignBandLimitFilter(c.n, c.fs, c.f1, c.f2, H.data(), plan2n);
    const auto taps = TapsOf(H);
    const auto want = ref::NormalisedTaps(c.f1 / c.fs, c.f2 / c.fs, c.highPass, T0);
    double peak = 0.0;
    for (int k = 0; k < T0; ++k) {
      ASSERT_NEAR(taps[k], want[k], 1e-13) << c.n << " " << k;
      peak = std::max(peak, std::abs(taps[k]));
    }
    EXPECT_EQ(std::abs(taps[(T0 - 1) / 2]), peak);  // centred on the delay n/8
    for (int k = T0; k < 2 * c.n; ++k) ASSERT_NEAR(taps[k], 0.0, 1e-15);
    if (c.highPass) {
      EXPECT_NEAR(H[2 * c.n - 1], 1.0, 1e-12);  // the real bin at fs/2
    } else {
      EXPECT_NEAR(ref::Gain(taps, 0.5 * (c.f1 + c.f2) / c.fs), 1.0, 1e-12);
    }
  }
}

// An empty band is refused by the design: H stays zero and so does every filtered response.
TEST(BandLimitFilter, EmptyBandFiltersEverythingAway) {
  const int n = 256;
  dsp::FftPlan plan2n(dsp::FftOrder(2 * n));
  std::vector<double> W(2 * n);
  for (auto [f1, f2] : {std::pair{1000.0, 1000.0}, std::pair{24000.0, 24000.0}}) {
    std::vector<double> H(2 * n, 0.0), Y(n, 1.0);
    dsp::DesignBandLimitFilter(n, 48000, f1, f2, H.data(), plan2n);
    EXPECT_EQ(H, std::vector<double>(2 * n, 0.0)) << f1;
    dsp::ApplyBandLimitFilter(Y.data(), n, W.data(), H.data(), plan2n);
    EXPECT_EQ(Y, std::vector<double>(n, 0.0)) << f1;
  }
}

// The filtered response is the linear convolution with the taps taken from sample n/8 on, so it
// keeps its length and nothing from the end of the response wraps round to its start.
TEST(BandLimitFilter, LinearConvolutionWithoutDelay) {
  const int n = 512, fs = 48000, T0 = n / 4 + 1, D = n / 8;
  dsp::FftPlan plan2n(dsp::FftOrder(2 * n));
  std::vector<double> H(2 * n, 0.0), W(2 * n);
  dsp::DesignBandLimitFilter(n, fs, 300.0, 9000.0, H.data(), plan2n);
  const auto taps = ref::NormalisedTaps(300.0 / fs, 9000.0 / fs, false, T0);
  std::mt19937 gen(3);
  std::uniform_real_distribution<double> u(-1, 1);
  std::vector<double> Y(n);
  for (auto& y : Y) y = u(gen);
  Y[n - 3] = 50.0;  // a spike at the end would show at the start if the convolution wrapped
  std::vector<double> want(n, 0.0);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const int k = i + D - j;
      if (k >= 0 && k < T0) want[i] += Y[j] * taps[k];
    }
  dsp::ApplyBandLimitFilter(Y.data(), n, W.data(), H.data(), plan2n);
  for (int i = 0; i < n; ++i) ASSERT_NEAR(Y[i], want[i], 1e-12) << i;
}

// A plan of the wrong length leaves the response alone.
TEST(BandLimitFilter, WrongPlanDoesNothing) {
  const int n = 64;
  dsp::FftPlan wrong(dsp::FftOrder(n));
  std::vector<double> H(2 * n, 3.0), W(2 * n), Y(n, 2.0);
  dsp::DesignBandLimitFilter(n, 48000, 100, 1000, H.data(), wrong);
  EXPECT_EQ(H, std::vector<double>(2 * n, 3.0));
  dsp::ApplyBandLimitFilter(Y.data(), n, W.data(), H.data(), wrong);
  EXPECT_EQ(Y, std::vector<double>(n, 2.0));
}

// The per-period step band-limits over n points the samples it keeps (with the estimate's tail
// beyond them cleared, so nothing wraps around): the same response, to rounding, as the 2n-point
// fast convolution of the step as specified, for IR lengths up to 3n/4 (beyond that the step
// uses the 2n points itself), a band-pass and a high-pass; with the n-point spectrum kept at the
// design and taken from H at every period alike.
TEST(BandLimitFilter, PeriodStepFiltersOverNPointsAsOverTwoN) {
  const int n = 2048, fs = 48000;
  std::mt19937 gen(3);
  std::normal_distribution<double> noise(0.0, 1.0);
  std::vector<double> x(n), y(n);
  for (int i = 0; i < n; ++i) x[i] = 1000.0 * noise(gen);
  for (int i = 0; i < n; ++i) y[i] = 0.5 * x[(i + n - 3) % n] - 0.2 * x[(i + n - 40) % n] + noise(gen);
  for (const double f2 : {15000.0, 24000.0}) {
    // Over n/2 points up to n/4, over n points up to 3n/4, beyond that over 2n.
    for (const int irLen : {16, n / 4, n / 4 + 1, n / 2, n - n / 4, n - n / 4 + 1, n}) {
      SCOPED_TRACE(testing::Message() << "f2 " << f2 << ", irLen " << irLen);
      dsp::FilterPlan plan;
      ASSERT_TRUE(plan.Make(n));
      plan.DesignFilter(fs, 100.0, f2);
      // As specified: packed spectra, then the estimate filtered over 2n points.
      std::vector<double> Y = y, X = x, want(irLen, 0.0);
      plan.PlanN.Forward(Y.data());
      plan.PlanN.Forward(X.data());
      dsp::EstimateImpulseResponse(dsp::kSpectralDivision, Y.data(), X.data(), n, want.data(),
                                   irLen, 0, 1.0, 32768.0, plan.PlanN, plan.Plan2N.RealBuffer(), plan.H.get(),
                                   plan.Plan2N, 0, true);
      dsp::PeriodSettings settings;
      settings.IrLength = irLen;
      for (const bool kept : {true, false}) {
        plan.HNReady = kept;
        std::vector<double> out = x, in = y, got(irLen, 0.0);
        out.resize(n + 2);
        in.resize(n + 2);
        double* ins[1] = {in.data()};
        double* irs[1] = {got.data()};
        int done = 0;
        dsp::EvaluatePeriod(settings, out.data(), ins, irs, 1, done, plan);
        double peak = 0.0, diff = 0.0;
        for (int i = 0; i < irLen; ++i) {
          peak = std::max(peak, std::fabs(want[i]));
          diff = std::max(diff, std::fabs(want[i] - got[i]));
        }
        ASSERT_GT(peak, 0.0);
        EXPECT_LE(diff, 1e-12 * peak) << (kept ? "kept" : "taken from H");
      }
    }
  }
}

}  // namespace
