// The vertical slider of the channel strips: a background bitmap with a track and a thumb image
// (a PNG, possibly a strip of frames) moving along it. The value is a float from the minimum
// (thumb at the track's bottom) to the maximum (top), mapped linearly to the thumb's pixel
// position. Dragging the thumb, pressing and moving on the track, the wheel (1, 4 with Ctrl, 8
// with Shift pixels a notch) and the arrow keys move it; a double click returns it to the middle
// of the range it was built with. Every change by the user is sent to the parent as a value
// difference (0x8042).
//
// The right-button and follow-pointer modes are not built: nothing in the plug-in uses them.
#pragma once

#include <cstdint>

#include "platform/Platform.h"
#include "widgets/GdiPlusBitmap.h"
#include "widgets/WidgetClass.h"

namespace widgets {

class SliderPngWnd {
 public:
  // No window when the background bitmap cannot be loaded; a thumb that does not load is not
  // drawn. thumbType "PNG" loads a PNG resource, any other a BITMAP.
  SliderPngWnd(plat::Wnd parent, int id, int left, int top, int right, int bottom,
               int backgroundBitmapId, int trackLeft, int trackTop, int trackRight,
               int trackBottom, int thumbId, const char* thumbType, float minimum, float maximum,
               int frameCount);
  SliderPngWnd(const SliderPngWnd&) = delete;
  SliderPngWnd& operator=(const SliderPngWnd&) = delete;
  ~SliderPngWnd();

  plat::Wnd GetWnd() const { return Window; }
  float GetValue() const { return Value; }
  float GetMinimum() const { return Minimum; }
  float GetMaximum() const { return Maximum; }
  float GetDefault() const { return Default; }
  int GetPosition() const { return Position; }
  bool IsDragging() const { return Dragging; }
  // The thumb's rectangle in client coordinates (where it is drawn and can be grabbed).
  plat::Rect ThumbRect() const;

  // None of these notifies the parent; all redraw.
  void SetValue(float value);
  void SetMinimum(float minimum);  // ignored when equal to the maximum
  void SetMaximum(float maximum);  // ignored when equal to the minimum
  // Moves the thumb by pixels (clamped to the track) and returns the new value.
  float MoveBy(int pixels);
  // Places the thumb at pixel y (clamped) and sends the value difference; ignored at the
  // current position.
  void MoveTo(int y);
  void SetFrame(int frame);
  void Enable(bool enable);

  static intptr_t WindowProc(plat::Wnd wnd, uint32_t msg, intptr_t wParam, intptr_t lParam);

 private:
  template <class T>
  friend intptr_t RouteToWidget(plat::Wnd, uint32_t, intptr_t, intptr_t);
  intptr_t Dispatch(plat::Wnd wnd, uint32_t msg, intptr_t wParam, intptr_t lParam);
  void PlaceForValue();      // position from the value, pulling the value onto the range
  float ValueAt(int pos) const;
  void SendChange(float before);
  // A move the user made: MoveBy, then the change reported.
  void UserMoveBy(int pixels);
  void Draw();
  void OnLButtonDown(int x, int y);
  void EndDrag();  // releases the mouse and reports the drag's end
  void OnMouseMove(int x, int y, uint32_t keys);
  void OnKeyDown(intptr_t vk);

  plat::Wnd Window = nullptr;
  plat::Wnd ParentWindow = nullptr;
  int Id = 0;
  int Position = 0;
  float Value = 0, Maximum = 0, Minimum = 0, Default = 0;
  plat::Surface BackBuffer, Background;
  CGdiPlusBitmapResource Thumb;
  plat::Rect Track;  // left, top, right, bottom as given
  int ThumbWidth = 0, ThumbHeight = 0;
  bool Dragging = false;
  plat::Point LastPoint;
  int Frames = 1, Frame = 0;
  bool FirstMoveSeen = false;
  WindowClassHold ClassHold;
};

}  // namespace widgets
