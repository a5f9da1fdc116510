// The window base: creation, the message routing to the operation table with its fixed
// handling, and painting from the back buffer.
#include "widgets/BaseWnd.h"

namespace widgets {

using namespace plat;

// Creation runs inside this constructor: CreateWindow sends MsgCreate to WindowProc, which calls
// OnCreate, so Window, the back buffer and the first drawing are in place before CreateWindow
// returns. When the class cannot be acquired or the window cannot be created, the object still
// exists but GetWnd() returns null.
BaseWnd::BaseWnd(plat::Wnd parent, int left, int top, int right, int bottom, int backgroundBitmapId,
                 uint32_t backgroundColor, uint32_t style, uint32_t exStyle)
    : ParentWindow(parent), BackgroundColor(backgroundColor), BackgroundBitmapId(backgroundBitmapId) {
  if (!AcquireWindowClass(kBaseWndClass, &BaseWnd::WindowProc)) return;
  // Set only after a successful acquire, so that the destructor releases exactly what this object
  // holds.
  ClassHeld = true;
  // Passing this as the creation parameter is the only way WindowProc can find the object before
  // OnCreate has bound it to the window.
  plat::Wnd w = CreateWindow(exStyle, kBaseWndClass, "", style, left, top, right - left,
                             bottom - top, parent, 0, reinterpret_cast<intptr_t>(this));
  if (!w) {
    // OnCreate may already have stored a handle before creation failed, and the destructor must
    // not work on that stale handle.
    Window = nullptr;
    return;
  }
  if (style & StyleVisible) ShowWindow(w, true);
  UpdateWindow(w);
}

BaseWnd::~BaseWnd() {
  // Messages sent while the window goes away must not reach an object being destroyed.
  DestroyWidgetWindow(Window);
  // The class is given back only after the window that uses it is gone.
  if (ClassHeld) ReleaseWindowClass(kBaseWndClass);
}

// Takes the object from the creation parameter for MsgCreate and from the window's user data for
// every other message. Messages that arrive before MsgCreate find no user data and get the default
// handling.
intptr_t BaseWnd::WindowProc(plat::Wnd wnd, uint32_t msg, intptr_t wParam, intptr_t lParam) {
  if (msg == MsgCreate) {
    const auto* info = reinterpret_cast<const CreateInfo*>(lParam);
    auto* self = info ? reinterpret_cast<BaseWnd*>(info->param) : nullptr;
    if (!self) return DefWindowProc(wnd, msg, wParam, lParam);
    return self->OnCreate(wnd);
  }
  auto* self = reinterpret_cast<BaseWnd*>(GetUserData(wnd));
  if (!self) return DefWindowProc(wnd, msg, wParam, lParam);
  return self->Dispatch(wnd, msg, wParam, lParam);
}

intptr_t BaseWnd::Dispatch(plat::Wnd wnd, uint32_t msg, intptr_t wParam, intptr_t lParam) {
  const uint32_t keys = static_cast<uint32_t>(wParam);
  switch (msg) {
    case MsgPaint:
      return HandlePaint(wnd, [this](Canvas& screen, const PaintInfo& paint) { OnPaint(screen, paint); });
    case MsgSize: OnSize(LoWord(lParam), HiWord(lParam), static_cast<int>(wParam)); return 0;
    case MsgLButtonDown:
      TakeFocusOnPress(wnd);
      OnLButtonDown(ParamX(lParam), ParamY(lParam), keys);
      return 0;
    case MsgLButtonUp: OnLButtonUp(ParamX(lParam), ParamY(lParam), keys); return 0;
    case MsgLButtonDblClk: OnLButtonDblClk(ParamX(lParam), ParamY(lParam), keys); return 0;
    case MsgRButtonDown:
      TakeFocusOnPress(wnd);
      OnRButtonDown(ParamX(lParam), ParamY(lParam), keys);
      return 0;
    case MsgRButtonUp: OnRButtonUp(ParamX(lParam), ParamY(lParam), keys); return 0;
    case MsgMouseMove: OnMouseMove(ParamX(lParam), ParamY(lParam), keys); return 0;
    case MsgMouseWheel: {
      // Wheel messages carry screen coordinates, unlike the other mouse messages, so they are
      // converted before the handler sees them.
      const Point p = ScreenToClient(wnd, {ParamX(lParam), ParamY(lParam)});
      OnMouseWheel(p.x, p.y, wParam);
      return 0;
    }
    case MsgNcLButtonDblClk: OnNcLButtonDblClk(wParam, lParam); return 0;
    case MsgNcLButtonDown: OnNcLButtonDown(wParam, lParam); return 0;
    case MsgMouseLeave: OnMouseLeave(); return 0;
    case MsgKillFocus: OnKillFocus(); return 0;
    case MsgSetFocus:
      RaiseToTop(wnd);
      OnSetFocus();
      return 0;
    case MsgMouseHover: OnMouseHover(ParamX(lParam), ParamY(lParam)); return 0;
    case MsgKeyDown: return OnKeyDown(wParam, lParam);
    case MsgKeyUp: return OnKeyUp(wParam, lParam);
    case MsgCommand:
      OnCommand(wParam, lParam);
      // The default handling follows even when OnCommand has dealt with the command.
      return DefWindowProc(wnd, msg, wParam, lParam);
    case MsgTimer: OnTimer(wParam, lParam); return 0;
    case MsgClose:
      // A result of 0 stops the close here; with any other, the default handling destroys the
      // window, which then brings MsgDestroy.
      if (OnClose() == 0) return 0;
      return DefWindowProc(wnd, msg, wParam, lParam);
    case MsgShowWindow: OnShowWindow(wParam); return 0;
    case MsgNotify: OnNotify(wParam, lParam); return 0;
    case MsgEnterSizeMove: OnEnterSizeMove(); return 0;
    case MsgExitSizeMove: OnExitSizeMove(); return 0;
    case MsgMove: OnMove(ParamX(lParam), ParamY(lParam)); return 0;
    case MsgEnable: Draw(true); return 0;
    // Inside a dialog, this answer makes keys such as Tab, Enter and the arrows arrive here as key
    // messages instead of moving the focus.
    case MsgGetDlgCode: return DlgCodeWantAllKeys;
    case MsgDestroy:  // destroyed from outside (a close that went through)
      return HandleDestroy(wnd, Window, wParam, lParam);
    default:
      // With MsgApp at 0x8000, message 0x8001 goes to OnAppMessage, while 0x0401 gets the default
      // handling.
      if (msg >= MsgApp) return OnAppMessage(wnd, msg, wParam, lParam);
      return DefWindowProc(wnd, msg, wParam, lParam);
  }
}

intptr_t BaseWnd::OnCreate(plat::Wnd wnd) {
  Window = wnd;
  // Binding comes before the resize below, because messages sent by SetWindowPos are already
  // routed through the user data.
  SetUserData(wnd, reinterpret_cast<intptr_t>(this));
  BackgroundBrush = ColorRef(BackgroundColor);
  if (BackgroundBitmapId != 0 && LoadBitmapResource(BackgroundBitmapId, &BackgroundBitmap) &&
      BackgroundBitmap.Width() > 0 && BackgroundBitmap.Height() > 0) {
    // The client area takes the bitmap's size; the frame around it stays as it is.
    const Rect outer = GetWindowRect(wnd), client = GetClientRect(wnd);
    // Outer size minus client size is the frame. With an outer width of 110 and a client width of
    // 100, a 200-pixel bitmap gives an outer width of 210.
    SetWindowPos(wnd, 0, 0, BackgroundBitmap.Width() + outer.Width() - client.Width(),
                 BackgroundBitmap.Height() + outer.Height() - client.Height(),
                 PosNoMove | PosNoZOrder);
  } else {
    BackgroundBitmap.Reset(0, 0);
  }
  // The client area is measured again because the resize may have changed it, and the back buffer
  // must match the final size.
  const Rect client = GetClientRect(wnd);
  BackBuffer.Reset(client.Width(), client.Height(), true);
  if (!BackgroundBitmap.Valid()) BackBuffer.Fill(BackgroundBrush);
  Draw(true);
  return 0;
}

void BaseWnd::OnPaint(plat::Canvas& screen, const plat::PaintInfo& paint) {
  CopyUpdateRect(screen, paint, BackBuffer);
}

// Overwrites the whole back buffer, so content must be drawn after this call. Passing false lets a
// caller add that content first and then show everything at once with ShowBackBuffer.
void BaseWnd::Draw(bool show) {
  if (BackBuffer.Valid()) {
    if (BackgroundBitmap.Valid()) {
      Canvas(BackBuffer).Copy(0, 0, BackBuffer.Width(), BackBuffer.Height(), BackgroundBitmap, 0, 0);
    } else {
      BackBuffer.Fill(BackgroundBrush);
    }
  }
  if (show) ShowBackBuffer();
}

void BaseWnd::ShowBackBuffer() { ShowNow(Window); }

// The back buffer keeps its creation size here; a derived class that can be resized has to reset
// it and draw again.
void BaseWnd::OnSize(int, int, int) {}
void BaseWnd::OnLButtonDown(int, int, uint32_t) {}
void BaseWnd::OnLButtonUp(int, int, uint32_t) {}
void BaseWnd::OnLButtonDblClk(int, int, uint32_t) {}
void BaseWnd::OnRButtonDown(int, int, uint32_t) {}
void BaseWnd::OnRButtonUp(int, int, uint32_t) {}
void BaseWnd::OnMouseMove(int, int, uint32_t) {}
void BaseWnd::OnMouseWheel(int, int, intptr_t) {}
void BaseWnd::OnNcLButtonDblClk(intptr_t, intptr_t) {}
void BaseWnd::OnNcLButtonDown(intptr_t, intptr_t) {}
void BaseWnd::OnMouseLeave() {}
void BaseWnd::OnKillFocus() {}
void BaseWnd::OnSetFocus() {}
void BaseWnd::Reserved(int) {}
void BaseWnd::OnMouseHover(int, int) {}
// The 0 goes back as the message result, and Dispatch does not pass key messages on to the default
// handling.
intptr_t BaseWnd::OnKeyDown(intptr_t, intptr_t) { return 0; }
intptr_t BaseWnd::OnKeyUp(intptr_t, intptr_t) { return 0; }
void BaseWnd::OnCommand(intptr_t, intptr_t) {}
void BaseWnd::OnTimer(intptr_t, intptr_t) {}
intptr_t BaseWnd::OnAppMessage(plat::Wnd, uint32_t, intptr_t, intptr_t) { return 0; }
// Nonzero lets the close go ahead; an override returns 0 to keep the window open.
int BaseWnd::OnClose() { return 1; }
void BaseWnd::OnShowWindow(intptr_t) {}
void BaseWnd::OnNotify(intptr_t, intptr_t) {}
void BaseWnd::OnEnterSizeMove() {}
void BaseWnd::OnExitSizeMove() {}
void BaseWnd::OnMove(int, int) {}

}  // namespace widgets
