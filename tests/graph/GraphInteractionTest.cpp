// The graph driven by the mouse on the headless backend: a dragged rectangle zooms to the range
// its pixels map to, the wheel zooms about the pointer, a double click restores the full range,
// a right (or Ctrl and left) drag moves the view, the view stays within the owner's range, and
// the readout names the curve point under the pointer in the axes' formats.
#include "graph/GraphInteraction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "graph/ZRGraph2D.h"
#include "widgets/WidgetTestSupport.h"

namespace graph {
namespace {

using namespace plat;
using widgets::testing::HeadlessFixture;

// The range rules alone.
TEST(GraphViewRules, ClampWidenZoom) {
  struct Case {
    AxisSpan view, full, want;
  } cases[] = {
      {{2, 4}, {0, 10}, {2, 4}},       // inside: kept
      {{-3, 1}, {0, 10}, {0, 4}},      // sticking out: moved in, width kept
      {{8, 13}, {0, 10}, {5, 10}},
      {{-5, 20}, {0, 10}, {0, 10}},    // wider: the full range
      {{4, 2}, {0, 10}, {2, 4}},       // ordered
      {{3, 3}, {0, 10}, {3 - 5e-4, 3 + 5e-4}},  // no narrower than 1e-4 of the largest |end|
      {{500, 500}, {-1e5, 1e4}, {495, 505}},
      {{1, 2}, {7, 7}, {6.5, 7.5}},    // a full range of zero width is one unit wide
      {{NAN, 2}, {0, 10}, {0, 10}},
  };
  for (const Case& c : cases) {
    const AxisSpan got = ClampSpan(c.view, c.full);
    EXPECT_NEAR(got.Lo, c.want.Lo, 1e-12) << c.view.Lo << ".." << c.view.Hi;
    EXPECT_NEAR(got.Hi, c.want.Hi, 1e-12) << c.view.Lo << ".." << c.view.Hi;
  }
  EXPECT_EQ(WidenZeroSpan({5, 5}), (AxisSpan{4.5, 5.5}));
  EXPECT_EQ(WidenZeroSpan({0, INFINITY}), (AxisSpan{0, 1}));
  const AxisSpan z = ZoomSpan({0, 100}, 30, 0.5);
  EXPECT_DOUBLE_EQ(z.Lo, 15);
  EXPECT_DOUBLE_EQ(z.Hi, 65);
  EXPECT_DOUBLE_EQ(WheelZoomFactor(120), 0.8);
  EXPECT_DOUBLE_EQ(WheelZoomFactor(-240), 1 / 0.64);
}

// A curve's nearest point: by pixel distance within reach, by x beyond it.
TEST(GraphViewRules, NearestCurvePoint) {
  const PlotMapping map({0, 0, 100, 100}, 0, 10, 0, 10);  // 10 pixels per unit
  const std::vector<float> xs = {1, 2, 2.5f, 3, 8}, ys = {1, 9, 5, 1, 5};
  struct Case {
    float px, py;
    bool ascending;
    int want;
  } cases[] = {
      {25, 50, true, 2},   // on the point
      {20, 10, true, 1},   // (2, 9) is at pixel (20, 10)
      {22, 95, true, 3},   // low in the column: the low point beside it
      {60, 50, true, 4},   // nothing within 8 columns: nearest in x
      {40, 90, false, 3},
      {81, 50, false, 4},
  };
  for (const Case& c : cases) {
    float d = -1;
    EXPECT_EQ(NearestCurvePoint(xs.data(), ys.data(), 5, c.ascending, map, c.px, c.py, 8, &d), c.want)
        << c.px << "," << c.py;
    EXPECT_GE(d, 0);
  }
  EXPECT_EQ(NearestCurvePoint(xs.data(), ys.data(), 0, true, map, 10, 10, 8, nullptr), -1);
}

// A graph of 420 x 220 whose plot spans pixels 40..410 by 10..200, showing x 0..100 (3.7 pixels
// a unit) and y -1..1 (95 pixels a unit), with one curve of 1001 points, x in ms.
class GraphInteractionTest : public HeadlessFixture {
 protected:
  void SetUp() override {
    HeadlessFixture::SetUp();
    G = std::make_unique<ZRGraph2D>(Top, 0, kLeft, kTop, 420, 220, "zoom");
    G->SetMargins(0, 0, 0, 0, false);
    G->SetAxisBands(40, 10, 10, 20, false);
    G->SetLabelText(3, "ms", false);
    G->AddDataSet("IR", kPoints, 0x0000FF, 255, 0, 1, 0, 0);
    std::vector<double> y(kPoints);
    for (int i = 0; i < kPoints; ++i) y[static_cast<size_t>(i)] = 0.2 * std::sin(i * 0.05);
    y[250] = 0.8;  // at 25 ms
    G->SetDataSetXY(0, nullptr, y.data(), kPoints, 0, 0.0, 0.1);
    G->SetXRange(0, 100, false);
    G->SetYRange(-1, 1, false);
    G->RedrawPlotAndAxes();
  }
  void TearDown() override {
    G.reset();
    HeadlessFixture::TearDown();
  }
  Wnd W() const { return G->GetWnd(); }
  // A left drag from (a, b) to (c, d), apart in time from any earlier click.
  void Drag(int a, int b, int c, int d, int button = 0) {
    headless::Advance(DoubleClickMs + 1);
    headless::MouseMove(W(), a, b);
    headless::MouseDown(W(), a, b, button);
    headless::MouseMove(W(), (a + c) / 2, (b + d) / 2, button == 0 ? KeyFlagLButton : KeyFlagRButton);
    headless::MouseMove(W(), c, d, button == 0 ? KeyFlagLButton : KeyFlagRButton);
    headless::MouseUp(W(), c, d, button);
  }
  void ExpectView(AxisSpan x, AxisSpan y, const char* what) {
    EXPECT_NEAR(G->GetXView().Lo, x.Lo, 1e-6) << what;
    EXPECT_NEAR(G->GetXView().Hi, x.Hi, 1e-6) << what;
    EXPECT_NEAR(G->GetYView().Lo, y.Lo, 1e-6) << what;
    EXPECT_NEAR(G->GetYView().Hi, y.Hi, 1e-6) << what;
  }
  static constexpr int kLeft = 10, kTop = 10, kPoints = 1001;
  std::unique_ptr<ZRGraph2D> G;
};

// A drag from (a, b) to (c, d) shows what those pixels map to; a drag shorter than 3 pixels
// along an axis leaves that axis, and a drag past the plot stops at its edge.
TEST_F(GraphInteractionTest, DragZoomsToThePixelsRange) {
  struct Case {
    const char* what;
    int a, b, c, d;
    AxisSpan x, y;
  } cases[] = {
      {"rectangle", 77, 67, 114, 143, {10, 20}, {-0.4, 0.4}},
      {"drawn backwards", 114, 143, 77, 67, {10, 20}, {-0.4, 0.4}},
      {"flat: x only", 77, 100, 114, 101, {10, 20}, {-1, 1}},
      {"a click: nothing", 77, 100, 78, 101, {0, 100}, {-1, 1}},
      {"past the right edge", 77, 67, 500, 143, {10, 369 / 3.7}, {-0.4, 0.4}},
  };
  for (const Case& c : cases) {
    G->ResetView(true, true, true);
    Drag(c.a, c.b, c.c, c.d);
    ExpectView(c.x, c.y, c.what);
    EXPECT_TRUE(G->SelectionRect().Empty()) << c.what;
  }
  // The axes follow: tick labels of the zoomed range only.
  G->ResetView(true, true, true);
  Drag(77, 67, 114, 143);
  const TickList& t = G->XTicks();
  EXPECT_EQ(std::vector<double>(t.MajorValues.begin(), t.MajorValues.begin() + t.MajorCount),
            (std::vector<double>{5, 10, 15, 20, 25}));
  EXPECT_FLOAT_EQ(G->Mapping().PixelX(10), 40);
}

// While a drag goes on, its rectangle is drawn over the plot on screen, never into the back buffer.
TEST_F(GraphInteractionTest, DraggedRectangleIsAnOverlay) {
  headless::MouseMove(W(), 77, 67);
  headless::MouseDown(W(), 77, 67);
  headless::MouseMove(W(), 200, 150, KeyFlagLButton);
  EXPECT_EQ(G->SelectionRect(), (Rect{77, 67, 201, 151}));
  const Surface* screen = headless::Presented(Top);
  ASSERT_NE(screen, nullptr);
  EXPECT_NE(screen->Pixel(kLeft + 150, kTop + 120), G->GetBackBuffer().Pixel(150, 120));
  headless::MouseUp(W(), 200, 150);
  EXPECT_EQ(headless::Presented(Top)->Pixel(kLeft + 60, kTop + 190), G->GetBackBuffer().Pixel(60, 190));
}

// Wheel notches about the pointer keep the value under it where it is, x by default, y with
// Shift; zooming out stops at the full range.
TEST_F(GraphInteractionTest, WheelKeepsTheValueUnderThePointer) {
  struct Case {
    int px, py, delta;
    bool shift;
  } cases[] = {{151, 100, 120, false}, {151, 100, 240, false}, {300, 60, -120, false},
               {300, 67, 120, true},   {120, 180, 360, true},  {60, 30, -120, true}};
  for (const Case& c : cases) {
    const double x = G->Mapping().DataX(c.px), y = G->Mapping().DataY(c.py);
    const double width = c.shift ? G->GetYView().Width() : G->GetXView().Width();
    if (c.shift) headless::KeyDown(KeyShift);
    headless::Wheel(W(), c.px, c.py, c.delta);
    if (c.shift) headless::KeyUp(KeyShift);
    const double want = width * WheelZoomFactor(c.delta);
    EXPECT_NEAR(c.shift ? G->GetYView().Width() : G->GetXView().Width(), want, 1e-9) << c.px << "," << c.py;
    if (c.shift) EXPECT_NEAR(G->Mapping().DataY(c.py), y, 1e-6);
    else EXPECT_NEAR(G->Mapping().DataX(c.px), x, 1e-6);
  }
  for (int i = 0; i < 30; ++i) headless::Wheel(W(), 200, 100, -120);
  headless::KeyDown(KeyShift);
  for (int i = 0; i < 30; ++i) headless::Wheel(W(), 200, 100, -120);
  headless::KeyUp(KeyShift);
  ExpectView({0, 100}, {-1, 1}, "zoomed out");
  EXPECT_FALSE(G->IsZoomed());
}

// On a logarithmic axis the wheel keeps the frequency under the pointer.
TEST_F(GraphInteractionTest, WheelOnALogarithmicAxis) {
  G->SetXLogarithmic(1, 0, false);
  G->SetXRange(20, 20000, true);
  const int px = static_cast<int>(std::lround(G->Mapping().PixelX(3.0)));  // 1 kHz
  const double f = std::pow(10.0, G->Mapping().DataX(px));
  headless::Wheel(W(), px, 100, 240);
  EXPECT_NEAR(std::pow(10.0, G->Mapping().DataX(px)), f, 1e-6 * f);
  EXPECT_NEAR(std::log10(G->GetXView().Hi / G->GetXView().Lo), 3 * 0.64, 1e-9);
}

// A double click brings the full range back; a right drag and a Ctrl + left drag move the view
// with the pointer and stop at the ends of the full range.
TEST_F(GraphInteractionTest, DoubleClickRestoresAndDragsPan) {
  G->ZoomTo(10, 20, -1, 1, true);
  Drag(200, 100, 237, 100, 1);  // 37 pixels right: one unit earlier
  ExpectView({9, 19}, {-1, 1}, "right drag");
  headless::KeyDown(KeyControl);
  Drag(237, 100, 163, 100);  // 74 pixels left: two units later
  headless::KeyUp(KeyControl);
  ExpectView({11, 21}, {-1, 1}, "ctrl drag");
  Drag(100, 100, 550, 100, 1);  // far right: stops at 0
  ExpectView({0, 10}, {-1, 1}, "at the start");
  headless::Advance(DoubleClickMs + 1);
  headless::DoubleClick(W(), 200, 100);
  ExpectView({0, 100}, {-1, 1}, "double click");
  EXPECT_FALSE(G->IsZoomed());
}

// The owner's new range keeps a zoomed view in place, moves it inside when it sticks out, and
// replaces a view it leaves behind; a zero-width range widens and the curve stays in sight.
TEST_F(GraphInteractionTest, ViewStaysWithinTheOwnersRange) {
  G->ZoomTo(10, 20, -0.5, 0.5, false);
  G->SetXRange(0, 50, false);
  ExpectView({10, 20}, {-0.5, 0.5}, "wider range");
  G->SetXRange(0, 15, false);
  ExpectView({5, 15}, {-0.5, 0.5}, "shorter range");
  G->SetXRange(100, 200, false);
  ExpectView({100, 200}, {-0.5, 0.5}, "a range apart");
  G->SetYRange(-0.2, 0.2, false);
  ExpectView({100, 200}, {-0.2, 0.2}, "narrower y");
  EXPECT_FALSE(G->IsZoomed());

  G->SetXRange(0, 100, false);
  std::vector<double> flat(kPoints, 0.3);
  G->SetDataSetY(0, flat.data(), kPoints, 0);
  G->SetYRange(0.3, 0.3, true);
  ExpectView({0, 100}, {-0.2, 0.8}, "zero width");
  EXPECT_FLOAT_EQ(G->Mapping().PixelY(0.3), 105);  // the middle row
  G->ZoomTo(40, 40, 0.3, 0.3, true);
  EXPECT_GT(G->GetXView().Width(), 0);
  EXPECT_GT(G->GetYView().Width(), 0);
  EXPECT_TRUE(std::isfinite(G->Mapping().PixelX(40)));
  const int row = static_cast<int>(std::lround(G->Mapping().PixelY(0.3)));
  EXPECT_EQ(row, 105);
  EXPECT_NE(G->GetBackBuffer().Pixel(200, row), G->GetBackBuffer().Pixel(200, 30));
}

// The readout shows the point under the pointer in the axes' formats and units with a marker on
// it; with several sets it names the set; it goes when the pointer leaves.
TEST_F(GraphInteractionTest, ReadoutShowsTheNearestPoint) {
  const int px = 40 + static_cast<int>(std::lround(25 * 3.7)), py = 200 - static_cast<int>(std::lround(1.8 * 95));
  headless::MouseMove(W(), px, py + 2);
  ASSERT_TRUE(G->ReadoutShown());
  EXPECT_EQ(G->ReadoutIndex(), 250);
  EXPECT_EQ(G->ReadoutText(), "x:25.0 ms, y:0.80");
  const Surface* screen = headless::Presented(Top);
  const Rect box = G->ReadoutBox();
  ASSERT_FALSE(box.Empty());
  EXPECT_EQ(box.right, 406);
  EXPECT_EQ(box.top, 14);
  EXPECT_NE(screen->Pixel(kLeft + box.left + 1, kTop + box.top + 1), G->GetBackBuffer().Pixel(box.left + 1, box.top + 1));
  // The marker's ring, 3.5 pixels from the point.
  EXPECT_NE(screen->Pixel(kLeft + px + 4, kTop + py), G->GetBackBuffer().Pixel(px + 4, py));

  G->AddDataSet("second", 2, 0x00FF00, 255, 0, 1, 0, 0);
  const double x2[] = {60, 70}, y2[] = {-0.5, -0.5};
  G->SetDataSetXY(1, x2, y2, 2, 0, 0, 0);
  G->RedrawPlotAndAxes();
  EXPECT_EQ(G->ReadoutText(), "x:25.0 ms, y:0.80 (IR)");
  headless::MouseMove(W(), 40 + static_cast<int>(std::lround(60 * 3.7)), 200 - static_cast<int>(std::lround(0.5 * 95)));
  EXPECT_EQ(G->ReadoutSet(), 1);
  EXPECT_EQ(G->ReadoutText(), "x:60.0 ms, y:-0.50 (second)");

  headless::PointerGone(W());
  EXPECT_FALSE(G->ReadoutShown());
  EXPECT_EQ(headless::Presented(Top)->Pixel(kLeft + box.left + 1, kTop + box.top + 1),
            G->GetBackBuffer().Pixel(box.left + 1, box.top + 1));
}

// A click on a legend row hides its set (the curve goes, the row stays) and a second click shows
// it again; a press there starts no zoom; the readout keeps out of the legend's corner and
// passes over a hidden set.
TEST_F(GraphInteractionTest, LegendHidesAndShowsASet) {
  G->AddDataSet("flat", 2, 0x00FF00, 255, 0, 1, 0, 0);
  const double x[] = {0, 100}, y[] = {-0.6, -0.6};
  G->SetDataSetXY(1, x, y, 2, 0, 0, 0);
  G->ShowLegend(1, false);
  G->RedrawPlotAndAxes();
  ASSERT_EQ(G->Legend().Rows.size(), 2u);
  const int row = 200 - static_cast<int>(std::lround(0.4 * 95));  // y = -0.6
  const Argb lit = G->GetBackBuffer().Pixel(100, row);
  const Rect r = G->Legend().Rows[1];
  const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  headless::MouseMove(W(), cx, cy);
  headless::MouseDown(W(), cx, cy);
  headless::MouseMove(W(), cx - 60, cy + 40, KeyFlagLButton);
  EXPECT_TRUE(G->SelectionRect().Empty());
  headless::MouseUp(W(), cx - 60, cy + 40);
  EXPECT_EQ(G->GetDataSet(1)->Visible, 0);
  EXPECT_NE(G->GetBackBuffer().Pixel(100, row), lit);
  EXPECT_EQ(G->Legend().Rows.size(), 2u);
  // Over the hidden set's line the readout names the other one, away from the legend.
  headless::MouseMove(W(), 100, row);
  ASSERT_TRUE(G->ReadoutShown());
  EXPECT_EQ(G->ReadoutSet(), 0);
  EXPECT_TRUE(G->ReadoutBox().Intersect(G->Legend().Box).Empty());
  headless::Advance(DoubleClickMs + 1);
  headless::Click(W(), cx, cy);
  EXPECT_EQ(G->GetDataSet(1)->Visible, 1);
  EXPECT_EQ(G->GetBackBuffer().Pixel(100, row), lit);
}

}  // namespace
}  // namespace graph
