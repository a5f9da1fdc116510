// Zoom, pan and the cursor readout: the range rules and the nearest-point search, then the
// graph's mouse operations that apply them, and the overlay (zoom rectangle, readout box and
// marker) drawn over the back buffer as it reaches the screen, so that the plot, its caches and
// the incremental repaint never see it.
//
// Sections: range rules; nearest point; views of the axes; mouse operations; readout; overlay.
#include "graph/GraphInteraction.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "graph/ZRGraph2D.h"

namespace graph {

using namespace plat;

// ---------------------------------------------------------------- range rules

AxisSpan OrderedSpan(double a, double b) { return a <= b ? AxisSpan{a, b} : AxisSpan{b, a}; }

AxisSpan WidenZeroSpan(AxisSpan s) {
  // Covers infinities and NaN alike, so callers that widen a range first get finite ends to
  // compare with.
  if (!std::isfinite(s.Lo) || !std::isfinite(s.Hi)) return {0, 1};
  if (s.Lo == s.Hi) return {s.Lo - 0.5, s.Hi + 0.5};
  return s;
}

AxisSpan ClampSpan(AxisSpan view, AxisSpan full) {
  full = WidenZeroSpan(OrderedSpan(full.Lo, full.Hi));
  if (!std::isfinite(view.Lo) || !std::isfinite(view.Hi)) return full;
  view = OrderedSpan(view.Lo, view.Hi);
  const double fullWidth = full.Width();
  // For a full range of 0..1000 the narrowest view is 0.1 wide. A full range that is itself narrow
  // but far from zero, such as 1000..1000.05, would give about 0.1 again, more than its own width,
  // so the smaller of the two counts.
  const double minWidth = std::min(fullWidth, 1e-4 * std::max(std::fabs(full.Lo), std::fabs(full.Hi)));
  // Hands back `full` itself rather than a computed copy, which lets ApplyView and SetPlotView
  // recognise the unzoomed state with an exact ==.
  if (view.Width() >= fullWidth) return full;
  if (view.Width() < minWidth) {
    const double centre = 0.5 * (view.Lo + view.Hi);
    view = {centre - 0.5 * minWidth, centre + 0.5 * minWidth};
  }
  // Shifts the view without changing its width: within 0..100, a view of 95..115 becomes 80..100.
  // The width is below the full width by now, so the view fits once it is moved.
  if (view.Lo < full.Lo) view = {full.Lo, full.Lo + view.Width()};
  if (view.Hi > full.Hi) view = {full.Hi - view.Width(), full.Hi};
  return view;
}

// Both ends keep their share of the distance to the anchor: 0..100 about 25 with factor 0.8 gives
// 5..85, and 25 still lies a quarter of the way in. A factor that is zero, negative or not finite
// leaves the view alone. The result may stick out of the full range; SetPlotView clamps it.
AxisSpan ZoomSpan(AxisSpan view, double anchor, double factor) {
  if (!(factor > 0) || !std::isfinite(factor)) return view;
  return {anchor + (view.Lo - anchor) * factor, anchor + (view.Hi - anchor) * factor};
}

double WheelZoomFactor(int distance) {
  // The division is done in double so that a fraction of a notch counts: half a notch gives about
  // 0.89. Opposite distances give reciprocal factors (0.8 and 1.25), so a notch forth and back
  // restores the width unless a clamp stepped in.
  return std::pow(0.8, static_cast<double>(distance) / WheelDelta);
}

// ---------------------------------------------------------------- nearest point

int NearestCurvePoint(const float* xs, const float* ys, int n, bool ascending, const PlotMapping& map, float px,
                      float py, float radiusPx, float* distancePx) {
  // On this early return distancePx is left unwritten, so the caller has to initialise its
  // variable.
  if (!xs || !ys || n <= 0) return -1;
  // The two window edges are sorted because on an axis that runs backwards the left pixel maps to
  // the larger value.
  const double a = map.DataX(px - radiusPx), b = map.DataX(px + radiusPx);
  const float lo = static_cast<float>(std::min(a, b)), hi = static_cast<float>(std::max(a, b));
  int first = 0, last = n - 1;
  // Ascending points allow the window to be found by bisection. If no point lies in it, last ends
  // up at first - 1 and the loop below does not run. Otherwise all n points are visited and
  // `consider` checks the column distance itself.
  if (ascending) {
    first = static_cast<int>(std::lower_bound(xs, xs + n, lo) - xs);
    last = static_cast<int>(std::upper_bound(xs, xs + n, hi) - xs) - 1;
  }
  int best = -1;
  float bestDistance = HUGE_VALF;
  auto consider = [&](int i, bool inWindowOnly) {
    const float x = map.PixelX(xs[i]), y = map.PixelY(ys[i]);
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    if (inWindowOnly && std::fabs(x - px) > radiusPx) return;
    const float d = std::hypot(x - px, y - py);
    // The strict comparison keeps the lowest index when several points are equally near.
    if (d < bestDistance) bestDistance = d, best = i;
  };
  for (int i = first; i <= last; ++i) consider(i, !ascending);
  if (best < 0) {
    // Nothing within reach: the point nearest in x stands in.
    float bestDx = HUGE_VALF;
    auto nearestInX = [&](int i) {
      if (i < 0 || i >= n) return;
      const float dx = std::fabs(map.PixelX(xs[i]) - px);
      if (dx < bestDx && std::isfinite(map.PixelY(ys[i]))) bestDx = dx, best = i;
    };
    // With an empty window, first - 1 is the last point before it and first is the first point
    // after it, so one of these two is nearest in x. Either may fall outside 0..n-1, which
    // nearestInX rejects.
    if (ascending) {
      nearestInX(first - 1);
      nearestInX(first);
    } else {
      for (int i = 0; i < n; ++i) nearestInX(i);
    }
    // The search went by x alone, but the distance reported is the full one, so that the caller
    // can compare it with other curves' distances. It may be far more than radiusPx.
    if (best >= 0) bestDistance = std::hypot(map.PixelX(xs[best]) - px, map.PixelY(ys[best]) - py);
  }
  if (distancePx) *distancePx = bestDistance;
  return best;
}

// ---------------------------------------------------------------- views of the axes

namespace {

// A logarithmic axis whose range reaches down to 1e-20 or below is handled as linear. PlotFull,
// ToData, ApplyView and ZoomTo share this one test on the full range; if they disagreed, log10
// values would be mixed with plain ones.
bool PlotIsLogFor(int logarithmic, double min, double max) { return logarithmic && min > 1e-20 && max > 1e-20; }

}  // namespace

// Keeps the direction of the owner's range: a FullMin above FullMax gives Lo above Hi, which is
// why the callers pass the result through OrderedSpan.
AxisSpan ZRGraph2D::PlotFull(const Axis& axis) const {
  if (PlotIsLogFor(axis.Logarithmic, axis.FullMin, axis.FullMax))
    return {LogPosition(axis.FullMin), LogPosition(axis.FullMax)};
  return {axis.FullMin, axis.FullMax};
}

double ZRGraph2D::ToData(const Axis& axis, double plotUnit) const {
  return PlotIsLogFor(axis.Logarithmic, axis.FullMin, axis.FullMax) ? std::pow(10.0, plotUnit) : plotUnit;
}

// Takes the view in data units and reads it only while axis.Zoomed is set; otherwise the full
// range is applied. With Zoomed set, the view is converted to plot units, clamped to the present
// full range and applied, or dropped by clearing Zoomed and falling through to the end.
void ZRGraph2D::ApplyView(Axis& axis, double viewMin, double viewMax) {
  if (axis.Zoomed) {
    const bool log = PlotIsLogFor(axis.Logarithmic, axis.FullMin, axis.FullMax);
    const AxisSpan full = WidenZeroSpan(OrderedSpan(PlotFull(axis).Lo, PlotFull(axis).Hi));
    AxisSpan view = log && viewMin > 0 && viewMax > 0 ? AxisSpan{LogPosition(viewMin), LogPosition(viewMax)}
                                                      : AxisSpan{viewMin, viewMax};
    view = OrderedSpan(view.Lo, view.Hi);
    // A view that the new range leaves behind altogether gives way to the full range.
    if (view.Hi < full.Lo || view.Lo > full.Hi || (log && !(viewMin > 0 && viewMax > 0))) {
      axis.Zoomed = false;
    } else {
      view = ClampSpan(view, full);
      // Clamping can end at the full range, for instance when the owner's new range is narrower
      // than the old view; the axis then counts as unzoomed.
      if (view == full) {
        axis.Zoomed = false;
      } else {
        ApplyRange(axis, ToData(axis, view.Lo), ToData(axis, view.Hi));
        return;
      }
    }
  }
  // Works in data units and without ordering, so a range given as 10..0 is applied as 10..0.
  const AxisSpan full = WidenZeroSpan({axis.FullMin, axis.FullMax});
  ApplyRange(axis, full.Lo, full.Hi);
}

// The mouse operations and ZoomTo set an axis's view through here, in plot units. It decides
// Zoomed from the clamped result, so zooming out far enough returns the axis to the unzoomed state
// by itself. Ticks and painting are left to the caller, normally through AfterViewChange.
void ZRGraph2D::SetPlotView(Axis& axis, AxisSpan v) {
  const AxisSpan full = WidenZeroSpan(OrderedSpan(PlotFull(axis).Lo, PlotFull(axis).Hi));
  v = ClampSpan(v, full);
  axis.Zoomed = !(v == full);
  if (!axis.Zoomed) {
    // The zeros are placeholders: with Zoomed false, ApplyView does not read them.
    ApplyView(axis, 0, 0);
    return;
  }
  // Kept in the direction the owner's range runs.
  const bool reversed = axis.FullMin > axis.FullMax;
  // With an owner's range of 10..0, a view of 2..4 is applied as 4..2.
  const double lo = ToData(axis, v.Lo), hi = ToData(axis, v.Hi);
  ApplyRange(axis, reversed ? hi : lo, reversed ? lo : hi);
}

void ZRGraph2D::ZoomTo(double x0, double x1, double y0, double y1, bool redraw) {
  auto plotUnits = [&](const Axis& axis, double a, double b) {
    if (PlotIsLogFor(axis.Logarithmic, axis.FullMin, axis.FullMax) && a > 0 && b > 0)
      return AxisSpan{LogPosition(a), LogPosition(b)};
    return AxisSpan{a, b};
  };
  SetPlotView(XAxis, plotUnits(XAxis, x0, x1));
  SetPlotView(YAxis, plotUnits(YAxis, y0, y1));
  // Needed even when redraw is false, since nothing else here would bring the ticks in line with
  // the new ranges.
  RecomputeTicks();
  if (redraw) AfterViewChange();
}

void ZRGraph2D::ResetView(bool x, bool y, bool redraw) {
  // Zoomed has to be cleared before the call, because ApplyView would otherwise take 0, 0 as a
  // view to keep.
  if (x) XAxis.Zoomed = false, ApplyView(XAxis, 0, 0);
  if (y) YAxis.Zoomed = false, ApplyView(YAxis, 0, 0);
  RecomputeTicks();
  if (redraw) AfterViewChange();
}

void ZRGraph2D::AfterViewChange() {
  RecomputeTicks();
  // A hidden window is not painted; the flag records that a redraw is due. The readout is
  // refreshed last because its marker's pixel position depends on the new view.
  if (Window && IsVisible(Window)) PaintPlotAndAxes(!Resizing);
  else if (Window) RedrawWhenShown = true;
  RefreshReadout();
}

// ---------------------------------------------------------------- mouse operations

void ZRGraph2D::SetInteractive(int on) {
  Interactive = on;
  if (!on) {
    // OverlayBounds depends on the drag mode and on Readout.Shown, so it is read before they
    // change. InvalidateOverlay then repaints the old area together with the new one, which erases
    // what was drawn. The other operations follow the same pattern.
    const Rect before = OverlayBounds();
    if (Mouse.Mode != Drag::None && Window && GetCapture() == Window) ReleaseCapture();
    Mouse.Mode = Drag::None;
    Readout.Shown = false;
    InvalidateOverlay(before);
  }
}

void ZRGraph2D::SetReadoutPrecision(int x, int y) {
  Appearance.CursorXPrecision = std::clamp(x, 0, kMaxLabelPrecision);
  Appearance.CursorYPrecision = std::clamp(y, 0, kMaxLabelPrecision);
  RefreshReadout();
}

bool ZRGraph2D::InPlot(int x, int y) const { return Regions[RegionPlot].Bounds().Contains(x, y); }

plat::Rect ZRGraph2D::SelectionRect() const {
  if (Mouse.Mode != Drag::Select) return {};
  const Rect box = Regions[RegionPlot].Bounds();
  // The pointer can leave the plot during a captured drag, so the corners are clamped to its
  // pixels. The right and bottom edges are exclusive: a drag from x = 50 back to 20 gives 20..51,
  // and a press without movement gives one pixel, not an empty rectangle.
  const int x0 = std::clamp(std::min(Mouse.StartX, Mouse.X), box.left, box.right - 1);
  const int x1 = std::clamp(std::max(Mouse.StartX, Mouse.X), box.left, box.right - 1);
  const int y0 = std::clamp(std::min(Mouse.StartY, Mouse.Y), box.top, box.bottom - 1);
  const int y1 = std::clamp(std::max(Mouse.StartY, Mouse.Y), box.top, box.bottom - 1);
  return {x0, y0, x1 + 1, y1 + 1};
}

void ZRGraph2D::BeginDrag(int x, int y, bool pan) {
  // A press while another drag is running is ignored, so a second button cannot replace the start
  // point and start views.
  if (!Interactive || !Window || !InPlot(x, y) || Mouse.Mode != Drag::None) return;
  const Rect before = OverlayBounds();
  Mouse.Mode = pan ? Drag::Pan : Drag::Select;
  Mouse.StartX = Mouse.X = x, Mouse.StartY = Mouse.Y = y;
  Mouse.StartXView = PlotView(XAxis), Mouse.StartYView = PlotView(YAxis);
  Readout.Shown = false;  // out of the way while the mouse works on the view
  // Capture keeps the moves and the button release coming when the pointer leaves the window.
  SetCapture(Window);
  InvalidateOverlay(before);
}

bool ZRGraph2D::ToggleLegendEntry(int x, int y) {
  const int entry = LegendEntryAt(x, y);
  ZRGraph2DData* set = DataSet(entry);
  if (!Interactive || !set) return false;
  set->Visible = set->Visible ? 0 : 1;
  Redraw();  // the curve goes or comes back, and its row is dimmed or lit
  RefreshReadout();
  return true;
}

void ZRGraph2D::OnLButtonDown(int x, int y, uint32_t keys) {
  // The legend is asked first, so a click on one of its rows toggles the curve and does not also
  // start a drag.
  if (ToggleLegendEntry(x, y)) return;
  BeginDrag(x, y, (keys & KeyFlagControl) != 0);
}

void ZRGraph2D::OnRButtonDown(int x, int y, uint32_t) { BeginDrag(x, y, true); }

void ZRGraph2D::OnMouseMove(int x, int y, uint32_t) {
  if (!Window) return;
  // Windows reports the mouse leaving once per request, so OnMouseLeave clears Tracking and the
  // next move asks again.
  if (!Mouse.Tracking) Mouse.Tracking = TrackMouseEvent(Window, TrackLeave);
  Mouse.Over = true;
  const Rect before = OverlayBounds();
  Mouse.X = x, Mouse.Y = y;
  switch (Mouse.Mode) {
    case Drag::Select: InvalidateOverlay(before); return;
    case Drag::Pan: {
      // The view moves with the pointer: what was under it at the press stays under it.
      const PlotRect plot = GetPlotRect();
      if (plot.Width <= 0 || plot.Height <= 0) return;
      // Each move is computed from the views stored at the press, not from the last move, so
      // rounding and clamping do not add up. With 0..100 across 500 pixels, one pixel is 0.2, and
      // a drag of 50 to the right shifts the view by -10. The y shift has the opposite sign
      // because pixel rows count downwards.
      const double perPxX = Mouse.StartXView.Width() / plot.Width;
      const double perPxY = Mouse.StartYView.Width() / plot.Height;
      const double dx = -(x - Mouse.StartX) * perPxX, dy = (y - Mouse.StartY) * perPxY;
      SetPlotView(XAxis, {Mouse.StartXView.Lo + dx, Mouse.StartXView.Hi + dx});
      SetPlotView(YAxis, {Mouse.StartYView.Lo + dy, Mouse.StartYView.Hi + dy});
      AfterViewChange();
      return;
    }
    case Drag::None: UpdateReadout(x, y); return;
  }
}

void ZRGraph2D::OnLButtonUp(int x, int y, uint32_t) {
  // A pan begun with Control and the left button ends with the left button, so the release is
  // passed to the shared pan ending.
  if (Mouse.Mode == Drag::Pan) {
    OnRButtonUp(x, y, 0);
    return;
  }
  if (Mouse.Mode != Drag::Select) return;
  Mouse.X = x, Mouse.Y = y;
  const Rect before = OverlayBounds();
  // Must be taken while the mode is still Select; SelectionRect is empty in any other mode.
  const Rect sel = SelectionRect();
  Mouse.Mode = Drag::None;
  if (Window && GetCapture() == Window) ReleaseCapture();
  InvalidateOverlay(before);
  // The rectangle's pixel edges, as the plot maps them now.
  const PlotMapping map(GetPlotRect(), XAxis.PlotMin, XAxis.PlotMax, YAxis.PlotMin, YAxis.PlotMax);
  // Each axis is judged alone: a drag 40 pixels wide and 2 high zooms x and leaves y. When neither
  // reaches the minimum, the gesture counts as a click and only the readout returns.
  const bool zoomX = std::abs(x - Mouse.StartX) >= kMinZoomDragPx;
  const bool zoomY = std::abs(y - Mouse.StartY) >= kMinZoomDragPx;
  if (zoomX) SetPlotView(XAxis, OrderedSpan(map.DataX(sel.left), map.DataX(sel.right - 1)));
  if (zoomY) SetPlotView(YAxis, OrderedSpan(map.DataY(sel.bottom - 1), map.DataY(sel.top)));
  if (zoomX || zoomY) AfterViewChange();
  else UpdateReadout(x, y);
}

void ZRGraph2D::OnRButtonUp(int x, int y, uint32_t) {
  if (Mouse.Mode != Drag::Pan) return;
  Mouse.Mode = Drag::None;
  if (Window && GetCapture() == Window) ReleaseCapture();
  // The view needs no last step here, as each move has already applied it.
  UpdateReadout(x, y);
}

void ZRGraph2D::OnLButtonDblClk(int x, int y, uint32_t) {
  // The second click of a double click on the legend is one more click on its row.
  if (!Interactive || ToggleLegendEntry(x, y) || !InPlot(x, y)) return;
  ResetView(true, true, true);
}

void ZRGraph2D::OnMouseWheel(int x, int y, intptr_t wParam) {
  if (!Interactive || !InPlot(x, y)) return;
  const double factor = WheelZoomFactor(WheelDistance(wParam));
  const PlotMapping map(GetPlotRect(), XAxis.PlotMin, XAxis.PlotMax, YAxis.PlotMin, YAxis.PlotMax);
  // Shift turns the wheel to the y axis. The anchor is the plot-unit value under the pointer,
  // which stays in place unless SetPlotView has to clamp.
  if (LoWord(wParam) & KeyFlagShift) SetPlotView(YAxis, ZoomSpan(PlotView(YAxis), map.DataY(y), factor));
  else SetPlotView(XAxis, ZoomSpan(PlotView(XAxis), map.DataX(x), factor));
  AfterViewChange();
}

void ZRGraph2D::OnMouseLeave() {
  Mouse.Tracking = false;
  Mouse.Over = false;
  // During a drag there is no readout to hide, since BeginDrag has already put it away.
  if (Mouse.Mode == Drag::None) HideReadout();
}

// ---------------------------------------------------------------- readout

void ZRGraph2D::HideReadout() {
  if (!Readout.Shown) return;
  const Rect before = OverlayBounds();
  Readout.Shown = false;
  Readout.Set = Readout.Index = -1;
  InvalidateOverlay(before);
}

void ZRGraph2D::RefreshReadout() {
  // Only a readout already on show is brought up to date, from the last pointer position. One
  // hidden by a drag stays hidden until the mouse moves or a click ends without zooming.
  if (Readout.Shown && Mouse.Over && Mouse.Mode == Drag::None) UpdateReadout(Mouse.X, Mouse.Y);
}

void ZRGraph2D::UpdateReadout(int x, int y) {
  if (!Interactive || !InPlot(x, y) || !BackBuffer.Valid()) {
    HideReadout();
    return;
  }
  const PlotMapping map(GetPlotRect(), XAxis.PlotMin, XAxis.PlotMax, YAxis.PlotMin, YAxis.PlotMax);
  int bestSet = -1, bestIndex = -1;
  float bestDistance = HUGE_VALF;
  for (int index : Order) {
    const ZRGraph2DData& s = *Sets[static_cast<size_t>(index)];
    // Limited to the capacity so that the search stays within the set's arrays.
    const int n = std::min(s.PointsToDraw, s.Capacity);
    if (!s.Visible || n <= 0) continue;
    float d = HUGE_VALF;
    const int i = NearestCurvePoint(s.X.data(), s.Y.data(), n, s.XAscending, map, static_cast<float>(x),
                                    static_cast<float>(y), 8.0f, &d);
    // With <= a curve later in Order wins a tie. Because NearestCurvePoint falls back to the point
    // nearest in x, a curve can be chosen however far it lies from the pointer.
    if (i >= 0 && d <= bestDistance) bestDistance = d, bestSet = index, bestIndex = i;
  }
  if (bestSet < 0) {
    HideReadout();
    return;
  }
  const Rect before = OverlayBounds();
  const ZRGraph2DData& s = *Sets[static_cast<size_t>(bestSet)];
  const size_t i = static_cast<size_t>(bestIndex);
  // Each value in its axis's format, followed by the axis's unit label when it has one.
  auto value = [&](double v, int precision, int format, int unitLabel) {
    char text[kLabelTextRoom];
    FormatLabel(v, text, precision, format);
    std::string out(text);
    const GraphTextLabel* unit = GetLabel(unitLabel);
    if (unit && !unit->Text.empty()) out += " " + unit->Text;
    return out;
  };
  const std::string xs = value(s.DataX[i], Appearance.CursorXPrecision, Appearance.XFormat, 3);
  const std::string ys = value(s.DataY[i], Appearance.CursorYPrecision, Appearance.YFormat, 5);
  Readout.Text = "x:" + xs + ", y:" + ys;
  if (Sets.size() > 1) Readout.Text += " (" + s.Name + ")";
  Readout.Set = bestSet, Readout.Index = bestIndex;
  // The marker is placed from X and Y, which are in plot units as the mapping expects, while the
  // text above shows DataX and DataY; on a logarithmic axis the two differ.
  Readout.Px = map.PixelX(s.X[i]), Readout.Py = map.PixelY(s.Y[i]);
  Readout.Shown = true;
  // The box sits in the plot's top right corner, or in another one when the legend is there.
  Canvas measure(BackBuffer);
  const Font font = Font::Points(Appearance.CursorFont.c_str(), Appearance.CursorSize);
  const SizeF size = measure.MeasureString(Readout.Text.c_str(), font, TextHint::AntiAliasGridFit);
  const Rect box = Regions[RegionPlot].Bounds();
  // Leaves 4 pixels at each side of the text and 2 above and below, matching the offset at which
  // PaintOverlay draws it: text of 97.3 by 13.2 gives a box of 106 by 18.
  const int w = static_cast<int>(std::ceil(size.width)) + 8, h = static_cast<int>(std::ceil(size.height)) + 4;
  const Rect corners[] = {{box.right - 4 - w, box.top + 4, box.right - 4, box.top + 4 + h},
                          {box.left + 4, box.top + 4, box.left + 4 + w, box.top + 4 + h},
                          {box.left + 4, box.bottom - 4 - h, box.left + 4 + w, box.bottom - 4},
                          {box.right - 4 - w, box.bottom - 4 - h, box.right - 4, box.bottom - 4}};
  // The first corner clear of the legend, or the one that covers least of it.
  const Rect legend = LegendShown ? LegendPlace.Box : Rect{};
  auto covered = [&](const Rect& r) {
    const Rect i = r.Intersect(legend);
    return i.Empty() ? 0 : i.Width() * i.Height();
  };
  Readout.Box = corners[0];
  // The strict comparison keeps the earlier corner on a tie, so without a legend the box stays at
  // the top right.
  for (const Rect& corner : corners)
    if (covered(corner) < covered(Readout.Box)) Readout.Box = corner;
  Readout.Box = Readout.Box.Intersect(box);
  const int mx = static_cast<int>(std::lround(Readout.Px)), my = static_cast<int>(std::lround(Readout.Py));
  // Eleven pixels square, enough for the ring PaintOverlay draws: radius 3.5 plus half of the 1.5
  // pen reaches 4.25 from the centre. A larger ring needs a larger rectangle here, or traces of it
  // stay behind when it moves.
  Readout.Marker = Rect{mx - 5, my - 5, mx + 6, my + 6}.Intersect(box);
  InvalidateOverlay(before);
}

// ---------------------------------------------------------------- overlay

plat::Rect ZRGraph2D::OverlayBounds() const {
  Rect r = SelectionRect();
  if (Readout.Shown) r = r.Union(Readout.Box).Union(Readout.Marker);
  return r;
}

void ZRGraph2D::InvalidateOverlay(const plat::Rect& before) {
  const Rect r = before.Union(OverlayBounds());
  if (!Window || r.Empty()) return;
  InvalidateRect(Window, &r);
  // Paints at once instead of waiting for the message queue to run empty, so the overlay keeps up
  // with the pointer.
  UpdateWindow(Window);
}

void ZRGraph2D::PaintOverlay(plat::Canvas& screen, const plat::Rect& update) {
  const Rect sel = SelectionRect();
  if (sel.Empty() && !Readout.Shown) return;
  const Rect clip = Regions[RegionPlot].Bounds().Intersect(update);
  if (clip.Empty()) return;
  screen.Save();
  screen.ClipRect(clip);
  if (!sel.Empty()) {
    screen.FillRect(sel, Appearance.SelectionColor);
    // The frame's colour gets its top byte filled, whatever the selection colour holds there,
    // while the fill uses that colour unchanged.
    screen.FrameRect(sel, Appearance.SelectionColor | 0xFF000000u);
  }
  if (Readout.Shown) {
    screen.SetAntialias(true);
    // The added 0.5 moves the centre to the middle of the pixel: for Px = 10 the ring spans 7..14,
    // centred on 10.5.
    screen.DrawEllipse({Readout.Px + 0.5f - 3.5f, Readout.Py + 0.5f - 3.5f, 7.0f, 7.0f},
                       Pen{Appearance.CursorColor | 0xFF000000u, 1.5f, Dash::Solid});
    screen.FillRect(Readout.Box, Appearance.CursorBoxColor);
    const Font font = Font::Points(Appearance.CursorFont.c_str(), Appearance.CursorSize);
    TextFormat fmt;
    fmt.hint = TextHint::AntiAliasGridFit;
    screen.DrawString(Readout.Text.c_str(), font,
                      PointF{static_cast<float>(Readout.Box.left + 4), static_cast<float>(Readout.Box.top + 2)}, fmt,
                      Appearance.TickColor);
  }
  screen.Restore();
}

}  // namespace graph
