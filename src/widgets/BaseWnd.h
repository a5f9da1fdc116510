// BaseWnd: the root of the plug-in's windows. A child window of the class
// "ZR_MYBASEWND_Quellin" whose messages are routed to a fixed table of 29 overridable
// operations, and which paints from an off-screen back buffer: everything is drawn into the
// back buffer, and painting only copies the update rectangle to the screen.
//
// The window is created by the constructor, so the messages of creation (OnCreate and the
// first Draw) reach BaseWnd's own operations; a derived class finishes its set-up in its own
// constructor.
#pragma once

#include <cstdint>

#include "platform/Platform.h"
#include "widgets/WidgetClass.h"

namespace widgets {

class BaseWnd {
 public:
  // The window lies at (left, top) with size (right - left, bottom - top). A background bitmap
  // (resource number, 0 for none) sizes the client area to the bitmap; without one the back
  // buffer is filled with the background colour (a COLORREF, 0x00BBGGRR).
  BaseWnd(plat::Wnd parent, int left, int top, int right, int bottom, int backgroundBitmapId,
          uint32_t backgroundColor, uint32_t style = kDefaultWidgetStyle, uint32_t exStyle = 0);
  BaseWnd(const BaseWnd&) = delete;
  BaseWnd& operator=(const BaseWnd&) = delete;
  virtual ~BaseWnd();

  plat::Wnd GetWnd() const { return Window; }
  plat::Wnd GetParentWnd() const { return ParentWindow; }
  uint32_t GetBackgroundColor() const { return BackgroundColor; }
  const plat::Surface& GetBackBuffer() const { return BackBuffer; }

  // ---- The operation table, in slot order ----
  virtual intptr_t OnCreate(plat::Wnd wnd);                                // 0  create
  virtual void OnPaint(plat::Canvas& screen, const plat::PaintInfo& paint); // 1  paint
  virtual void OnSize(int width, int height, int sizeType);                // 2  size
  virtual void OnLButtonDown(int x, int y, uint32_t keys);                 // 3
  virtual void OnLButtonUp(int x, int y, uint32_t keys);                   // 4
  virtual void OnLButtonDblClk(int x, int y, uint32_t keys);               // 5
  virtual void OnRButtonDown(int x, int y, uint32_t keys);                 // 6
  virtual void OnRButtonUp(int x, int y, uint32_t keys);                   // 7
  virtual void OnMouseMove(int x, int y, uint32_t keys);                   // 8
  virtual void OnMouseWheel(int x, int y, intptr_t wParam);                // 9  client x, y
  virtual void OnNcLButtonDblClk(intptr_t wParam, intptr_t lParam);        // 10
  virtual void OnNcLButtonDown(intptr_t wParam, intptr_t lParam);          // 11
  virtual void OnMouseLeave();                                             // 12
  virtual void OnKillFocus();                                              // 13
  virtual void OnSetFocus();                                               // 14
  virtual void Reserved(int value);                                        // 15 never called
  virtual void OnMouseHover(int x, int y);                                 // 16
  virtual intptr_t OnKeyDown(intptr_t wParam, intptr_t lParam);            // 17 result returned
  virtual intptr_t OnKeyUp(intptr_t wParam, intptr_t lParam);              // 18 result returned
  virtual void OnCommand(intptr_t wParam, intptr_t lParam);                // 19
  virtual void OnTimer(intptr_t id, intptr_t lParam);                      // 20
  // 21: every message from 0x8000 up; its result is returned.
  virtual intptr_t OnAppMessage(plat::Wnd wnd, uint32_t msg, intptr_t wParam, intptr_t lParam);
  virtual int OnClose();                                                   // 22 0 keeps the window
  virtual void OnShowWindow(intptr_t wParam);                              // 23
  virtual void OnNotify(intptr_t wParam, intptr_t lParam);                 // 24
  virtual void OnEnterSizeMove();                                          // 25
  virtual void OnExitSizeMove();                                           // 26
  virtual void OnMove(int x, int y);                                       // 27
  // 28: repaints the back buffer with the background and, when show is set, puts it on screen.
  // Also called on an enable change, so that every widget shows its enabled or disabled look.
  virtual void Draw(bool show);

  // The window procedure of the class: finds the object bound to the window.
  static intptr_t WindowProc(plat::Wnd wnd, uint32_t msg, intptr_t wParam, intptr_t lParam);

 protected:
  // Invalidates the whole window (no erase) and paints it now.
  void ShowBackBuffer();

  plat::Wnd Window = nullptr;
  plat::Wnd ParentWindow = nullptr;
  plat::Surface BackBuffer;        // client size; everything is drawn here
  plat::Surface BackgroundBitmap;  // only with a background bitmap
  uint32_t BackgroundColor = 0;    // COLORREF
  plat::Argb BackgroundBrush = 0;
  int BackgroundBitmapId = 0;

 private:
  intptr_t Dispatch(plat::Wnd wnd, uint32_t msg, intptr_t wParam, intptr_t lParam);
  bool ClassHeld = false;
};

}  // namespace widgets
