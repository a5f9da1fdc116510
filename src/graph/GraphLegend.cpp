// Layout, hit-test and painting of a graph's legend.
#include "graph/GraphLegend.h"

#include <algorithm>
#include <cmath>

namespace graph {

namespace {
// Places, hit-tests and paints a legend box in a corner of the plot. MeasureLegend turns the
// entries' names into text metrics, LayoutLegend turns those into rectangles, and LegendHitTest
// and PaintLegend read the rectangles without changing them. Row i, swatch i and entry i belong
// together along the whole path, so the entries must keep their order between measuring and
// painting.
constexpr int kInset = 6, kPad = 4, kSwatch = 14, kGap = 5;
}

LegendLayout LayoutLegend(const LegendMetrics& m, const plat::Rect& plot, LegendCorner corner) {
  LegendLayout l;
  if (m.NameWidths.empty() || plot.Empty()) return l;
  const int row = std::max(1, static_cast<int>(std::ceil(m.RowHeight)));
  const float widest = *std::max_element(m.NameWidths.begin(), m.NameWidths.end());
  const int column = kSwatch + kGap + static_cast<int>(std::ceil(widest)) + kPad;
  // As many rows as the plot's height holds; more entries go into further columns, as many as
  // its width holds.
  const int fit = std::max(0, (plot.Height() - 2 * kInset - 2 * kPad) / row);
  const int count = static_cast<int>(m.NameWidths.size());
  if (fit == 0) return l;
  const int columnsFit = std::max(1, (plot.Width() - 2 * kInset - kPad) / column);
  // Five entries with room for four rows need two columns, and the rows are then evened out to
  // three, giving 3 + 2. If the width holds one column, four rows remain and the fifth entry is
  // dropped.
  const int columns = std::min(columnsFit, (count + fit - 1) / fit);
  const int rows = std::min(fit, (count + columns - 1) / columns);
  const int shown = std::min(count, rows * columns);
  const int width = std::min(plot.Width() - 2 * kInset, kPad + columns * column);
  // Too narrow for the padding and a swatch: the box stays empty, which PaintLegend takes as
  // nothing to draw.
  if (width <= 2 * kPad + kSwatch) return l;
  const int height = 2 * kPad + rows * row;
  const bool right = corner == LegendCorner::TopRight || corner == LegendCorner::BottomRight;
  const bool top = corner == LegendCorner::TopRight || corner == LegendCorner::TopLeft;
  const int left = right ? plot.right - kInset - width : plot.left + kInset;
  const int y0 = top ? plot.top + kInset : plot.bottom - kInset - height;
  l.Box = {left, y0, left + width, y0 + height};
  for (int i = 0; i < shown; ++i) {
    const int x = left + kPad + (i / rows) * column;
    const int y = y0 + kPad + (i % rows) * row;
    // Starts a pixel inside the frame and ends short of the next column's row, so neighbouring
    // columns do not overlap.
    l.Rows.push_back({x - kPad + 1, y, std::min(x + column - kPad, l.Box.right - 1), y + row});
    const int s = std::min(row - 2, 8);
    const int sy = y + (row - s) / 2;
    l.Swatches.push_back({x, sy, x + kSwatch, sy + s});
  }
  return l;
}

int LegendHitTest(const LegendLayout& layout, int x, int y) {
  for (size_t i = 0; i < layout.Rows.size(); ++i)
    if (layout.Rows[i].Contains(x, y)) return static_cast<int>(i);
  return -1;
}

LegendMetrics MeasureLegend(plat::Canvas& c, const std::vector<LegendEntry>& entries, const plat::Font& font) {
  LegendMetrics m;
  for (const LegendEntry& e : entries) {
    const plat::SizeF s = c.MeasureString(e.Name.c_str(), font);
    m.NameWidths.push_back(s.width);
    // RowHeight starts at 12, so a small font still gets rows of that height.
    m.RowHeight = std::max(m.RowHeight, s.height + 2.0f);
  }
  return m;
}

void PaintLegend(plat::Canvas& c, const LegendLayout& layout, const std::vector<LegendEntry>& entries,
                 const plat::Font& font, plat::Argb textColor, plat::Argb background, plat::Argb frame) {
  if (layout.Box.Empty()) return;
  c.FillRect(layout.Box, background);
  c.FrameRect(layout.Box, frame);
  for (size_t i = 0; i < layout.Rows.size() && i < entries.size(); ++i) {
    const LegendEntry& e = entries[i];
    const plat::Argb dim = e.Visible ? 0xFFFFFFFFu : 0x60FFFFFFu;  // alpha of a hidden row
    auto faded = [&](plat::Argb color) { return (color & 0x00FFFFFFu) | ((((color >> 24) * (dim >> 24)) / 255) << 24); };
    // The swatch is made opaque before fading, so the curve's own alpha does not pale it: 255 when
    // visible, 255 * 96 / 255 = 96 when hidden.
    c.FillRect(layout.Swatches[i], faded(e.Color | 0xFF000000u));
    const plat::Rect& r = layout.Rows[i];
    plat::TextFormat f;
    f.align = plat::Align::Near;
    f.lineAlign = plat::Align::Center;
    const float x = static_cast<float>(layout.Swatches[i].right + kGap);
    c.DrawString(e.Name.c_str(), font, plat::RectF{x, static_cast<float>(r.top), static_cast<float>(r.right) - x,
                                                    static_cast<float>(r.Height())},
                 f, faded(textColor));
  }
}

}  // namespace graph
