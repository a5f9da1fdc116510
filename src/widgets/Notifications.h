// Messages by which widgets report to their parent window. Unless a widget says otherwise,
// wParam is 0 and lParam is the sending widget's own window handle, by which the parent tells
// senders apart.
#pragma once

#include <cstdint>

namespace widgets {

enum Notification : uint32_t {
  NotifyClicked = 0x8040,          // clicked / activated; a check box puts its new state in wParam
  NotifyDragToggle = 0x8041,       // drag-toggle started (wParam 1, lParam new state) or ended (wParam 0)
  NotifyValueChanged = 0x8042,     // sent; wParam widget id, lParam const float* (new minus old)
  NotifyTrackRightButton = 0x8043, // right button pressed (wParam 1) or released (0) on the track
  NotifyRowChosen = 0x8044,        // list row chosen by click or Enter; wParam the row
  NotifyShiftDown = 0x8045,        // Shift pressed while the widget has the focus
  NotifyShiftUp = 0x8046,          // Shift released; from an edit box: value committed, wParam const double*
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

// The high word of the command an edit box's own edit control sends it for every key press.
constexpr int EditKeyPressCode = 0x8047;

}  // namespace widgets
