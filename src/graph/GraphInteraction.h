// What a user does with a graph by mouse, as plain rules over ranges and points that tests drive
// without pixels: the visible range of an axis within the range its owner gave it (zoomed to a
// dragged rectangle, around the pointer by the wheel, moved by a drag), and the point of a
// curve nearest the pointer that the readout shows.
//
// Ranges here are in plot units (the log10 of the values on a logarithmic axis), so that a
// wheel notch zooms a decade as evenly as a linear stretch.
#pragma once

#include "graph/PlotMapping.h"

namespace graph {

struct AxisSpan {
  double Lo = 0, Hi = 1;
  double Width() const { return Hi - Lo; }
  bool operator==(const AxisSpan&) const = default;
};

// lo..hi in ascending order.
AxisSpan OrderedSpan(double a, double b);

// A range of zero width is a range one unit wide around its value, as the axis ticks treat a
// span of 0 with the decade 1; a range that is not finite becomes 0..1.
AxisSpan WidenZeroSpan(AxisSpan s);

// The view kept within `full`: no wider than it and no narrower than 1e-4 of its largest |end|
// (below that a curve's points, held as floats, stop being drawn where they are), moved inside
// it when it sticks out. Both ends ordered, a zero-width full range widened first.
AxisSpan ClampSpan(AxisSpan view, AxisSpan full);

// The view scaled by `factor` about `anchor`: the value at the anchor stays where it is.
AxisSpan ZoomSpan(AxisSpan view, double anchor, double factor);

// The wheel's zoom factor for a distance in wheel units (120 a notch): each notch away from the
// user shows 80 % of the range, each notch towards the user 125 %.
double WheelZoomFactor(int distance);

// Smallest drag, in pixels along an axis, that zooms that axis; a shorter one leaves it.
constexpr int kMinZoomDragPx = 3;

// The point of a curve (plot-unit arrays xs, ys of n points, x ascending when `ascending`)
// nearest the pixel (px, py) among those within `radiusPx` columns of it, or, when none is,
// the point nearest in x. -1 when n is 0 or every candidate lies outside the mapping's reach
// (not finite). distancePx receives the distance in pixels.
int NearestCurvePoint(const float* xs, const float* ys, int n, bool ascending, const PlotMapping& map, float px,
                      float py, float radiusPx, float* distancePx);

}  // namespace graph
