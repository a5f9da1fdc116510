// The text line: creation, the routing of its messages to its operations, and drawing.
#include "widgets/TextLineWndGDIP.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "widgets/Notifications.h"

namespace widgets {

using namespace plat;

Align AlignmentFromCode(int code) {
  return code == 1 ? Align::Center : code == 2 ? Align::Far : Align::Near;
}

// Works on a copy of the font, measuring again after each step. From size 8 it tries 7.75, 7.5 and
// so on; 4.25 may still step to 4.0, but 3.75 would fall below half, so 4.0 is returned even if
// the text is still too wide.
Font FittingFont(Canvas& c, const char* text, const Font& font, float width, TextHint hint) {
  // Quarter points down to half the size: below that a text is no longer read, and it is
  // better cut than shrunk further.
  Font f = font;
  while (c.MeasureString(text, f, hint).width > width && f.size - 0.25f >= font.size / 2) f.size -= 0.25f;
  return f;
}

// The window gets this object as its creation parameter, and Window is set in OnCreate, not from
// the handle returned here. A null text becomes empty, and a long one is cut to 1022 bytes where
// SetText would refuse it. As this is a constructor, the Draw it leads to is this class's own, not
// a subclass's override.
TextLineWndGDIP::TextLineWndGDIP(Wnd parent, int originX, int originY, int left, int top,
                                 int right, int bottom, int backgroundBitmapId, Argb background,
                                 const char* text, int alignment, Argb textColor,
                                 uint32_t extraStyle, uint32_t exStyle)
    : ParentWindow(parent),
      BackgroundBitmapId(backgroundBitmapId),
      Text(text ? std::string(text).substr(0, kMaxText - 1) : std::string()),
      Alignment(AlignmentFromCode(alignment)),
      Origin{static_cast<float>(originX), static_cast<float>(originY)},
      BackBrush(background),
      TextBrush(textColor) {
  if (!ClassHold.Acquire(kTextLineClass, &TextLineWndGDIP::WindowProc)) return;
  const Wnd w = CreateWindow(exStyle, kTextLineClass, Text.c_str(), kDefaultWidgetStyle | extraStyle, left,
                             top, right - left, bottom - top, parent, 0,
                             reinterpret_cast<intptr_t>(this));
  if (!w) return;
  ShowWindow(w, true);
}

// The body runs before the members go, so the window is destroyed before ClassHold gives up the
// window class.
TextLineWndGDIP::~TextLineWndGDIP() { DestroyWidgetWindow(Window); }

intptr_t TextLineWndGDIP::WindowProc(Wnd wnd, uint32_t msg, intptr_t wParam, intptr_t lParam) {
  return RouteToWidget<TextLineWndGDIP>(wnd, msg, wParam, lParam);
}

// Turns window messages into calls of the virtual operations, so a subclass changes behaviour by
// overriding those and not by handling messages itself.
intptr_t TextLineWndGDIP::Dispatch(Wnd wnd, uint32_t msg, intptr_t wParam, intptr_t lParam) {
  const uint32_t keys = static_cast<uint32_t>(wParam);
  switch (msg) {
    case MsgCreate: return OnCreate(wnd);
    case MsgPaint:
      return HandlePaint(wnd, [this](Canvas& screen, const PaintInfo& paint) { OnPaint(screen, paint); });
    case MsgKeyDown: return OnKeyDown(wParam, lParam);
    case MsgKeyUp: return OnKeyUp(wParam, lParam);
    case MsgLButtonDown:
      TakeFocusOnPress(wnd);
      OnLButtonDown(ParamX(lParam), ParamY(lParam), keys);
      return 0;
    case MsgLButtonDblClk: OnLButtonDblClk(ParamX(lParam), ParamY(lParam), keys); return 0;
    case MsgMouseWheel: {
      // The wheel message carries screen coordinates, unlike the other mouse messages here, so
      // they are converted first.
      const Point p = ScreenToClient(wnd, {ParamX(lParam), ParamY(lParam)});
      OnMouseWheel(p.x, p.y, wParam);
      return 0;
    }
    case MsgCommand:
      OnCommand(wParam, lParam);
      // The default procedure still sees the command after OnCommand.
      return DefWindowProc(wnd, msg, wParam, lParam);
    case MsgMouseLeave: OnMouseLeave(); return 0;
    case MsgKillFocus: OnKillFocus(); return 0;
    case MsgSetFocus:
      // Raises the window however the focus arrived, not just after a press.
      RaiseToTop(wnd);
      OnSetFocus();
      return 0;
    case MsgMouseMove: OnMouseMove(ParamX(lParam), ParamY(lParam), keys); return 0;
    // Without this answer a dialog would keep keys such as Tab and the arrows for its own
    // navigation.
    case MsgGetDlgCode: return DlgCodeWantAllKeys;
    case MsgDestroy: return HandleDestroy(wnd, Window, wParam, lParam);
    default:
      // These messages never reach the default procedure; what OnAppMessage returns is the answer.
      if (msg >= MsgApp) return OnAppMessage(wnd, msg, wParam, lParam);
      return DefWindowProc(wnd, msg, wParam, lParam);
  }
}

intptr_t TextLineWndGDIP::OnCreate(Wnd wnd) {
  // Must come first: FillBackground needs Window, and Draw needs the back buffer made here.
  BindWidget(wnd, Window, this, BackBuffer);
  FillBackground();
  Draw(true);
  return 0;
}

void TextLineWndGDIP::FillBackground() {
  if (!Window) return;
  // Number 0 skips the load; a bitmap that fails to load falls through to the plain colour.
  if (BackgroundBitmapId != 0 && LoadBitmapResource(BackgroundBitmapId, &Background)) return;
  const Rect client = GetClientRect(Window);
  Background.Reset(client.Width(), client.Height(), true);
  Background.Fill(BackBrush);
}

void TextLineWndGDIP::Resize(int width, int height) {
  if (!Window) return;
  // The window is sized first because both buffers take their size from its client area. The zero
  // position is ignored under PosNoMove.
  SetWindowPos(Window, 0, 0, width, height, PosNoMove | PosNoZOrder);
  const Rect client = GetClientRect(Window);
  BackBuffer.Reset(client.Width(), client.Height(), true);
  FillBackground();
  Draw(true);
}

bool TextLineWndGDIP::Inside(int x, int y) const {
  return Window && GetClientRect(Window).Contains(x, y);
}

void TextLineWndGDIP::Draw(bool show) {
  if (!BackBuffer.Valid()) return;
  {
    Canvas c(BackBuffer);
    // Only this part is restored from the background, at the same coordinates in both surfaces.
    // The text is not clipped to it, so an area smaller than the text leaves old glyphs outside
    // it.
    const Rect area = Area.Empty() ? GetClientRect(Window) : Area;
    c.Copy(area.left, area.top, area.Width(), area.Height(), Background, area.left, area.top);
    // Starting again from TextFont at each draw lets a shrunk text grow back once a shorter one
    // fits.
    ShownFont = TextFont;
    if (!Text.empty()) {
      TextFormat fmt;
      fmt.align = Alignment;
      fmt.hint = Hint;
      if (FitWidth > 0) ShownFont = FittingFont(c, Text.c_str(), TextFont, static_cast<float>(FitWidth), Hint);
      c.DrawString(Text.c_str(), ShownFont, Origin, fmt, TextBrush);
    }
  }
  if (show) ShowNow(Window);
}

// The result is built in a local buffer before Text changes, so an argument may point into the
// current text, as from GetText.
bool TextLineWndGDIP::SetText(bool show, const char* format, ...) {
  if (!format) return false;
  char buffer[kMaxText + 1];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  // vsnprintf returns the full length even when it had to cut: 1022 is accepted, 1023 is refused.
  if (n < 0 || n >= kMaxText) return false;
  Text.assign(buffer, static_cast<size_t>(n));
  // The window's own text is the shown one, so that whoever reads windows reads what is shown.
  if (Window) SetWindowText(Window, Text.c_str());
  Draw(show);
  return true;
}

// A null face keeps the current one while size and style still change. Style 3 gives weight 700
// and italic.
void TextLineWndGDIP::SetFont(const char* face, float points, int style) {
  if (face) {
    const size_t n = strnlen(face, kMaxFace);
    // One byte stays free for the terminator; a longer face is cut to fit.
    const size_t room = sizeof TextFont.face - 1;
    std::memcpy(TextFont.face, face, n < room ? n : room);
    TextFont.face[n < room ? n : room] = 0;
  }
  TextFont.size = points;
  TextFont.unit = Font::Unit::Points;
  TextFont.weight = (style & 1) ? 700 : 400;
  TextFont.italic = (style & 2) != 0;
  OnFontChanged();
  Draw(true);
}

// The buffer must hold the returned length plus one. Calling with a null buffer first gives that
// length. The size is the widget's own, not the shrunk one in ShownFont.
int TextLineWndGDIP::GetFont(char* buffer, float* points) const {
  const int n = static_cast<int>(std::strlen(TextFont.face));
  if (buffer) std::memcpy(buffer, TextFont.face, static_cast<size_t>(n) + 1);
  if (points) *points = TextFont.size;
  return n;
}

void TextLineWndGDIP::SetTextColor(Argb color, bool show) {
  TextBrush = color;
  Draw(show);
}

void TextLineWndGDIP::SetBackColor(Argb color, bool show) {
  BackBrush = color;
  // With a bitmap number set, the colour is only stored and the picture stays.
  if (Background.Valid() && BackgroundBitmapId == 0) Background.Fill(BackBrush);
  Draw(show);
}

void TextLineWndGDIP::SetAlignment(int alignment, int originX, int originY, bool show) {
  Alignment = AlignmentFromCode(alignment);
  Origin = {static_cast<float>(originX), static_cast<float>(originY)};
  Draw(show);
}

void TextLineWndGDIP::SetTextRendering(TextHint hint, bool show) {
  Hint = hint;
  Draw(show);
}

void TextLineWndGDIP::SetArea(const Rect* area, bool show) {
  // The rectangle is copied, so the caller's need not outlive the call.
  Area = area ? *area : Rect{};
  Draw(show);
}

void TextLineWndGDIP::SetFitWidth(int pixels, bool show) {
  FitWidth = pixels > 0 ? pixels : 0;
  Draw(show);
}

void TextLineWndGDIP::OnPaint(Canvas& screen, const PaintInfo& paint) {
  CopyUpdateRect(screen, paint, BackBuffer);
}

// The key ends here: it is passed to PostShiftKey with true for down, and OnKeyUp passes false.
intptr_t TextLineWndGDIP::OnKeyDown(intptr_t vk, intptr_t) {
  PostShiftKey(ParentWindow, Window, vk, true);
  return 0;
}

intptr_t TextLineWndGDIP::OnKeyUp(intptr_t vk, intptr_t) {
  PostShiftKey(ParentWindow, Window, vk, false);
  return 0;
}

void TextLineWndGDIP::OnLButtonDown(int x, int y, uint32_t) {
  if (Inside(x, y)) PostNotification(ParentWindow, NotifyClicked, Window);
}

// Windows sends a normal press before the double click, so the parent has already been sent
// NotifyClicked by then.
void TextLineWndGDIP::OnLButtonDblClk(int x, int y, uint32_t) {
  if (Inside(x, y)) PostNotification(ParentWindow, NotifyDoubleClick, Window);
}

void TextLineWndGDIP::OnMouseWheel(int, int, intptr_t) {}
void TextLineWndGDIP::OnCommand(intptr_t, intptr_t) {}

void TextLineWndGDIP::OnMouseLeave() {
  PointerLeft(PointerInside, ParentWindow, Window);
}

void TextLineWndGDIP::OnKillFocus() {}
void TextLineWndGDIP::OnSetFocus() {}

// Shares PointerInside with OnMouseLeave; an override that skips this call also skips the report
// of the pointer entering.
void TextLineWndGDIP::OnMouseMove(int, int, uint32_t) {
  PointerMovedOver(PointerInside, ParentWindow, Window);
}

// Subclasses answer their own messages here; the base answers 0 to all of them.
intptr_t TextLineWndGDIP::OnAppMessage(Wnd, uint32_t, intptr_t, intptr_t) { return 0; }

}  // namespace widgets
