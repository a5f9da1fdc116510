// The legend of a graph that holds several data sets: one row per set, a swatch of its colour and
// its name, in a box in a corner of the plot. Layout, hit-testing and painting are separate, so
// that the rows can answer the pointer (for example to hide a set) without painting.
#pragma once

#include <string>
#include <vector>

#include "platform/Canvas.h"

namespace graph {

struct LegendEntry {
  std::string Name;
  plat::Argb Color = 0xFF000000;
  bool Visible = true;  // a hidden set's row is drawn dimmed
};

enum class LegendCorner { TopRight, TopLeft, BottomRight, BottomLeft };

struct LegendLayout {
  plat::Rect Box;                // the whole legend, in the graph's client pixels
  std::vector<plat::Rect> Rows;  // one per entry, in entry order
  std::vector<plat::Rect> Swatches;
};

// Metrics of the legend's text: the width of each entry's name and the height of a row, in pixels.
struct LegendMetrics {
  std::vector<float> NameWidths;
  float RowHeight = 12;
};

// Rows stacked in a box inset by 6 pixels from the corner of `plot`, in further columns when the
// plot's height does not hold them all; the box is no wider or taller than the plot (entries
// that still do not fit are left out of the layout).
LegendLayout LayoutLegend(const LegendMetrics& metrics, const plat::Rect& plot, LegendCorner corner);

// The entry whose row holds the point, -1 for none.
int LegendHitTest(const LegendLayout& layout, int x, int y);

// The measured metrics of the entries' names in a font.
LegendMetrics MeasureLegend(plat::Canvas& c, const std::vector<LegendEntry>& entries, const plat::Font& font);

// Paints the box (background and frame) and each row that the layout holds.
void PaintLegend(plat::Canvas& c, const LegendLayout& layout, const std::vector<LegendEntry>& entries,
                 const plat::Font& font, plat::Argb textColor, plat::Argb background, plat::Argb frame);

}  // namespace graph
