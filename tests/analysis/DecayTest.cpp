// The decay analysis against closed forms: a single exponential decay gives its reverberation
// time and the energy ratios of the exponential; decaying noise over a noise floor gives its
// reverberation time once Lundeby's truncation and correction are on (and visibly not without);
// a decay range too short for a fit flags it.
#include "analysis/Decay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace {

using analysis::AnalyzeDecay;
using analysis::DecayAnalysis;

constexpr double kRate = 48000;

// Amplitude exp(-3 ln(10) t / T): the energy falls by 60 dB in T.
std::vector<double> Exponential(double T, double seconds, long delay = 0) {
  std::vector<double> x(static_cast<size_t>(seconds * kRate + delay), 0.0);
  for (size_t i = static_cast<size_t>(delay); i < x.size(); ++i)
    x[i] = std::exp(-3.0 * std::log(10.0) * static_cast<double>(i - static_cast<size_t>(delay)) / kRate / T);
  return x;
}

// Gaussian noise under the same envelope (RMS 1 at the start), plus a steady floor `floorDb`
// below that start.
std::vector<double> DecayingNoise(double T, double seconds, double floorDb, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::normal_distribution<double> g;
  const double floor = std::pow(10.0, floorDb / 20.0);
  std::vector<double> x(static_cast<size_t>(seconds * kRate));
  for (size_t i = 0; i < x.size(); ++i)
    x[i] = std::exp(-3.0 * std::log(10.0) * static_cast<double>(i) / kRate / T) * g(rng) + floor * g(rng);
  x[0] = 5.0;  // a direct sound in front of the tail sets the start
  return x;
}

// The closed forms of an energy decay exp(-k t), k = 6 ln(10) / T.
TEST(Decay, SingleExponentialMatchesClosedForms) {
  for (double T : {0.5, 1.0, 2.0}) {
    const auto x = Exponential(T, 1.6 * T, 480);
    const DecayAnalysis a = AnalyzeDecay(x.data(), static_cast<long>(x.size()), kRate);
    ASSERT_TRUE(a.Valid);
    EXPECT_EQ(a.Onset, 480);
    const double k = 6.0 * std::log(10.0) / T;
    EXPECT_NEAR(a.T20.Seconds, T, 0.005 * T);
    EXPECT_NEAR(a.T30.Seconds, T, 0.005 * T);
    EXPECT_NEAR(a.Edt.Seconds, T, 0.005 * T);
    EXPECT_FALSE(a.T30.Flagged);
    EXPECT_LT(a.T30.Correlation, -0.999);
    EXPECT_NEAR(a.C80, 10.0 * std::log10(std::exp(0.08 * k) - 1.0), 0.05);
    EXPECT_NEAR(a.C50, 10.0 * std::log10(std::exp(0.05 * k) - 1.0), 0.05);
    EXPECT_NEAR(a.D50, 1.0 - std::exp(-0.05 * k), 0.002);
    EXPECT_NEAR(a.Ts, 1.0 / k, 0.0005);
    EXPECT_NEAR(a.Curvature, 0.0, 0.5);
  }
  // The figures for T = 1 s.
  const auto x = Exponential(1.0, 1.6);
  const DecayAnalysis a = AnalyzeDecay(x.data(), static_cast<long>(x.size()), kRate);
  EXPECT_NEAR(a.C80, 3.05, 0.05);
  EXPECT_NEAR(a.D50, 0.499, 0.002);
  EXPECT_NEAR(a.Ts, 0.0724, 0.0005);
}

// T = 2 s under a floor 50 dB down: with the truncation the noise floor is found near -50 dB,
// the truncation near where the decay meets it, and T30 within 2 %; integrated to the end with
// the noise, T30 is far off.
TEST(Decay, LundebyTruncationRecoversDecayInNoise) {
  const double T = 2.0;
  for (unsigned seed : {1u, 2u, 3u}) {
    const auto x = DecayingNoise(T, 4.0, -50.0, seed);
    const long n = static_cast<long>(x.size());
    const DecayAnalysis with = AnalyzeDecay(x.data(), n, kRate);
    analysis::DecayOptions plain;
    plain.Truncate = false;
    const DecayAnalysis without = AnalyzeDecay(x.data(), n, kRate, plain);
    ASSERT_TRUE(with.Valid && without.Valid);
    EXPECT_NEAR(with.NoiseDb, -50.0, 1.0);
    EXPECT_NEAR(with.TruncationSeconds, 50.0 / 60.0 * T, 0.3);
    EXPECT_NEAR(with.T30.Seconds, T, 0.02 * T) << "seed " << seed;
    EXPECT_NEAR(with.T20.Seconds, T, 0.02 * T) << "seed " << seed;
    EXPECT_GT(with.CorrectionShare, 0.0);
    EXPECT_GT(without.T30.Seconds - T, 0.05 * T) << "seed " << seed;
    std::printf("seed %u: T30 %.4f s with the truncation (%+.2f %%), %.4f s without (%+.1f %%)\n", seed,
                with.T30.Seconds, 100.0 * (with.T30.Seconds / T - 1.0), without.T30.Seconds,
                100.0 * (without.T30.Seconds / T - 1.0));
  }
}

// A floor 30 dB down holds EDT but neither T20 nor T30: both flagged; a response of zeros has no
// decay at all.
TEST(Decay, ShortRangeFlagsAndSilenceIsNoDecay) {
  const auto x = DecayingNoise(1.0, 2.0, -30.0, 7);
  const DecayAnalysis a = AnalyzeDecay(x.data(), static_cast<long>(x.size()), kRate);
  ASSERT_TRUE(a.Valid);
  EXPECT_NEAR(a.RangeDb, 30.0, 3.0);
  EXPECT_TRUE(a.T20.Flagged);
  EXPECT_TRUE(a.T30.Flagged);
  EXPECT_FALSE(a.Edt.Flagged);
  const std::vector<double> zeros(1000, 0.0);
  const DecayAnalysis none = AnalyzeDecay(zeros.data(), 1000, kRate);
  EXPECT_FALSE(none.Valid);
  EXPECT_TRUE(std::isnan(none.T30.Seconds));
}

// The fit reads the slope and the correlation of a straight line exactly.
TEST(Decay, FitOfAStraightLine) {
  std::vector<double> curve(4800);
  for (size_t i = 0; i < curve.size(); ++i) curve[i] = -60.0 * static_cast<double>(i) / kRate / 0.1;
  const analysis::LineFit f = analysis::FitDecay(curve, kRate, -5.0, -35.0);
  EXPECT_NEAR(f.Slope, -600.0, 1e-9);
  EXPECT_NEAR(f.Correlation, -1.0, 1e-12);
  EXPECT_NEAR(f.Points, 2400, 1);
}

}  // namespace
