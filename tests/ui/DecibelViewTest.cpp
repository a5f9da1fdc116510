// The dB view's curve: an impulse reads its level in dB re full scale at its sample, and nothing
// reads below the floor of -120 dB, whatever the full scale.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ui/DecibelView.h"

namespace uitest {
namespace {

TEST(EnergyTimeCurve, DecibelsReFullScaleWithAFloor) {
  struct Case {
    double amplitude, fullScale, db;
  } cases[] = {
      {32768, 32768, 0},        {-3276.8, 32768, -20},   {65536, 32768, 20 * std::log10(2.0)},
      {2147483392, 2147483392, 0}, {1e-3, 32768, -120},   // below the floor
      {0, 32768, -120},         {1000, 0, -120},         // no full scale: nothing to be relative to
  };
  for (const Case& c : cases) {
    std::vector<double> h(256, 0.0), db;
    h[64] = c.amplitude;
    ui::EnergyTimeCurveDb(h.data(), static_cast<int>(h.size()), c.fullScale, db);
    ASSERT_EQ(db.size(), h.size());
    EXPECT_NEAR(db[64], c.db, 0.01) << c.amplitude << " of " << c.fullScale;
    for (double v : db) EXPECT_GE(v, -120.0);
  }
  std::vector<double> db;
  ui::EnergyTimeCurveDb(nullptr, 0, 32768, db);
  EXPECT_TRUE(db.empty());
}

}  // namespace
}  // namespace uitest
