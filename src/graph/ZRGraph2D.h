// ZRGraph2D: the 2-D graph control. A child window of the class "ZR_MYGRAPH2D_Quellin" that
// draws everything into an off-screen back buffer: a frame of text labels in the outer bands,
// tick labels in the axis bands, and the curves of its data sets over the plot area.
//
// Sections: construction and window messages (ZRGraph2D.cpp); operations and data sets
// (GraphOperations.cpp); painting (GraphPaint.cpp).
//
// Left out of this graph: graph kinds other than 1, polar mode, custom tick labels, the legend,
// zoom, selection and cursor readouts (nothing in the plug-in uses them).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "graph/AxisTicks.h"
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
  void SetXRange(double min, double max, bool redraw);
  void SetYRange(double min, double max, bool redraw);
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
    double DataMin = 0, DataMax = 1;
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
  bool PeakTimer = false;
  GraphSettings Appearance;
  std::string Name;
  std::vector<plat::PointF> CurvePoints;  // scratch, only grows
  widgets::WindowClassHold ClassHold;
};

}  // namespace graph
