// The graph's legend: rows laid out in the chosen corner and cut to what fits, the hit test of
// each row, and the legend painted over the plot with every data set's name and colour.
#include "graph/GraphLegend.h"
#include "graph/ZRGraph2D.h"

#include <gtest/gtest.h>

#include <memory>

#include "widgets/WidgetTestSupport.h"

namespace graph {
namespace {

using namespace plat;
using widgets::testing::HeadlessFixture;

TEST(Legend, LayoutInEachCornerAndHitTest) {
  LegendMetrics m;
  m.NameWidths = {30, 50, 40};
  m.RowHeight = 12;
  const Rect plot{100, 50, 500, 350};
  struct Case {
    LegendCorner Corner;
    int Left, Top;
  };
  // Box 2 * 4 + 14 + 5 + 50 = 77 wide and 2 * 4 + 3 * 12 = 44 high, inset by 6.
  for (const Case c : {Case{LegendCorner::TopRight, 500 - 6 - 77, 56}, Case{LegendCorner::TopLeft, 106, 56},
                       Case{LegendCorner::BottomRight, 417, 350 - 6 - 44}, Case{LegendCorner::BottomLeft, 106, 300}}) {
    const LegendLayout l = LayoutLegend(m, plot, c.Corner);
    EXPECT_EQ(l.Box, (Rect{c.Left, c.Top, c.Left + 77, c.Top + 44}));
    ASSERT_EQ(l.Rows.size(), 3u);
    for (int i = 0; i < 3; ++i) {
      const Rect& r = l.Rows[static_cast<size_t>(i)];
      EXPECT_EQ(LegendHitTest(l, r.left + 3, r.top + 6), i);
    }
    EXPECT_EQ(LegendHitTest(l, l.Box.left - 1, l.Box.top + 10), -1);
    EXPECT_EQ(LegendHitTest(l, l.Box.left + 10, l.Box.bottom + 1), -1);
  }
  // A plot too low for all rows puts them into columns side by side; one too small keeps none.
  const LegendLayout two = LayoutLegend(m, {0, 0, 200, 50}, LegendCorner::TopRight);
  ASSERT_EQ(two.Rows.size(), 3u);
  EXPECT_EQ(two.Rows[2].top, two.Rows[0].top);
  EXPECT_GT(two.Rows[2].left, two.Rows[1].right - 1);
  EXPECT_EQ(LegendHitTest(two, two.Rows[2].left + 2, two.Rows[2].top + 2), 2);
  EXPECT_EQ(LayoutLegend(m, {0, 0, 90, 50}, LegendCorner::TopRight).Rows.size(), 2u) << "one column: what fits";
  EXPECT_TRUE(LayoutLegend(m, {0, 0, 20, 20}, LegendCorner::TopRight).Rows.empty());
  EXPECT_TRUE(LayoutLegend(LegendMetrics{}, plot, LegendCorner::TopRight).Box.Empty());
}

class LegendPaintTest : public HeadlessFixture {};

// Shown, the legend names both sets in their colours in the plot's top right corner and answers
// the pointer over each row; hidden, nothing is drawn there and nothing answers.
TEST_F(LegendPaintTest, PaintsEveryDataSetAndAnswersItsRows) {
  auto g = std::make_unique<ZRGraph2D>(Top, 0, 0, 0, 400, 300, "legend");
  g->AddDataSet("first", 2, 0x0000FF, 255, 0, 1.0f, 0, 0);   // red
  g->AddDataSet("second", 2, 0x00FF00, 255, 0, 1.0f, 0, 0);  // green
  g->SetDataSetVisible(1, 0, false);
  g->PaintPlot(false);
  EXPECT_TRUE(g->Legend().Box.Empty());
  EXPECT_EQ(g->LegendEntryAt(300, 100), -1);
  g->ShowLegend(1, false);
  g->PaintPlot(false);
  const LegendLayout& l = g->Legend();
  ASSERT_EQ(l.Rows.size(), 2u);
  const Rect plot = g->GetRegionBounds(RegionPlot);
  EXPECT_LE(l.Box.right, plot.right);
  EXPECT_GE(l.Box.top, plot.top);
  EXPECT_GT(l.Box.left, plot.left + plot.Width() / 2) << "in the right half";
  const Surface& b = g->GetBackBuffer();
  const Rect s0 = l.Swatches[0], s1 = l.Swatches[1];
  EXPECT_EQ(b.Pixel((s0.left + s0.right) / 2, (s0.top + s0.bottom) / 2), MakeArgb(255, 255, 0, 0));
  // The hidden set's row is dimmed, its swatch no longer the full colour.
  const Argb dim = b.Pixel((s1.left + s1.right) / 2, (s1.top + s1.bottom) / 2);
  EXPECT_NE(dim, MakeArgb(255, 0, 255, 0));
  EXPECT_GT((dim >> 8) & 0xFF, 40u) << "but still green";
  // Text drawn in each row, right of its swatch.
  for (const Rect& r : l.Rows) {
    int lit = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = l.Swatches[0].right + 5; x < r.right; ++x) lit += (b.Pixel(x, y) & 0xFF) > 70;
    EXPECT_GT(lit, 5);
  }
  EXPECT_EQ(g->LegendEntryAt(l.Rows[1].left + 2, l.Rows[1].top + 2), 1);
  EXPECT_EQ(g->LegendEntryAt(plot.left + 2, plot.bottom - 2), -1);
}

}  // namespace
}  // namespace graph
