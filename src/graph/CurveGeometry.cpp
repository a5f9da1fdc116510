// Visible ranges and envelopes of curves.
#include "graph/CurveGeometry.h"

#include <cmath>

namespace graph {

VisibleRange FindVisibleRange(const float* values, int n, double lo, double hi) {
  VisibleRange r;
  if (!values || n <= 0) return r;
  int first = n, last = -1;
  for (int i = 0; i < n; ++i) {
    if (!(values[i] < lo)) {
      first = i;
      break;
    }
  }
  for (int i = n - 1; i >= 0; --i) {
    if (!(values[i] > hi)) {
      last = i;
      break;
    }
  }
  r.First = first > 0 ? first - 1 : 0;
  r.Last = last < n - 1 ? last + 1 : n - 1;
  return r;
}

bool DrawsAsEnvelope(float spanPx, int count, float plotWidth) {
  return std::fabs(spanPx) < 0.63f * static_cast<float>(count) && plotWidth >= 1.0f;
}

int BuildEnvelope(const plat::PointF* pts, int n, float plotLeft, int plotWidth, float lineWidth,
                  std::vector<plat::PointF>& out) {
  if (!pts || n <= 0 || plotWidth < 1) return 0;
  if (static_cast<int>(out.size()) < 4 * plotWidth) out.resize(static_cast<size_t>(4 * plotWidth));
  const float h = lineWidth / 2;
  // The tops fill the array from the front; the bottoms are kept beyond the polygon's room, in
  // column order, and turned round into place at the end.
  plat::PointF* top = out.data();
  plat::PointF* bottom = out.data() + 2 * plotWidth;
  int columns = 1;
  float x = std::trunc(pts[0].x) + 0.5f;
  top[0] = {x, pts[0].y - h};
  bottom[0] = {x, pts[0].y + h};
  for (int i = 0; i < n; ++i) {
    const plat::PointF p = pts[i];
    if (!(p.x > plotLeft)) continue;
    if (p.x - x < 1.0f) {
      plat::PointF& t = top[columns - 1];
      plat::PointF& b = bottom[columns - 1];
      if (t.y > p.y - h) t.y = p.y - h;
      if (b.y < p.y + h) b.y = p.y + h;
      continue;
    }
    if (columns >= plotWidth - 1) break;
    x = std::trunc(p.x) + (x - std::trunc(x));
    top[columns] = {x, p.y - h};
    bottom[columns] = {x, p.y + h};
    ++columns;
  }
  // Bottoms from right to left, right after the tops.
  for (int i = 0; i < columns; ++i) top[columns + i] = bottom[columns - 1 - i];
  return 2 * columns;
}

}  // namespace graph
