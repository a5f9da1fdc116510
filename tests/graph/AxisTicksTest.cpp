// Tick placement, label texts and the spacing of x labels, checked against worked examples.
#include "graph/AxisTicks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "graph/CurveGeometry.h"
#include "graph/PlotMapping.h"

namespace graph {
namespace {

std::vector<double> Majors(const TickList& t) {
  return {t.MajorValues.begin(), t.MajorValues.begin() + t.MajorCount};
}
std::vector<double> Minors(const TickList& t) {
  return {t.MinorValues.begin(), t.MinorValues.begin() + t.MinorCount};
}

void ExpectNear(const std::vector<double>& got, const std::vector<double>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-9 * (1 + std::abs(want[i]))) << i;
}

// Linear ticks: the decade step, the halved step for three ticks or fewer, and the minor ticks
// that give way below 5 pixels per minor tick.
TEST(AxisTicks, LinearWorkedExamples) {
  struct Case {
    double min, max;
    int length;
    std::vector<double> majors, minors;
  };
  const std::vector<double> quarters4000 = {-750, -500, -250, 250, 500, 750, 1250, 1500, 1750, 2250, 2500,
                                            2750, 3250, 3500, 3750, 4250, 4500, 4750};
  const Case cases[] = {
      {0, 1000, 30, {-500, 0, 500, 1000, 1500}, {-750, -250, 250, 750, 1250, 1750}},
      {0, 1000, 29, {-500, 0, 500, 1000, 1500}, {}},
      {0, 10, 400, {-5, 0, 5, 10, 15}, {-7.5, -2.5, 2.5, 7.5, 12.5, 17.5}},
      {0, 4000, 90, {0, 1000, 2000, 3000, 4000}, quarters4000},
      {0, 4000, 89, {0, 1000, 2000, 3000, 4000}, {-500, 500, 1500, 2500, 3500, 4500}},
      // A span of 0 takes the decade 1: 2.5 gives first 3, last 2, one tick, halved.
      {2.5, 2.5, 400, {2.5, 3, 3.5}, {2.25, 2.75, 3.25, 3.75}},
      {-32768, 32768, 100, {-30000, -20000, -10000, 0, 10000, 20000, 30000},
       {-35000, -25000, -15000, -5000, 5000, 15000, 25000, 35000}},
  };
  TickList t;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.min) + ".." + std::to_string(c.max) + " at " + std::to_string(c.length));
    ComputeLinearTicks(c.min, c.max, c.length, t);
    ExpectNear(Majors(t), c.majors);
    ExpectNear(Minors(t), c.minors);
    ExpectNear({t.MajorPositions.begin(), t.MajorPositions.begin() + t.MajorCount}, c.majors);
  }
  // Non-finite ends give no ticks rather than a runaway list.
  ComputeLinearTicks(0, std::numeric_limits<double>::infinity(), 100, t);
  EXPECT_EQ(t.MajorCount, 0);
  EXPECT_EQ(t.MinorCount, 0);
}

// Logarithmic ticks at k * 10^e from the first multiple of its decade to the last.
TEST(AxisTicks, LogarithmicTicks) {
  TickList t;
  ComputeLogTicks(LogPosition(20), LogPosition(20000), t);
  std::vector<double> want;
  for (int k = 2; k <= 9; ++k) want.push_back(k * 10.0);
  for (int k = 1; k <= 9; ++k) want.push_back(k * 100.0);
  for (int k = 1; k <= 9; ++k) want.push_back(k * 1000.0);
  want.push_back(10000);
  want.push_back(20000);
  ExpectNear(Majors(t), want);
  EXPECT_EQ(t.MinorCount, 0);
  EXPECT_NEAR(t.MajorPositions[0], std::log10(20.0), 1e-12);

  ComputeLogTicks(LogPosition(25), LogPosition(75), t);  // one decade: 30 .. 70
  ExpectNear(Majors(t), {30, 40, 50, 60, 70});
  ComputeLogTicks(LogPosition(31), LogPosition(39), t);  // first above last: one tick at last
  ExpectNear(Majors(t), {30});
  ComputeLogTicks(-400, -399, t);  // below the smallest double: no ticks
  EXPECT_EQ(t.MajorCount, 0);
}

// The six label formats.
TEST(AxisTicks, LabelFormats) {
  struct Case {
    double value;
    int precision, format;
    const char* text;
  };
  const Case cases[] = {
      {1500, 2, FormatSiPrefix, "1.50k"},   {0.5, 2, FormatSiPrefix, "0.50"},
      {-0.005, 2, FormatSiPrefix, "-5.00m"}, {0, 2, FormatSiPrefix, "0.00"},
      {0.05, 2, FormatSiPrefix, "0.05"},    {2.5e-7, 2, FormatSiPrefix, "0.25u"},
      {0, 2, FormatDecibel, "- inf"},        {0.1, 2, FormatDecibel, "-20.00"},
      {125.4, 0, FormatMinSec, "02:05"},     {125.4, 1, FormatMinSec, "02:05.4"},
      {659.96, 1, FormatMinSec, "11:00.0"},  {-3725.5, 1, FormatHourMinSec, "-01:02:05.5"},
      {1234.5, 1, FormatFixed, "1234.5"},    {1234, 2, FormatScientific, "1.23E3"},
      {0.00042, 1, FormatScientific, "4.2E-4"}, {7, 1, FormatScientific, "7.0"},
      {1.0 / 3, 12, FormatFixed, "0.333333333333"},
  };
  for (const Case& c : cases) {
    char text[kLabelTextRoom];
    const int n = FormatLabel(c.value, text, c.precision, c.format);
    EXPECT_STREQ(text, c.text) << c.value << " format " << c.format;
    EXPECT_EQ(n, static_cast<int>(std::string(c.text).size()));
  }
  // A huge value at the largest precision stays within the 255 characters of a label.
  char text[kLabelTextRoom];
  EXPECT_EQ(FormatLabel(1e300, text, 99, FormatFixed), 255);
}

// Crowded x labels: each label is drawn only clear of the last drawn one, so that every second
// or third label shows and no two drawn rectangles overlap.
TEST(AxisTicks, CrowdedXLabelsNeverOverlap) {
  struct Case {
    float spacing, width;
    int every;
  };
  for (const Case c : {Case{40, 30, 1}, Case{20, 30, 2}, Case{12, 30, 3}}) {
    XLabelPlacer placer;
    std::vector<int> drawn;
    float lastRight = -1e9f;
    for (int i = 0; i < 12; ++i) {
      const float centre = 100 + i * c.spacing;
      const float left = centre - c.width / 2, right = centre + c.width / 2;
      if (!placer.Place(left, right)) continue;
      EXPECT_GT(left, lastRight);
      lastRight = right;
      drawn.push_back(i);
    }
    ASSERT_GT(drawn.size(), 2u);
    for (size_t k = 0; k < drawn.size(); ++k) EXPECT_EQ(drawn[k], static_cast<int>(k) * c.every) << c.spacing;
  }
  // Before the first label the edge is 0: a label reaching left of the band is skipped.
  XLabelPlacer placer;
  EXPECT_FALSE(placer.Place(-0.5f, 10));
  EXPECT_FALSE(placer.Place(std::numeric_limits<float>::infinity(), 1e30f));
  EXPECT_EQ(XLabelGap(8), 4);
  EXPECT_EQ(XLabelGap(3), 2);
}

// The mapping of plot units to pixels and back, and the visible range widened by one point.
TEST(AxisTicks, MappingAndVisibleRange) {
  const PlotMapping m({52, 27, 429, 144}, 0, 1000, -1, 1);
  EXPECT_FLOAT_EQ(m.PixelX(0), 52);
  EXPECT_FLOAT_EQ(m.PixelX(1000), 481);
  EXPECT_FLOAT_EQ(m.PixelY(-1), 171);
  EXPECT_FLOAT_EQ(m.PixelY(1), 27);
  EXPECT_NEAR(m.DataX(m.PixelX(250)), 250, 1e-9);
  EXPECT_NEAR(m.DataY(m.PixelY(0.25)), 0.25, 1e-9);
  const PlotMapping flat({0, 0, 100, 100}, 5, 5, 0, 0);  // zero spans do not divide by zero
  EXPECT_TRUE(std::isfinite(flat.PixelX(7)));

  const float xs[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  VisibleRange r = FindVisibleRange(xs, 10, 2.5, 6.5);
  EXPECT_EQ(r.First, 2);
  EXPECT_EQ(r.Last, 7);
  r = FindVisibleRange(xs, 10, -5, 50);
  EXPECT_EQ(r.First, 0);
  EXPECT_EQ(r.Last, 9);
  r = FindVisibleRange(xs, 10, 20, 30);  // all left of the range: nothing but the border point
  EXPECT_LE(r.Count(), 1);
}

// The envelope found by bisecting ascending x is the one the walk point by point finds, for
// irregular spacing, points left of the plot and more points than columns allow.
TEST(AxisTicks, BisectedEnvelopeMatchesTheWalk) {
  std::vector<float> xs, ys;
  float x = -30;
  for (int i = 0; i < 20000; ++i) {
    x += 0.01f + 0.05f * static_cast<float>((i * 7919) % 13) / 13.0f;
    xs.push_back(x);
    ys.push_back(std::sin(0.37f * static_cast<float>(i)) * (1 + static_cast<float>(i % 101) / 50.0f));
  }
  for (int width : {300, 40, 1}) {
    const PlotMapping m({10, 5, static_cast<float>(width), 100}, 0, 400, -3, 3);
    std::vector<plat::PointF> walked, bisected;
    const int a = BuildEnvelope(xs.data(), ys.data(), static_cast<int>(xs.size()), m, 10, width, 2, walked, false);
    const int b = BuildEnvelope(xs.data(), ys.data(), static_cast<int>(xs.size()), m, 10, width, 2, bisected, true);
    ASSERT_EQ(a, b) << width;
    ASSERT_GT(a, 0);
    EXPECT_LE(a / 4, width);  // four corners per column
    for (int i = 0; i < a; ++i) {
      EXPECT_EQ(walked[static_cast<size_t>(i)].x, bisected[static_cast<size_t>(i)].x) << i;
      EXPECT_EQ(walked[static_cast<size_t>(i)].y, bisected[static_cast<size_t>(i)].y) << i;
    }
  }
}

}  // namespace
}  // namespace graph
