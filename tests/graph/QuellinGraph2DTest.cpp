// The plug-in's graph on the headless backend: the "Update" switch driven by the mouse, the
// impulse-response set-up of the real-time page, and the graph's data model rules.
#include "graph/QuellinGraph2D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "graph/ImpulseResponseGraph.h"
#include "widgets/WidgetTestSupport.h"

namespace graph {
namespace {

using namespace plat;
using widgets::testing::HeadlessFixture;

struct CountingPage : GraphRefreshTarget {
  std::vector<int> Calls;
  void RefreshGraph(int channel) override { Calls.push_back(channel); }
};

class QuellinGraphTest : public HeadlessFixture {};

// A click on the box toggles the switch and, when it turns on, asks for one refresh (-1); a
// click on the "Update" text toggles box and switch alike but asks for none.
TEST_F(QuellinGraphTest, UpdateSwitchByBoxAndByText) {
  CountingPage page;
  QuellinGraph2D g(&page, 0xFFFFFFFF, Top, 8, 8, 535, 200, "graphIR");
  ASSERT_NE(g.GetWnd(), nullptr);
  ASSERT_NE(g.GetUpdateText(), nullptr);
  auto boxChecked = [&] { return SendMessage(g.GetCheckBox(), MsgButtonGetCheck, 0, 0); };
  EXPECT_EQ(g.GetCheckState(), 1);
  EXPECT_EQ(boxChecked(), 1);

  headless::Click(g.GetCheckBox(), 6, 6);  // off: no refresh
  EXPECT_EQ(g.GetCheckState(), 0);
  EXPECT_TRUE(page.Calls.empty());
  headless::Advance(DoubleClickMs + 1);
  headless::Click(g.GetCheckBox(), 6, 6);  // on: one refresh at once
  EXPECT_EQ(g.GetCheckState(), 1);
  EXPECT_EQ(page.Calls, std::vector<int>{-1});

  const Wnd text = g.GetUpdateText()->GetWnd();
  EXPECT_EQ(GetWindowRect(text).left - GetWindowRect(g.GetCheckBox()).left, 16);
  headless::Click(text, 10, 6);
  EXPECT_EQ(g.GetCheckState(), 0);
  EXPECT_EQ(boxChecked(), 0);
  headless::Advance(DoubleClickMs + 1);  // not a double click
  headless::Click(text, 10, 6);
  EXPECT_EQ(g.GetCheckState(), 1);
  EXPECT_EQ(boxChecked(), 1);
  EXPECT_EQ(page.Calls.size(), 1u);
}

// The real-time page's graph after a run: the response drawn in its colour over the dark plot,
// the y range from its extreme, the title in the top band and the tick labels under the plot.
TEST_F(QuellinGraphTest, ImpulseResponseSetUp) {
  QuellinGraph2D g(nullptr, 0xFFFFFFFF, Top, 8, 8, kImpulseResponseGraphWidth, kImpulseResponseGraphHeight, "graphIR");
  const int n = 8192, rate = 48000;
  SetUpImpulseResponseGraph(g, n, rate, 32768);
  StartImpulseResponseSet(g, n, rate, 32768);
  g.ShowMessage(0);
  std::vector<double> ir(n, 0.0);
  for (int i = 100; i < n; ++i) ir[static_cast<size_t>(i)] = -12000 * std::exp(-(i - 100) / 300.0) * std::cos(0.2 * i);
  ShowImpulseResponse(g, ir.data(), n, rate);

  EXPECT_EQ(GetClientRect(g.GetWnd()).Width(), 533);  // inside its border
  const PlotRect plot = g.GetPlotRect();
  EXPECT_EQ(plot.Left, 52);
  EXPECT_EQ(plot.Width, 533 - 52 - 32 - 20);
  EXPECT_EQ(plot.Top, 27);
  EXPECT_EQ(plot.Height, 198 - 27 - 27);
  const PlotMapping& m = g.Mapping();
  double peak = 0;
  for (double v : ir) peak = std::max(peak, std::fabs(v));
  EXPECT_FLOAT_EQ(m.PixelY(-peak), plot.Bottom());  // y range -m .. m, m the largest |sample|
  EXPECT_FLOAT_EQ(m.PixelY(peak), plot.Top);
  const Surface& b = g.GetBackBuffer();
  const Argb curve = MakeArgb(255, 0xF0, 0x1D, 0x1D);
  int curvePixels = 0;
  for (int x = 52; x < 481; ++x)
    for (int y = 28; y < 170; ++y) curvePixels += b.Pixel(x, y) == curve;
  EXPECT_GT(curvePixels, 200);
  auto lit = [&](const Rect& r) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) n += b.Pixel(x, y) == 0xFFFFFFFF || (b.Pixel(x, y) & 0xFF) > 0x80;
    return n;
  };
  EXPECT_GT(lit(g.GetRegionBounds(RegionTop)), 20);         // title
  EXPECT_GT(lit(g.GetRegionBounds(RegionAxisBottom)), 20);  // x tick labels
  EXPECT_GT(lit(g.GetRegionBounds(RegionAxisLeft)), 20);    // y tick labels
}

// Storing points: a count beyond the capacity stops at it, null x with dx = 0 keeps x, and
// bad indices do nothing and read as nothing.
TEST_F(QuellinGraphTest, DataModelRules) {
  ZRGraph2D g(Top, 0, 0, 0, 300, 200, "model");
  EXPECT_EQ(g.AddDataSet(nullptr, 4, 0x0000FF, 128, 0, 1, 0, 0), 0);
  EXPECT_STREQ(g.GetDataSetName(0), "UNNAMED_SET");
  EXPECT_EQ(g.GetDataSetColor(0), MakeArgb(128, 255, 0, 0));
  const double x[] = {1, 2, 3, 4, 5, 6}, y[] = {10, 20, 30, 40, 50, 60};
  g.SetDataSetXY(0, x, y, 6, 1, 0, 0);  // indices 1..3 only
  const ZRGraph2DData* s = g.GetDataSet(0);
  EXPECT_EQ(s->DataX, (std::vector<double>{0, 1, 2, 3}));
  EXPECT_EQ(s->DataY, (std::vector<double>{0, 10, 20, 30}));
  g.SetDataSetXY(0, nullptr, y + 3, 3, 0, 5, 0);  // x stays
  EXPECT_EQ(s->DataX, (std::vector<double>{0, 1, 2, 3}));
  EXPECT_EQ(s->DataY, (std::vector<double>{40, 50, 60, 30}));
  g.SetDataSetXY(0, nullptr, nullptr, 4, 0, 5, 0.5);  // x = x0 + dx * i
  EXPECT_EQ(s->DataX, (std::vector<double>{5, 5.5, 6, 6.5}));
  EXPECT_EQ(g.GetDataSetSize(0), 4);
  EXPECT_EQ(g.GetDataSetSize(1), 0);
  EXPECT_EQ(g.GetDataSetColor(-1), 0xFF000000u);
  EXPECT_STREQ(g.GetDataSetName(7), "");
  g.SetDataSetXY(3, x, y, 2, 0, 0, 0);  // nothing happens
  g.SetLabelFont(2, "Palatino", 12, false);
  g.SetLabelFont(2, nullptr, 7, false);  // keeps the face
  EXPECT_EQ(g.GetLabel(2)->Face, "Palatino");
  EXPECT_EQ(g.GetLabel(2)->Size, 7);
  g.SetLabelText(9, "nothing", false);  // no such label
  EXPECT_EQ(g.GetLabel(9), nullptr);
  g.RemoveDataSet(0);
  EXPECT_EQ(g.GetDataSetCount(), 0);
}

// A logarithmic x axis that converts its values: the plot range and the stored points are
// log10 of the data, the ticks run 20, 30, ... 20000, and a range reaching 0 stays linear.
TEST_F(QuellinGraphTest, LogarithmicAxis) {
  ZRGraph2D g(Top, 0, 0, 0, 400, 200, "log");
  g.SetXLogarithmic(1, 1, false);
  g.SetXRange(20, 20000, false);
  EXPECT_EQ(g.XTicks().MajorCount, 8 + 9 + 9 + 2);
  EXPECT_DOUBLE_EQ(g.XTicks().MajorValues[0], 20);
  g.AddDataSet("f", 2, 0, 255, 0, 1, 0, 0);
  const double x[] = {200, 2000}, y[] = {0, 0};
  g.SetDataSetXY(0, x, y, 2, 0, 0, 0);
  EXPECT_FLOAT_EQ(g.GetDataSet(0)->X[0], static_cast<float>(std::log10(200.0)));
  EXPECT_EQ(g.GetDataSet(0)->DataX[1], 2000);
  g.PaintPlot(false);
  const PlotRect plot = g.GetPlotRect();
  EXPECT_NEAR(g.Mapping().PixelX(g.GetDataSet(0)->X[0]), plot.Left + plot.Width / 3, 1e-3);
  g.SetXRange(0, 100, false);  // no logarithm of 0: the axis draws its data units
  EXPECT_DOUBLE_EQ(g.XTicks().MajorValues[0], -50);
}

// Peak hold: a new maximum holds for 30 updates; in mode 2 it decays towards the bottom of the
// y range below 10 and starts again below 1. The 200 ms timer counts the holds down.
TEST_F(QuellinGraphTest, PeakHold) {
  ZRGraph2D g(Top, 0, 0, 0, 300, 200, "peaks");
  g.SetYRange(0, 100, false);
  g.AddDataSet("p", 1, 0, 255, 0, 1, 0, 2);
  const double high = 80, low = 10;
  g.SetDataSetY(0, &high, 1, 0);
  const ZRGraph2DData* s = g.GetDataSet(0);
  EXPECT_EQ(s->Peak[0], 80);
  EXPECT_EQ(s->Hold[0], 30);
  headless::Advance(1000);  // five ticks
  EXPECT_EQ(s->Hold[0], 25);
  for (int i = 0; i < 16; ++i) g.SetDataSetY(0, &low, 1, 0);
  EXPECT_EQ(s->Hold[0], 9);
  EXPECT_FLOAT_EQ(s->Peak[0], 80 * 0.9f);
  for (int i = 0; i < 9; ++i) g.SetDataSetY(0, &low, 1, 0);
  EXPECT_EQ(s->Hold[0], 30);  // restarted
  g.SetDataSetY(0, &low, 1, 0);
  EXPECT_EQ(s->Peak[0], 10);
}

}  // namespace
}  // namespace graph
