// Painting of the graph into its back buffer: the frame (outer bands and labels), the plot
// (background or its cache, grid, curves, tick marks, message box, border) and the axis bands
// with their tick labels.
//
// Inside the plot, coordinates name pixel centres (pixel k spans k - 0.5 .. k + 0.5), so what
// is drawn there is moved by half a pixel (kCentre) into the drawing context's coordinates: a
// one-pixel line at x = k covers exactly column k. The shift is added to the points rather than
// set as a transform, so that the context keeps its plain, fast identity transform.
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <cairo.h>

#include "graph/CurveGeometry.h"
#include "graph/ZRGraph2D.h"

namespace graph {

using namespace plat;

namespace {

TextHint HintFor(int antialias) {
  return antialias ? TextHint::AntiAliasGridFit : TextHint::SingleBitPerPixelGridFit;
}

Dash DashFor(int style) { return static_cast<Dash>(std::clamp(style, 0, 4)); }

// Whether v lies in lo..hi (either order), ends included with a rounding allowance.
bool InRange(double v, double lo, double hi) {
  if (lo > hi) std::swap(lo, hi);
  const double slack = 1e-9 * std::max(std::fabs(hi - lo), 1e-300);
  return v >= lo - slack && v <= hi + slack;
}

Rect Clamp(const Rect& r, const Surface& s) { return r.Intersect({0, 0, s.Width(), s.Height()}); }

constexpr float kCentre = 0.5f;

}  // namespace

void ZRGraph2D::FillRegion(plat::Canvas& c, int region, plat::Argb color) {
  const Quad& q = Regions[static_cast<size_t>(region)];
  const Rect box = q.Bounds();
  if (BackgroundBitmap.Valid()) {
    c.Copy(box.left, box.top, box.Width(), box.Height(), BackgroundBitmap, box.left, box.top);
    return;
  }
  if (region <= RegionRight || region == RegionPlot) {
    c.FillRect(box, color);
    return;
  }
  c.Save();
  c.SetAntialias(false);
  c.FillPolygon(q.Corner, 4, color);
  c.Restore();
}

void ZRGraph2D::FillAxisBands(plat::Canvas& c) {
  const Argb color = Appearance.AxisBandColor;
  if (BackgroundBitmap.Valid() || AlphaOf(color) != 255) {
    for (int r = RegionAxisTop; r <= RegionAxisRight; ++r) FillRegion(c, r, color);
    return;
  }
  // Opaque and all of one colour, the four trapezoids make the ring between the outer margins
  // and the plot: four plain rectangles.
  const Rect outer{Regions[RegionAxisTop].Bounds().left, Regions[RegionAxisTop].Bounds().top,
                   Regions[RegionAxisBottom].Bounds().right, Regions[RegionAxisBottom].Bounds().bottom};
  const Rect plot = Regions[RegionPlot].Bounds();
  c.FillRect({outer.left, outer.top, outer.right, plot.top}, color);
  c.FillRect({outer.left, plot.bottom, outer.right, outer.bottom}, color);
  c.FillRect({outer.left, plot.top, plot.left, plot.bottom}, color);
  c.FillRect({plot.right, plot.top, outer.right, plot.bottom}, color);
}

void ZRGraph2D::Show(std::initializer_list<int> regions) {
  if (!Window) return;
  for (int r : regions) {
    const Rect b = Regions[static_cast<size_t>(r)].Bounds();
    InvalidateRect(Window, &b);
  }
  UpdateWindow(Window);
}

// ---------------------------------------------------------------- frame and labels

void ZRGraph2D::PaintFrame(bool show) {
  if (!BackBuffer.Valid()) return;
  {
    Canvas c(BackBuffer);
    for (int r = RegionTop; r <= RegionRight; ++r) FillRegion(c, r, Appearance.OuterBandColor);
  }
  for (auto& label : Labels) {
    label->Forget();
    DrawLabel(*label, false);
  }
  if (show) Show({RegionTop, RegionBottom, RegionLeft, RegionRight});
}

void ZRGraph2D::DrawLabel(GraphTextLabel& l, bool show, const plat::Rect* clip) {
  const Rect box = Regions[static_cast<size_t>(l.Anchor)].Bounds();
  if (l.Text.empty() || box.Empty() || !BackBuffer.Valid()) return;
  // Unclipped, a label or the background it brings back may reach into the axis bands.
  if (!clip || (!l.Opaque && l.SavedRect.Intersect(*clip) != l.SavedRect)) BandsInBackBuffer = false;
  PlotDrawnKnown = false;  // and over the plot
  // Bring back what the previous text covered, so that no trace of it stays.
  if (!l.Opaque && !l.SavedRect.Empty())
    CopyPixels(BackBuffer, l.SavedRect.left, l.SavedRect.top, l.SavedRect.Width(), l.SavedRect.Height(), l.Saved,
               0, 0);
  const Font font = Font::Points(l.Face.c_str(), l.Size);
  const TextHint hint = HintFor(l.Antialias);
  Canvas c(BackBuffer);
  if (clip) c.ClipRect(*clip);
  const SizeF size = c.MeasureString(l.Text.c_str(), font, hint);
  const float tw = std::ceil(size.width), th = std::ceil(size.height);
  const float w = l.Vertical ? th : tw, h = l.Vertical ? tw : th;
  const float x = l.HAlign == 0 ? static_cast<float>(box.left)
                  : l.HAlign == 1 ? static_cast<float>(box.left + box.right) / 2 - w / 2
                                  : static_cast<float>(box.right) - w;
  const float y = l.VAlign == 0 ? static_cast<float>(box.top)
                  : l.VAlign == 1 ? (static_cast<float>(box.top + box.bottom) - h) / 2
                                  : static_cast<float>(box.bottom) - h;
  const int left = static_cast<int>(std::floor(x)), top = static_cast<int>(std::floor(y));
  const Rect rect{left, top, left + static_cast<int>(w) + 1, top + static_cast<int>(h) + 1};
  l.LastRect = rect;
  const Rect saved = Clamp(rect, BackBuffer);
  if (!l.Opaque && (l.SavedRect.Empty() || l.SavedRect.Intersect(saved) != saved) && !saved.Empty()) {
    l.Saved.Reset(saved.Width(), saved.Height(), true);
    CopyPixels(l.Saved, 0, 0, saved.Width(), saved.Height(), BackBuffer, saved.left, saved.top);
    l.SavedRect = saved;
  }
  if (l.Opaque) c.FillRect(rect, l.BackColor);
  TextFormat fmt;
  fmt.hint = hint;
  if (l.Vertical) {
    c.Save();
    c.Translate(x, y + h);
    c.Rotate(-90);
    c.DrawString(l.Text.c_str(), font, PointF{0, 0}, fmt, l.TextColor);
    c.Restore();
  } else {
    c.DrawString(l.Text.c_str(), font, PointF{x, y}, fmt, l.TextColor);
  }
  if (show && Window) {
    InvalidateRect(Window, &box);
    UpdateWindow(Window);
  }
}

// ---------------------------------------------------------------- plot

void ZRGraph2D::PaintPlot(bool show) {
  if (!BackBuffer.Valid()) return;
  const PlotRect plot = GetPlotRect();
  const Rect box = Regions[RegionPlot].Bounds();
  const bool full = FullRepaintNeeded || !Incremental;
  Canvas c(BackBuffer);
  if (full) {
    FillRegion(c, RegionPlot, Appearance.PlotColor);
  } else if (PlotDrawnKnown) {
    for (const Rect& r : PlotDrawn) c.Copy(r.left, r.top, r.Width(), r.Height(), PlotCache, r.left, r.top);
  } else {
    c.Copy(box.left, box.top, box.Width(), box.Height(), PlotCache, box.left, box.top);
  }
  // From here on the plot is the cache's but for what this repaint draws over it.
  PlotDrawn.clear();
  PlotDrawnKnown = true;

  c.Save();
  c.SetAntialias(!NoSmoothing);
  c.ClipRect(box);
  Map = PlotMapping(plot, XAxis.PlotMin, XAxis.PlotMax, YAxis.PlotMin, YAxis.PlotMax);
  if (full) {
    if (Grid) DrawGrid(c);
    if (UserDrawing) {
      c.Save();
      c.Translate(kCentre, kCentre);
      UserDraw(c, Map.ToPixelMatrix(), Map.ToDataMatrix());
      c.Restore();
    }
    CopyPixels(PlotCache, box.left, box.top, box.Width(), box.Height(), BackBuffer, box.left, box.top);
  }
  FullRepaintNeeded = 0;
  if (!Resizing) {
    DrawCurves(c);
    if (TickMarks) DrawTickMarks(c);
  }
  LegendPlace = {};
  if (LegendShown) DrawLegend(c, box);
  c.Restore();
  if (MessageShown && Message) DrawLabel(*Message, false, &box);  // inside the plot's clip
  if (TickMarks || PlotBorder) {
    // Marks and a thin border keep to a band along each edge.
    const int d = 8 + static_cast<int>(std::ceil(std::max(Appearance.AxisWidth, 1.0f)));
    PlotDrawn.push_back({box.left, box.top, box.right, box.top + d});
    PlotDrawn.push_back({box.left, box.bottom - d, box.right, box.bottom});
    PlotDrawn.push_back({box.left, box.top, box.left + d, box.bottom});
    PlotDrawn.push_back({box.right - d, box.top, box.right, box.bottom});
  }

  if (PlotBorder) {
    if (Appearance.AxisWidth <= 1.0f) {
      c.FrameRect(box, Appearance.AxisColor);
    } else {
      BandsInBackBuffer = false;  // a wide border reaches out of the plot
      PlotDrawnKnown = false;
      c.Save();
      c.Translate(0.5, 0.5);
      c.DrawRectF({plot.Left, plot.Top, plot.Width - 1, plot.Height - 1},
                  Pen{Appearance.AxisColor, Appearance.AxisWidth, Dash::Solid});
      c.Restore();
    }
  }
  if (show) Show({RegionPlot});
}

void ZRGraph2D::DrawLegend(plat::Canvas& c, const plat::Rect& plot) {
  std::vector<LegendEntry> entries;
  for (const auto& set : Sets) entries.push_back({set->Name, set->Color, set->Visible != 0});
  if (entries.empty()) return;
  const Font font = Font::Points(Appearance.TickFont.c_str(), Appearance.TickSize);
  LegendPlace = LayoutLegend(MeasureLegend(c, entries, font), plot, LegendAt);
  const Argb background = (Appearance.PlotColor & 0x00FFFFFFu) | 0xE6000000u;
  PaintLegend(c, LegendPlace, entries, font, Appearance.TickColor, background, Appearance.GridColor);
  if (!LegendPlace.Box.Empty()) PlotDrawn.push_back(LegendPlace.Box);
}

void ZRGraph2D::PaintPlotAndAxes(bool show) {
  if (!BackBuffer.Valid()) return;
  PaintPlot(false);
  // In incremental mode the axis bands come back from their cache while nothing they show has
  // changed; otherwise they are filled and labelled anew and cached.
  std::vector<double> key = AxesKey();
  const int bands[] = {RegionAxisTop, RegionAxisBottom, RegionAxisLeft, RegionAxisRight};
  const bool unchanged = Incremental && AxesCacheValid && key == LastAxesKey;
  if (unchanged) {
    // Nothing but the plot has been drawn since the bands were: they are still in place.
    if (!BandsInBackBuffer)
      for (int r : bands) {
        const Rect b = Clamp(Regions[static_cast<size_t>(r)].Bounds(), BackBuffer);
        CopyPixels(BackBuffer, b.left, b.top, b.Width(), b.Height(), AxesCache, b.left, b.top);
      }
  } else {
    {
      Canvas c(BackBuffer);
      FillAxisBands(c);
      c.SetAntialias(!NoSmoothing);
      if (XLabels || YLabels) DrawTickLabels(c);
    }
    if (AxesCache.Width() != BackBuffer.Width() || AxesCache.Height() != BackBuffer.Height())
      AxesCache.Reset(BackBuffer.Width(), BackBuffer.Height(), true);
    for (int r : bands) {
      const Rect b = Clamp(Regions[static_cast<size_t>(r)].Bounds(), BackBuffer);
      CopyPixels(AxesCache, b.left, b.top, b.Width(), b.Height(), BackBuffer, b.left, b.top);
    }
    LastAxesKey = std::move(key);
    AxesCacheValid = AxesCache.Valid();
  }
  BandsInBackBuffer = AxesCacheValid;
  // Bands brought back from the cache read as they do on screen, once they have been shown:
  // then only the plot needs showing.
  if (show && unchanged && AxesOnScreen) {
    Show({RegionPlot});
  } else if (show) {
    Show({RegionAxisTop, RegionAxisBottom, RegionAxisLeft, RegionAxisRight, RegionPlot});
    AxesOnScreen = true;
  } else if (!unchanged) {
    AxesOnScreen = false;
  }
}

std::vector<double> ZRGraph2D::AxesKey() const {
  const GraphSettings& a = Appearance;
  std::vector<double> k = {XAxis.DataMin, XAxis.DataMax, XAxis.PlotMin, XAxis.PlotMax, double(XAxis.Logarithmic),
                           YAxis.DataMin, YAxis.DataMax, YAxis.PlotMin, YAxis.PlotMax, double(YAxis.Logarithmic),
                           double(a.AxisBandColor), double(a.TickColor), a.TickSize, double(a.TickAntialias),
                           double(a.XPrecision), double(a.YPrecision), double(a.XFormat), double(a.YFormat),
                           double(a.XLabelBand), double(a.YLabelBand), double(XLabels), double(YLabels),
                           double(NoSmoothing), double(std::hash<std::string>{}(a.TickFont)),
                           double(BackBuffer.Width()), double(BackBuffer.Height())};
  for (const Quad& q : Regions)
    for (const PointF& p : q.Corner) k.push_back(p.x), k.push_back(p.y);
  return k;
}

void ZRGraph2D::DrawGrid(plat::Canvas& c) {
  const PlotRect plot = GetPlotRect();
  const Pen pen{Appearance.GridColor, Appearance.GridWidth, DashFor(Appearance.GridDash)};
  const float y0 = Map.PixelY(YAxis.PlotMin), y1 = Map.PixelY(YAxis.PlotMax);
  auto vertical = [&](double position) {
    const float px = Map.PixelX(position);
    if (px >= plot.Left && px <= plot.Right()) c.DrawLine(px + kCentre, y0 + kCentre, px + kCentre, y1 + kCentre, pen);
  };
  for (int i = 0; i < XTickList.MinorCount; ++i) vertical(XTickList.MinorValues[static_cast<size_t>(i)]);
  for (int i = 0; i < XTickList.MajorCount; ++i) vertical(XTickList.MajorPositions[static_cast<size_t>(i)]);
  const float x0 = Map.PixelX(XAxis.PlotMin), x1 = Map.PixelX(XAxis.PlotMax);
  auto horizontal = [&](double position) {
    const float py = Map.PixelY(position);
    if (py >= plot.Top && py <= plot.Bottom()) c.DrawLine(x0 + kCentre, py + kCentre, x1 + kCentre, py + kCentre, pen);
  };
  for (int i = 0; i < YTickList.MinorCount; ++i) horizontal(YTickList.MinorValues[static_cast<size_t>(i)]);
  for (int i = 0; i < YTickList.MajorCount; ++i) horizontal(YTickList.MajorPositions[static_cast<size_t>(i)]);
}

void ZRGraph2D::DrawCurves(plat::Canvas& c) {
  const PlotRect plot = GetPlotRect();
  for (int index : Order) {
    ZRGraph2DData& s = *Sets[static_cast<size_t>(index)];
    const int n = std::min(s.PointsToDraw, s.Capacity);
    if (n <= 0) continue;
    const VisibleRange range = FindVisibleRange(s.X.data(), n, XAxis.PlotMin, XAxis.PlotMax);
    s.FirstVisible = range.First;
    s.LastVisible = range.Last;
    const int m = range.Count();
    if (m <= 0) continue;
    const float* xs = s.X.data() + range.First;
    const float* ys = s.Y.data() + range.First;
    const Argb color = NoSmoothing ? (s.Color | 0xFF000000u) : s.Color;
    // Dense curves are walked straight from the stored values, without a pixel copy of them.
    if (m >= 2 && DrawsAsEnvelope(Map.PixelX(xs[m - 1]) - Map.PixelX(xs[1]), m, plot.Width)) {
      // Built once for each change of the points or of the columns they fall in.
      const Matrix& t = Map.ToPixelMatrix();
      const std::array<double, 13> key = {static_cast<double>(s.Revision), static_cast<double>(range.First),
                                          static_cast<double>(range.Last), t.xx, t.x0, t.yy, t.y0, plot.Left,
                                          plot.Width, plot.Top, plot.Height, s.LineWidth,
                                          static_cast<double>(s.XAscending)};
      if (key != s.EnvelopeKey) {
        const int k = BuildEnvelope(xs, ys, m, Map, plot.Left, static_cast<int>(plot.Width), s.LineWidth,
                                    s.Envelope, s.XAscending);
        for (int i = 0; i < k; ++i) s.Envelope[static_cast<size_t>(i)].x += kCentre, s.Envelope[static_cast<size_t>(i)].y += kCentre;
        s.EnvelopeCount = k;
        s.EnvelopeKey = key;
        s.EnvelopeDraws = 0;
        s.EnvelopeSpansTried = false;
        s.EnvelopeSpans.clear();
        s.EnvelopeStripsFound = false;
      }
      if (s.Visible && s.EnvelopeCount >= 3) {
        // Without smoothing a pixel is covered or not: the runs found once stand for the
        // polygon while it stays. They are found at its second drawing, so that points that
        // change at every repaint never pay for them.
        const bool sharp = NoSmoothing != 0;
        if (sharp && s.EnvelopeDraws > 0 && !s.EnvelopeSpansTried) {
          s.EnvelopeSpansTried = true;
          PolygonSpans(s.Envelope.data(), s.EnvelopeCount, FillRule::Alternate, Regions[RegionPlot].Bounds(),
                       &s.EnvelopeSpans);
        }
        if (sharp && !s.EnvelopeSpans.empty())
          c.FillSpans(s.EnvelopeSpans.data(), static_cast<int>(s.EnvelopeSpans.size()), color);
        else
          c.FillPolygon(s.Envelope.data(), s.EnvelopeCount, color, FillRule::Alternate);
        ++s.EnvelopeDraws;
        MarkEnvelopeDrawn(s);
      }
    } else if (s.Visible) {
      PlotDrawnKnown = false;  // a polyline may go anywhere
      if (static_cast<int>(CurvePoints.size()) < m) CurvePoints.resize(static_cast<size_t>(m));
      for (int k = 0; k < m; ++k)
        CurvePoints[static_cast<size_t>(k)] = {Map.PixelX(xs[k]) + kCentre, Map.PixelY(ys[k]) + kCentre};
      c.DrawPolyline(CurvePoints.data(), m, Pen{color, s.LineWidth, DashFor(s.DashStyle)});
    }
  }
}

void ZRGraph2D::MarkEnvelopeDrawn(ZRGraph2DData& s) {
  if (!s.EnvelopeStripsFound) {
    s.EnvelopeStripsFound = true;
    s.EnvelopeStripsKnown = EnvelopeStrips(s.Envelope.data(), s.EnvelopeCount, s.EnvelopeStrips);
  }
  if (!s.EnvelopeStripsKnown) PlotDrawnKnown = false;
  if (PlotDrawnKnown) PlotDrawn.insert(PlotDrawn.end(), s.EnvelopeStrips.begin(), s.EnvelopeStrips.end());
}

bool ZRGraph2D::EnvelopeStrips(const plat::PointF* polygon, int count, std::vector<plat::Rect>& out) const {
  out.clear();
  const Rect box = Regions[RegionPlot].Bounds();
  constexpr int kStrip = 16;  // columns
  const int strips = (box.Width() + kStrip - 1) / kStrip;
  if (strips <= 0) return true;
  // Rows first..last of each strip that the polygon may reach; first > last for none.
  std::vector<std::pair<float, float>> rows(static_cast<size_t>(strips), {HUGE_VALF, -HUGE_VALF});
  // The tops run left to right, the bottoms back: column j spans tops[j] .. bottoms[j], and
  // the edges between two columns stay within both columns' spans.
  const int columns = count / 2;
  const PointF* tops = polygon;
  auto bottom = [&](int j) { return polygon[count - 1 - j]; };
  // Places beyond the plot are clipped anyway; kept near it, they stay in an int's range.
  const float left = static_cast<float>(box.left) - 2, right = static_cast<float>(box.right) + 2;
  const float top = static_cast<float>(box.top) - 2, bot = static_cast<float>(box.bottom) + 2;
  for (int j = 0; j < columns; ++j) {
    const int k = std::min(j + 1, columns - 1);
    if (std::isnan(tops[j].x) || std::isnan(tops[k].x)) return false;
    const float x0 = std::clamp(tops[j].x, left, right), x1 = std::clamp(tops[k].x, left, right);
    const float y0 = std::clamp(std::min(tops[j].y, tops[k].y), top, bot);
    const float y1 = std::clamp(std::max(bottom(j).y, bottom(k).y), top, bot);
    if (std::isnan(y0) || std::isnan(y1)) return false;
    // A pixel column counts from one before the left vertex to one after the right one.
    const int c0 = std::clamp(static_cast<int>(std::floor(std::min(x0, x1))) - 1 - box.left, 0, box.Width() - 1);
    const int c1 = std::clamp(static_cast<int>(std::ceil(std::max(x0, x1))) + 1 - box.left, 0, box.Width() - 1);
    for (int strip = c0 / kStrip; strip <= c1 / kStrip; ++strip) {
      auto& r = rows[static_cast<size_t>(strip)];
      r.first = std::min(r.first, y0), r.second = std::max(r.second, y1);
    }
  }
  for (int strip = 0; strip < strips; ++strip) {
    const auto& r = rows[static_cast<size_t>(strip)];
    if (!(r.first <= r.second)) continue;
    const int x = box.left + strip * kStrip;
    const Rect part = Rect{x, static_cast<int>(std::floor(r.first)) - 1, std::min(x + kStrip, box.right),
                           static_cast<int>(std::ceil(r.second)) + 2}
                          .Intersect(box);
    if (!part.Empty()) out.push_back(part);
  }
  return true;
}

void ZRGraph2D::DrawTickMarks(plat::Canvas& c) {
  const PlotRect plot = GetPlotRect();
  const int xb = Appearance.XLabelBand, yb = Appearance.YLabelBand;
  // All marks are one path of separate segments, stroked once with the axis pen (solid, flat
  // ends, as a single line of that pen draws).
  cairo_t* cr = c.Native();
  if (!cr) return;
  cairo_new_path(cr);
  auto segment = [cr](float x0, float y0, float x1, float y1) {
    cairo_move_to(cr, x0 + kCentre, y0 + kCentre);
    cairo_line_to(cr, x1 + kCentre, y1 + kCentre);
  };
  // Marks off the plot are clipped anyway; leaving them out keeps far-off points out of the path.
  auto xMark = [&](double position, float length) {
    const float px = Map.PixelX(position);
    if (!(px >= plot.Left - 1 && px <= plot.Right() + 1)) return;
    if (xb == 1 || xb == 2) segment(px, plot.Bottom(), px, plot.Bottom() - length);
    if (xb == 0 || xb == 2) segment(px, plot.Top, px, plot.Top + length);
  };
  auto yMark = [&](double position, float length) {
    const float py = Map.PixelY(position);
    if (!(py >= plot.Top - 1 && py <= plot.Bottom() + 1)) return;
    if (yb == 0 || yb == 2) segment(plot.Left, py, plot.Left + length, py);
    if (yb == 1 || yb == 2) segment(plot.Right(), py, plot.Right() - length, py);
  };
  for (int i = 0; i < XTickList.MajorCount; ++i) xMark(XTickList.MajorPositions[static_cast<size_t>(i)], 5);
  for (int i = 0; i < XTickList.MinorCount; ++i) xMark(XTickList.MinorValues[static_cast<size_t>(i)], 4);
  for (int i = 0; i < YTickList.MajorCount; ++i) yMark(YTickList.MajorPositions[static_cast<size_t>(i)], 5);
  for (int i = 0; i < YTickList.MinorCount; ++i) yMark(YTickList.MinorValues[static_cast<size_t>(i)], 4);
  const Argb color = Appearance.AxisColor;
  cairo_save(cr);
  cairo_set_source_rgba(cr, ((color >> 16) & 0xFF) / 255.0, ((color >> 8) & 0xFF) / 255.0, (color & 0xFF) / 255.0,
                        AlphaOf(color) / 255.0);
  cairo_set_line_width(cr, Appearance.AxisWidth > 0 ? Appearance.AxisWidth : 1.0);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  cairo_set_dash(cr, nullptr, 0, 0);
  cairo_stroke(cr);
  cairo_restore(cr);
}

void ZRGraph2D::DrawTickLabels(plat::Canvas& c) {
  const Font font = Font::Points(Appearance.TickFont.c_str(), Appearance.TickSize);
  TextFormat fmt;
  fmt.hint = HintFor(Appearance.TickAntialias);
  const int gap = XLabelGap(static_cast<int>(Appearance.TickSize));
  char text[kLabelTextRoom];
  if (XLabels) {
    const int band = Appearance.XLabelBand;
    for (int side : {RegionAxisBottom, RegionAxisTop}) {
      if (side == RegionAxisBottom ? band == 0 : band == 1) continue;
      const Rect box = Regions[static_cast<size_t>(side)].Bounds();
      XLabelPlacer placer;
      for (int i = 0; i < XTickList.MajorCount; ++i) {
        const double v = XTickList.MajorValues[static_cast<size_t>(i)];
        if (!InRange(v, XAxis.DataMin, XAxis.DataMax)) continue;
        FormatLabel(v, text, Appearance.XPrecision, Appearance.XFormat);
        const SizeF size = c.MeasureString(text, font, fmt.hint);
        const float px = Map.PixelX(XTickList.MajorPositions[static_cast<size_t>(i)]) + 0.5f;
        const float left = px - size.width / 2;
        if (!placer.Place(left, left + size.width)) continue;
        const float y = side == RegionAxisBottom ? static_cast<float>(box.top + gap)
                                                 : static_cast<float>(box.bottom - gap) - std::ceil(size.height);
        c.DrawString(text, font, PointF{left, y}, fmt, Appearance.TickColor);
      }
    }
  }
  if (YLabels) {
    const int band = Appearance.YLabelBand;
    for (int side : {RegionAxisLeft, RegionAxisRight}) {
      if (side == RegionAxisLeft ? band == 1 : band == 0) continue;
      const Rect box = Regions[static_cast<size_t>(side)].Bounds();
      TextFormat sideFmt = fmt;
      sideFmt.align = side == RegionAxisLeft ? Align::Far : Align::Near;
      const float x = side == RegionAxisLeft ? static_cast<float>(box.right - 2) : static_cast<float>(box.left + 2);
      for (int i = 0; i < YTickList.MajorCount; ++i) {
        const double v = YTickList.MajorValues[static_cast<size_t>(i)];
        if (!InRange(v, YAxis.DataMin, YAxis.DataMax)) continue;
        FormatLabel(v, text, Appearance.YPrecision, Appearance.YFormat);
        const SizeF size = c.MeasureString(text, font, fmt.hint);
        const float py = Map.PixelY(YTickList.MajorPositions[static_cast<size_t>(i)]) + 0.5f;
        c.DrawString(text, font, PointF{x, py - size.height / 2}, sideFmt, Appearance.TickColor);
      }
    }
  }
}

}  // namespace graph
