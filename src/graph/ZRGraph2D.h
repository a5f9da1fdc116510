// ZRGraph2D: the 2-D graph control. A child window of the class "ZR_MYGRAPH2D_Quellin" that
// draws everything into an off-screen back buffer: a frame of text labels in the outer bands,
// tick labels in the axis bands, and the curves of its data sets over the plot area.
//
// Sections: construction and window messages (ZRGraph2D.cpp); operations and data sets
// (GraphOperations.cpp); painting (GraphPaint.cpp); zoom, pan and the cursor readout by mouse
// (GraphInteraction.cpp).
//
// Left out of this graph: graph kinds other than 1, polar mode, custom tick labels.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "graph/AxisTicks.h"
#include "graph/GraphLegend.h"
#include "graph/GraphInteraction.h"
#include "graph/GraphTypes.h"
#include "graph/PlotMapping.h"
#include "platform/Platform.h"
#include "widgets/WidgetClass.h"

namespace graph {

constexpr intptr_t kPeakTimerId = 11;
constexpr int kPeakTimerMs = 200;

class ZRGraph2D {
 public:
  // A background bitmap (resource number, 0 for none) sizes the window to the bitmap and shows
  // through the bands instead of their colours. style and exStyle add to the child styles.
  ZRGraph2D(plat::Wnd parent, int backgroundBitmapId, int x, int y, int width, int height,
            const char* name, uint32_t style = 0, uint32_t exStyle = 0);
  ZRGraph2D(const ZRGraph2D&) = delete;
  ZRGraph2D& operator=(const ZRGraph2D&) = delete;
  virtual ~ZRGraph2D();

  plat::Wnd GetWnd() const { return Window; }
  const plat::Surface& GetBackBuffer() const { return BackBuffer; }
  const GraphSettings& Settings() const { return Appearance; }
  // The plot rectangle as the regions give it now.
  PlotRect GetPlotRect() const;
  plat::Rect GetRegionBounds(int region) const;
  const PlotMapping& Mapping() const { return Map; }
  const TickList& XTicks() const { return XTickList; }
  const TickList& YTicks() const { return YTickList; }

  // ---- Layout and colours (redraw: show at once) ----
  void SetMargins(int left, int right, int top, int bottom, bool redraw);
  void SetAxisBands(int left, int right, int top, int bottom, bool redraw);
  void SetBackgroundColor(uint32_t colorref, int alpha, bool redraw);
  void SetBandColor(uint32_t colorref, int alpha, bool redraw);
  void SetPlotColor(uint32_t colorref, int alpha, bool redraw);
  void SetGrid(int on);
  void ShowMessage(int on);
  const char* GetMessageText() const { return Message ? Message->Text.c_str() : ""; }
  void SetNoSmoothing(int on);
  void SetUserDrawing(int on);
  void SetTickMarks(int on, bool redraw);
  void SetPlotBorder(int on, bool redraw);
  void ShowXLabels(int on, bool redraw);
  void ShowYLabels(int on, bool redraw);

  // ---- Labels: number 1..5, 0 for all five ----
  void SetMessage(const char* text, const char* fontName, float fontSize, uint32_t textColor, int textAlpha,
                  uint32_t backColor, int backAlpha, int antialias, int hAlign, int vAlign);
  void SetLabelText(int label, const char* text, bool redraw);
  void SetLabelFont(int label, const char* fontName, float size, bool redraw);
  void SetLabelAnchor(int label, int band, bool redraw);
  void SetLabelAlignment(int label, int hAlign, int vAlign, int vertical, bool redraw);
  void SetLabelColor(int label, uint32_t colorref, int alpha, bool redraw);
  const GraphTextLabel* GetLabel(int label) const;  // 1..5, 6 the message box; null when absent

  // ---- Axes (data units) ----
  // The range the owner gives an axis: the full range a zoom returns to and stays within. While
  // the user has zoomed that axis, the view keeps its place inside the new range.
  void SetXRange(double min, double max, bool redraw);
  void SetYRange(double min, double max, bool redraw);
  // The visible range of an axis (data units) and the owner's full range.
  AxisSpan GetXView() const { return {XAxis.DataMin, XAxis.DataMax}; }
  AxisSpan GetYView() const { return {YAxis.DataMin, YAxis.DataMax}; }
  AxisSpan GetXFull() const { return {XAxis.FullMin, XAxis.FullMax}; }
  AxisSpan GetYFull() const { return {YAxis.FullMin, YAxis.FullMax}; }
  bool IsZoomed() const { return XAxis.Zoomed || YAxis.Zoomed; }
  // Shows x0..x1 by y0..y1 (data units, within the full ranges), as a dragged rectangle does.
  void ZoomTo(double x0, double x1, double y0, double y1, bool redraw);
  // Back to the full range of x, of y, or both.
  void ResetView(bool x, bool y, bool redraw);
  // A logarithmic axis draws log10 of the values; with convert, stored values are turned into
  // their logarithms as they come.
  void SetXLogarithmic(int on, int convert, bool redraw);
  void SetYLogarithmic(int on, int convert, bool redraw);
  void SetGridStyle(uint32_t colorref, int alpha, float width, int dash, bool redraw);
  void SetBorderStyle(uint32_t colorref, int alpha, float width, bool redraw);
  void SetTickLabelFont(const char* fontName, float size, bool redraw);
  void SetTickLabelColor(uint32_t colorref, int alpha, bool redraw);
  void SetTickLabelAntialias(int on, bool redraw);
  void SetXLabelPrecision(int precision, bool redraw);
  void SetYLabelPrecision(int precision, bool redraw);
  void SetXLabelFormat(int format, bool redraw);
  void SetYLabelFormat(int format, bool redraw);
  void SetXLabelBand(int band, bool redraw);  // 0 top, 1 bottom, 2 both
  void SetYLabelBand(int band, bool redraw);  // 0 left, 1 right, 2 both

  // ---- Data sets ----
  // Returns the new set's index.
  int AddDataSet(const char* name, int capacity, uint32_t colorref, int alpha, int dashStyle, float lineWidth,
                 int marker, int peakMode);
  void RemoveDataSet(int index);
  void RemoveAllDataSets();
  // Points at start .. start + count - 1 (cut at the capacity). Null x with dx > 0 makes
  // x = x0 + dx * i; null x otherwise keeps the x values.
  void SetDataSetXY(int index, const double* x, const double* y, int count, int start, double x0, double dx);
  void SetDataSetY(int index, const double* y, int count, int start);
  int GetDataSetSize(int index) const;
  int GetDataSetCount() const { return static_cast<int>(Sets.size()); }
  const ZRGraph2DData* GetDataSet(int index) const;
  void SetDataSetColor(int index, uint32_t colorref, int alpha, bool redraw);
  plat::Argb GetDataSetColor(int index) const;  // opaque black for a bad index
  const char* GetDataSetName(int index) const;  // "" for a bad index
  void SetDataSetVisible(int index, int on, bool redraw);
  void SetDataSetDashStyle(int index, int dash, bool redraw);
  void SetDataSetWidth(int index, float width, bool redraw);
  void SetDataSetMarker(int index, int marker, bool redraw);
  void SetDataSetPointsToDraw(int index, int points, bool redraw);
  void SetDataSetZOrder(int index, int key, bool redraw);
  void SetDataSetPeakMode(int index, int mode);
  const std::vector<int>& DrawingOrder() const { return Order; }

  // ---- Mouse (zoom, pan, cursor readout) ----
  // On by default: a left drag zooms to its rectangle, the wheel zooms x about the pointer
  // (with Shift y), a double click shows the full range, a right drag (or Ctrl and a left
  // drag) moves the view, and the pointer over the plot shows the nearest curve point.
  void SetInteractive(int on);
  // Decimals of the readout's x and y (at most 20); its values take their axis's format.
  void SetReadoutPrecision(int x, int y);
  bool ReadoutShown() const { return Readout.Shown; }
  // The readout's text, "x:<x>, y:<y>" with each value in its axis format followed by the
  // axis unit label, and " (<name>)" when the graph holds several data sets.
  const std::string& ReadoutText() const { return Readout.Text; }
  int ReadoutSet() const { return Readout.Set; }
  int ReadoutIndex() const { return Readout.Index; }
  // Where the readout box and the marker are drawn (client pixels; empty when not shown).
  plat::Rect ReadoutBox() const { return Readout.Shown ? Readout.Box : plat::Rect{}; }
  plat::Rect ReadoutMarker() const { return Readout.Shown ? Readout.Marker : plat::Rect{}; }
  // The rectangle being dragged for a zoom (client pixels; empty when none).
  plat::Rect SelectionRect() const;

  // ---- Legend: the name and colour of every data set, in a corner of the plot ----
  void ShowLegend(int on, bool redraw);
  void SetLegendCorner(LegendCorner corner, bool redraw);
  // The legend as the last plot repaint laid it out (empty when hidden), and the data set whose
  // row holds a point of the graph's client area (-1 for none).
  const LegendLayout& Legend() const { return LegendPlace; }
  int LegendEntryAt(int x, int y) const { return LegendShown ? LegendHitTest(LegendPlace, x, y) : -1; }
  // A click on a legend row hides that data set, or shows it again (mouse, with the others).

  // ---- Repaints ----
  void SetIncrementalMode(int on);
  void InvalidatePlot();
  void Redraw();
  void RedrawPlotAndAxes();
  // Outer bands and the five labels.
  void PaintFrame(bool show);
  // The plot area: background (or the cached background and grid), curves, tick marks, message.
  void PaintPlot(bool show);
  // The plot, then the axis bands and tick labels.
  void PaintPlotAndAxes(bool show);

  // ---- Message operations, in slot order ----
  virtual intptr_t OnCreate(plat::Wnd wnd);                                 // 0
  virtual void OnPaint(plat::Canvas& screen, const plat::PaintInfo& paint);  // 1
  virtual void OnEnterSizeMove();                                           // 2
  virtual void OnSize(int width, int height, int sizeType);                 // 3
  virtual void OnMove(int x, int y);                                        // 4
  virtual void OnExitSizeMove();                                            // 5
  virtual void OnTimer(intptr_t id);                                        // 6
  virtual void OnLButtonDown(int x, int y, uint32_t keys);                  // 7
  virtual void OnLButtonUp(int x, int y, uint32_t keys);                    // 8
  virtual void OnLButtonDblClk(int x, int y, uint32_t keys);                // 9
  virtual void OnRButtonDown(int x, int y, uint32_t keys);                  // 10
  virtual void OnRButtonUp(int x, int y, uint32_t keys);                    // 11
  virtual void OnMouseMove(int x, int y, uint32_t keys);                    // 12
  virtual void OnMouseWheel(int x, int y, intptr_t wParam);                 // 13 client x, y
  virtual void OnMouseLeave();                                              // 14
  virtual void OnMouseHover(int x, int y);                                  // 15
  virtual void OnKeyDown(intptr_t wParam, intptr_t lParam);                 // 16
  virtual void OnKeyUp(intptr_t wParam, intptr_t lParam);                   // 17
  virtual void OnCommand(intptr_t wParam, intptr_t lParam);                 // 18
  // 19: every message from 0x8000 up; its result is returned.
  virtual intptr_t OnAppMessage(plat::Wnd wnd, uint32_t msg, intptr_t wParam, intptr_t lParam);
  // 20: called during a full plot repaint when the user drawing switch is on.
  virtual void UserDraw(plat::Canvas& canvas, const plat::Matrix& toPixel, const plat::Matrix& toData);

  static intptr_t WindowProc(plat::Wnd wnd, uint32_t msg, intptr_t wParam, intptr_t lParam);

 protected:
  plat::Wnd Window = nullptr;
  plat::Wnd ParentWindow = nullptr;

 private:
  struct Axis {
    double FullMin = 0, FullMax = 1;  // as the owner set it
    bool Zoomed = false;              // the user's view, not the full range, is shown
    double DataMin = 0, DataMax = 1;  // the visible range
    double PlotMin = 0, PlotMax = 1;
    int Logarithmic = 0;
    int Convert = 0;         // stored values are turned into log10
    bool PlotIsLog = false;  // the plot-unit range is the log10 of the data range
  };

  intptr_t Dispatch(plat::Wnd wnd, uint32_t msg, intptr_t wParam, intptr_t lParam);
  void BuildRegions();
  void MakeBuffers();
  void RebuildOrder();
  void StorePoints(int index, const double* x, const double* y, int count, int start, double x0, double dx,
                   bool logY);
  void UpdatePeakTimer();
  void ApplyRange(Axis& axis, double min, double max);
  // Shows the axis's view (or its full range when not zoomed), kept within the full range.
  void ApplyView(Axis& axis, double viewMin, double viewMax);
  // An axis's ranges in plot units, and a plot unit back in data units.
  AxisSpan PlotView(const Axis& axis) const { return {axis.PlotMin, axis.PlotMax}; }
  AxisSpan PlotFull(const Axis& axis) const;
  double ToData(const Axis& axis, double plotUnit) const;
  // Shows the plot-unit view `v` on an axis as the user's zoom.
  void SetPlotView(Axis& axis, AxisSpan v);
  void AfterViewChange();
  bool InPlot(int x, int y) const;
  // Hides or shows the data set whose legend row holds the point; false when none does.
  bool ToggleLegendEntry(int x, int y);
  // A press in the plot starts a zoom rectangle or, with pan, a move of the view.
  void BeginDrag(int x, int y, bool pan);
  void UpdateReadout(int x, int y);
  void HideReadout();
  void RefreshReadout();
  void InvalidateOverlay(const plat::Rect& before);
  plat::Rect OverlayBounds() const;
  void PaintOverlay(plat::Canvas& screen, const plat::Rect& update);
  void RecomputeTicks();
  float ConvertValue(double v, bool log) const;
  GraphTextLabel* Label(int number);
  // Calls f for label `number`, or for all five when it is 0.
  template <class F>
  void ForLabels(int number, F&& f);
  void FillRegion(plat::Canvas& c, int region, plat::Argb color);
  void FillAxisBands(plat::Canvas& c);
  // Everything the axis bands show depends on; their cache serves while it stays the same.
  std::vector<double> AxesKey() const;
  // clip: where the label may draw (none: anywhere).
  void DrawLabel(GraphTextLabel& label, bool show, const plat::Rect* clip = nullptr);
  void DrawGrid(plat::Canvas& c);
  void DrawCurves(plat::Canvas& c);
  // Adds what a set's envelope may cover to PlotDrawn.
  void MarkEnvelopeDrawn(ZRGraph2DData& set);
  // What an envelope polygon may cover in the plot, in strips of columns; false when that
  // cannot be told.
  bool EnvelopeStrips(const plat::PointF* polygon, int count, std::vector<plat::Rect>& out) const;
  void DrawTickMarks(plat::Canvas& c);
  void DrawLegend(plat::Canvas& c, const plat::Rect& plot);
  void DrawTickLabels(plat::Canvas& c);
  void Show(std::initializer_list<int> regions);
  ZRGraph2DData* DataSet(int index);
  const ZRGraph2DData* DataSet(int index) const;

  int BackgroundBitmapId = 0;
  plat::Rect Client;
  plat::Surface BackBuffer, PlotCache, BackgroundBitmap;
  plat::Surface AxesCache;  // the axis bands with their tick labels as last drawn in full
  bool AxesCacheValid = false;
  bool AxesOnScreen = false;  // the window shows the bands the back buffer holds
  bool BandsInBackBuffer = false;  // the back buffer's axis bands are what the cache holds
  // The parts of the back buffer's plot that may differ from the plot cache, when known: an
  // incremental repaint brings back only these. Unknown, all of the plot is brought back.
  std::vector<plat::Rect> PlotDrawn;
  bool PlotDrawnKnown = false;
  std::vector<double> LastAxesKey;
  int MarginTop = 30, MarginBottom = 30, MarginLeft = 30, MarginRight = 20;
  int BandTop = 50, BandBottom = 50, BandLeft = 50, BandRight = 50;
  std::array<Quad, RegionCount> Regions{};
  std::array<std::unique_ptr<GraphTextLabel>, 5> Labels;
  std::unique_ptr<GraphTextLabel> Message;
  std::vector<std::unique_ptr<ZRGraph2DData>> Sets;
  std::vector<int> ZKeys, Order;
  Axis XAxis, YAxis;
  TickList XTickList, YTickList;
  PlotMapping Map;
  int Grid = 0, UserDrawing = 0, TickMarks = 1, PlotBorder = 1, XLabels = 1, YLabels = 1;
  int NoSmoothing = 0, MessageShown = 0, Incremental = 0, FullRepaintNeeded = 1, Kind = 1;
  bool Resizing = false;
  // A redraw asked for while the graph was not visible: its back buffer is painted anew at the
  // next paint, so that what changed meanwhile is what it shows.
  bool RedrawWhenShown = false;
  int LegendShown = 0;
  LegendCorner LegendAt = LegendCorner::TopRight;
  LegendLayout LegendPlace;
  bool PeakTimer = false;
  GraphSettings Appearance;
  std::string Name;
  std::vector<plat::PointF> CurvePoints;  // scratch, only grows
  // What the mouse is doing: nothing, dragging a zoom rectangle, or moving the view.
  enum class Drag { None, Select, Pan };
  struct Pointer {
    Drag Mode = Drag::None;
    int StartX = 0, StartY = 0, X = 0, Y = 0;
    AxisSpan StartXView, StartYView;  // plot units, when a pan began
    bool Tracking = false;            // the window will hear when the pointer leaves
    bool Over = false;                // the pointer is over the window
  } Mouse;
  struct ReadoutState {
    bool Shown = false;
    int Set = -1, Index = -1;
    float Px = 0, Py = 0;  // the marked point (client pixels)
    std::string Text;
    plat::Rect Box, Marker;
  } Readout;
  int Interactive = 1;
  widgets::WindowClassHold ClassHold;
};

}  // namespace graph
