// The graph's operations: layout, colours and switches, labels, axis ranges, data sets and the
// points they hold, and the repaint requests.
#include <algorithm>
#include <cmath>

#include "graph/ZRGraph2D.h"

namespace graph {

using namespace plat;

namespace {

// Changes the graph's state and repaints the parts that depend on it. Setters store a value, mark
// the cached plot background stale through FullRepaintNeeded if the change is drawn into it, and
// then paint or leave that to a later repaint. Regions and axis ranges must be settled before
// RecomputeTicks, whose lists feed the grid, tick marks and labels. Points are kept twice, as
// given (DataX, DataY) and as floats in the axis's plot units (X, Y), and the painting reads the
// latter. Adding, removing or reordering sets must end in RebuildOrder, because the curves are
// drawn through the indices it leaves.
Argb FromColorRef(uint32_t colorref, int alpha) {
  return ColorRef(colorref, static_cast<uint32_t>(std::clamp(alpha, 0, 255)));
}

}  // namespace

// ---------------------------------------------------------------- layout and switches

void ZRGraph2D::SetMargins(int left, int right, int top, int bottom, bool redraw) {
  MarginLeft = left, MarginRight = right, MarginTop = top, MarginBottom = bottom;
  // The regions come first, since the ticks depend on the plot's size in pixels.
  BuildRegions();
  RecomputeTicks();
  // The back buffer is painted even without redraw, which decides just whether the window is
  // updated from it now.
  PaintFrame(false);
  PaintPlotAndAxes(false);
  if (redraw && Window) {
    InvalidateRect(Window, nullptr);
    UpdateWindow(Window);
  }
}

// Without redraw the new geometry waits for the next painting. The cached axis bands need no
// invalidation: AxesKey contains the corners of the regions, so a moved band no longer matches.
void ZRGraph2D::SetAxisBands(int left, int right, int top, int bottom, bool redraw) {
  BandLeft = left, BandRight = right, BandTop = top, BandBottom = bottom;
  BuildRegions();
  RecomputeTicks();
  if (redraw) PaintPlotAndAxes(true);
}

void ZRGraph2D::SetBackgroundColor(uint32_t colorref, int alpha, bool redraw) {
  Appearance.OuterBandColor = FromColorRef(colorref, alpha);
  PaintFrame(redraw);
}

void ZRGraph2D::SetBandColor(uint32_t colorref, int alpha, bool redraw) {
  Appearance.AxisBandColor = FromColorRef(colorref, alpha);
  // The band colour is part of AxesKey, so the cached bands are refilled without a call to
  // InvalidatePlot.
  PaintPlotAndAxes(redraw);
}

void ZRGraph2D::SetPlotColor(uint32_t colorref, int alpha, bool redraw) {
  Appearance.PlotColor = FromColorRef(colorref, alpha);
  FullRepaintNeeded = 1;  // the cached background has the old colour
  PaintPlot(redraw);
}

void ZRGraph2D::SetGrid(int on) {
  Grid = on;
  FullRepaintNeeded = 1;  // the cache holds the grid as it was
}
void ZRGraph2D::ShowMessage(int on) { MessageShown = on; }
void ZRGraph2D::ShowLegend(int on, bool redraw) {
  // The legend is drawn after the cached background has been put back, so switching it needs no
  // full repaint.
  LegendShown = on;
  if (redraw) Redraw();
}
void ZRGraph2D::SetLegendCorner(LegendCorner corner, bool redraw) {
  LegendAt = corner;
  if (redraw) Redraw();
}
void ZRGraph2D::SetNoSmoothing(int on) { NoSmoothing = on; }
void ZRGraph2D::SetUserDrawing(int on) {
  UserDrawing = on;
  // UserDraw runs in full repaints and its result stays in the plot cache, so without this the
  // switch would not show in incremental mode.
  FullRepaintNeeded = 1;
}

void ZRGraph2D::SetTickMarks(int on, bool redraw) {
  // Tick marks, like the border, are drawn over the restored cache at each repaint outside a
  // resize, so the cache stays valid.
  TickMarks = on;
  if (redraw) PaintPlot(true);
}
void ZRGraph2D::SetPlotBorder(int on, bool redraw) {
  PlotBorder = on;
  if (redraw) PaintPlot(true);
}
void ZRGraph2D::ShowXLabels(int on, bool redraw) {
  XLabels = on;
  if (redraw) PaintPlotAndAxes(true);
}
void ZRGraph2D::ShowYLabels(int on, bool redraw) {
  YLabels = on;
  if (redraw) PaintPlotAndAxes(true);
}

void ZRGraph2D::SetGridStyle(uint32_t colorref, int alpha, float width, int dash, bool redraw) {
  Appearance.GridColor = FromColorRef(colorref, alpha);
  Appearance.GridWidth = width;
  Appearance.GridDash = dash;
  FullRepaintNeeded = 1;
  if (redraw) PaintPlot(true);
}

void ZRGraph2D::SetBorderStyle(uint32_t colorref, int alpha, float width, bool redraw) {
  // This colour and width serve both the plot's border and its tick marks.
  Appearance.AxisColor = FromColorRef(colorref, alpha);
  Appearance.AxisWidth = width;
  if (redraw) PaintPlot(true);
}

void ZRGraph2D::SetTickLabelFont(const char* fontName, float size, bool redraw) {
  // A null name keeps the present font. The legend uses the tick font and size too, so it changes
  // along with the labels.
  if (fontName) Appearance.TickFont = BoundText(fontName);
  Appearance.TickSize = size;
  if (redraw) PaintPlotAndAxes(true);
}
void ZRGraph2D::SetTickLabelColor(uint32_t colorref, int alpha, bool redraw) {
  Appearance.TickColor = FromColorRef(colorref, alpha);
  if (redraw) PaintPlotAndAxes(true);
}
void ZRGraph2D::SetTickLabelAntialias(int on, bool redraw) {
  Appearance.TickAntialias = on;
  if (redraw) PaintPlotAndAxes(true);
}
void ZRGraph2D::SetXLabelPrecision(int precision, bool redraw) {
  // Limited before it is stored, because DrawTickLabels hands it straight to FormatLabel together
  // with a text array of fixed size.
  Appearance.XPrecision = std::clamp(precision, 0, kMaxLabelPrecision);
  if (redraw) PaintPlotAndAxes(true);
}
void ZRGraph2D::SetYLabelPrecision(int precision, bool redraw) {
  Appearance.YPrecision = std::clamp(precision, 0, kMaxLabelPrecision);
  if (redraw) PaintPlotAndAxes(true);
}
void ZRGraph2D::SetXLabelFormat(int format, bool redraw) {
  Appearance.XFormat = format;
  if (redraw) PaintPlotAndAxes(true);
}
void ZRGraph2D::SetYLabelFormat(int format, bool redraw) {
  Appearance.YFormat = format;
  if (redraw) PaintPlotAndAxes(true);
}
void ZRGraph2D::SetXLabelBand(int band, bool redraw) {
  // 0 puts the labels and marks at the top, 1 at the bottom, 2 on both sides; a value of 7 becomes
  // 2.
  Appearance.XLabelBand = std::clamp(band, 0, 2);
  if (redraw) PaintPlotAndAxes(true);
}
void ZRGraph2D::SetYLabelBand(int band, bool redraw) {
  // 0 is the left side, 1 the right, 2 both.
  Appearance.YLabelBand = std::clamp(band, 0, 2);
  if (redraw) PaintPlotAndAxes(true);
}

// ---------------------------------------------------------------- labels

GraphTextLabel* ZRGraph2D::Label(int number) {
  // Numbers 1 to 5 are the fixed labels, stored from index 0. Number 6 is the message, null until
  // SetMessage has made one; other numbers give null.
  if (number >= 1 && number <= 5) return Labels[static_cast<size_t>(number - 1)].get();
  if (number == 6) return Message.get();
  return nullptr;
}

const GraphTextLabel* ZRGraph2D::GetLabel(int number) const {
  return const_cast<ZRGraph2D*>(this)->Label(number);
}

template <class F>
void ZRGraph2D::ForLabels(int number, F&& f) {
  // 0 stands for the five fixed labels together and leaves out the message, which has to be named
  // by its own number. The callback also gets the number, so that it can choose the matching
  // settings.
  if (number == 0) {
    for (int i = 1; i <= 5; ++i)
      if (GraphTextLabel* l = Label(i)) f(*l, i);
  } else if (GraphTextLabel* l = Label(number)) {
    f(*l, number);
  }
}

void ZRGraph2D::SetMessage(const char* text, const char* fontName, float fontSize, uint32_t textColor,
                           int textAlpha, uint32_t backColor, int backAlpha, int antialias, int hAlign,
                           int vAlign) {
  auto m = std::make_unique<GraphTextLabel>();
  m->Anchor = RegionPlot;
  m->Text = BoundText(text);
  if (fontName) m->Face = BoundText(fontName);
  m->Size = fontSize;
  m->TextColor = FromColorRef(textColor, textAlpha);
  m->BackColor = FromColorRef(backColor, backAlpha);
  // DrawLabel fills the rectangle behind an opaque label and does not save the pixels beneath it.
  // PaintPlot restores the plot and then draws the message on top.
  m->Opaque = 1;
  m->Antialias = antialias;
  m->HAlign = hAlign;
  m->VAlign = vAlign;
  // Replaces any earlier message whole, so none of its settings carry over. Nothing is painted
  // here: PaintPlot draws it while MessageShown is set.
  Message = std::move(m);
}

void ZRGraph2D::SetLabelText(int label, const char* text, bool redraw) {
  ForLabels(label, [&](GraphTextLabel& l, int) {
    l.Text = BoundText(text);
    // For a text that is not empty, DrawLabel first puts back the pixels saved under the former
    // one, so the whole frame need not be repainted.
    DrawLabel(l, redraw);
  });
}

void ZRGraph2D::SetLabelFont(int label, const char* fontName, float size, bool redraw) {
  ForLabels(label, [&](GraphTextLabel& l, int number) {
    // Label 1 uses the title settings, 2 and 4 share the axis title's, and 3 and 5 the unit's.
    // Changing label 2 updates the shared setting but leaves label 4's own face and size alone.
    std::string& face = number == 1 ? Appearance.TitleFont
                        : (number == 2 || number == 4) ? Appearance.AxisTitleFont
                                                       : Appearance.AxisUnitFont;
    float& groupSize = number == 1 ? Appearance.TitleSize
                       : (number == 2 || number == 4) ? Appearance.AxisTitleSize
                                                      : Appearance.AxisUnitSize;
    if (fontName) face = BoundText(fontName);
    groupSize = size;
    // With a null name the label takes its group's font, which may differ from the face it had.
    l.Face = face;
    l.Size = size;
  });
  PaintFrame(redraw);
}

void ZRGraph2D::SetLabelAnchor(int label, int band, bool redraw) {
  if (band < 0 || band > 3) return;
  // Relies on the four outer regions being numbered in sequence from RegionTop. PaintFrame then
  // refills all of them, which wipes the label from its old place.
  ForLabels(label, [&](GraphTextLabel& l, int) { l.Anchor = RegionTop + band; });
  PaintFrame(redraw);
}

void ZRGraph2D::SetLabelAlignment(int label, int hAlign, int vAlign, int vertical, bool redraw) {
  ForLabels(label, [&](GraphTextLabel& l, int) {
    // 0 is left or top, 1 the centre, 2 right or bottom. A vertical label is turned by 90 degrees,
    // and DrawLabel swaps its width and height before aligning it.
    l.HAlign = std::clamp(hAlign, 0, 2);
    l.VAlign = std::clamp(vAlign, 0, 2);
    l.Vertical = vertical;
  });
  PaintFrame(redraw);
}

void ZRGraph2D::SetLabelColor(int label, uint32_t colorref, int alpha, bool redraw) {
  ForLabels(label, [&](GraphTextLabel& l, int number) {
    l.TextColor = FromColorRef(colorref, alpha);
    Appearance.LabelColor[number - 1] = l.TextColor;
  });
  PaintFrame(redraw);
}

// ---------------------------------------------------------------- axes

void ZRGraph2D::ApplyRange(Axis& axis, double min, double max) {
  // Kept before the ends are overwritten, so that setting an unchanged range does not throw away
  // the cached background.
  const double oldMin = axis.PlotMin, oldMax = axis.PlotMax;
  axis.DataMin = min, axis.DataMax = max;
  // A logarithmic axis needs positive ends; otherwise it draws its data units as they are.
  axis.PlotIsLog = axis.Logarithmic && min > 1e-20 && max > 1e-20;
  if (axis.PlotIsLog) {
    // The plot ends become exponents: 10 to 1000 gives 1 to 3, while DataMin and DataMax keep 10
    // and 1000. A range starting at 0 takes the linear branch even on a logarithmic axis.
    axis.PlotMin = std::log10(min + 1e-20);
    axis.PlotMax = std::log10(max + 1e-20);
  } else {
    axis.PlotMin = min, axis.PlotMax = max;
  }
  // The cached grid belongs to the old range.
  if (axis.PlotMin != oldMin || axis.PlotMax != oldMax) FullRepaintNeeded = 1;
}

void ZRGraph2D::RecomputeTicks() {
  // Call this after any change of the regions or ranges. It works in plot units, so a logarithmic
  // axis passes exponents, and the pixel size is cut to whole pixels.
  const PlotRect plot = GetPlotRect();
  ComputeTicks(XAxis.PlotMin, XAxis.PlotMax, static_cast<int>(plot.Width), XAxis.PlotIsLog, XTickList);
  ComputeTicks(YAxis.PlotMin, YAxis.PlotMax, static_cast<int>(plot.Height), YAxis.PlotIsLog, YTickList);
}

void ZRGraph2D::SetXRange(double min, double max, bool redraw) {
  XAxis.FullMin = min, XAxis.FullMax = max;
  // ApplyView gets the ends shown at present, not the new ones, and needs the new full range
  // stored before it. The ticks follow last, as they read the plot ends.
  ApplyView(XAxis, XAxis.DataMin, XAxis.DataMax);
  RecomputeTicks();
  if (redraw) PaintPlotAndAxes(true);
}

void ZRGraph2D::SetYRange(double min, double max, bool redraw) {
  YAxis.FullMin = min, YAxis.FullMax = max;
  ApplyView(YAxis, YAxis.DataMin, YAxis.DataMax);
  RecomputeTicks();
  if (redraw) PaintPlotAndAxes(true);
}

void ZRGraph2D::SetXLogarithmic(int on, int convert, bool redraw) {
  // Convert holds only on a logarithmic axis. Without it, SetDataSetXY stores values unchanged, so
  // they must already be exponents to match the axis. StorePoints reads the switch at the moment
  // points are stored.
  XAxis.Logarithmic = on, XAxis.Convert = on && convert;
  SetXRange(XAxis.FullMin, XAxis.FullMax, redraw);
}

void ZRGraph2D::SetYLogarithmic(int on, int convert, bool redraw) {
  YAxis.Logarithmic = on, YAxis.Convert = on && convert;
  SetYRange(YAxis.FullMin, YAxis.FullMax, redraw);
}

float ZRGraph2D::ConvertValue(double v, bool log) const {
  return static_cast<float>(log ? LogPosition(v) : v);
}

// ---------------------------------------------------------------- data sets

ZRGraph2DData* ZRGraph2D::DataSet(int index) {
  // An index out of range gives null, which the data set setters treat as nothing to do.
  return index >= 0 && index < static_cast<int>(Sets.size()) ? Sets[static_cast<size_t>(index)].get() : nullptr;
}
const ZRGraph2DData* ZRGraph2D::DataSet(int index) const {
  return const_cast<ZRGraph2D*>(this)->DataSet(index);
}
const ZRGraph2DData* ZRGraph2D::GetDataSet(int index) const { return DataSet(index); }

// Order lists set indices in drawing order, so a higher key is painted later and lies on top.
// ZKeys is indexed by set, not by place: keys 5, 1, 5 give the order 1, 0, 2.
void ZRGraph2D::RebuildOrder() {
  const int n = static_cast<int>(Sets.size());
  ZKeys.resize(static_cast<size_t>(n));
  Order.resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    ZKeys[static_cast<size_t>(i)] = Sets[static_cast<size_t>(i)]->ZOrder;
    Order[static_cast<size_t>(i)] = i;
  }
  // Bubble sort that swaps only strictly smaller keys: equal keys keep the order of adding.
  for (int pass = 0; pass < n; ++pass)
    for (int j = 0; j + 1 < n - pass; ++j)
      if (ZKeys[static_cast<size_t>(Order[static_cast<size_t>(j + 1)])] <
          ZKeys[static_cast<size_t>(Order[static_cast<size_t>(j)])])
        std::swap(Order[static_cast<size_t>(j)], Order[static_cast<size_t>(j + 1)]);
}

int ZRGraph2D::AddDataSet(const char* name, int capacity, uint32_t colorref, int alpha, int dashStyle,
                          float lineWidth, int marker, int peakMode) {
  auto set = std::make_unique<ZRGraph2DData>(this, name, capacity, Kind, peakMode);
  set->DashStyle = dashStyle;
  set->LineWidth = lineWidth;
  set->Marker = marker;
  set->Color = FromColorRef(colorref, alpha);
  Sets.push_back(std::move(set));
  RebuildOrder();
  UpdatePeakTimer();
  // The index is the set's handle, valid until a set before it is removed.
  return static_cast<int>(Sets.size()) - 1;
}

void ZRGraph2D::RemoveDataSet(int index) {
  if (!DataSet(index)) return;
  // Later sets move down by one: after removing 1, the former set 2 answers to 1. RebuildOrder has
  // to follow, or Order would still hold an index past the end of Sets.
  Sets.erase(Sets.begin() + index);
  HideReadout();
  RebuildOrder();
  UpdatePeakTimer();
}

void ZRGraph2D::RemoveAllDataSets() {
  while (!Sets.empty()) Sets.pop_back();
  HideReadout();
  RebuildOrder();
  UpdatePeakTimer();
}

void ZRGraph2D::SetDataSetXY(int index, const double* x, const double* y, int count, int start, double x0,
                             double dx) {
  StorePoints(index, x, y, count, start, x0, dx, YAxis.Convert);
}

void ZRGraph2D::StorePoints(int index, const double* x, const double* y, int count, int start, double x0,
                            double dx, bool logY) {
  ZRGraph2DData* s = DataSet(index);
  if (!s || start < 0 || start >= s->Capacity || count <= 0) return;
  // Points beyond the capacity are dropped: capacity 100, start 90 and count 20 store 10.
  count = std::min(count, s->Capacity - start);
  const bool logX = XAxis.Convert;
  for (int k = 0; k < count; ++k) {
    const size_t i = static_cast<size_t>(start + k);
    if (x) {
      s->DataX[i] = x[k];
      s->X[i] = ConvertValue(x[k], logX);
    } else if (dx > 0) {
      // The position counts from the start of the set, not of this block, so successive blocks
      // join up: x0 = 0, dx = 0.5 and start = 10 begin at 5. With neither x nor a positive dx, the
      // old x values stay.
      const double v = x0 + dx * static_cast<double>(start + k);
      s->DataX[i] = v;
      s->X[i] = ConvertValue(v, logX);
    }
    if (y) {
      s->DataY[i] = y[k];
      s->Y[i] = ConvertValue(y[k], logY);
    }
  }
  // Tests the whole array, including places not yet written, and not just the new block.
  // BuildEnvelope receives the result.
  if (x || dx > 0) s->XAscending = std::is_sorted(s->X.begin(), s->X.end());
  // Part of the key of the cached envelope: without the count, a dense curve would go on showing
  // its old points.
  ++s->Revision;
  if (!s->HasPeaks() || !y) return;
  const float ymin = static_cast<float>(YAxis.PlotMin);
  for (int k = 0; k < count; ++k) {
    const size_t i = static_cast<size_t>(start + k);
    float& peak = s->Peak[i];
    int& hold = s->Hold[i];
    if (peak <= s->Y[i]) {
      peak = s->Y[i];
      // A value that reaches the peak restarts its hold. In mode 1 peaks never sink; in mode 2
      // each store of a lower value takes one from the hold, so it counts stores, not time.
      hold = 30;
    } else if (s->PeakMode == 2) {
      --hold;
    }
    if (s->PeakMode == 2) {
      // Twenty lower stores leave the peak in place, then each shrinks what is left of its height
      // above the plot's lower end: by 0.9 at hold 9, then by 0.8 of that, 0.72 in all.
      if (hold < 10) peak = (peak - ymin) * static_cast<float>(hold) / 10.0f + ymin;
      if (hold < 1) {
        hold = 30;
        // The lowest float, so that the next ordinary value becomes the new peak.
        peak = -3.4028235e38f;
      }
    }
  }
}

void ZRGraph2D::SetDataSetY(int index, const double* y, int count, int start) {
  // Here y is converted whenever the axis is logarithmic, whatever Convert says, unlike in
  // SetDataSetXY. The x values stay as they are.
  StorePoints(index, nullptr, y, count, start, 0.0, 0.0, YAxis.Logarithmic);
}

// Gives the capacity, not the number of points stored so far.
int ZRGraph2D::GetDataSetSize(int index) const {
  const ZRGraph2DData* s = DataSet(index);
  return s ? s->Capacity : 0;
}

void ZRGraph2D::SetDataSetColor(int index, uint32_t colorref, int alpha, bool redraw) {
  if (ZRGraph2DData* s = DataSet(index)) {
    s->Color = FromColorRef(colorref, alpha);
    if (redraw) Redraw();
  }
}
plat::Argb ZRGraph2D::GetDataSetColor(int index) const {
  const ZRGraph2DData* s = DataSet(index);
  return s ? s->Color : 0xFF000000;
}
const char* ZRGraph2D::GetDataSetName(int index) const {
  const ZRGraph2DData* s = DataSet(index);
  // The pointer leads into the set's own string and must not be kept beyond the set's removal.
  return s ? s->Name.c_str() : "";
}
void ZRGraph2D::SetDataSetVisible(int index, int on, bool redraw) {
  if (ZRGraph2DData* s = DataSet(index)) {
    s->Visible = on;
    if (redraw) Redraw();
  }
}
void ZRGraph2D::SetDataSetDashStyle(int index, int dash, bool redraw) {
  if (ZRGraph2DData* s = DataSet(index)) {
    // Shows on curves drawn as polylines; a dense curve is filled as a polygon and has no dashes.
    s->DashStyle = dash;
    if (redraw) Redraw();
  }
}
void ZRGraph2D::SetDataSetWidth(int index, float width, bool redraw) {
  if (ZRGraph2DData* s = DataSet(index)) {
    // The width is in the envelope's key, so a dense curve is rebuilt without a new Revision.
    s->LineWidth = width;
    if (redraw) Redraw();
  }
}
void ZRGraph2D::SetDataSetMarker(int index, int marker, bool redraw) {
  if (ZRGraph2DData* s = DataSet(index)) {
    s->Marker = marker;
    if (redraw) Redraw();
  }
}
void ZRGraph2D::SetDataSetPointsToDraw(int index, int points, bool redraw) {
  if (ZRGraph2DData* s = DataSet(index)) {
    // Counts from the set's first point; 0 draws no curve.
    s->PointsToDraw = std::clamp(points, 0, s->Capacity);
    if (redraw) Redraw();
  }
}
void ZRGraph2D::SetDataSetZOrder(int index, int key, bool redraw) {
  if (ZRGraph2DData* s = DataSet(index)) {
    s->ZOrder = key;
    RebuildOrder();
    if (redraw) Redraw();
  }
}
void ZRGraph2D::SetDataSetPeakMode(int index, int mode) {
  ZRGraph2DData* s = DataSet(index);
  if (!s) return;
  s->PeakMode = std::clamp(mode, 0, 2);
  if (s->PeakMode == 0) {
    s->Peak.clear();
    s->Hold.clear();
  } else if (!s->HasPeaks()) {
    // Starting from the lowest float, the first ordinary value stored at a point becomes its peak.
    // Switching between modes 1 and 2 keeps the peaks gathered so far.
    s->Peak.assign(static_cast<size_t>(s->Capacity), -3.4028235e38f);
    s->Hold.assign(static_cast<size_t>(s->Capacity), 0);
  }
  UpdatePeakTimer();
}

// ---------------------------------------------------------------- repaint requests

void ZRGraph2D::SetIncrementalMode(int on) { Incremental = on; }
// Paints nothing itself. It makes the next repaint rebuild both caches, even if AxesKey still
// matches, for changes that the key does not cover.
void ZRGraph2D::InvalidatePlot() {
  FullRepaintNeeded = 1;
  AxesCacheValid = false;
}

void ZRGraph2D::Redraw() {
  // A hidden window just notes that a redraw is due; without a window nothing happens.
  if (Window && !IsVisible(Window)) RedrawWhenShown = true;
  if (!Window || !IsVisible(Window)) return;
  // While resizing, the back buffer is painted, without curves, but not shown from here.
  PaintPlot(!Resizing);
  RefreshReadout();  // the points under the pointer may have changed
}

// As Redraw, but with the axis bands, for changes that reach the ranges or tick labels.
void ZRGraph2D::RedrawPlotAndAxes() {
  if (Window && !IsVisible(Window)) RedrawWhenShown = true;
  if (!Window || !IsVisible(Window)) return;
  PaintPlotAndAxes(!Resizing);
  RefreshReadout();
}

}  // namespace graph
