// Input routing: raw input from the backend turned into messages for the topmost visible,
// enabled window under the pointer (or the capture), double clicks, pointer tracking (leave and
// hover), the keyboard state, focus, capture and the cursor.
#include "platform/WindowSystem.h"

namespace plat {
namespace detail {

// Slots 1, 2 and 4 are the mouse buttons, which ProcessInput writes on pointer events; the other
// two slots serve both the left and the right key.
uint32_t KeyFlags() {
  const System& s = Sys();
  uint32_t f = 0;
  if (s.keys[1]) f |= KeyFlagLButton;
  if (s.keys[2]) f |= KeyFlagRButton;
  if (s.keys[4]) f |= KeyFlagMButton;
  if (s.keys[KeyShift]) f |= KeyFlagShift;
  if (s.keys[KeyControl]) f |= KeyFlagControl;
  return f;
}

namespace {

// The topmost visible, enabled window under a point of w's client area (w itself when no
// child takes it); the point comes back in that window's client coordinates.
WindowRec* HitTest(WindowRec* w, int* x, int* y) {
  // Children are stored bottom to top, so the walk runs backwards and the first hit wins. A hidden
  // or disabled child lets the point through to what lies beneath it.
  for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) {
    WindowRec* c = *it;
    if (!c->visible || !c->enabled || !c->rect.Contains(*x, *y)) continue;
    *x -= c->rect.left + c->frameL;
    *y -= c->rect.top + c->frameT;
    // A point on the child's frame still counts as the child: with left 10 and frameL 2, x = 11
    // comes back as -1.
    return HitTest(c, x, y);
  }
  return w;
}

}  // namespace

void SendLeave(uintptr_t id) {
  WindowRec* r = Find(id);
  if (!r || !(r->track & TrackLeave)) return;
  // Tracking is one-shot. The bits go before the dispatch, so a handler that asks for tracking
  // again keeps its new request.
  r->track &= ~(TrackLeave | TrackHover);
  Dispatch(r, MsgMouseLeave, 0, 0);
}

// The window under the pointer changed: the old one hears it left, once.
void SetHot(uintptr_t id) {
  System& s = Sys();
  if (s.hot == id) return;
  const uintptr_t old = s.hot;
  // Stored before the leave message goes out, so TrackMouseEvent called from that handler already
  // compares against the new window.
  s.hot = id;
  if (old) SendLeave(old);
}

Point ToClient(WindowRec* r, Point screen) { return ScreenToClient(r->Handle(), screen); }

void ProcessInput(const InputEvent& e) {
  System& s = Sys();
  if (e.kind == InputEvent::Key) {
    // The mask keeps the index inside the key table; the messages carry the unmasked code.
    const int vk = e.vk & 0xFF;
    const bool was = s.keys[vk];
    s.keys[vk] = e.down;
    if (vk == KeyLShift || vk == KeyRShift) s.keys[KeyShift] = e.down;
    if (vk == KeyLControl || vk == KeyRControl) s.keys[KeyControl] = e.down;
    WindowRec* f = Find(s.focus);
    if (!f) return;
    if (e.down) {
      // The low 1 is the repeat count; bit 30 says the key was already down, as in auto-repeat. A
      // key up sets bits 30 and 31.
      const intptr_t lp = 1 | (was ? (intptr_t{1} << 30) : 0);
      Dispatch(f, MsgKeyDown, e.vk, lp);
      // The key-down handler may have moved the focus or destroyed its window, so the character
      // goes to whichever window has the focus now.
      if (e.ch && (f = Find(s.focus))) Dispatch(f, MsgChar, e.ch, lp);
    } else {
      Dispatch(f, MsgKeyUp, e.vk, 1 | (intptr_t{3} << 30));
    }
    return;
  }
  WindowRec* top = Find(e.top);
  if (!top || top->foreign) return;
  if (e.kind == InputEvent::PointerGone) {
    SetHot(0);
    return;
  }
  // Kept in screen coordinates, so that a capture window elsewhere can convert it to its own.
  s.pointer = ClientToScreen(top->Handle(), {e.x, e.y});
  // Buttons 0, 1, 2 map to slots 1, 2, 4. The state changes before any message is sent, so
  // KeyFlags includes the button on its press and no longer on its release.
  if (e.kind == InputEvent::Down && e.button < 3) s.keys[e.button == 0 ? 1 : e.button == 1 ? 2 : 4] = true;
  if (e.kind == InputEvent::Up && e.button < 3) s.keys[e.button == 0 ? 1 : e.button == 1 ? 2 : 4] = false;

  WindowRec* under = nullptr;
  if (top->visible && top->enabled && Rect{0, 0, top->ClientWidth(), top->ClientHeight()}.Contains(e.x, e.y)) {
    int x = e.x, y = e.y;
    under = HitTest(top, &x, &y);
  }
  // The hot window follows the pointer even during a capture; only the messages below are
  // redirected.
  SetHot(under ? under->id : 0);
  // Each move restarts the hover wait, so RunPiece reports a hover only after hoverMs without
  // movement.
  if (under && e.kind == InputEvent::Move && (under->track & TrackHover)) under->hoverSince = NowMs();

  WindowRec* target = s.capture ? Find(s.capture) : under;
  if (!target) return;
  // SendTo looks the id up for each message, so a handler that destroys the window during the
  // first send makes the second a no-op.
  const uintptr_t tid = target->id;
  const Point p = ToClient(target, s.pointer);
  const intptr_t lp = MakeParam(p.x, p.y);
  switch (e.kind) {
    case InputEvent::Move:
      if (!s.capture) SendTo(tid, MsgSetCursor, ToValue(target->Handle()), HitClient);
      SendTo(tid, MsgMouseMove, KeyFlags(), lp);
      break;
    case InputEvent::Down: {
      // The middle button only updates the key state; no message is sent for it.
      if (e.button > 1) break;
      const int64_t now = NowMs();
      // A double click needs a class that asks for it, plus the same window and button, close
      // enough in time and place to the stored press.
      const bool dbl = (target->cls && (target->cls->style & ClassDblClks)) && s.lastDownWnd == tid &&
                       s.lastDownButton == e.button && now - s.lastDownTime <= DoubleClickMs &&
                       std::abs(s.pointer.x - s.lastDownPoint.x) <= DoubleClickDistance / 2 &&
                       std::abs(s.pointer.y - s.lastDownPoint.y) <= DoubleClickDistance / 2;
      if (dbl) {
        // Forgetting the press makes a third quick click a plain one: four fast clicks give down,
        // double, down, double.
        s.lastDownWnd = 0;
      } else {
        s.lastDownWnd = tid;
        s.lastDownButton = e.button;
        s.lastDownTime = now;
        s.lastDownPoint = s.pointer;
      }
      const uint32_t msg = e.button == 0 ? (dbl ? MsgLButtonDblClk : MsgLButtonDown)
                                         : (dbl ? MsgRButtonDblClk : MsgRButtonDown);
      SendTo(tid, msg, KeyFlags(), lp);
      break;
    }
    case InputEvent::Up:
      if (e.button > 1) break;
      SendTo(tid, e.button == 0 ? MsgLButtonUp : MsgRButtonUp, KeyFlags(), lp);
      break;
    case InputEvent::Wheel:
      // Unlike the other pointer messages, the wheel carries the position in screen coordinates.
      SendTo(tid, MsgMouseWheel, MakeParam(static_cast<int>(KeyFlags()), e.delta),
             MakeParam(s.pointer.x, s.pointer.y));
      break;
    default:
      break;
  }
}


// Takes no lock, and RunPiece pops the queue without one, so call it on the window thread.
void QueueInput(const InputEvent& e) { Sys().input.push_back(e); }

void NativeFocusLost(WindowRec* top) {
  System& s = Sys();
  if (top && s.focus && InSubtree(s.focus, top)) {
    // Saved before the focus is cleared, so that NativeFocusGained can return it to the same
    // child.
    top->lastFocus = s.focus;
    SetFocus(nullptr);
  }
  if (top && s.capture && InSubtree(s.capture, top)) ReleaseCapture();
}

namespace {
// Set while the focus moves because the window server moved it: the server is not asked again.
bool FocusFromServer = false;
}  // namespace

void NativeFocusGained(WindowRec* top) {
  System& s = Sys();
  if (!top || top->dying || !top->visible || !top->enabled) return;
  if (s.focus && InSubtree(s.focus, top)) return;
  const WindowRec* last = Find(top->lastFocus);
  // The remembered window may have been destroyed, hidden, disabled or moved elsewhere since; the
  // top-level window then takes the focus itself.
  const bool usable = last && !last->dying && last->enabled && last->visible && InSubtree(last->id, top);
  FocusFromServer = true;
  SetFocus(usable ? last->Handle() : top->Handle());
  FocusFromServer = false;
}

void NativeCaptionPress(WindowRec* top) {
  if (!top) return;
  const Rect wr = GetWindowRect(top->Handle());
  // The press is reported at the middle of the caption: left 100, width 300, top 50 and frameT 24
  // give (250, 62).
  SendTo(top->id, MsgNcLButtonDown, HitCaption, MakeParam(wr.left + wr.Width() / 2, wr.top + top->frameT / 2));
}

}  // namespace detail

using namespace detail;

// ---------------------------------------------------------------- input state

Wnd SetFocus(Wnd w) {
  System& s = Sys();
  const uintptr_t old = s.focus;
  WindowRec* r = nullptr;
  if (w) {
    r = Live(w);
    // A refused request leaves the current focus untouched.
    if (!r || r->dying || !r->enabled) {
      Fail(r ? Error::Refused : Error::InvalidWindow);
      return nullptr;
    }
  }
  const uintptr_t id = r ? r->id : 0;
  if (id == old) return reinterpret_cast<Wnd>(old);
  // Set before either message, so handlers that call GetFocus see the new window.
  s.focus = id;
  // Into another top-level window: the server's keyboard focus goes with it.
  if (r && !FocusFromServer) {
    WindowRec* before = Find(old);
    WindowRec* top = TopOf(r);
    if (top && (!before || TopOf(before) != top)) s.backend->TopLevelFocused(top);
  }
  if (old) SendTo(old, MsgKillFocus, static_cast<intptr_t>(id), 0);
  // The kill-focus handler may have moved the focus again; this window then no longer has it and
  // hears nothing.
  if (id && s.focus == id) SendTo(id, MsgSetFocus, static_cast<intptr_t>(old), 0);
  return reinterpret_cast<Wnd>(old);
}

Wnd GetFocus() { return reinterpret_cast<Wnd>(Sys().focus); }

Wnd SetCapture(Wnd w) {
  System& s = Sys();
  WindowRec* r = Live(w);
  const uintptr_t old = s.capture;
  if (!r) {
    Fail(Error::InvalidWindow);
    return nullptr;
  }
  s.capture = r->id;
  if (old && old != r->id) SendTo(old, MsgCaptureChanged, 0, static_cast<intptr_t>(r->id));
  // Looked up afresh, as the handler of the message above may have released or moved the capture.
  if (WindowRec* c = Find(s.capture)) s.backend->CaptureChanged(TopOf(c), true);
  return reinterpret_cast<Wnd>(old);
}

bool ReleaseCapture() {
  System& s = Sys();
  if (!s.initialised || !s.capture) return true;
  const uintptr_t old = s.capture;
  // Cleared before the message, so a handler that calls ReleaseCapture again finds nothing to
  // release.
  s.capture = 0;
  s.backend->CaptureChanged(nullptr, false);
  SendTo(old, MsgCaptureChanged, 0, 0);
  return true;
}

Wnd GetCapture() { return reinterpret_cast<Wnd>(Sys().capture); }

bool TrackMouseEvent(Wnd w, uint32_t flags, int hoverMs) {
  WindowRec* r = Live(w);
  if (!r) {
    Fail(Error::InvalidWindow);
    return false;
  }
  const uint32_t bits = flags & (TrackLeave | TrackHover);
  // Cancelling drops only the kinds named in flags; the other request stays armed.
  if (flags & TrackCancel) {
    r->track &= ~bits;
    return true;
  }
  if ((bits & TrackLeave) && Sys().hot != r->id) {
    // Asking while the pointer is elsewhere answers at once, as the pointer is already out.
    PostMessage(w, MsgMouseLeave, 0, 0);
    return true;
  }
  r->track |= bits;
  if (bits & TrackHover) {
    r->hoverMs = hoverMs > 0 ? hoverMs : HoverDefaultMs;
    r->hoverSince = NowMs();
  }
  return true;
}

// Reports the state as of the last input event processed, not events still queued; codes outside 0
// to 255 read as up.
bool IsKeyDown(int virtualKey) {
  if (virtualKey < 0 || virtualKey > 255) return false;
  return Sys().keys[virtualKey];
}

Point GetCursorPos() { return Sys().pointer; }

// Only records the choice. RunOne compares it with the shown cursor after each piece of work, so
// several changes within one piece reach the backend at most once.
Cursor SetCursor(Cursor c) {
  System& s = Sys();
  const Cursor old = s.cursor;
  s.cursor = c;
  return old;
}

Cursor GetCurrentCursor() { return Sys().cursor; }

}  // namespace plat
