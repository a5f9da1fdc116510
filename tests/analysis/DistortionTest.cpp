// Harmonic distortion of a memoryless polynomial y = x + a2 x^2 + a3 x^3 measured with a
// logarithmic sweep at full scale: |H1| = 1 + 3 a3 / 4, |H2| = a2 / 2, |H3| = a3 / 4; sweeps with
// no logarithmic law are refused with a reason.
#include "analysis/Distortion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr double kRate = 48000;

// The time-domain logarithmic sweep of one period, amplitude 1.
std::vector<double> LogSweep(long n, double f1, double f2) {
  const double T = static_cast<double>(n) / kRate, L = T / std::log(f2 / f1), K = 2.0 * T * M_PI * f1 / std::log(f2 / f1);
  std::vector<double> x(static_cast<size_t>(n));
  for (long i = 0; i < n; ++i) x[static_cast<size_t>(i)] = std::sin((std::exp(i / kRate / L) - 1.0) * K);
  return x;
}

TEST(Distortion, PolynomialOracle) {
  const long n = 65536;
  const double f1 = 20, f2 = 4000;  // five times the top stays below half the rate
  const auto x = LogSweep(n, f1, f2);
  struct Case {
    double A2, A3;
  };
  for (const Case c : {Case{0.1, 0.05}, Case{0.05, 0.1}}) {
    std::vector<double> y(x.size());
    for (size_t i = 0; i < x.size(); ++i) y[i] = x[i] + c.A2 * x[i] * x[i] + c.A3 * x[i] * x[i] * x[i];
    analysis::SweepShape s;
    s.Length = n, s.SampleRate = kRate, s.Low = f1, s.High = f2;
    const analysis::DistortionAnalysis d = analysis::AnalyzeDistortion(y.data(), x.data(), s);
    ASSERT_TRUE(d.Valid) << d.Error;
    int checked = 0;
    for (size_t i = 0; i < d.Frequency.size(); ++i) {
      const double f = d.Frequency[i];
      if (f < 100 || f > 0.25 * f2) continue;
      EXPECT_NEAR(d.Linear[i], 1.0 + 0.75 * c.A3, 0.01 * (1.0 + 0.75 * c.A3)) << f;
      if (2 * f < 0.9 * f2) {
        EXPECT_NEAR(d.Harmonic[0][i], c.A2 / 2, 0.01 * c.A2 / 2) << f;
      }
      if (3 * f < 0.9 * f2) {
        EXPECT_NEAR(d.Harmonic[1][i], c.A3 / 4, 0.01 * c.A3 / 4) << f;
      }
      if (4 * f < 0.9 * f2) {
        EXPECT_LT(d.Harmonic[2][i], 1e-3 * c.A2) << f;
      }
      if (3 * f < 0.9 * f2) {
        const double total = std::hypot(c.A2 / 2, c.A3 / 4) / (1.0 + 0.75 * c.A3);
        EXPECT_NEAR(d.Total[i], total, 0.02 * total) << f;
      }
      ++checked;
    }
    EXPECT_GE(checked, 40);
    // Beyond the sweep's top the orders have no value.
    EXPECT_TRUE(std::isnan(d.Harmonic[0].back()));
  }
}

TEST(Distortion, RefusesSweepsWithoutALogarithmicLaw) {
  std::string why;
  analysis::SweepShape linear;
  linear.Length = 1024, linear.SampleRate = kRate, linear.Low = 10, linear.High = 20000, linear.Logarithmic = false;
  EXPECT_EQ(analysis::SweepRateConstant(linear, &why), 0.0);
  EXPECT_NE(why.find("linear"), std::string::npos);
  analysis::SweepShape still = linear;
  still.Logarithmic = true, still.High = 10;
  EXPECT_EQ(analysis::SweepRateConstant(still, &why), 0.0);
  // The frequency-domain sweep runs from 1/N Hz to half the rate.
  analysis::SweepShape synthesised = linear;
  synthesised.Logarithmic = true, synthesised.FrequencyDomain = true;
  EXPECT_NEAR(analysis::SweepRateConstant(synthesised, &why), 1024 / kRate / std::log(24000.0 * 1024), 1e-12);
}

}  // namespace
