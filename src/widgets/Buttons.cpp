// The push button, the check box and the multi-state indicator.
#include "widgets/Buttons.h"

#include "widgets/Notifications.h"

namespace widgets {

using namespace plat;

// ---- BtnWnd ----

BtnWnd::BtnWnd(Wnd parent, int x, int y, int frameCount, int stripId, bool visible)
    : ParentWindow(parent), Frames(frameCount > 0 ? frameCount : 1) {
  if (!LoadBitmapResource(stripId, &Strip) || Strip.Width() <= 0) return;
  FrameWidth = Strip.Width() / Frames;
  ButtonRect = {0, 0, FrameWidth, Strip.Height()};
  if (!ClassHold.Acquire(kBtnWndClass, &BtnWnd::WindowProc)) return;
  const Wnd w = CreateWindow(0, kBtnWndClass, "", kDefaultWidgetStyle, x, y, FrameWidth,
                             Strip.Height(), parent, 0, reinterpret_cast<intptr_t>(this));
  if (w) ShowWindow(w, visible);
}

BtnWnd::~BtnWnd() { DestroyWidgetWindow(Window); }

intptr_t BtnWnd::WindowProc(Wnd wnd, uint32_t msg, intptr_t wParam, intptr_t lParam) {
  return RouteToWidget<BtnWnd>(wnd, msg, wParam, lParam);
}

intptr_t BtnWnd::Dispatch(Wnd wnd, uint32_t msg, intptr_t wParam, intptr_t lParam) {
  const int x = ParamX(lParam), y = ParamY(lParam);
  const uint32_t keys = static_cast<uint32_t>(wParam);
  switch (msg) {
    case MsgCreate:
      BindWidget(wnd, Window, this, BackBuffer);
      Redraw();
      return 0;
    case MsgPaint:
      return HandlePaint(wnd, [this](Canvas& screen, const PaintInfo& paint) {
        CopyUpdateRect(screen, paint, BackBuffer);
      });
    case MsgLButtonDown:
      TakeFocusOnPress(wnd);
      OnLButtonDown(x, y, keys);
      return 0;
    case MsgLButtonUp: OnLButtonUp(x, y, keys); return 0;
    case MsgMouseMove: OnMouseMove(x, y, keys); return 0;
    case MsgKeyUp: OnKeyUp(wParam); return 0;
    case MsgKeyDown: OnKeyDown(wParam); return 0;
    case MsgMouseLeave: OnMouseLeave(); return 0;
    case MsgMouseHover: OnMouseHover(x, y); return 0;
    case MsgSetFocus: RaiseToTop(wnd); return 0;
    case MsgSize:
    case MsgCommand: return 0;
    case MsgDestroy: return HandleDestroy(wnd, Window, wParam, lParam);
    default: return DefWindowProc(wnd, msg, wParam, lParam);
  }
}

void BtnWnd::Redraw() {
  ++DrawCount;
  if (BackBuffer.Valid() && CurrentFrame >= 0 && CurrentFrame < Frames)
    Canvas(BackBuffer).Copy(0, 0, FrameWidth, Strip.Height(), Strip, CurrentFrame * FrameWidth, 0);
  ShowNow(Window);
}

void BtnWnd::SetFrame(int state) {
  const int frame = Window && !IsEnabled(Window) ? state + 2 : state;
  if (frame == CurrentFrame) return;
  CurrentFrame = frame;
  Redraw();
}

void BtnWnd::OnLButtonDown(int, int, uint32_t) {
  SetCapture(Window);
  Pressed = true;
  CurrentFrame = FramePressed;
  Redraw();
}

void BtnWnd::OnLButtonUp(int x, int y, uint32_t) {
  if (!Pressed) return;
  Pressed = false;
  ReleaseCapture();
  CurrentFrame = FrameNormal;
  Redraw();
  if (Inside(x, y)) PostNotification(ParentWindow, NotifyClicked, Window);
}

void BtnWnd::OnMouseMove(int x, int y, uint32_t) {
  if (!Pressed) return;
  const int frame = Inside(x, y) ? FramePressed : FrameNormal;
  if (frame == CurrentFrame) return;
  CurrentFrame = frame;
  Redraw();
}

void BtnWnd::OnKeyUp(intptr_t vk) {
  PostShiftKey(ParentWindow, Window, vk, false);
}

void BtnWnd::OnKeyDown(intptr_t vk) {
  PostShiftKey(ParentWindow, Window, vk, true);
}

void BtnWnd::OnMouseLeave() { PostNotification(ParentWindow, NotifyPointerLeft, Window); }

void BtnWnd::OnMouseHover(int, int) {}

void BtnWnd::Enable(bool enable) {
  if (Window) EnableWindow(Window, enable);
  // Disabling takes the mouse away: a press held then is over, and no later release is its end.
  if (!enable) Pressed = false;
  CurrentFrame = enable ? FrameNormal : FrameDisabled;
  Redraw();
}

// ---- ChkWnd ----

ChkWnd::ChkWnd(Wnd parent, int x, int y, int frameCount, int stripId, bool visible)
    : BtnWnd(parent, x, y, frameCount, stripId, visible) {
  CurrentFrame = Unchecked;
  Redraw();
}

void ChkWnd::OnLButtonDown(int, int, uint32_t) {
  CurrentFrame = CurrentFrame == Checked ? Unchecked : Checked;
  Redraw();
  PostNotification(ParentWindow, NotifyClicked, Window, CurrentFrame);
}

void ChkWnd::OnLButtonUp(int, int, uint32_t) {}

void ChkWnd::OnMouseMove(int, int, uint32_t) {
  TrackMouseEvent(Window, TrackLeave);
  PostNotification(ParentWindow, NotifyPointerMoved, Window);
}

void ChkWnd::Enable(bool enable) {
  if (Window) EnableWindow(Window, enable);
  const bool disabled = Window && !IsEnabled(Window);
  CurrentFrame = (CurrentFrame & 1) | (disabled ? 2 : 0);
  Redraw();
}

// ---- MultiStateWnd ----

MultiStateWnd::MultiStateWnd(Wnd parent, int left, int top, int right, int bottom, int stripId,
                             int initialState, int states, int /*cycleIntervalMs: auto-cycle is not built*/)
    : BaseWnd(parent, left, top, right, bottom, stripId, 0),
      States(states > 0 ? states : 1),
      State(initialState >= 0 && initialState < (states > 0 ? states : 1) ? initialState : 0) {
  if (!Window) return;
  if (BackgroundBitmap.Valid()) {
    FrameWidth = BackgroundBitmap.Width() / States;
    const Rect outer = GetWindowRect(Window), client = GetClientRect(Window);
    SetWindowPos(Window, 0, 0, FrameWidth + outer.Width() - client.Width(),
                 BackgroundBitmap.Height() + outer.Height() - client.Height(), PosNoMove | PosNoZOrder);
  }
  const Rect client = GetClientRect(Window);
  BackBuffer.Reset(client.Width(), client.Height(), true);
  Ready = true;
  Draw(true);
}

MultiStateWnd::~MultiStateWnd() {
  if (Window) KillTimer(Window, 1);
}

void MultiStateWnd::SetState(int n) {
  if (n == State || n < 0 || n >= States) return;
  State = n;
  Draw(true);
}

void MultiStateWnd::Draw(bool show) {
  if (!Ready) return;  // the base's own first drawing, before the window has one state's size
  ++DrawCount;
  if (BackBuffer.Valid()) {
    if (BackgroundBitmap.Valid()) {
      Canvas(BackBuffer).Copy(0, 0, FrameWidth, BackgroundBitmap.Height(), BackgroundBitmap,
                              State * FrameWidth, 0);
    } else {
      BackBuffer.Fill(MakeArgb(255, 0, 0, 0));
    }
  }
  if (show) ShowBackBuffer();
}

void MultiStateWnd::OnLButtonDown(int x, int y, uint32_t) {
  if (Window && GetClientRect(Window).Contains(x, y)) PostNotification(ParentWindow, NotifyClicked, Window);
}

void MultiStateWnd::OnMouseMove(int, int, uint32_t) {
  PointerMovedOver(PointerInside, ParentWindow, Window);
}

void MultiStateWnd::OnMouseLeave() {
  PointerLeft(PointerInside, ParentWindow, Window);
}

intptr_t MultiStateWnd::OnKeyDown(intptr_t vk, intptr_t) {
  PostShiftKey(ParentWindow, Window, vk, true);
  return 0;
}

intptr_t MultiStateWnd::OnKeyUp(intptr_t vk, intptr_t) {
  PostShiftKey(ParentWindow, Window, vk, false);
  return 0;
}

}  // namespace widgets
