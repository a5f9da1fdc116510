// The bitmap-drawn buttons. BtnWnd: a push button whose looks are frames of a horizontal strip
// (0 normal, 1 pressed, 2 disabled); a click is a press and a release inside. ChkWnd: a check
// box on BtnWnd whose frame is the check state plus 2 when disabled. MultiStateWnd: a BaseWnd
// showing one of N states of a strip, clickable, reporting the pointer entering and leaving.
//
// The auto-repeat of BtnWnd, the drag-toggle mode and hand cursor of ChkWnd and the auto-cycle
// of MultiStateWnd are not built: nothing in the plug-in switches them on.
#pragma once

#include <cstdint>

#include "platform/Platform.h"
#include "widgets/BaseWnd.h"
#include "widgets/WidgetClass.h"

namespace widgets {

class BtnWnd {
 public:
  enum Frame : int { FrameNormal = 0, FramePressed = 1, FrameDisabled = 2 };

  // A button of one frame's size at (x, y); no window when the strip cannot be loaded.
  BtnWnd(plat::Wnd parent, int x, int y, int frameCount, int stripId, bool visible);
  BtnWnd(const BtnWnd&) = delete;
  BtnWnd& operator=(const BtnWnd&) = delete;
  virtual ~BtnWnd();

  plat::Wnd GetWnd() const { return Window; }
  int GetFrame() const { return CurrentFrame; }
  int FrameCount() const { return Frames; }
  bool IsPressed() const { return Pressed; }
  int Draws() const { return DrawCount; }  // how often the button was drawn

  // Shows frame `state` (plus 2 while disabled); redraws only when the frame changes.
  void SetFrame(int state);

  // ---- The operation table, in slot order ----
  virtual void OnLButtonDown(int x, int y, uint32_t keys);  // 0
  virtual void OnLButtonUp(int x, int y, uint32_t keys);    // 1
  virtual void OnMouseMove(int x, int y, uint32_t keys);    // 2
  virtual void OnKeyUp(intptr_t vk);                        // 3
  virtual void OnKeyDown(intptr_t vk);                      // 4
  virtual void OnMouseLeave();                              // 5
  virtual void OnMouseHover(int x, int y);                  // 6
  virtual void Enable(bool enable);                         // 7

  static intptr_t WindowProc(plat::Wnd wnd, uint32_t msg, intptr_t wParam, intptr_t lParam);

 protected:
  // The current frame into the back buffer (a frame the strip does not have leaves the last
  // picture), then on screen.
  void Redraw();
  bool Inside(int x, int y) const { return ButtonRect.Contains(x, y); }

  plat::Wnd Window = nullptr;
  plat::Wnd ParentWindow = nullptr;
  plat::Rect ButtonRect;
  plat::Surface BackBuffer, Strip;
  int FrameWidth = 0, Frames = 1, CurrentFrame = FrameNormal;
  bool Pressed = false;
  int DrawCount = 0;

 private:
  template <class T>
  friend intptr_t RouteToWidget(plat::Wnd, uint32_t, intptr_t, intptr_t);
  intptr_t Dispatch(plat::Wnd wnd, uint32_t msg, intptr_t wParam, intptr_t lParam);
  WindowClassHold ClassHold;
};

class ChkWnd : public BtnWnd {
 public:
  enum Frame : int { Unchecked = 0, Checked = 1, UncheckedDisabled = 2, CheckedDisabled = 3 };

  ChkWnd(plat::Wnd parent, int x, int y, int frameCount, int stripId, bool visible);
  bool IsChecked() const { return (CurrentFrame & 1) != 0; }

  void OnLButtonDown(int x, int y, uint32_t keys) override;
  void OnLButtonUp(int x, int y, uint32_t keys) override;
  void OnMouseMove(int x, int y, uint32_t keys) override;
  void Enable(bool enable) override;
};

class MultiStateWnd : public BaseWnd {
 public:
  // A window of one state's size (strip width / states by strip height) at (left, top).
  MultiStateWnd(plat::Wnd parent, int left, int top, int right, int bottom, int stripId,
                int initialState, int states, int cycleIntervalMs);
  ~MultiStateWnd() override;

  // Ignored for the current state and for n outside 0..states-1.
  void SetState(int n);
  int GetState() const { return State; }
  int StateCount() const { return States; }
  int Draws() const { return DrawCount; }

  void Draw(bool show) override;
  void OnLButtonDown(int x, int y, uint32_t keys) override;
  void OnMouseMove(int x, int y, uint32_t keys) override;
  void OnMouseLeave() override;
  intptr_t OnKeyDown(intptr_t vk, intptr_t lParam) override;
  intptr_t OnKeyUp(intptr_t vk, intptr_t lParam) override;

 private:
  int FrameWidth = 0, States = 1, State = 0;
  bool PointerInside = false, Ready = false;
  int DrawCount = 0;
};

}  // namespace widgets
