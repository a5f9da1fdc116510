// The PNG slider: value and position, drawing, and the pointer, wheel and keys.
#include "widgets/Slider.h"

#include <algorithm>

#include "widgets/Notifications.h"

namespace widgets {

using namespace plat;

// Maps a value to a vertical thumb position inside Track, with Maximum at the top, and draws
// background and thumb into BackBuffer. Drags, wheel and arrow keys all end in UserMoveBy, which
// moves by pixels, derives Value from Position and sends the parent the difference. SetValue and
// the range setters go the other way, from Value to Position, and send nothing. The constructor
// loads both pictures and places the thumb before creating the window, because MsgCreate draws at
// once.
SliderPngWnd::SliderPngWnd(Wnd parent, int id, int left, int top, int right, int bottom,
                           int backgroundBitmapId, int trackLeft, int trackTop, int trackRight,
                           int trackBottom, int thumbId, const char* thumbType, float minimum,
                           float maximum, int frameCount)
    : ParentWindow(parent),
      Id(id),
      Value((minimum + maximum) / 2),
      Maximum(maximum),
      Minimum(minimum),
      Default((minimum + maximum) / 2),
      Track{trackLeft, trackTop, trackRight, trackBottom},
      Frames(frameCount > 0 ? frameCount : 1) {
  if (Thumb.Load(thumbId, thumbType ? thumbType : "") && Thumb.Bitmap()) {
    // The frames lie side by side: a strip 120 pixels wide with 4 frames gives 30 each. Frames is
    // at least 1, so the division holds.
    ThumbWidth = Thumb.Bitmap()->Width() / Frames;
    ThumbHeight = Thumb.Bitmap()->Height();
  }
  PlaceForValue();
  // Without the background no window is created, whereas a missing thumb only leaves its size at
  // zero.
  if (!LoadBitmapResource(backgroundBitmapId, &Background)) return;
  if (!ClassHold.Acquire(kSliderPngClass, &SliderPngWnd::WindowProc)) return;
  const Wnd w = CreateWindow(0, kSliderPngClass, "", kDefaultWidgetStyle, left, top, right - left,
                             bottom - top, parent, id, reinterpret_cast<intptr_t>(this));
  if (w) ShowWindow(w, true);
}

SliderPngWnd::~SliderPngWnd() { DestroyWidgetWindow(Window); }

intptr_t SliderPngWnd::WindowProc(Wnd wnd, uint32_t msg, intptr_t wParam, intptr_t lParam) {
  return RouteToWidget<SliderPngWnd>(wnd, msg, wParam, lParam);
}

intptr_t SliderPngWnd::Dispatch(Wnd wnd, uint32_t msg, intptr_t wParam, intptr_t lParam) {
  const int x = ParamX(lParam), y = ParamY(lParam);
  switch (msg) {
    case MsgCreate:
      BindWidget(wnd, Window, this, BackBuffer);
      Draw();
      return 0;
    case MsgPaint:
      return HandlePaint(wnd, [this](Canvas& screen, const PaintInfo& paint) {
        CopyUpdateRect(screen, paint, BackBuffer);
      });
    case MsgLButtonDown: OnLButtonDown(x, y); return 0;
    case MsgMouseMove: OnMouseMove(x, y, static_cast<uint32_t>(wParam)); return 0;
    case MsgLButtonUp:
      if (Dragging) EndDrag();
      return 0;
    case MsgCaptureChanged:
      // The mouse was taken away mid-drag (the slider was disabled, another window took it):
      // the drag is over, and later moves must not move the thumb.
      if (Dragging && FromValue(lParam) != wnd) EndDrag();
      return 0;
    case MsgLButtonDblClk: {
      const float before = Value;
      SetValue(Default);
      // Sent even when the value was already Default; the difference is then 0.
      SendChange(before);
      return 0;
    }
    case MsgRButtonDown: SetFocus(wnd); return 0;
    case MsgMouseWheel: {
      const int keys = LoWord(wParam);
      const int step = (keys & KeyFlagShift) ? 8 : (keys & KeyFlagControl) ? 4 : 1;
      // Up is negative because y grows downwards. One WheelDelta with Control gives -4 pixels, and
      // Shift wins when both are held.
      UserMoveBy(-(WheelDistance(wParam) * step) / WheelDelta);
      return 0;
    }
    case MsgKeyDown: OnKeyDown(wParam); return 0;
    case MsgKeyUp: PostShiftKey(ParentWindow, wnd, wParam, false); return 0;
    case MsgKillFocus: PostNotification(ParentWindow, NotifyFocusLost, wnd); return 0;
    // The thumb is drawn only while the window is enabled.
    case MsgEnable: Draw(); return 0;
    case MsgGetDlgCode: return DlgCodeWantAllKeys;
    case MsgDestroy: return HandleDestroy(wnd, Window, wParam, lParam);
    default: return DefWindowProc(wnd, msg, wParam, lParam);
  }
}

// Drawing and hit testing share this rectangle. For a track from 10 to 30 and a thumb of 12 by 21
// at Position 100, left is 15 and top is 90.
Rect SliderPngWnd::ThumbRect() const {
  const int left = (Track.left + Track.right - ThumbWidth) / 2 + 1;
  const int top = Position - ThumbHeight / 2;
  return {left, top, left + ThumbWidth, top + ThumbHeight};
}

void SliderPngWnd::PlaceForValue() {
  const int t = Track.top, b = Track.bottom;
  const float range = Maximum - Minimum;
  // With a track from 20 to 120 and a range of 0 to 10, the value 2.5 lands at 120 - 2.5 * 10 =
  // 95. An empty range puts the thumb at the bottom.
  const float pos = range != 0 ? b - (Value - Minimum) * ((b - t) / range) : static_cast<float>(b);
  // A value far outside the range must not overflow the conversion.
  if (!(pos >= static_cast<float>(t))) {
    // Value is pulled back along with Position, so 12 in a range of 0 to 10 becomes 10. The
    // negated comparison also brings a NaN here.
    Position = t;
    Value = Maximum;
  } else if (!(pos <= static_cast<float>(b))) {
    Position = b;
    Value = Minimum;
  } else {
    // Only Position loses its fraction; Value stays exact until the thumb is moved.
    Position = static_cast<int>(pos);
  }
}

float SliderPngWnd::ValueAt(int pos) const {
  const int t = Track.top, b = Track.bottom;
  if (b == t) return Minimum;
  // The inverse of PlaceForValue: 95 on that same track gives 2.5 again.
  return Minimum - (pos - b) * (Maximum - Minimum) / (b - t);
}

void SliderPngWnd::SendChange(float before) { SendValueChanged(ParentWindow, Id, Value - before); }

void SliderPngWnd::Draw() {
  if (!BackBuffer.Valid()) return;
  {
    Canvas c(BackBuffer);
    // Copying the whole background also erases the thumb's previous place.
    c.Copy(0, 0, BackBuffer.Width(), BackBuffer.Height(), Background, 0, 0);
    if (Window && IsEnabled(Window) && Thumb.Bitmap() && Frame < Frames) {
      const Rect r = ThumbRect();
      c.DrawImagePart(*Thumb.Bitmap(), static_cast<float>(r.left), static_cast<float>(r.top),
                      Frame * ThumbWidth, 0, ThumbWidth, ThumbHeight);
    }
  }
  ShowNow(Window);
}

void SliderPngWnd::SetValue(float value) {
  if (value == Value) return;
  Value = value;
  PlaceForValue();
  Draw();
}

void SliderPngWnd::SetMinimum(float minimum) {
  // Equal limits are refused, as they would leave no range. Value is kept unless it falls outside:
  // 3 becomes 5 when Minimum rises to 5.
  if (minimum == Maximum) return;
  Minimum = minimum;
  PlaceForValue();
  Draw();
}

void SliderPngWnd::SetMaximum(float maximum) {
  if (maximum == Minimum) return;
  Maximum = maximum;
  PlaceForValue();
  Draw();
}

float SliderPngWnd::MoveBy(int pixels) {
  if (pixels == 0) return Value;
  // The clamp needs Track.top to be no greater than Track.bottom.
  Position = std::clamp(Position + pixels, Track.top, Track.bottom);
  Value = ValueAt(Position);
  Draw();
  return Value;
}

void SliderPngWnd::MoveTo(int y) {
  if (y != Position) UserMoveBy(y - Position);
}

void SliderPngWnd::UserMoveBy(int pixels) {
  const float before = Value;
  MoveBy(pixels);
  // At an end of the track the thumb cannot move further, yet a report still goes out.
  SendChange(before);
}

void SliderPngWnd::SetFrame(int frame) {
  if (frame < 0 || frame >= Frames || frame == Frame) return;
  Frame = frame;
  Draw();
}

void SliderPngWnd::Enable(bool enable) {
  if (!Window) return;
  EnableWindow(Window, enable);
  Draw();
}

void SliderPngWnd::OnLButtonDown(int x, int y) {
  SetFocus(Window);
  if (Dragging || !ThumbRect().Contains(x, y)) return;
  // Capture keeps the moves coming when the pointer leaves the window during a drag.
  SetCapture(Window);
  Dragging = true;
  LastPoint = {x, y};
  SendNotificationRaw(ParentWindow, NotifyThumbDrag, Id, 1);
}

void SliderPngWnd::EndDrag() {
  // Cleared first, because ReleaseCapture brings MsgCaptureChanged, whose handler would otherwise
  // end the drag again. The GetCapture test spares a capture that another window has taken.
  Dragging = false;
  if (GetCapture() == Window) ReleaseCapture();
  SendNotificationRaw(ParentWindow, NotifyThumbDrag, Id, 0);
}

void SliderPngWnd::OnMouseMove(int x, int y, uint32_t keys) {
  if (Dragging) {
    if (y == LastPoint.y) return;
    // Moving by differences keeps the point where the thumb was grabbed under the pointer.
    const int pixels = y - LastPoint.y;
    LastPoint = {x, y};
    UserMoveBy(pixels);
    return;
  }
  if (!FirstMoveSeen) {
    FirstMoveSeen = true;
    return;
  }
  // The equality means the left button alone, so holding Shift or Control as well stops the thumb
  // from jumping to the pointer.
  if (keys == KeyFlagLButton && Track.Contains(x, y)) MoveTo(y);
}

void SliderPngWnd::OnKeyDown(intptr_t vk) {
  PostShiftKey(ParentWindow, Window, vk, true);
  if (vk != KeyUp && vk != KeyDown) return;
  int step = vk == KeyUp ? 2 : -2;
  // Up moves 2 pixels, 4 with Control and 8 with Shift; here Control wins over Shift, unlike in
  // the wheel handler.
  if (IsKeyDown(KeyControl)) step *= 2;
  else if (IsKeyDown(KeyShift)) step *= 4;
  UserMoveBy(-step);
}

}  // namespace widgets
