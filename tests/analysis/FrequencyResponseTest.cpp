// The frequency response: a delayed unit impulse is flat at 0 dB with a linear phase and a group
// delay of its delay; a flat response stays flat under every smoothing while a notch is filled
// in the more the wider the window; the energy-time curve of an impulse peaks at the impulse.
#include "analysis/FrequencyResponse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double kRate = 48000;

TEST(FrequencyResponse, DelayedImpulseIsFlatWithItsDelay) {
  const long n = 4096, delay = 37;
  std::vector<double> x(static_cast<size_t>(n), 0.0);
  x[delay] = 0.5;
  const analysis::FrequencyResponse r = analysis::ComputeFrequencyResponse(x.data(), n, kRate);
  ASSERT_EQ(r.Power.size(), static_cast<size_t>(n / 2 + 1));
  EXPECT_DOUBLE_EQ(r.BinHz, kRate / n);
  for (size_t k = 0; k < r.Power.size(); k += 17) {
    EXPECT_NEAR(r.MagnitudeDb[k], 20.0 * std::log10(0.5), 1e-9);
    EXPECT_NEAR(r.GroupDelay[k], delay / kRate, 1e-12);
    EXPECT_NEAR(r.Phase[k], -2.0 * M_PI * static_cast<double>(k) * delay / n, 1e-6) << k;
  }
}

TEST(FrequencyResponse, SmoothingKeepsFlatFlatAndFillsANotch) {
  std::vector<double> flat(8193, 2.5);
  std::vector<double> notch(flat);
  notch[1000] = 0.0;
  double previous = 0.0;
  for (int fraction : {48, 24, 12, 6, 3, 1}) {
    ASSERT_TRUE(analysis::IsSmoothingFraction(fraction));
    const auto s = analysis::SmoothPower(flat, fraction);
    for (size_t k = 1; k < s.size(); ++k) ASSERT_NEAR(s[k], 2.5, 1e-12) << "1/" << fraction << " bin " << k;
    const double filled = analysis::SmoothPower(notch, fraction)[1000];
    EXPECT_GT(filled, previous) << "1/" << fraction;
    EXPECT_LT(filled, 2.5);
    previous = filled;
  }
  EXPECT_FALSE(analysis::IsSmoothingFraction(5));
}

TEST(FrequencyResponse, EnergyTimeCurvePeaksAtTheImpulse) {
  const long n = 2048;
  std::vector<double> x(static_cast<size_t>(n), 0.0);
  x[300] = 1.0;
  x[900] = -0.1;
  const auto etc = analysis::EnergyTimeCurve(x.data(), n);
  ASSERT_EQ(etc.size(), static_cast<size_t>(n));
  EXPECT_EQ(std::max_element(etc.begin(), etc.end()) - etc.begin(), 300);
  EXPECT_NEAR(etc[300], 0.0, 0.01);
  EXPECT_NEAR(etc[900], -20.0, 0.1);
}

}  // namespace
