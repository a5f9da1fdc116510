// The geometry of one curve, before anything is painted: which points lie in view, and the
// envelope that stands in for a curve with many more points than the plot has pixel columns.
#pragma once

#include <vector>

#include "graph/PlotMapping.h"
#include "platform/Canvas.h"

namespace graph {

// The points first..last of an ascending run of n values that fall inside lo..hi, widened by
// one point on each side (within 0..n-1) so that lines leaving the range reach the plot edge.
// Empty (first > last) when no point is in the range and none borders it.
struct VisibleRange {
  int First = 0, Last = -1;
  int Count() const { return Last >= First ? Last - First + 1 : 0; }
};
VisibleRange FindVisibleRange(const float* values, int n, double lo, double hi);

// Whether a curve of `count` points whose second and last points lie `spanPx` pixels apart is
// too dense for a polyline (more than about 1.6 points per pixel column).
bool DrawsAsEnvelope(float spanPx, int count, float plotWidth);

// The envelope of pixel points pts[0..n-1] (x ascending) on a plot whose left edge is at
// `plotLeft` and that is `plotWidth` columns wide: one column per pixel, each a flat step one
// pixel wide spanning its points' smallest and largest y widened by half the line width. `out`
// receives the column tops (left and right corner of each step) from left to right followed by
// the bottoms from right to left (a polygon); it only grows (to eight points per column, half
// of them scratch). Returns the number of polygon points (four per column).
int BuildEnvelope(const plat::PointF* pts, int n, float plotLeft, int plotWidth, float lineWidth,
                  std::vector<plat::PointF>& out);
// The same for points in plot units, mapped to pixels on the way. With `ascending` (xs never
// decrease) each column's run of points is found by bisection, so the cost per point is one
// comparison pair.
int BuildEnvelope(const float* xs, const float* ys, int n, const PlotMapping& m, float plotLeft, int plotWidth,
                  float lineWidth, std::vector<plat::PointF>& out, bool ascending = false);

}  // namespace graph
