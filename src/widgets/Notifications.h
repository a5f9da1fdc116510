// Messages by which widgets report to their parent window, and the one place where their
// parameters are packed and unpacked. Unless a widget says otherwise, wParam is 0 and lParam is
// the sending widget's own window handle, by which the parent tells senders apart.
#pragma once

#include <cstdint>

#include "platform/Platform.h"

namespace widgets {

enum Notification : uint32_t {
  NotifyClicked = 0x8040,          // clicked / activated; a check box puts its new state in wParam
  NotifyDragToggle = 0x8041,       // drag-toggle started (wParam 1, lParam new state) or ended (wParam 0)
  NotifyValueChanged = 0x8042,     // sent; wParam widget id, lParam const float* (new minus old)
  NotifyTrackRightButton = 0x8043, // right button pressed (wParam 1) or released (0) on the track
  NotifyRowChosen = 0x8044,        // list row chosen by click or Enter; wParam the row
  NotifyShiftDown = 0x8045,        // Shift pressed while the widget has the focus
  NotifyShiftUp = 0x8046,          // Shift released
  // An edit box's value committed or stepped, wParam const double*. It shares the Shift-release
  // number (a plain Shift release carries wParam 0): a receiver tells the two apart by wParam,
  // through CommittedValue.
  NotifyValueCommitted = NotifyShiftUp,
  NotifyThumbDrag = 0x8047,        // sent; thumb drag started (lParam 1) or ended (0), wParam widget id
  NotifyDoubleClick = 0x8048,
  NotifyPointerEntered = 0x8049,
  NotifyPointerLeft = 0x804A,
  NotifyPointerMoved = 0x804B,
  NotifyFocusLost = 0x804C,
  NotifyListHidden = 0x8064,       // to the list's owner
  NotifyListRightButton = 0x8065,  // wParam the current row
  NotifyItemChosen = 0x8066,       // sent; wParam the item index
  NotifyUnitSwitched = 0x80C8,     // wParam the new unit (0 samples, 1 seconds)
};

// ---- Sending ----
// Queues a notification from the widget `from` to `to`; lParam carries the sender.
inline bool PostNotification(plat::Wnd to, Notification code, plat::Wnd from, intptr_t wParam = 0) {
  return to && plat::PostMessage(to, code, wParam, plat::ToValue(from));
}
// Notifications whose lParam is not the sender (the sliders' value and drag reports).
inline intptr_t SendNotificationRaw(plat::Wnd to, Notification code, intptr_t wParam, intptr_t lParam) {
  return to ? plat::SendMessage(to, code, wParam, lParam) : 0;
}
inline intptr_t SendNotification(plat::Wnd to, Notification code, plat::Wnd from, intptr_t wParam = 0) {
  return SendNotificationRaw(to, code, wParam, plat::ToValue(from));
}
// A slider's value report: sent, so the float it points at lives on the sender's stack.
inline intptr_t SendValueChanged(plat::Wnd to, int widgetId, float difference) {
  return SendNotificationRaw(to, NotifyValueChanged, widgetId, reinterpret_cast<intptr_t>(&difference));
}
// An edit box's commit: posted, so the double it points at is the box's own stored value.
inline bool PostValueCommitted(plat::Wnd to, plat::Wnd from, const double* value) {
  return PostNotification(to, NotifyValueCommitted, from, reinterpret_cast<intptr_t>(value));
}

// Shift pressed (down) or released while `from` has the focus: 0x8045 / 0x8046 to `to`. Other
// keys report nothing.
inline void PostShiftKey(plat::Wnd to, plat::Wnd from, intptr_t vk, bool down) {
  if (vk == plat::KeyShift || vk == plat::KeyLShift || vk == plat::KeyRShift)
    PostNotification(to, down ? NotifyShiftDown : NotifyShiftUp, from);
}
// The pointer moved over `from`: the first move after it came in reports entered and asks for
// the leave message.
inline void PointerMovedOver(bool& inside, plat::Wnd to, plat::Wnd from) {
  if (inside) return;
  inside = true;
  PostNotification(to, NotifyPointerEntered, from);
  plat::TrackMouseEvent(from, plat::TrackLeave);
}
// The leave message: the pointer is out, and `to` hears of it.
inline void PointerLeft(bool& inside, plat::Wnd to, plat::Wnd from) {
  inside = false;
  PostNotification(to, NotifyPointerLeft, from);
}

// ---- Receiving ----
inline plat::Wnd NotificationSender(intptr_t lParam) { return plat::FromValue(lParam); }
// The number a notification carries in wParam: a check box's new state, a chosen row or item,
// a list's current row, the new unit.
inline int NotifiedIndex(intptr_t wParam) { return static_cast<int>(wParam); }
// The committed value of an edit box's NotifyValueCommitted (null for a plain Shift release).
inline const double* CommittedValue(intptr_t wParam) { return reinterpret_cast<const double*>(wParam); }

}  // namespace widgets
