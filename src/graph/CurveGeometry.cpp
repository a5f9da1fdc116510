// Visible ranges and envelopes of curves.
#include "graph/CurveGeometry.h"

#include <algorithm>
#include <cmath>
#if defined(__SSE2__)
#include <immintrin.h>
#endif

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

namespace {

// The columns of an envelope as they are found, left to right. A column keeps the smallest and
// largest value of its points; the mapping to rows is monotonic, so their rows are the column's
// top and bottom. Each column is a flat step one pixel wide (its left and right corner), so a
// column whose extreme is one point alone, a peak, reaches that point's row over the whole pixel
// instead of ending in a spike that only its neighbours' slopes lead up to. The tops fill the
// array from the front; the bottoms are kept beyond the polygon's room, in column order, and
// turned round into place at the end.
template <class MapY>
struct Columns {
  Columns(MapY mapY, float plotLeft, int plotWidth, float lineWidth, std::vector<plat::PointF>& out, float firstX,
          float firstValue)
      : mapY(mapY), width(plotWidth), h(lineWidth / 2), x(std::trunc(firstX) + 0.5f), lo(firstValue), hi(firstValue),
        left(plotLeft) {
    if (static_cast<int>(out.size()) < 8 * plotWidth) out.resize(static_cast<size_t>(8 * plotWidth));
    top = out.data();
    bottom = out.data() + 4 * plotWidth;
  }
  // Whether a point at pixel x px belongs to the current column.
  bool Holds(float px) const { return px - x < 1.0f; }
  // Whether another column may start: at most width - 1 are used.
  bool Room() const { return count + 1 < width - 1; }
  void Close() {
    const float a = mapY(lo), b = mapY(hi);
    // The step covers the pixel whose centre the column's points are drawn at.
    const float left = std::trunc(x) - 0.5f, right = left + 1.0f;
    const float up = std::min(a, b) - h, down = std::max(a, b) + h;
    top[2 * count] = {left, up};
    top[2 * count + 1] = {right, up};
    bottom[2 * count] = {left, down};
    bottom[2 * count + 1] = {right, down};
    ++count;
  }
  // Closes the current column and starts the next one at a point (pixel x, value). Column k is
  // drawn for the points from pixel x k on; where the curve is sparse (a log axis's low end) the
  // segment from its last point (lastPx, lastV) to this one also gives each column it crosses
  // its extent there, the columns it passes between the two included, so it stays one line.
  void Next(float lastPx, float lastV, float px, float v) {
    const float slope = px > lastPx ? (v - lastV) / (px - lastPx) : 0.0f;
    auto at = [&](float p) { return lastV + slope * (p - lastPx); };
    auto widen = [&](float p) {
      if (p > lastPx && p < px) lo = std::min(lo, at(p)), hi = std::max(hi, at(p));
    };
    widen(std::trunc(x) + 1.0f);
    Close();
    const int from = std::max(static_cast<int>(std::trunc(x)) + 1, static_cast<int>(std::ceil(left))),
              to = static_cast<int>(std::trunc(px));
    for (int k = from; k < to && Room(); ++k) {
      const float a = at(std::max(static_cast<float>(k), lastPx)), b = at(std::min(static_cast<float>(k + 1), px));
      x = static_cast<float>(k) + (x - std::trunc(x));
      lo = std::min(a, b);
      hi = std::max(a, b);
      Close();
    }
    x = std::trunc(px) + (x - std::trunc(x));
    lo = hi = v;
    widen(std::trunc(px));
  }
  int Finish() {
    Close();
    const int corners = 2 * count;
    for (int i = 0; i < corners; ++i) top[corners + i] = bottom[corners - 1 - i];
    return 2 * corners;
  }

  MapY mapY;
  int width;
  float h, x, lo, hi;
  float left;  // the plot's left edge: no bridging column starts before it
  plat::PointF *top = nullptr, *bottom = nullptr;
  int count = 0;
};

// The envelope walk over points given by pixelX(i) and value(i), point by point.
template <class PixelX, class Value, class MapY>
int Envelope(int n, PixelX pixelX, Value value, MapY mapY, float plotLeft, int plotWidth, float lineWidth,
             std::vector<plat::PointF>& out) {
  if (n <= 0 || plotWidth < 1) return 0;
  Columns<MapY> c(mapY, plotLeft, plotWidth, lineWidth, out, pixelX(0), value(0));
  float lastPx = pixelX(0), lastV = value(0);
  for (int i = 0; i < n; ++i) {
    const float px = pixelX(i);
    const float v = value(i);
    if (!(px > plotLeft)) {
      lastPx = px;
      lastV = v;
      continue;
    }
    if (c.Holds(px)) {
      c.lo = std::min(c.lo, v);
      c.hi = std::max(c.hi, v);
      lastPx = px;
      lastV = v;
      continue;
    }
    if (!c.Room()) break;
    c.Next(lastPx, lastV, px, v);
    lastPx = px;
    lastV = v;
  }
  return c.Finish();
}

}  // namespace

int BuildEnvelope(const plat::PointF* pts, int n, float plotLeft, int plotWidth, float lineWidth,
                  std::vector<plat::PointF>& out) {
  if (!pts) return 0;
  return Envelope(
      n, [pts](int i) { return pts[i].x; }, [pts](int i) { return pts[i].y; }, [](float y) { return y; }, plotLeft,
      plotWidth, lineWidth, out);
}

namespace {

// The smallest and largest of ys[i..j), into lo and hi: four lanes at a time where the
// processor has them.
void MinMax(const float* ys, int i, int j, float& lo, float& hi) {
#if defined(__SSE2__)
  if (j - i >= 8) {
    __m128 l = _mm_set1_ps(lo), h = _mm_set1_ps(hi);
    for (; i + 4 <= j; i += 4) {
      const __m128 v = _mm_loadu_ps(ys + i);
      l = _mm_min_ps(v, l);
      h = _mm_max_ps(v, h);
    }
    alignas(16) float ls[4], hs[4];
    _mm_store_ps(ls, l);
    _mm_store_ps(hs, h);
    for (int k = 0; k < 4; ++k) lo = std::min(lo, ls[k]), hi = std::max(hi, hs[k]);
  }
#endif
  for (; i < j; ++i) {
    lo = ys[i] < lo ? ys[i] : lo;
    hi = ys[i] > hi ? ys[i] : hi;
  }
}

}  // namespace

int BuildEnvelope(const float* xs, const float* ys, int n, const PlotMapping& m, float plotLeft, int plotWidth,
                  float lineWidth, std::vector<plat::PointF>& out, bool ascending) {
  if (!xs || !ys) return 0;
  const plat::Matrix& t = m.ToPixelMatrix();
  const float ax = static_cast<float>(t.xx), bx = static_cast<float>(t.x0);
  const float ay = static_cast<float>(t.yy), by = static_cast<float>(t.y0);
  auto pixelX = [=](int i) { return ax * xs[i] + bx; };
  auto mapY = [=](float y) { return ay * y + by; };
  if (!ascending || !(ax > 0) || n <= 0 || plotWidth < 1)
    return Envelope(n, pixelX, [ys](int i) { return ys[i]; }, mapY, plotLeft, plotWidth, lineWidth, out);

  // Ascending x: the points of a column are one run, found by bisection and then scanned for
  // their extremes alone. Same columns as the walk point by point.
  Columns<decltype(mapY)> c(mapY, plotLeft, plotWidth, lineWidth, out, pixelX(0), ys[0]);
  // The first index at or after `from` whose pixel x satisfies `beyond`.
  auto firstWhere = [&](int from, auto beyond) {
    int a = from, b = n;
    while (a < b) {
      const int mid = a + (b - a) / 2;
      if (beyond(pixelX(mid))) b = mid;
      else a = mid + 1;
    }
    return a;
  };
  int i = firstWhere(0, [&](float px) { return px > plotLeft; });
  while (i < n) {
    const int j = firstWhere(i, [&](float px) { return !c.Holds(px); });
    MinMax(ys, i, j, c.lo, c.hi);
    if (j >= n || !c.Room()) break;
    c.Next(pixelX(j - 1), ys[j - 1], pixelX(j), ys[j]);
    i = j + 1;
  }
  return c.Finish();
}

}  // namespace graph
