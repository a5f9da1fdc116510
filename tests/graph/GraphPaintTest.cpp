// Painting of the graph on the headless backend, checked at the pixels that matter: dense
// curves as envelopes, sparse ones as polylines, the points around the x range, opaque curves
// without smoothing, the message box, labels that change length, drawing order and the
// incremental repaint.
#include "graph/ZRGraph2D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "graph/CurveGeometry.h"
#include "widgets/WidgetTestSupport.h"

namespace graph {
namespace {

using namespace plat;
using widgets::testing::HeadlessFixture;

constexpr uint32_t kRed = 0x0000FF, kGreen = 0x00FF00;  // COLORREF
constexpr Argb kPlot = MakeArgb(255, 25, 25, 25);

// How many pixels of `area` (all of a when empty) differ between two surfaces.
int DifferingPixels(const Surface& a, const Surface& b, Rect area = {}) {
  if (area.Empty()) area = {0, 0, a.Width(), a.Height()};
  int differing = 0;
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x) differing += a.Pixel(x, y) != b.Pixel(x, y);
  return differing;
}

class GraphPaintTest : public HeadlessFixture {
 protected:
  // A graph whose plot area is the whole client area, width x height, with nothing but the
  // curves drawn on it.
  std::unique_ptr<ZRGraph2D> BarePlot(int width, int height) {
    auto g = std::make_unique<ZRGraph2D>(Top, 0, 0, 0, width, height, "test");
    g->SetMargins(0, 0, 0, 0, false);
    g->SetAxisBands(0, 0, 0, 0, false);
    g->SetPlotBorder(0, false);
    g->SetTickMarks(0, false);
    return g;
  }
  // The same, drawing without smoothing over x from xmin to xmax and y from -1 to 1.
  std::unique_ptr<ZRGraph2D> SharpPlot(int width, int height, double xmin, double xmax) {
    auto g = BarePlot(width, height);
    g->SetNoSmoothing(1);
    g->SetXRange(xmin, xmax, false);
    g->SetYRange(-1, 1, false);
    return g;
  }
  static Argb At(const ZRGraph2D& g, int x, int y) { return g.GetBackBuffer().Pixel(x, y); }
  // The first and last row of column x that are not the plot background; -1 when none.
  static std::pair<int, int> LitRows(const ZRGraph2D& g, int x) {
    int first = -1, last = -1;
    for (int y = 0; y < g.GetBackBuffer().Height(); ++y) {
      if (At(g, x, y) != kPlot) {
        if (first < 0) first = y;
        last = y;
      }
    }
    return {first, last};
  }
};

// 48000 points on a 500-pixel plot: a filled band, at most one column per pixel, whose top and
// bottom follow each column's extremes widened by half the line width.
TEST_F(GraphPaintTest, DenseCurveIsAnEnvelope) {
  auto g = SharpPlot(500, 200, 0, 48000);
  const int n = 48000;
  const float width = 4.0f;
  g->AddDataSet("dense", n, kRed, 255, 0, width, 0, 0);
  // Each stretch of 960 points (10 columns) swings between +a and -a, a growing stretch by stretch.
  std::vector<double> y(n);
  for (int i = 0; i < n; ++i) y[static_cast<size_t>(i)] = (i % 2 ? -1 : 1) * (0.1 + 0.015 * (i / 960));
  g->SetDataSetXY(0, nullptr, y.data(), n, 0, 0.0, 1.0);
  g->PaintPlot(false);

  const PlotMapping& m = g->Mapping();
  for (int stretch = 1; stretch < 49; stretch += 6) {
    const int column = stretch * 10 + 5;
    const double a = 0.1 + 0.015 * stretch;
    const auto [top, bottom] = LitRows(*g, column);
    // Pixel centres: the band spans PixelY(a) - h .. PixelY(-a) + h.
    EXPECT_NEAR(top, m.PixelY(a) - width / 2, 1.0) << column;
    EXPECT_NEAR(bottom, m.PixelY(-a) + width / 2, 1.0) << column;
    EXPECT_EQ(At(*g, column, (top + bottom) / 2), MakeArgb(255, 255, 0, 0)) << "filled inside";
  }
  // The envelope itself never has more columns than the plot.
  std::vector<PointF> pts(n), env;
  for (int i = 0; i < n; ++i) pts[static_cast<size_t>(i)] = m.ToPixel(i, y[static_cast<size_t>(i)]);
  const int k = BuildEnvelope(pts.data(), n, 0, 500, width, env);
  EXPECT_LE(k / 4, 500);  // four corners per column
  EXPECT_GT(k / 4, 490);
}

// One full-scale sample among 65536 points on a 500-pixel plot (the direct sound of a response)
// reaches the row its value maps to, the plot's top edge, in exactly one column, smoothed or not.
TEST_F(GraphPaintTest, APeakOfOneSampleReachesItsValue) {
  for (int noSmoothing : {1, 0}) {
    auto g = BarePlot(500, 200);
    g->SetNoSmoothing(noSmoothing);
    const int n = 65536;
    g->SetXRange(0, n - 1, false);
    g->SetYRange(-32768, 32768, false);
    g->AddDataSet("IR", n, kRed, 220, 0, 1, 0, 0);
    std::vector<double> y(n, 0.0);
    y[777] = 32768;
    g->SetDataSetXY(0, nullptr, y.data(), n, 0, 0.0, 1.0);
    g->PaintPlot(false);
    int touching = 0, column = -1;
    for (int x = 0; x < 500; ++x) {
      if (At(*g, x, 0) != kPlot) ++touching, column = x;
    }
    EXPECT_EQ(touching, 1) << "noSmoothing " << noSmoothing;
    EXPECT_EQ(column, static_cast<int>(g->Mapping().PixelX(777))) << "noSmoothing " << noSmoothing;
    // The column is lit all the way from the peak down to the zero line.
    const auto [top, bottom] = LitRows(*g, column);
    EXPECT_EQ(top, 0);
    EXPECT_GE(bottom, static_cast<int>(g->Mapping().PixelY(0)));
  }
}

// A curve sparse at one end and dense at the other (a spectrum on a log axis) stays one solid
// line where its points are pixels apart: every column a steep segment crosses is filled.
TEST_F(GraphPaintTest, SparseStretchOfADenseCurveStaysConnected) {
  auto g = BarePlot(500, 200);
  g->SetXRange(0, 500, false);
  g->SetYRange(-1, 1, false);
  std::vector<double> x, y;
  for (int i = 0; i < 20; ++i) x.push_back(5.0 * i), y.push_back(i % 2 ? -0.8 : 0.8);
  for (double v = 100; v < 500; v += 0.02) x.push_back(v), y.push_back(0.0);
  const int n = static_cast<int>(x.size());
  g->AddDataSet("spectrum", n, kRed, 255, 0, 1, 0, 0);
  g->SetDataSetXY(0, x.data(), y.data(), n, 0, 0.0, 1.0);
  g->PaintPlot(false);
  const PlotMapping& m = g->Mapping();
  for (int column = static_cast<int>(m.PixelX(2.0)); column < static_cast<int>(m.PixelX(90.0)); ++column) {
    const auto [top, bottom] = LitRows(*g, column);
    ASSERT_LT(top, bottom) << column;
    EXPECT_EQ(At(*g, column, (top + bottom) / 2), MakeArgb(255, 255, 0, 0)) << column;
  }
}

// 100 points on the same plot: a polyline in the data set's dash style.
TEST_F(GraphPaintTest, SparseCurveIsAPolylineWithItsDash) {
  auto solid = SharpPlot(500, 200, 0, 99), dashed = SharpPlot(500, 200, 0, 99);
  solid->AddDataSet("solid", 100, kRed, 255, 0, 2, 0, 0);
  dashed->AddDataSet("dashed", 100, kRed, 255, 1, 2, 0, 0);
  const std::vector<double> zeros(100, 0.0);
  for (auto* g : {solid.get(), dashed.get()}) {
    g->SetDataSetXY(0, nullptr, zeros.data(), 100, 0, 0.0, 1.0);
    g->PaintPlot(false);
  }
  const int row = static_cast<int>(solid->Mapping().PixelY(0));
  int solidGaps = 0, dashedGaps = 0, dashedLit = 0;
  for (int x = 2; x < 498; ++x) {
    solidGaps += At(*solid, x, row) == kPlot;
    const bool lit = At(*dashed, x, row) != kPlot;
    dashedGaps += !lit;
    dashedLit += lit;
  }
  EXPECT_EQ(solidGaps, 0);
  EXPECT_GT(dashedGaps, 50);  // dashes of 6 and gaps of 2 pixels at width 2
  EXPECT_GT(dashedLit, 250);
}

// Only the points in the x range are drawn, with the one just before and the one just after,
// which carry the line to the plot's edges.
TEST_F(GraphPaintTest, PointsAroundTheRangeReachTheEdges) {
  auto g = SharpPlot(400, 100, 2.5, 7.5);
  g->AddDataSet("line", 11, kRed, 255, 0, 1, 0, 0);
  const std::vector<double> zeros(11, 0.0);
  g->SetDataSetXY(0, nullptr, zeros.data(), 11, 0, 0.0, 1.0);
  g->PaintPlot(false);
  EXPECT_EQ(g->GetDataSet(0)->FirstVisible, 2);
  EXPECT_EQ(g->GetDataSet(0)->LastVisible, 8);
  const int row = static_cast<int>(g->Mapping().PixelY(0));
  EXPECT_NE(At(*g, 0, row), kPlot);
  EXPECT_NE(At(*g, 399, row), kPlot);
}

// Without smoothing a translucent data-set colour is drawn opaque; with smoothing it blends.
TEST_F(GraphPaintTest, NoSmoothingDrawsOpaque) {
  for (int noSmoothing : {1, 0}) {
    auto g = BarePlot(200, 100);
    g->SetNoSmoothing(noSmoothing);
    g->SetXRange(0, 1, false);
    g->SetYRange(-1, 1, false);
    g->AddDataSet("wide", 2, kRed, 220, 0, 9, 0, 0);
    const double x[] = {0, 1}, y[] = {0, 0};
    g->SetDataSetXY(0, x, y, 2, 0, 0, 0);
    g->PaintPlot(false);
    const Argb centre = At(*g, 100, static_cast<int>(g->Mapping().PixelY(0)));
    if (noSmoothing) EXPECT_EQ(centre, MakeArgb(255, 255, 0, 0));
    else EXPECT_EQ(centre, MakeArgb(255, 223, 3, 3));  // 220/255 of red over grey 25
  }
}

// Two data sets with equal z-order keys are drawn in the order of adding; a higher key goes on top.
TEST_F(GraphPaintTest, DrawingOrderFollowsZOrderThenAdding) {
  auto g = SharpPlot(200, 100, 0, 1);
  const double x[] = {0, 1}, y[] = {0, 0};
  for (uint32_t colour : {kRed, kGreen, kRed}) {
    const int i = g->AddDataSet("set", 2, colour, 255, 0, 5, 0, 0);
    g->SetDataSetXY(i, x, y, 2, 0, 0, 0);
  }
  g->SetDataSetZOrder(2, -1, false);  // the last red one goes to the bottom
  EXPECT_EQ(g->DrawingOrder(), (std::vector<int>{2, 0, 1}));
  g->PaintPlot(false);
  const int row = static_cast<int>(g->Mapping().PixelY(0));
  EXPECT_EQ(At(*g, 100, row), MakeArgb(255, 0, 255, 0));
  g->SetDataSetZOrder(0, 1, false);
  g->PaintPlot(false);
  EXPECT_EQ(At(*g, 100, row), MakeArgb(255, 255, 0, 0));
}

// An opaque message box with an empty text draws nothing; with a text it covers the plot.
TEST_F(GraphPaintTest, EmptyMessageDrawsNothing) {
  auto g = BarePlot(300, 120);
  g->PaintPlot(false);
  const Surface& b = g->GetBackBuffer();
  std::vector<Argb> before;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) before.push_back(b.Pixel(x, y));
  g->SetMessage("", "Arial", 10, 0xFFFFFF, 255, 0x0000FF, 255, 1, 1, 1);
  g->ShowMessage(1);
  g->PaintPlot(false);
  size_t changed = 0, i = 0;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) changed += b.Pixel(x, y) != before[i++];
  EXPECT_EQ(changed, 0u);
  g->SetMessage("Press play", "Arial", 10, 0xFFFFFF, 255, 0x0000FF, 255, 1, 1, 1);
  g->PaintPlot(false);
  const Rect box = g->GetLabel(6)->LastRect;
  EXPECT_FALSE(box.Empty());
  EXPECT_EQ(At(*g, box.left, box.top), MakeArgb(255, 255, 0, 0));
}

// A message wider than the plot stays inside it: what lies beside the plot is not touched.
TEST_F(GraphPaintTest, MessageIsClippedToThePlot) {
  ZRGraph2D g(Top, 0, 0, 0, 300, 200, "narrow");
  const Rect plot = g.GetRegionBounds(RegionPlot);
  const Rect beside{0, plot.top, plot.left, plot.bottom};
  std::vector<Argb> before;
  for (int y = beside.top; y < beside.bottom; ++y)
    for (int x = beside.left; x < beside.right; ++x) before.push_back(At(g, x, y));
  g.SetMessage("A message far wider than this small plot can ever show", "Arial", 12, 0xFFFFFF, 255, 0x0000FF,
               255, 1, 1, 1);
  g.ShowMessage(1);
  g.PaintPlot(false);
  const Rect box = g.GetLabel(6)->LastRect;
  ASSERT_LT(box.left, plot.left);  // the text is wider than the plot
  EXPECT_EQ(At(g, plot.left + 1, box.top), MakeArgb(255, 255, 0, 0));
  size_t i = 0, changed = 0;
  for (int y = beside.top; y < beside.bottom; ++y)
    for (int x = beside.left; x < beside.right; ++x) changed += At(g, x, y) != before[i++];
  EXPECT_EQ(changed, 0u);
}

// A label changed to a shorter text leaves no trace of the longer one: its band reads as in a
// graph that only ever had the shorter text.
TEST_F(GraphPaintTest, ShorterLabelLeavesNoTrace) {
  ZRGraph2D changed(Top, 0, 0, 0, 300, 150, "changed"), fresh(Top, 0, 0, 160, 300, 150, "fresh");
  changed.SetLabelText(1, "A much longer title than the next one", false);
  changed.SetLabelText(1, "Short", false);
  fresh.SetLabelText(1, "Short", false);
  const Rect band = changed.GetRegionBounds(RegionTop);
  EXPECT_EQ(DifferingPixels(changed.GetBackBuffer(), fresh.GetBackBuffer(), band), 0);
  EXPECT_NE(At(changed, 150, band.top + band.Height() / 2), changed.Settings().OuterBandColor);  // the text is there
}

// The incremental repaint, which copies the cached background and grid and draws a dense
// curve's envelope again while its points and columns stay, gives the same pixels as a new
// graph painted once in the same state, at every step: nothing changed, new points, a range
// change that moves the grid, fewer points to draw, and a frame label drawn over the axis bands.
TEST_F(GraphPaintTest, IncrementalRepaintMatchesFull) {
  std::vector<double> a(4096), b(4096);
  for (size_t i = 0; i < a.size(); ++i) {
    a[i] = std::sin(0.01 * static_cast<double>(i)) * 0.8;
    b[i] = std::cos(0.003 * static_cast<double>(i)) * std::exp(-0.001 * static_cast<double>(i));
  }
  int sharp = 0;
  auto setUp = [&](ZRGraph2D& g) {
    g.SetNoSmoothing(sharp);
    g.SetGrid(1);
    g.SetXRange(0, 4095, false);
    g.SetYRange(-1, 1, false);
    g.AddDataSet("IR", 4096, 0x1D1DF0, 220, 0, 1, 5, 0);
    g.SetDataSetXY(0, nullptr, a.data(), 4096, 0, 0.0, 1.0);
  };
  const std::vector<std::pair<const char*, std::function<void(ZRGraph2D&)>>> steps = {
      {"unchanged", [](ZRGraph2D&) {}},
      {"new points", [&](ZRGraph2D& g) { g.SetDataSetY(0, b.data(), 4096, 0); }},
      {"new range", [](ZRGraph2D& g) { g.SetYRange(-1.5, 1.5, false); }},
      {"fewer points", [](ZRGraph2D& g) { g.SetDataSetPointsToDraw(0, 3000, false); }},
      {"frame label", [](ZRGraph2D& g) { g.SetLabelText(5, "a unit label far wider than its band", false); }},
      {"unchanged again", [](ZRGraph2D&) {}},
      {"label over the plot", [](ZRGraph2D& g) { g.SetLabelAlignment(5, 1, 1, 0, false); }},
      {"message", [](ZRGraph2D& g) {
         g.SetMessage("a message over the plot", "Sans", 10, 0xFFFFFF, 255, 0x202020, 255, 1, 1, 1);
         g.ShowMessage(1);
       }},
      {"no message", [](ZRGraph2D& g) { g.ShowMessage(0); }},
      {"sparse points", [](ZRGraph2D& g) { g.SetDataSetPointsToDraw(0, 100, false); }},
      {"dense again", [](ZRGraph2D& g) { g.SetDataSetPointsToDraw(0, 4096, false); }},
      {"spike", [&](ZRGraph2D& g) {
         b[2000] = 1.4;
         g.SetDataSetY(0, b.data(), 4096, 0);
       }},
      {"spike gone", [&](ZRGraph2D& g) {
         b[2000] = 0;
         g.SetDataSetY(0, b.data(), 4096, 0);
       }},
  };
  // With smoothing and without it (where an envelope drawn again is filled from its pixel runs).
  for (sharp = 0; sharp <= 1; ++sharp) {
    const std::vector<double> original = b;
    ZRGraph2D inc(Top, 0, 0, 0, 535, 200, "inc");
    setUp(inc);
    inc.SetIncrementalMode(1);
    inc.PaintPlotAndAxes(false);  // the first repaint is full and fills the caches
    for (size_t k = 0; k < steps.size(); ++k) {
      steps[k].second(inc);
      inc.PaintPlotAndAxes(false);
      ZRGraph2D full(Top, 0, 0, 210, 535, 200, "full");
      setUp(full);
      b = original;
      for (size_t j = 0; j <= k; ++j) steps[j].second(full);
      full.PaintPlotAndAxes(false);
      EXPECT_EQ(DifferingPixels(inc.GetBackBuffer(), full.GetBackBuffer()), 0) << steps[k].first << " sharp " << sharp;
    }
    b = original;
  }
}

// What reaches the window: after axis bands were repainted off screen, the next shown repaint in
// incremental mode puts them on screen too, and from then on the window reads as the back buffer.
TEST_F(GraphPaintTest, ShownRepaintBringsEveryChangedBandToTheWindow) {
  ZRGraph2D g(Top, 0, 0, 0, 535, 200, "shown");
  g.AddDataSet("IR", 512, 0x1D1DF0, 220, 0, 1, 5, 0);
  std::vector<double> y(512);
  for (size_t i = 0; i < y.size(); ++i) y[i] = std::sin(0.05 * static_cast<double>(i));
  g.SetDataSetXY(0, nullptr, y.data(), 512, 0, 0.0, 1.0);
  g.SetXRange(0, 511, false);
  g.SetIncrementalMode(1);
  auto windowMatches = [&] { return DifferingPixels(*GetWindowSurface(g.GetWnd()), g.GetBackBuffer()); };
  for (double range : {1.0, 2.0}) {
    g.SetYRange(-range, range, false);
    g.PaintPlotAndAxes(false);  // new tick labels, not shown
    g.RedrawPlotAndAxes();
    PumpUntilIdle();
    EXPECT_EQ(windowMatches(), 0) << range;
    g.RedrawPlotAndAxes();  // unchanged bands: from the cache
    PumpUntilIdle();
    EXPECT_EQ(windowMatches(), 0) << range;
  }
}

// A curve changed while the graph was hidden is what the graph shows once it is shown again: the
// redraw asked for meanwhile is made at its next paint, and the window reads as the new picture.
TEST_F(GraphPaintTest, RedrawAskedForWhileHiddenIsMadeWhenShown) {
  auto g = SharpPlot(535, 200, 0, 511);
  g->AddDataSet("IR", 512, kRed, 255, 0, 1, 5, 0);
  std::vector<double> y(512, 0.0);
  g->SetDataSetXY(0, nullptr, y.data(), 512, 0, 0.0, 1.0);
  g->RedrawPlotAndAxes();
  PumpUntilIdle();
  const int peak = 33;  // the column of the first crest of the sine below
  ASSERT_GT(LitRows(*g, peak).first, 90) << "the flat start is drawn at mid height";
  ShowWindow(g->GetWnd(), false);
  for (size_t i = 0; i < y.size(); ++i) y[i] = std::sin(0.05 * static_cast<double>(i));
  g->SetDataSetXY(0, nullptr, y.data(), 512, 0, 0.0, 1.0);
  g->Redraw();
  ShowWindow(g->GetWnd(), true);
  PumpUntilIdle();
  EXPECT_LT(LitRows(*g, peak).first, 10);
  EXPECT_EQ(DifferingPixels(*GetWindowSurface(g->GetWnd()), g->GetBackBuffer()), 0);
}

// Resizing: new buffers of the new size and a whole new picture; during an interactive resize
// the curves are left out, and its end draws them again.
TEST_F(GraphPaintTest, ResizeRebuildsAndSkipsCurvesWhileDragging) {
  auto g = SharpPlot(300, 100, 0, 1);
  g->AddDataSet("line", 2, kRed, 255, 0, 3, 0, 0);
  const double x[] = {0, 1}, y[] = {0, 0};
  g->SetDataSetXY(0, x, y, 2, 0, 0, 0);
  auto redAt = [&](int column) {
    const int row = static_cast<int>(g->Mapping().PixelY(0));
    return At(*g, column, row) == MakeArgb(255, 255, 0, 0);
  };
  SendMessage(g->GetWnd(), MsgEnterSizeMove, 0, 0);
  MoveWindow(g->GetWnd(), 0, 0, 400, 160, true);
  PumpUntilIdle();
  EXPECT_EQ(g->GetBackBuffer().Width(), 400);
  EXPECT_EQ(g->GetBackBuffer().Height(), 160);
  EXPECT_EQ(g->GetPlotRect().Width, 400);
  EXPECT_FALSE(redAt(350)) << "no curves while the resize runs";
  SendMessage(g->GetWnd(), MsgExitSizeMove, 0, 0);
  PumpUntilIdle();
  EXPECT_TRUE(redAt(350));
  EXPECT_TRUE(redAt(5));
}

}  // namespace
}  // namespace graph
