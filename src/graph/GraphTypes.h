// The records a graph is made of: its appearance settings, its text labels and its data sets.
// Colours are 0xAARRGGBB; the graph's operations take a COLORREF (0x00BBGGRR) and an alpha.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Canvas.h"

namespace graph {

class ZRGraph2D;

// The graph's regions: the four outer bands (where the labels sit), the four axis bands (where
// the tick labels go) and the plot area.
enum Region : int {
  RegionTop = 0,
  RegionBottom,
  RegionLeft,
  RegionRight,
  RegionAxisTop,
  RegionAxisBottom,
  RegionAxisLeft,
  RegionAxisRight,
  RegionPlot,
  RegionCount,
};

// A four-cornered region and its bounding box.
struct Quad {
  plat::PointF Corner[4];
  plat::Rect Bounds() const;
};

// Texts are kept to 255 characters, as every name and label of the graph.
constexpr size_t kGraphTextMax = 255;
std::string BoundText(const char* text);

struct GraphSettings {
  plat::Argb OuterBandColor = plat::MakeArgb(255, 65, 65, 65);
  plat::Argb AxisBandColor = plat::MakeArgb(255, 65, 65, 65);
  plat::Argb PlotColor = plat::MakeArgb(255, 25, 25, 25);
  plat::Argb LabelColor[5] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
  std::string TitleFont = "Arial";
  float TitleSize = 10;
  std::string AxisTitleFont = "Arial";  // labels 2 and 4
  float AxisTitleSize = 10;
  std::string AxisUnitFont = "Arial";   // labels 3 and 5
  float AxisUnitSize = 10;
  std::string CursorFont = "Arial";
  float CursorSize = 8.0f;
  plat::Argb CursorBoxColor = plat::MakeArgb(200, 70, 70, 70);
  plat::Argb CursorColor = plat::MakeArgb(200, 11, 163, 244);
  plat::Argb SelectionColor = plat::MakeArgb(70, 160, 215, 150);
  plat::Argb GridColor = plat::MakeArgb(255, 95, 95, 95);
  float GridWidth = 1.0f;
  int GridDash = 0;
  plat::Argb AxisColor = 0xFFFFFFFF;  // plot border and tick marks
  float AxisWidth = 1.0f;
  std::string TickFont = "Arial";
  float TickSize = 8;
  plat::Argb TickColor = 0xFFFFFFFF;
  int TickAntialias = 1;
  int XPrecision = 1, YPrecision = 2;
  int XFormat = 0, YFormat = 2;
  int XLabelBand = 1;  // 0 top, 1 bottom, 2 both
  int YLabelBand = 0;  // 0 left, 1 right, 2 both
  int CursorXPrecision = 1, CursorYPrecision = 2, CursorXFormat = 0, CursorYFormat = 2;
};

// One text of the graph's frame (title, axis titles and units) or the message box.
struct GraphTextLabel {
  int Anchor = RegionTop;
  plat::Rect LastRect;          // where the text was drawn last
  plat::Surface Saved;          // the pixels under the text before it was drawn (not opaque)
  plat::Rect SavedRect;         // where Saved came from; empty when nothing is saved
  std::string Text;
  std::string Face = "Arial";
  float Size = 10;
  plat::Argb TextColor = 0xFFFFFFFF;
  plat::Argb BackColor = 0xFF000000;
  int Opaque = 0;               // 1: the rectangle is filled with BackColor first
  int HAlign = 1;               // 0 left, 1 centre, 2 right
  int VAlign = 1;               // 0 top, 1 centre, 2 bottom
  int Vertical = 0;             // turned by -90 degrees
  int Antialias = 1;

  void Forget() { SavedRect = {}; }
};

// One curve: its points in data units as given and in plot units as drawn, and its style.
struct ZRGraph2DData {
  ZRGraph2DData(ZRGraph2D* owner, const char* name, int capacity, int kind, int peakMode);

  ZRGraph2D* Owner;
  int Capacity;
  int PointsToDraw;
  std::vector<float> X, Y;            // plot units
  std::vector<double> DataX, DataY;   // as the caller gave them
  int FirstVisible = 0, LastVisible = -1;
  std::vector<float> Peak;            // only with peak mode
  std::vector<int> Hold;
  int PeakMode = 0;                   // 0 off, 1 hold, 2 hold with decay
  int Visible = 1;
  int ZOrder = 0;
  std::string Name;
  int Kind = 1;
  plat::Argb Color = 0xFF000000;
  int DashStyle = 0;
  float LineWidth = 1.0f;
  int Marker = 0;
  bool XAscending = true;             // X never decreases (the envelope can bisect it)
  uint64_t Revision = 1;              // grows with every change of X or Y
  // The envelope as last drawn (drawing coordinates, EnvelopeCount points) and what it was
  // built from: the revision, the visible range, the mapping, the plot rectangle and the line
  // width. Repaints of unchanged points over the same plot draw it again as it is; drawn
  // without smoothing, from its second drawing on, as the runs of pixels it covers.
  std::array<double, 13> EnvelopeKey{};
  std::vector<plat::PointF> Envelope;
  int EnvelopeCount = 0;
  int EnvelopeDraws = 0;
  bool EnvelopeSpansTried = false;
  std::vector<plat::Span> EnvelopeSpans;
  // The strips of the plot the envelope may cover, found once for it (known: it could be told).
  bool EnvelopeStripsFound = false, EnvelopeStripsKnown = false;
  std::vector<plat::Rect> EnvelopeStrips;

  bool HasPeaks() const { return !Peak.empty(); }
};

}  // namespace graph
