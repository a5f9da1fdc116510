// The graph window: creation, the regions of its layout, the message routing to its operation
// table, resizing and the peak-hold timer.
#include "graph/ZRGraph2D.h"

#include <algorithm>

#include "widgets/WidgetClass.h"

namespace graph {

using namespace plat;

// The corners may come in any order and the shape may be a trapezoid, so the box spans the
// extremes of all four. The casts drop fractions, turning a right edge of 99.7 into 99.
// Neighbouring trapezoids have overlapping boxes, since each box also takes in the slanted ends.
plat::Rect Quad::Bounds() const {
  float l = Corner[0].x, r = Corner[0].x, t = Corner[0].y, b = Corner[0].y;
  for (const PointF& p : Corner) {
    l = std::min(l, p.x), r = std::max(r, p.x);
    t = std::min(t, p.y), b = std::max(b, p.y);
  }
  return {static_cast<int>(l), static_cast<int>(t), static_cast<int>(r), static_cast<int>(b)};
}

// Null gives an empty string; longer text is cut to kGraphTextMax bytes.
std::string BoundText(const char* text) {
  if (!text) return {};
  std::string s(text);
  if (s.size() > kGraphTextMax) s.resize(kGraphTextMax);
  return s;
}

// The arrays are sized from the member Capacity, already raised to at least 0, and not from the
// raw argument. Capacity must therefore stay declared before them in the class, because members
// initialise in declaration order. A null or empty name becomes "UNNAMED_SET".
ZRGraph2DData::ZRGraph2DData(ZRGraph2D* owner, const char* name, int capacity, int kind, int peakMode)
    : Owner(owner),
      Capacity(std::max(0, capacity)),
      PointsToDraw(Capacity),
      X(static_cast<size_t>(Capacity)),
      Y(static_cast<size_t>(Capacity)),
      DataX(static_cast<size_t>(Capacity)),
      DataY(static_cast<size_t>(Capacity)),
      PeakMode(std::clamp(peakMode, 0, 2)),
      Name(name && *name ? BoundText(name) : std::string("UNNAMED_SET")),
      Kind(kind) {
  if (PeakMode != 0) {
    // The lowest finite float as the start value means that no finite sample lies below an
    // untouched peak.
    Peak.assign(static_cast<size_t>(Capacity), -3.4028235e38f);
    Hold.assign(static_cast<size_t>(Capacity), 0);
  }
}

namespace {

// Where each of the five labels sits by default, and its alignment.
struct LabelPlace {
  int anchor, hAlign, vAlign, vertical;
};
// Entry i describes label number i + 1. The constructor uses the same index for the label's colour
// and font, so the order here must match both.
constexpr LabelPlace kLabelPlaces[5] = {
    {RegionTop, 1, 1, 0},     // title
    {RegionBottom, 1, 1, 0},  // x-axis title
    {RegionBottom, 2, 0, 0},  // x-axis unit
    {RegionLeft, 1, 1, 1},    // y-axis title
    {RegionLeft, 1, 0, 0},    // y-axis unit
};

Quad Box(float l, float t, float r, float b) { return {{{l, t}, {r, t}, {r, b}, {l, b}}}; }

}  // namespace

// Creating the window runs OnCreate before CreateWindow returns, which is where Window and the
// buffers are set. Virtual calls made during this constructor reach only this class's handlers,
// not a derived class's. If registration or creation fails, the object lives on without regions or
// a picture.
ZRGraph2D::ZRGraph2D(plat::Wnd parent, int backgroundBitmapId, int x, int y, int width, int height,
                     const char* name, uint32_t style, uint32_t exStyle)
    : ParentWindow(parent), BackgroundBitmapId(backgroundBitmapId), Name(BoundText(name)) {
  if (backgroundBitmapId != 0) {
    // The bitmap shows through the bands: their colours keep only their red, green and blue.
    for (Argb* c : {&Appearance.OuterBandColor, &Appearance.AxisBandColor, &Appearance.PlotColor}) *c &= 0x00FFFFFFu;
  }
  for (int i = 0; i < 5; ++i) {
    auto label = std::make_unique<GraphTextLabel>();
    label->Anchor = kLabelPlaces[i].anchor;
    label->HAlign = kLabelPlaces[i].hAlign;
    label->VAlign = kLabelPlaces[i].vAlign;
    label->Vertical = kLabelPlaces[i].vertical;
    label->TextColor = Appearance.LabelColor[i];
    if (i == 0) label->Face = Appearance.TitleFont, label->Size = Appearance.TitleSize;
    else if (i == 1 || i == 3) label->Face = Appearance.AxisTitleFont, label->Size = Appearance.AxisTitleSize;
    else label->Face = Appearance.AxisUnitFont, label->Size = Appearance.AxisUnitSize;
    Labels[static_cast<size_t>(i)] = std::move(label);
  }
  if (!ClassHold.Acquire(widgets::kGraph2DClass, &ZRGraph2D::WindowProc)) return;
  const uint32_t childStyle = StyleChild | StyleVisible | StyleClipSiblings | StyleClipChildren;
  plat::Wnd w = CreateWindow(exStyle, widgets::kGraph2DClass, Name.c_str(), childStyle | style, x, y, width, height,
                             parent, 0, reinterpret_cast<intptr_t>(this));
  if (!w) return;
  ShowWindow(w, true);
  UpdateWindow(w);
  // Read again because a background bitmap may have resized the window in OnCreate. Regions derive
  // from Client, so this has to come before BuildRegions.
  Client = GetClientRect(w);
  BuildRegions();
  RecomputeTicks();
  PaintFrame(false);
  PaintPlot(false);
  InvalidateRect(w, nullptr);
}

ZRGraph2D::~ZRGraph2D() {
  // The timer belongs to the window, so it is stopped while the window still exists. The data sets
  // go last, so that messages arriving during the window's destruction still find them.
  if (Window && PeakTimer) KillTimer(Window, kPeakTimerId);
  widgets::DestroyWidgetWindow(Window);
  Sets.clear();
}

// ---------------------------------------------------------------- layout

void ZRGraph2D::BuildRegions() {
  // With the default margins and bands, a 400 by 300 client gives a top band of 0,0 to 400,30, a
  // left band of 0,30 to 30,270 and a plot of 80,80 to 330,220. The side bands stop at the top and
  // bottom bands, which own the window's corners.
  const float L = static_cast<float>(Client.left), T = static_cast<float>(Client.top);
  const float R = static_cast<float>(Client.right), B = static_cast<float>(Client.bottom);
  const float mt = static_cast<float>(MarginTop), mb = static_cast<float>(MarginBottom);
  const float ml = static_cast<float>(MarginLeft), mr = static_cast<float>(MarginRight);
  const float bt = static_cast<float>(BandTop), bb = static_cast<float>(BandBottom);
  const float bl = static_cast<float>(BandLeft), br = static_cast<float>(BandRight);
  Regions[RegionTop] = Box(L, T, R, T + mt);
  Regions[RegionBottom] = Box(L, B - mb, R, B);
  Regions[RegionLeft] = Box(L, T + mt, L + ml, B - mb);
  Regions[RegionRight] = Box(R - mr, T + mt, R, B - mb);
  // The axis bands are the trapezoids between the outer bands and the plot area.
  const PointF o0{L + ml, T + mt}, o1{R - mr, T + mt}, o2{R - mr, B - mb}, o3{L + ml, B - mb};
  const PointF i0{L + ml + bl, T + mt + bt}, i1{R - mr - br, T + mt + bt}, i2{R - mr - br, B - mb - bb},
      i3{L + ml + bl, B - mb - bb};
  // Corners run clockwise from the top left, as in Box, so that no outline crosses itself.
  Regions[RegionAxisTop] = {{o0, o1, i1, i0}};
  Regions[RegionAxisBottom] = {{i3, i2, o2, o3}};
  Regions[RegionAxisLeft] = {{o0, i0, i3, o3}};
  Regions[RegionAxisRight] = {{i1, o1, o2, i2}};
  Regions[RegionPlot] = Box(i0.x, i0.y, i2.x, i2.y);
}

PlotRect ZRGraph2D::GetPlotRect() const {
  const Rect b = Regions[RegionPlot].Bounds();
  return {static_cast<float>(b.left), static_cast<float>(b.top), static_cast<float>(std::max(0, b.Width())),
          static_cast<float>(std::max(0, b.Height()))};
}

plat::Rect ZRGraph2D::GetRegionBounds(int region) const {
  if (region < 0 || region >= RegionCount) return {};
  return Regions[static_cast<size_t>(region)].Bounds();
}

// Both surfaces cover the whole client area, so a pixel has the same coordinates in each. New
// surfaces hold nothing of the earlier picture, so every flag vouching for drawn content is
// dropped; one left set would let a later repaint rely on pixels that are gone.
void ZRGraph2D::MakeBuffers() {
  BackBuffer.Reset(std::max(0, Client.Width()), std::max(0, Client.Height()), true);
  PlotCache.Reset(std::max(0, Client.Width()), std::max(0, Client.Height()), true);
  if (BackBuffer.Valid()) BackBuffer.Fill(0xFF000000);
  AxesCacheValid = false;
  AxesOnScreen = false;
  BandsInBackBuffer = false;
  PlotDrawnKnown = false;
}

// ---------------------------------------------------------------- messages

intptr_t ZRGraph2D::WindowProc(plat::Wnd wnd, uint32_t msg, intptr_t wParam, intptr_t lParam) {
  ZRGraph2D* self = widgets::WidgetOf<ZRGraph2D>(wnd, msg, lParam);
  if (!self) return DefWindowProc(wnd, msg, wParam, lParam);
  // Handled apart from Dispatch because OnCreate needs the handle: Window is not set until it
  // runs.
  if (msg == MsgCreate) return self->OnCreate(wnd);
  return self->Dispatch(wnd, msg, wParam, lParam);
}

// Handled messages return 0 without reaching DefWindowProc. The coordinates are unpacked for every
// message but mean something only for the mouse and move cases.
intptr_t ZRGraph2D::Dispatch(plat::Wnd wnd, uint32_t msg, intptr_t wParam, intptr_t lParam) {
  const uint32_t keys = static_cast<uint32_t>(wParam);
  const int x = ParamX(lParam), y = ParamY(lParam);
  switch (msg) {
    case MsgPaint:
      return widgets::HandlePaint(wnd, [&](Canvas& screen, const PaintInfo& paint) { OnPaint(screen, paint); });
    case MsgEnterSizeMove: OnEnterSizeMove(); return 0;
    case MsgSize: OnSize(LoWord(lParam), HiWord(lParam), static_cast<int>(wParam)); return 0;
    case MsgMove: OnMove(x, y); return 0;
    case MsgExitSizeMove: OnExitSizeMove(); return 0;
    case MsgTimer: OnTimer(wParam); return 0;
    case MsgLButtonDown: OnLButtonDown(x, y, keys); return 0;
    case MsgLButtonUp: OnLButtonUp(x, y, keys); return 0;
    case MsgLButtonDblClk: OnLButtonDblClk(x, y, keys); return 0;
    case MsgRButtonDown: OnRButtonDown(x, y, keys); return 0;
    case MsgRButtonUp: OnRButtonUp(x, y, keys); return 0;
    case MsgMouseMove: OnMouseMove(x, y, keys); return 0;
    case MsgMouseWheel: {
      // Wheel messages carry screen coordinates, unlike the other mouse messages, so they are
      // converted before the handler sees them.
      const Point p = ScreenToClient(wnd, {x, y});
      OnMouseWheel(p.x, p.y, wParam);
      return 0;
    }
    case MsgMouseLeave: OnMouseLeave(); return 0;
    case MsgMouseHover: OnMouseHover(x, y); return 0;
    case MsgKeyDown: OnKeyDown(wParam, lParam); return 0;
    case MsgKeyUp: OnKeyUp(wParam, lParam); return 0;
    case MsgCommand: OnCommand(wParam, lParam); return 0;
    case MsgDestroy: return widgets::HandleDestroy(wnd, Window, wParam, lParam);
    default:
      if (msg >= MsgApp) return OnAppMessage(wnd, msg, wParam, lParam);
      return DefWindowProc(wnd, msg, wParam, lParam);
  }
}

intptr_t ZRGraph2D::OnCreate(plat::Wnd wnd) {
  // Set first, because the SetWindowPos below can send a size message at once, and OnSize ignores
  // sizes while Window is null.
  Window = wnd;
  SetUserData(wnd, reinterpret_cast<intptr_t>(this));
  Client = GetClientRect(wnd);
  if (BackgroundBitmapId != 0 && widgets::LoadBitmapResource(BackgroundBitmapId, &BackgroundBitmap) &&
      BackgroundBitmap.Width() > 0 && BackgroundBitmap.Height() > 0) {
    // SetWindowPos takes the outer size, so the frame's share is added. A 640 by 480 bitmap in a
    // window of 410 by 310 with a 400 by 300 client asks for 650 by 490.
    const Rect outer = GetWindowRect(wnd);
    SetWindowPos(wnd, 0, 0, BackgroundBitmap.Width() + outer.Width() - Client.Width(),
                 BackgroundBitmap.Height() + outer.Height() - Client.Height(), PosNoMove | PosNoZOrder);
    Client = GetClientRect(wnd);
  } else {
    BackgroundBitmap.Reset(0, 0);
  }
  MakeBuffers();
  if (BackgroundBitmap.Valid() && BackBuffer.Valid())
    CopyPixels(BackBuffer, 0, 0, BackBuffer.Width(), BackBuffer.Height(), BackgroundBitmap, 0, 0);
  BandsInBackBuffer = false;
  PlotDrawnKnown = false;
  InvalidateRect(wnd, nullptr);
  return 0;
}

// The picture comes from the back buffer, but the overlay is drawn straight onto the screen
// afterwards. It can thus change or vanish without the curves being drawn again.
void ZRGraph2D::OnPaint(plat::Canvas& screen, const plat::PaintInfo& paint) {
  if (RedrawWhenShown) {
    RedrawWhenShown = false;
    PaintPlotAndAxes(false);
    // Beyond this paint's rectangle the screen still shows the old picture.
    InvalidateRect(Window, nullptr);
  }
  widgets::CopyUpdateRect(screen, paint, BackBuffer);
  PaintOverlay(screen, paint.update);
}

void ZRGraph2D::OnEnterSizeMove() { Resizing = true; }

// Buffers and regions follow the new Client, and both must be ready before painting. An empty
// size, as when minimised, skips the painting but leaves FullRepaintNeeded set. During a drag the
// paint waits for the message loop; otherwise it is forced at once.
void ZRGraph2D::OnSize(int width, int height, int) {
  if (!Window) return;
  Client = {0, 0, width, height};
  MakeBuffers();
  BuildRegions();
  RecomputeTicks();
  FullRepaintNeeded = 1;
  if (!Client.Empty()) {
    PaintFrame(false);
    PaintPlotAndAxes(false);
    InvalidateRect(Window, nullptr);
    if (!Resizing) UpdateWindow(Window);
  }
}

void ZRGraph2D::OnMove(int, int) {}

void ZRGraph2D::OnExitSizeMove() {
  Resizing = false;
  FullRepaintNeeded = 1;
  PaintPlot(true);
}

// Each tick lowers every hold count by one, so at 200 ms a count of 10 reaches zero after 2
// seconds. Counts continue below zero, and nothing is repainted here.
void ZRGraph2D::OnTimer(intptr_t id) {
  if (id != kPeakTimerId) return;
  for (auto& set : Sets)
    if (set->HasPeaks())
      for (int& h : set->Hold) --h;
}

void ZRGraph2D::OnMouseHover(int, int) {}
void ZRGraph2D::OnKeyDown(intptr_t, intptr_t) {}
void ZRGraph2D::OnKeyUp(intptr_t, intptr_t) {}
void ZRGraph2D::OnCommand(intptr_t, intptr_t) {}
intptr_t ZRGraph2D::OnAppMessage(plat::Wnd, uint32_t, intptr_t, intptr_t) { return 0; }
void ZRGraph2D::UserDraw(plat::Canvas&, const plat::Matrix&, const plat::Matrix&) {}

// Needed after any change to the sets or their peak modes. PeakTimer records whether the timer
// runs, so an unchanged need returns early and does not restart the interval. With no sets the
// need is false and a running timer stops.
void ZRGraph2D::UpdatePeakTimer() {
  const bool need = std::any_of(Sets.begin(), Sets.end(), [](const auto& s) { return s->HasPeaks(); });
  if (!Window || need == PeakTimer) return;
  if (need) SetTimer(Window, kPeakTimerId, kPeakTimerMs);
  else KillTimer(Window, kPeakTimerId);
  PeakTimer = need;
}

}  // namespace graph
