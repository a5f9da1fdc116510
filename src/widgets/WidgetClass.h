// The widget pattern's window classes: one class per widget kind, registered by the first live
// widget of the kind and unregistered by the last, and the pictures the widgets load by number.
#pragma once

#include <cstdint>

#include "platform/Platform.h"

namespace widgets {

inline constexpr const char* kBaseWndClass = "ZR_MYBASEWND_Quellin";
inline constexpr const char* kFrameWndClass = "ZR_MYFRAMEWND_Quellin";
inline constexpr const char* kBtnWndClass = "ZR_MYBTNWND_Quellin";
inline constexpr const char* kSliderClass = "ZR_SLIDERFX_Quellin";
inline constexpr const char* kSliderPngClass = "ZR_SLIDERPNGFX_Quellin";
inline constexpr const char* kGridWinClass = "ZR_GRIDWIN_Quellin";
inline constexpr const char* kTextLineClass = "ZR_TEXTLINEFX_Quellin";
inline constexpr const char* kProgressBarClass = "ZR_PROGRESSBAR_Quellin";
inline constexpr const char* kGraph2DClass = "ZR_MYGRAPH2D_Quellin";
inline constexpr const char* kLegendClass = "ZR_MYLEGEND_Quellin";

// The style a widget's window gets unless its creator passes one.
constexpr uint32_t kDefaultWidgetStyle =
    plat::StyleChild | plat::StyleVisible | plat::StyleClipSiblings | plat::StyleClipChildren;

// Counts one more live widget of the class and registers the class (double clicks, redraw on
// resize, arrow cursor, the plug-in's icon) when needed. A class that is already registered is
// taken as it is. False when the class neither exists nor can be registered; nothing is
// counted then.
bool AcquireWindowClass(const char* name, plat::WndProc proc);
// Counts one widget less; the last one unregisters the class.
void ReleaseWindowClass(const char* name);
// Live widgets of the class, as counted.
int LiveWidgets(const char* name);

// A BITMAP resource of the plug-in by number; false (and *out left invalid) when missing.
bool LoadBitmapResource(int id, plat::Surface* out);

// One widget's hold on its window class: acquired before the window is made, released when the
// widget goes.
class WindowClassHold {
 public:
  WindowClassHold() = default;
  WindowClassHold(const WindowClassHold&) = delete;
  WindowClassHold& operator=(const WindowClassHold&) = delete;
  ~WindowClassHold() {
    if (Name) ReleaseWindowClass(Name);
  }
  bool Acquire(const char* name, plat::WndProc proc) {
    if (Name) return true;
    if (!AcquireWindowClass(name, proc)) return false;
    Name = name;
    return true;
  }

 private:
  const char* Name = nullptr;
};

// The widget object a window of a widget class belongs to: on creation the creation parameter
// (which the widget then binds as the window's user data), afterwards that user data. Null for
// messages that arrive before the binding or after the widget let go of its window.
template <class T>
T* WidgetOf(plat::Wnd w, uint32_t msg, intptr_t lParam) {
  if (msg == plat::MsgCreate) {
    const auto* info = reinterpret_cast<const plat::CreateInfo*>(lParam);
    return info ? reinterpret_cast<T*>(info->param) : nullptr;
  }
  return reinterpret_cast<T*>(plat::GetUserData(w));
}

// The window procedure of a widget class: the message goes to the bound object's Dispatch
// (which T makes reachable with `friend`), or to the default procedure when none is bound.
template <class T>
intptr_t RouteToWidget(plat::Wnd wnd, uint32_t msg, intptr_t wParam, intptr_t lParam) {
  T* self = WidgetOf<T>(wnd, msg, lParam);
  return self ? self->Dispatch(wnd, msg, wParam, lParam) : plat::DefWindowProc(wnd, msg, wParam, lParam);
}

// On creation: the widget keeps its window, binds itself to it and makes its back buffer of the
// client size.
inline void BindWidget(plat::Wnd wnd, plat::Wnd& window, void* self, plat::Surface& backBuffer) {
  window = wnd;
  plat::SetUserData(wnd, reinterpret_cast<intptr_t>(self));
  const plat::Rect client = plat::GetClientRect(wnd);
  backBuffer.Reset(client.Width(), client.Height(), true);
}

// Unbinds the widget from its window (messages sent while it goes no longer reach the object)
// and destroys it.
inline void DestroyWidgetWindow(plat::Wnd& w) {
  if (w && plat::IsWindow(w)) {
    plat::SetUserData(w, 0);
    plat::DestroyWindow(w);
  }
  w = nullptr;
}

// ---- Handling every widget's window procedure shares ----
// Repaints the whole window now, from its back buffer (nothing for no window).
inline void ShowNow(plat::Wnd w) {
  if (!w) return;
  plat::InvalidateRect(w, nullptr);
  plat::UpdateWindow(w);
}
// Raises the window to the top of its siblings (no move, no size).
inline void RaiseToTop(plat::Wnd w) { plat::SetWindowPos(w, 0, 0, 0, 0, plat::PosNoMove | plat::PosNoSize | plat::PosTop); }
// A press on a widget that is enabled and not focused gives it the focus and raises it.
inline void TakeFocusOnPress(plat::Wnd w) {
  if (plat::GetFocus() != w && plat::IsEnabled(w)) {
    plat::SetFocus(w);
    RaiseToTop(w);
  }
}
// MsgPaint: opens painting and lets `paint`(canvas, info) copy from the back buffer.
template <class PaintFn>
intptr_t HandlePaint(plat::Wnd w, PaintFn&& paint) {
  plat::PaintInfo info;
  if (plat::Canvas* screen = plat::BeginPaint(w, &info)) {
    paint(*screen, info);
    plat::EndPaint(w, screen);
  }
  return 0;
}
// Copies the update rectangle from the back buffer to the screen.
inline void CopyUpdateRect(plat::Canvas& screen, const plat::PaintInfo& paint, const plat::Surface& backBuffer) {
  const plat::Rect& r = paint.update;
  if (r.Empty() || !backBuffer.Valid()) return;
  screen.Copy(r.left, r.top, r.Width(), r.Height(), backBuffer, r.left, r.top);
}
// MsgDestroy of a widget's window destroyed from outside: the object lets go of it and stays
// inert.
inline intptr_t HandleDestroy(plat::Wnd wnd, plat::Wnd& window, intptr_t wParam, intptr_t lParam) {
  if (wnd == window) {
    plat::SetUserData(wnd, 0);
    window = nullptr;
  }
  return plat::DefWindowProc(wnd, plat::MsgDestroy, wParam, lParam);
}


}  // namespace widgets
