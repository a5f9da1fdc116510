// The portable core of the window system: classes, the window tree, messages (sent, posted and
// sent from other threads), the loop, focus, capture, pointer tracking, timers, invalidation,
// painting and composition of each top-level window. Backends only feed it input and native
// events and present what it composed.
#include <cairo.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "platform/Core.h"

namespace plat {
namespace detail {
namespace {

// One row of the timer list, keyed by window and timer id together. RunPiece fires straight from
// this list instead of queueing ticks, so no MsgTimer can follow once the row is erased.
struct TimerRec {
  uintptr_t wnd;
  intptr_t id;
  int interval;
  // The moment of the next tick on the NowMs clock, in milliseconds, not a remaining delay.
  int64_t due;
};

struct Posted {
  // The handle's number, not a WindowRec pointer: the window may be destroyed while the message
  // waits, and SendTo then finds nothing and drops it.
  uintptr_t wnd;
  uint32_t msg;
  intptr_t wParam, lParam;
};

// A send from another thread, answered on the window thread.
struct CrossSend {
  uintptr_t wnd;
  uint32_t msg;
  intptr_t wParam, lParam;
  // Stays 0 when the window is gone before the request runs or when Shutdown gives the request up,
  // and the sender then gets that 0.
  intptr_t result = 0;
  // Read and written under System::mu. Each sender waits for its own flag, because the condition
  // variable is shared and also wakes it for other senders' answers.
  bool done = false;
};

struct CairoDeleter {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};
using CairoPtr = std::unique_ptr<cairo_t, CairoDeleter>;

struct System {
  bool initialised = false;
  BackendKind kind = BackendKind::Headless;
  std::unique_ptr<Backend> backend;
  std::thread::id windowThread;

  std::unordered_map<std::string, std::unique_ptr<ClassRec>> classes;  // key: lower-case name
  // Owns the window records, foreign wrappers included; tops, parent and children only borrow the
  // pointers. A record keeps its address until it is erased, which any message handler may cause,
  // so code that has sent a message looks the window up again by id.
  std::unordered_map<uintptr_t, std::unique_ptr<WindowRec>> windows;
  std::vector<WindowRec*> tops;  // bottom first
  // Windows that may have something to paint. Entries can be stale or belong to hidden windows:
  // RunPiece drops the stale ones and keeps the hidden ones for when they show.
  std::set<uintptr_t> needPaint;
  std::deque<InputEvent> input;
  std::vector<TimerRec> timers;
  // Owns the canvases that BeginPaint and GetWindowCanvas hand out as raw pointers; EndPaint and
  // ReleaseWindowCanvas end their life.
  std::vector<std::pair<uintptr_t, std::unique_ptr<Canvas>>> canvases;

  // Handle numbers, 0 for none. `hot` is the window really under the pointer and goes on changing
  // while another window holds the capture.
  uintptr_t focus = 0, capture = 0, hot = 0;
  Cursor cursor = Cursor::Arrow;
  Cursor shownCursor = Cursor::Arrow;  // what the backend shows; follows `cursor` after each piece of work
  Point pointer;  // screen
  // Indexed by virtual key. Entries 1, 2 and 4 hold the left, right and middle mouse button, as
  // ProcessInput writes them and KeyFlags reads them.
  bool keys[256] = {};
  // Double-click detection: the last press.
  uintptr_t lastDownWnd = 0;
  int lastDownButton = -1;
  int64_t lastDownTime = 0;
  Point lastDownPoint;
  // A count rather than a flag, so that two QuitLoop calls end two nested RunLoop levels, one
  // each.
  int quitRequests = 0;

  // Shared with other threads.
  std::mutex mu;
  std::condition_variable answered;
  std::deque<std::shared_ptr<CrossSend>> sends;
  std::deque<Posted> posted;
  // The windows that exist, are not foreign and are not being destroyed. Other threads check
  // handles against this copy under mu, since `windows` itself is used on the window thread
  // without the lock.
  std::unordered_set<uintptr_t> live;
};

System& Sys() {
  static System s;
  return s;
}

// Handles are never reused within a process, so a stale one stays invalid.
std::atomic<uintptr_t> g_nextId{0x1000};
// Written by failing calls only. A later success does not reset it, so it means something only
// right after a call that reported failure.
thread_local Error t_error = Error::None;

void Fail(Error e) { t_error = e; }

std::string Key(const char* name) {
  std::string k = name ? name : "";
  // The cast to unsigned char is needed because tolower is undefined for negative values, which
  // bytes above 0x7F would give where char is signed.
  for (char& c : k) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return k;
}

void EnsureInit() {
  if (!Sys().initialised) Init(BackendKind::Headless);
}

// The usual entry check of the public calls: null for an unknown handle and for a foreign wrapper.
// A window that is being destroyed still passes, so its MsgDestroy handler can read its text,
// properties and user data.
WindowRec* Live(Wnd w) {
  if (!Sys().initialised) return nullptr;
  WindowRec* r = Find(w);
  return r && !r->foreign ? r : nullptr;
}

struct Insets {
  int l, t, r, b;
};
// Frame widths follow from two style bits alone. StyleCaption is both bits together and gives a
// 22-pixel top with 3 pixels elsewhere; the dialog frame alone gives 3 all round, the border alone
// 1.
Insets FrameInsets(uint32_t style) {
  const bool border = style & StyleBorder, dlg = style & StyleDialogFrame;
  if (border && dlg) return {3, 22, 3, 3};
  if (dlg) return {3, 3, 3, 3};
  if (border) return {1, 1, 1, 1};
  return {0, 0, 0, 0};
}

// Runs the procedure directly. The handler may destroy the window, so the caller must not touch r
// afterwards without finding it again by id.
intptr_t Dispatch(WindowRec* r, uint32_t msg, intptr_t wParam, intptr_t lParam) {
  const Wnd h = r->Handle();
  WndProc p = r->proc ? r->proc : DefWindowProc;
  return p(h, msg, wParam, lParam);
}

// Dispatch by id for callers that can't be sure the window still exists: a missing or foreign
// window answers 0. Windows being destroyed still receive it, which is how DestroyTree delivers
// MsgDestroy.
intptr_t SendTo(uintptr_t id, uint32_t msg, intptr_t wParam, intptr_t lParam) {
  WindowRec* r = Find(id);
  if (!r || r->foreign) return 0;
  return Dispatch(r, msg, wParam, lParam);
}

// Counts the root itself as part of its subtree, and walks parents only: an owned top-level window
// is not in its owner's subtree.
bool InSubtree(uintptr_t id, const WindowRec* root) {
  for (WindowRec* r = Find(id); r; r = r->parent)
    if (r == root) return true;
  return false;
}

WindowRec* TopOf(WindowRec* r) {
  while (r && r->parent) r = r->parent;
  return r;
}

bool VisibleChain(const WindowRec* r) {
  for (; r; r = r->parent)
    if (!r->visible) return false;
  return true;
}

// Where a window's client area sits in its top-level window's client coordinates, and the part
// of it that shows through its ancestors.
bool ClientInTop(const WindowRec* r, int* ox, int* oy, Rect* clip) {
  int x = 0, y = 0;
  Rect c{0, 0, r->ClientWidth(), r->ClientHeight()};
  const WindowRec* w = r;
  // Each step moves the rectangle into the parent's client coordinates and cuts it there. A child
  // at {10, 20, 60, 70} with a 1-pixel border, in a top-level client of 40 x 100, gets origin (11,
  // 21) and the visible part {11, 21, 40, 69}.
  while (w->parent) {
    x += w->rect.left + w->frameL;
    y += w->rect.top + w->frameT;
    c = c.Offset(w->rect.left + w->frameL, w->rect.top + w->frameT);
    w = w->parent;
    c = c.Intersect({0, 0, w->ClientWidth(), w->ClientHeight()});
  }
  *ox = x;
  *oy = y;
  *clip = c;
  return !c.Empty();
}

// Marks part of a top-level window's composed picture as stale.
void DamageTop(WindowRec* top, const Rect& r) {
  if (!top || r.Empty()) return;
  // Damage is one bounding box, so two far corners mark everything between them. It only marks
  // pixels for composition; repainting a window's own pixels is AddUpdate's business.
  top->damage = top->damage.Union(r.Intersect({0, 0, top->ClientWidth(), top->ClientHeight()}));
}

// The window's client pixels changed inside `client` (its own coordinates).
void DamageClient(WindowRec* r, const Rect& client) {
  int ox, oy;
  Rect clip;
  if (!ClientInTop(r, &ox, &oy, &clip)) return;
  DamageTop(TopOf(r), client.Offset(ox, oy).Intersect(clip));
}

void AddUpdate(WindowRec* r, const Rect& rect);

// The window's whole outer area (frame included) changed, as when it moves, shows or hides. A
// parent that clips its children never painted under it: that part is now its to paint.
void DamageOuter(WindowRec* r) {
  // A top-level window has no parent picture to repair; its own damage is set where it is resized
  // or shown.
  if (!r->parent) return;
  if (r->parent->style & StyleClipChildren) AddUpdate(r->parent, r->rect);
  int ox, oy;
  Rect clip;
  if (!ClientInTop(r->parent, &ox, &oy, &clip)) return;
  // Uses the rectangle r has now, so a move must call this once before and once after changing it,
  // to cover both the place left and the place taken.
  DamageTop(TopOf(r), r->rect.Offset(ox, oy).Intersect(clip));
}

void DrawFrame(cairo_t* cr, const WindowRec* w, int x, int y) {
  const int width = w->rect.Width(), height = w->rect.Height();
  auto fill = [&](int fx, int fy, int fw, int fh, double g) {
    cairo_set_source_rgb(cr, g, g, g);
    cairo_rectangle(cr, fx, fy, fw, fh);
    cairo_fill(cr);
  };
  // A plain border is a black rectangle over the whole outer area; the client pixels copied on top
  // later leave just the 1-pixel edge.
  if (w->frameL == 1) {
    fill(x, y, width, height, 0.0);
    return;
  }
  fill(x, y, width, height, 0.41);
  fill(x + 1, y + 1, width - 2, height - 2, 0.94);
  // Only a caption frame has a top wider than its sides. With 22 and 3 the strip starts 3 pixels
  // in and is 22 - 3 - 1 = 18 high, which leaves one light row above the client area.
  if (w->frameT > w->frameL) fill(x + w->frameL, y + w->frameL, width - 2 * w->frameL,
                                  w->frameT - w->frameL - 1, 0.47);
}

struct RegionDeleter {
  void operator()(cairo_region_t* r) const { cairo_region_destroy(r); }
};
using RegionPtr = std::unique_ptr<cairo_region_t, RegionDeleter>;

// `area` less the outer rectangles of w's visible children (w's client origin at ox, oy): what
// covers a child is never drawn only to be covered again.
RegionPtr OutsideChildren(const WindowRec* w, int ox, int oy, const Rect& area) {
  cairo_rectangle_int_t a{area.left, area.top, std::max(0, area.Width()), std::max(0, area.Height())};
  RegionPtr region(cairo_region_create_rectangle(&a));
  // The children as one region first: taking them off one by one costs a pass over the
  // region each.
  thread_local std::vector<cairo_rectangle_int_t> kids;
  // The vector is reused between calls to spare allocations, so what the last call left must go
  // first. ComposeInto's recursion does not disturb it, as it is not used after this function
  // returns.
  kids.clear();
  for (const WindowRec* c : w->children) {
    if (!c->visible) continue;
    const Rect o = c->rect.Offset(ox, oy).Intersect(area);
    if (!o.Empty()) kids.push_back({o.left, o.top, o.Width(), o.Height()});
  }
  if (kids.empty()) return region;
  RegionPtr covered(cairo_region_create_rectangles(kids.data(), static_cast<int>(kids.size())));
  cairo_region_subtract(region.get(), covered.get());
  return region;
}

// Draws a window's client area and its visible children into `target` at (x, y), clipped to
// clip. Client areas are copied pixel for pixel; a context for the frames is made when the
// first frame needs one.
void ComposeInto(Surface& target, CairoPtr& frames, const WindowRec* w, int x, int y, const Rect& clip) {
  if (clip.Empty()) return;
  if (w->surface.Valid()) {
    // The window's own pixels skip the areas of its visible children. Those areas are filled by
    // the loop below, frame first and then the child's client area.
    RegionPtr own = OutsideChildren(w, x, y, clip);
    const int n = cairo_region_num_rectangles(own.get());
    for (int i = 0; i < n; ++i) {
      cairo_rectangle_int_t r;
      cairo_region_get_rectangle(own.get(), i, &r);
      CopyPixels(target, r.x, r.y, r.width, r.height, w->surface, r.x - x, r.y - y);
    }
  }
  // Children run from the bottom up, so where siblings overlap the higher one is drawn last and
  // wins.
  for (const WindowRec* c : w->children) {
    if (!c->visible) continue;
    const Rect outer = c->rect.Offset(x, y);
    const Rect oc = outer.Intersect(clip);
    if (oc.Empty()) continue;
    if (c->frameL || c->frameT) {
      if (!frames) frames.reset(cairo_create(target.Native()));
      cairo_t* cr = frames.get();
      // The one context serves all frames of the pass, so each frame's clip has to be undone
      // before the next one is drawn.
      cairo_save(cr);
      cairo_rectangle(cr, oc.left, oc.top, oc.Width(), oc.Height());
      cairo_clip(cr);
      DrawFrame(cr, c, outer.left, outer.top);
      cairo_restore(cr);
    }
    // The recursion gets the child's client origin, not its outer corner, and a clip already cut
    // to the visible outer part, so a grandchild can't draw over the child's frame or outside any
    // ancestor.
    const int cx = outer.left + c->frameL, cy = outer.top + c->frameT;
    ComposeInto(target, frames, c, cx, cy,
                Rect{cx, cy, cx + c->ClientWidth(), cy + c->ClientHeight()}.Intersect(oc));
  }
}

void ResizeSurface(WindowRec* r) {
  const int w = std::max(0, r->ClientWidth()), h = std::max(0, r->ClientHeight());
  // An unchanged client size keeps the surface and its pixels. MoveResize and SetStyle rely on
  // being able to call this freely.
  if (r->surface.Width() == w && r->surface.Height() == h) return;
  Surface next(w, h, true);
  if (next.Valid()) {
    // New area starts opaque white and the overlap with the old picture is kept from the top left,
    // so a grown window shows sensible pixels until its next paint.
    next.Fill(0xFFFFFFFF);
    if (r->surface.Valid()) {
      Canvas c(next);
      c.Copy(0, 0, std::min(w, r->surface.Width()), std::min(h, r->surface.Height()), r->surface, 0, 0);
    }
  }
  r->surface = std::move(next);
}

void AddUpdate(WindowRec* r, const Rect& rect) {
  // Cutting to the client area keeps the update box inside the surface, and an empty result must
  // not queue the window for a paint.
  const Rect c = rect.Intersect({0, 0, r->ClientWidth(), r->ClientHeight()});
  if (c.Empty()) return;
  // The update region is a single box: {0, 0, 10, 10} joined with {90, 90, 100, 100} becomes {0,
  // 0, 100, 100}. A window may therefore be asked to paint more than was invalidated.
  r->update = r->update.Union(c);
  Sys().needPaint.insert(r->id);
}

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

// The topmost visible, enabled window under a point of w's client area (w itself when no
// child takes it); the point comes back in that window's client coordinates.
WindowRec* HitTest(WindowRec* w, int* x, int* y) {
  // Children are tried from the top of the z-order down. Hidden and disabled ones are passed over,
  // so a press on a disabled control reaches whatever lies beneath it, in the end the parent.
  for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) {
    WindowRec* c = *it;
    if (!c->visible || !c->enabled || !c->rect.Contains(*x, *y)) continue;
    *x -= c->rect.left + c->frameL;
    *y -= c->rect.top + c->frameT;
    // The outer rectangle was tested, frame included, so a point on the child's frame still picks
    // the child and may give coordinates that are negative or beyond its client size.
    return HitTest(c, x, y);
  }
  return w;
}

void SendLeave(uintptr_t id) {
  WindowRec* r = Find(id);
  if (!r || !(r->track & TrackLeave)) return;
  // Both requests are cleared before the message goes out: tracking is good for one leave, and a
  // handler that wants another has to call TrackMouseEvent again.
  r->track &= ~(TrackLeave | TrackHover);
  Dispatch(r, MsgMouseLeave, 0, 0);
}

// The window under the pointer changed: the old one hears it left, once.
void SetHot(uintptr_t id) {
  System& s = Sys();
  if (s.hot == id) return;
  const uintptr_t old = s.hot;
  // Set before the leave message, so that the handler already sees the new state when it asks for
  // tracking.
  s.hot = id;
  if (old) SendLeave(old);
}

Point ToClient(WindowRec* r, Point screen) { return ScreenToClient(r->Handle(), screen); }

void ProcessInput(const InputEvent& e) {
  System& s = Sys();
  if (e.kind == InputEvent::Key) {
    const int vk = e.vk & 0xFF;
    const bool was = s.keys[vk];
    s.keys[vk] = e.down;
    if (vk == KeyLShift || vk == KeyRShift) s.keys[KeyShift] = e.down;
    if (vk == KeyLControl || vk == KeyRControl) s.keys[KeyControl] = e.down;
    WindowRec* f = Find(s.focus);
    if (!f) return;
    if (e.down) {
      // The low half is a repeat count of 1; bit 30 tells that the key was already down. A first
      // press carries 1, an automatic repeat 0x40000001.
      const intptr_t lp = 1 | (was ? (intptr_t{1} << 30) : 0);
      Dispatch(f, MsgKeyDown, e.vk, lp);
      // The key-down handler may have moved the focus or destroyed its window, so the character
      // goes to whichever window holds the focus now.
      if (e.ch && (f = Find(s.focus))) Dispatch(f, MsgChar, e.ch & 0xFF, lp);
    } else {
      // A release carries bits 30 and 31 besides the count of 1: the key was down and is now going
      // up.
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
  s.pointer = ClientToScreen(top->Handle(), {e.x, e.y});
  // The button state changes before any message is built, so a press message's key flags include
  // its own button and a release message's flags no longer do. Buttons 0, 1 and 2 map to entries
  // 1, 2 and 4.
  if (e.kind == InputEvent::Down && e.button < 3) s.keys[e.button == 0 ? 1 : e.button == 1 ? 2 : 4] = true;
  if (e.kind == InputEvent::Up && e.button < 3) s.keys[e.button == 0 ? 1 : e.button == 1 ? 2 : 4] = false;

  WindowRec* under = nullptr;
  // A hidden or disabled top-level window takes no pointer input at all: `under` stays null and
  // the event is dropped unless some window holds the capture.
  if (top->visible && top->enabled && Rect{0, 0, top->ClientWidth(), top->ClientHeight()}.Contains(e.x, e.y)) {
    int x = e.x, y = e.y;
    under = HitTest(top, &x, &y);
  }
  SetHot(under ? under->id : 0);
  // Each move restarts the hover wait, so a hover is reported only after the pointer has rested
  // for the whole time.
  if (under && e.kind == InputEvent::Move && (under->track & TrackHover)) under->hoverSince = NowMs();

  // The capture overrides the hit test for delivery only; SetHot above has already followed the
  // real window under the pointer.
  WindowRec* target = s.capture ? Find(s.capture) : under;
  if (!target) return;
  // From here on messages go by id, as the first handler may destroy the target before the second
  // message.
  const uintptr_t tid = target->id;
  const Point p = ToClient(target, s.pointer);
  const intptr_t lp = MakeParam(p.x, p.y);
  switch (e.kind) {
    case InputEvent::Move:
      // The cursor question comes before the move, so that a cursor set by the move handler has
      // the last word. During a capture it is not asked and the cursor stays as it is.
      if (!s.capture) SendTo(tid, MsgSetCursor, ToValue(target->Handle()), HitClient);
      SendTo(tid, MsgMouseMove, KeyFlags(), lp);
      break;
    case InputEvent::Down: {
      // The middle button is tracked in `keys` but has no messages of its own.
      if (e.button > 1) break;
      const int64_t now = NowMs();
      // A double click needs a class that asks for it, the same window and button, at most 500 ms
      // between the presses and at most 2 pixels (4 / 2) of travel each way.
      const bool dbl = (target->cls && (target->cls->style & ClassDblClks)) && s.lastDownWnd == tid &&
                       s.lastDownButton == e.button && now - s.lastDownTime <= DoubleClickMs &&
                       std::abs(s.pointer.x - s.lastDownPoint.x) <= DoubleClickDistance / 2 &&
                       std::abs(s.pointer.y - s.lastDownPoint.y) <= DoubleClickDistance / 2;
      if (dbl) {
        // Forgetting the press makes a third quick one count as a first: presses at 0, 200 and 300
        // ms arrive as down, double click, down.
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
      // The wheel carries the screen position, unlike the other mouse messages, so it stays right
      // when DefWindowProc hands it on to a parent.
      SendTo(tid, MsgMouseWheel, MakeParam(static_cast<int>(KeyFlags()), e.delta),
             MakeParam(s.pointer.x, s.pointer.y));
      break;
    default:
      break;
  }
}

void RemoveTimers(uintptr_t id) {
  auto& t = Sys().timers;
  t.erase(std::remove_if(t.begin(), t.end(), [id](const TimerRec& r) { return r.wnd == id; }), t.end());
}

// Pops one piece of work and runs it. Order: sends from other threads, posted messages,
// input, timers and hovers, paints, composition.
bool RunPiece();

// A move resets the class cursor and the window may set its own right after: the backend only
// sees where the cursor ends up.
bool RunOne() {
  const bool ran = RunPiece();
  System& s = Sys();
  // The piece of work just run may have shut the system down, which frees the backend, so
  // `initialised` is checked again.
  if (s.initialised && s.cursor != s.shownCursor) {
    s.shownCursor = s.cursor;
    s.backend->CursorChanged(s.cursor);
  }
  return ran;
}

bool RunPiece() {
  System& s = Sys();
  if (!s.initialised) return false;
  // Polling comes first so that fresh native events can be queued and take their place in the
  // order below. Exactly one piece runs per call, so a handler that keeps posting messages holds
  // back input, timers and paints.
  s.backend->Poll();
  {
    std::unique_lock<std::mutex> lock(s.mu);
    if (!s.sends.empty()) {
      auto req = s.sends.front();
      s.sends.pop_front();
      // The lock is released while the procedure runs: it may post messages or send from further
      // calls that take the same mutex, and holding it would deadlock.
      lock.unlock();
      const intptr_t result = SendTo(req->wnd, req->msg, req->wParam, req->lParam);
      lock.lock();
      req->result = result;
      req->done = true;
      // All senders share one condition variable, so all are woken and each checks its own `done`.
      s.answered.notify_all();
      return true;
    }
    if (!s.posted.empty()) {
      const Posted p = s.posted.front();
      s.posted.pop_front();
      lock.unlock();
      SendTo(p.wnd, p.msg, p.wParam, p.lParam);
      return true;
    }
  }
  if (!s.input.empty()) {
    const InputEvent e = s.input.front();
    s.input.pop_front();
    ProcessInput(e);
    return true;
  }
  const int64_t now = NowMs();
  {
    TimerRec* due = nullptr;
    // The most overdue timer goes first, and one timer fires per call, so several due timers take
    // turns with messages and input.
    for (TimerRec& t : s.timers)
      if (t.due <= now && (!due || t.due < due->due)) due = &t;
    if (due) {
      // The next tick counts from now, so missed ticks are not made up: a 100 ms timer due at 1000
      // but run at 1350 fires once and is next due at 1450. It is set before the message, since
      // the handler may change the list and leave `due` dangling.
      due->due = now + due->interval;
      const uintptr_t w = due->wnd;
      const intptr_t id = due->id;
      SendTo(w, MsgTimer, id, 0);
      return true;
    }
  }
  if (WindowRec* h = Find(s.hot); h && (h->track & TrackHover) && now - h->hoverSince >= h->hoverMs) {
    // One hover per request: the bit is cleared first, and the window must ask again for the next.
    h->track &= ~TrackHover;
    const Point p = ToClient(h, s.pointer);
    Dispatch(h, MsgMouseHover, KeyFlags(), MakeParam(p.x, p.y));
    return true;
  }
  for (auto it = s.needPaint.begin(); it != s.needPaint.end();) {
    WindowRec* r = Find(*it);
    if (!r || r->update.Empty()) {
      it = s.needPaint.erase(it);
      continue;
    }
    if (!VisibleChain(r)) {
      // A hidden window stays queued with its update box, so it paints once it and its ancestors
      // are shown.
      ++it;
      continue;
    }
    const uintptr_t id = r->id;
    // The iterator is not used after this call, because the handler may invalidate or destroy
    // windows and so change the set. Windows are taken in order of their ids, not in z-order.
    Dispatch(r, MsgPaint, 0, 0);
    // A procedure that ignores the paint must not be asked again and again.
    if (WindowRec* again = Find(id)) {
      again->update = {};
      s.needPaint.erase(id);
    }
    return true;
  }
  // Composition comes last, so the damage of several paints gathers into one box and is composed
  // and presented together.
  for (WindowRec* t : s.tops) {
    if (!t->damage.Empty() && t->visible) {
      ComposeNow(t);
      return true;
    }
  }
  return false;
}

void DestroyTree(WindowRec* r) {
  System& s = Sys();
  if (r->dying) return;
  const uintptr_t id = r->id;
  // Owned top-level windows go first, as their owner's destruction takes them along.
  if (r->TopLevel()) {
    // Ids are collected first, because each destruction runs handlers and changes `tops`, and may
    // take other windows of the list along; Find then skips those.
    std::vector<uintptr_t> owned;
    for (WindowRec* t : s.tops)
      if (t->owner == id) owned.push_back(t->id);
    for (uintptr_t o : owned)
      if (WindowRec* t = Find(o)) DestroyTree(t);
  }
  // Destroying the owned windows ran their handlers, which may have destroyed this one too.
  r = Find(id);
  if (!r || r->dying) return;
  if (r->visible) DamageOuter(r);
  if (s.focus && InSubtree(s.focus, r)) {
    const uintptr_t f = s.focus;
    // Cleared before the message, so that the handler sees no focus and a SetFocus(nullptr) from
    // inside it does nothing more.
    s.focus = 0;
    SendTo(f, MsgKillFocus, 0, 0);
  }
  if (s.capture && InSubtree(s.capture, r)) {
    s.capture = 0;
    s.backend->CaptureChanged(nullptr, false);
  }
  if (s.hot && InSubtree(s.hot, r)) s.hot = 0;
  std::vector<uintptr_t> tree;
  std::vector<WindowRec*> stack{r};
  while (!stack.empty()) {
    WindowRec* w = stack.back();
    stack.pop_back();
    // The whole tree is marked before the first MsgDestroy. A handler that then destroys a window
    // of the tree, or creates a child in it, is refused, so the tree stays as collected here.
    w->dying = true;
    tree.push_back(w->id);
    for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) stack.push_back(*it);
  }
  {
    std::lock_guard<std::mutex> lock(s.mu);
    // From now on IsWindow is false and posts and sends from other threads are refused, while the
    // records remain so that MsgDestroy can still be delivered.
    for (uintptr_t t : tree) s.live.erase(t);
  }
  for (uintptr_t t : tree) {
    RemoveTimers(t);
    // A parent hears MsgDestroy before its children, in the order the walk collected them, and
    // every record of the tree still exists at that point.
    SendTo(t, MsgDestroy, 0, 0);
  }
  r = Find(id);
  if (r->parent) {
    auto& sib = r->parent->children;
    sib.erase(std::remove(sib.begin(), sib.end(), r), sib.end());
  } else {
    s.tops.erase(std::remove(s.tops.begin(), s.tops.end(), r), s.tops.end());
    s.backend->TopLevelDestroyed(r);
  }
  // The records are freed only after the whole tree has had its messages and the root is unlinked,
  // since children and parents point at one another.
  for (uintptr_t t : tree) {
    WindowRec* w = Find(t);
    RemoveTimers(t);
    s.needPaint.erase(t);
    // This count is what lets UnregisterWindowClass tell whether the class is still in use.
    if (w->cls) --w->cls->windows;
    s.windows.erase(t);
  }
}

// The one place that changes a window's place or size. It damages the old and the new area, adapts
// the surface and sends MsgMove before MsgSize. Nothing happens, and no message goes out, when the
// rectangle stays the same.
void MoveResize(WindowRec* r, Rect outer, bool repaint) {
  const Rect old = r->rect;
  const bool moved = old.left != outer.left || old.top != outer.top;
  const bool sized = old.Width() != outer.Width() || old.Height() != outer.Height();
  if (!moved && !sized) return;
  const uintptr_t id = r->id;
  if (r->visible) DamageOuter(r);
  const int oldW = r->ClientWidth(), oldH = r->ClientHeight();
  r->rect = outer;
  if (sized) {
    ResizeSurface(r);
    const uint32_t cs = r->cls ? r->cls->style : 0;
    const int w = r->ClientWidth(), h = r->ClientHeight();
    if (repaint) {
      if ((cs & ClassHRedraw && w != oldW) || (cs & ClassVRedraw && h != oldH)) {
        AddUpdate(r, {0, 0, w, h});
      } else {
        // Only the new strips need paint: growing from 100 x 50 to 120 x 50 adds {100, 0, 120,
        // 50}. Growing both ways adds two strips whose joined box is the whole client area.
        // Shrinking adds nothing.
        if (w > oldW) AddUpdate(r, {oldW, 0, w, h});
        if (h > oldH) AddUpdate(r, {0, oldH, w, h});
      }
    }
    if (r->TopLevel()) {
      // The composed picture no longer fits. Dropping it makes ComposeNow build one of the new
      // size, and the full damage makes sure that happens.
      r->composed.Reset(0, 0);
      r->damage = {0, 0, w, h};
    }
  }
  if (r->visible) DamageOuter(r);
  if (r->TopLevel()) Sys().backend->TopLevelPlaced(r);
  if (moved) SendTo(id, MsgMove, 0, MakeParam(outer.left + r->frameL, outer.top + r->frameT));
  // The move handler may have destroyed the window or resized it again, so the size is read afresh
  // here.
  if ((r = Find(id)) && sized)
    SendTo(id, MsgSize, SizeRestored, MakeParam(std::max(0, r->ClientWidth()), std::max(0, r->ClientHeight())));
}

void Raise(WindowRec* r) {
  auto& list = r->parent ? r->parent->children : Sys().tops;
  auto it = std::find(list.begin(), list.end(), r);
  // A window already on top is left alone, with no damage and no call to the backend.
  if (it == list.end() || it + 1 == list.end()) return;
  list.erase(it);
  list.push_back(r);
  if (r->parent) {
    if (r->visible) DamageOuter(r);
  } else {
    Sys().backend->TopLevelRaised(r);
  }
}

}  // namespace

// ---------------------------------------------------------------- core entry points

WindowRec* Find(uintptr_t id) {
  if (!id) return nullptr;
  auto& m = Sys().windows;
  auto it = m.find(id);
  return it == m.end() ? nullptr : it->second.get();
}
WindowRec* Find(Wnd w) { return Find(reinterpret_cast<uintptr_t>(w)); }
const std::vector<WindowRec*>& TopLevels() { return Sys().tops; }

void QueueInput(const InputEvent& e) { Sys().input.push_back(e); }

// Takes the client area's place and size and adds the frame: a caption window reported at (100,
// 100) with 200 x 50 gets the outer rectangle {97, 78, 303, 153}. The first interactive report
// also opens a size-move, which NativeSizeMoveEnd closes.
void NativePlaced(WindowRec* top, int x, int y, int width, int height, bool interactive) {
  if (!top || !top->TopLevel()) return;
  const uintptr_t id = top->id;
  if (interactive && !top->sizeMove) {
    top->sizeMove = true;
    SendTo(id, MsgEnterSizeMove, 0, 0);
    if (!(top = Find(id))) return;
  }
  // A folded window keeps no client height whatever is reported; its real height waits in
  // unfoldedHeight.
  if (top->folded) height = 0;
  MoveResize(top, {x - top->frameL, y - top->frameT, x + width + top->frameR, y + height + top->frameB}, true);
}

void NativeSizeMoveEnd(WindowRec* top) {
  if (!top || !top->sizeMove) return;
  top->sizeMove = false;
  SendTo(top->id, MsgExitSizeMove, 0, 0);
}

void NativeCloseRequest(WindowRec* top) {
  if (top) SendTo(top->id, MsgClose, 0, 0);
}

void NativeExpose(WindowRec* top, const Rect& r) {
  if (!top) return;
  // With a composed picture at hand an expose just presents it again and no window repaints.
  // Without one the area is marked and composed by the loop.
  if (!top->composed.Valid()) {
    DamageTop(top, r);
    return;
  }
  Sys().backend->Present(top, r);
}

void NativeFocusLost(WindowRec* top) {
  System& s = Sys();
  if (top && s.focus && InSubtree(s.focus, top)) SetFocus(nullptr);
  if (top && s.capture && InSubtree(s.capture, top)) ReleaseCapture();
}

// Folding takes the client height down to 0 and keeps it aside. A caption window with a 200-pixel
// client shrinks from 225 to 25 outside, and unfolding gives 25 + 200 again.
void NativeFold(WindowRec* top, bool folded) {
  if (!top || !top->TopLevel() || top->folded == folded) return;
  const uintptr_t id = top->id;
  Rect r = top->rect;
  if (folded) {
    top->unfoldedHeight = top->ClientHeight();
    r.bottom = r.top + top->frameT + top->frameB;
  } else {
    r.bottom = r.top + top->frameT + top->frameB + top->unfoldedHeight;
  }
  // Set before the resize, so that a size handler calling SetWindowPos already meets the new state
  // and does not unfold the window by accident.
  top->folded = folded;
  MoveResize(top, r, true);
  if ((top = Find(id))) {
    const Rect wr = GetWindowRect(top->Handle());
    // The application hears of the fold as a double click in the middle of the caption, in screen
    // coordinates, after the window has its new size.
    SendTo(id, MsgNcLButtonDblClk, HitCaption, MakeParam(wr.left + wr.Width() / 2, wr.top + top->frameT / 2));
  }
}

void NativeCaptionPress(WindowRec* top) {
  if (!top) return;
  const Rect wr = GetWindowRect(top->Handle());
  SendTo(top->id, MsgNcLButtonDown, HitCaption, MakeParam(wr.left + wr.Width() / 2, wr.top + top->frameT / 2));
}

// Brings the composed picture up to date inside the damage box and presents that part. It uses the
// pixels the windows have already painted and sends no messages.
void ComposeNow(WindowRec* top) {
  const int w = top->ClientWidth(), h = top->ClientHeight();
  if (top->composed.Width() != w || top->composed.Height() != h) {
    top->composed.Reset(w, h, true);
    top->damage = {0, 0, w, h};
  }
  const Rect d = top->damage.Intersect({0, 0, w, h});
  top->damage = {};
  if (d.Empty() || !top->composed.Valid()) return;
  {
    // The scope ends the frame context before the surface is flushed and handed to the backend.
    CairoPtr frames;
    ComposeInto(top->composed, frames, top, 0, 0, d);
  }
  cairo_surface_flush(top->composed.Native());
  Sys().backend->Present(top, d);
}

// The earliest time at which a timer or a waiting hover is due, on the NowMs clock, or -1 when
// there is neither. WaitForWork turns it into the longest sleep.
int64_t NextDeadline() {
  System& s = Sys();
  int64_t best = -1;
  for (const TimerRec& t : s.timers)
    if (best < 0 || t.due < best) best = t.due;
  if (WindowRec* h = Find(s.hot); h && (h->track & TrackHover)) {
    const int64_t d = h->hoverSince + h->hoverMs;
    if (best < 0 || d < best) best = d;
  }
  return best;
}

}  // namespace detail

using namespace detail;

// ---------------------------------------------------------------- lifetime

Error LastError() { return t_error; }

bool Init(BackendKind kind, const char* display) {
  System& s = Sys();
  if (s.initialised) {
    // Starting the same kind again does nothing and ignores `display`. Another kind shuts the
    // running system down first, with all its windows, and this is not undone if the new backend
    // then fails to open.
    if (s.kind == kind) return true;
    Shutdown();
  }
  std::unique_ptr<Backend> b = kind == BackendKind::X11 ? MakeX11Backend() : MakeHeadlessBackend();
  if (!b || !b->Open(display)) return false;
  s.backend = std::move(b);
  s.kind = kind;
  s.windowThread = std::this_thread::get_id();
  // Must be set before the controls are registered: RegisterWindowClass calls EnsureInit, which
  // would otherwise start a headless system from inside this call.
  s.initialised = true;
  s.focus = s.capture = s.hot = 0;
  s.cursor = s.shownCursor = Cursor::Arrow;
  std::fill(std::begin(s.keys), std::end(s.keys), false);
  s.lastDownWnd = 0;
  s.quitRequests = 0;
  RegisterControls();
  return true;
}

void Shutdown() {
  System& s = Sys();
  if (!s.initialised) return;
  while (!s.tops.empty()) DestroyTree(s.tops.back());
  // Windows that are not in the tree any more (foreign wrappers).
  s.windows.clear();
  // Classes go after the windows, because the records point at their class and DestroyTree counts
  // its windows down.
  s.classes.clear();
  s.timers.clear();
  s.input.clear();
  s.needPaint.clear();
  s.canvases.clear();
  {
    std::lock_guard<std::mutex> lock(s.mu);
    // Senders still blocked in other threads are let go with the result 0; without this they would
    // wait for good.
    for (auto& req : s.sends) req->done = true;
    s.sends.clear();
    s.posted.clear();
    s.live.clear();
    s.initialised = false;
    s.answered.notify_all();
  }
  // Freed only after `initialised` was cleared under the lock. SendMessage and PostMessage check
  // that flag under the same lock before they wake the backend, so neither can reach it once it is
  // gone.
  s.backend.reset();
}

bool IsInitialised() { return Sys().initialised; }
BackendKind CurrentBackend() { return Sys().kind; }
bool OnWindowThread() { return Sys().initialised && std::this_thread::get_id() == Sys().windowThread; }

// ---------------------------------------------------------------- classes

bool RegisterWindowClass(const ClassInfo& info) {
  EnsureInit();
  if (!info.name || !*info.name) {
    Fail(Error::Refused);
    return false;
  }
  auto& m = Sys().classes;
  // Names are compared in lower case, so "Panel" and "panel" are the same class; the record keeps
  // the spelling given here.
  const std::string k = Key(info.name);
  if (m.count(k)) {
    Fail(Error::ClassExists);
    return false;
  }
  auto c = std::make_unique<ClassRec>();
  c->name = info.name;
  c->proc = info.proc;
  c->style = info.style;
  c->cursor = info.cursor;
  if (info.icon && info.icon->Valid() && c->icon.Reset(info.icon->Width(), info.icon->Height())) {
    Canvas cv(c->icon);
    cv.Copy(0, 0, info.icon->Width(), info.icon->Height(), *info.icon, 0, 0);
  }
  m.emplace(k, std::move(c));
  return true;
}

bool UnregisterWindowClass(const char* name) {
  if (!Sys().initialised) {
    Fail(Error::ClassNotFound);
    return false;
  }
  auto& m = Sys().classes;
  auto it = m.find(Key(name));
  // Built-in classes can't be removed and report ClassNotFound, just like an unknown name.
  if (it == m.end() || it->second->builtin) {
    Fail(Error::ClassNotFound);
    return false;
  }
  if (it->second->windows > 0) {
    Fail(Error::ClassHasWindows);
    return false;
  }
  m.erase(it);
  return true;
}

bool IsClassRegistered(const char* name) {
  return Sys().initialised && Sys().classes.count(Key(name)) != 0;
}

namespace detail {
void MarkBuiltin(const char* name) {
  auto it = Sys().classes.find(Key(name));
  if (it != Sys().classes.end()) it->second->builtin = true;
}
}  // namespace detail

// ---------------------------------------------------------------- windows

Wnd CreateWindow(uint32_t exStyle, const char* className, const char* text, uint32_t style, int x, int y,
                 int width, int height, Wnd parent, intptr_t id, intptr_t param) {
  EnsureInit();
  System& s = Sys();
  auto cit = s.classes.find(Key(className));
  if (cit == s.classes.end()) {
    Fail(Error::ClassNotFound);
    return nullptr;
  }
  WindowRec* p = parent ? Find(parent) : nullptr;
  if (parent && (!p || p->dying)) {
    Fail(Error::InvalidWindow);
    return nullptr;
  }
  // A child style under a foreign parent gives a top-level window with that parent as its owner,
  // since a foreign wrapper has no client area here to compose into.
  const bool child = (style & StyleChild) && p && !p->foreign;
  if ((style & StyleChild) && !p) {
    Fail(Error::InvalidWindow);
    return nullptr;
  }
  auto rec = std::make_unique<WindowRec>();
  WindowRec* r = rec.get();
  r->id = g_nextId.fetch_add(1);
  r->cls = cit->second.get();
  r->text = text ? text : "";
  // Shown and disabled live in flags of their own. Keeping the bits here as well would let the two
  // disagree; GetStyle puts them back together.
  r->style = style & ~(StyleVisible | StyleDisabled);
  r->exStyle = exStyle;
  r->proc = r->cls->proc;
  r->ctrlId = id;
  r->enabled = !(style & StyleDisabled);
  const Insets in = FrameInsets(style);
  r->frameL = in.l, r->frameT = in.t, r->frameR = in.r, r->frameB = in.b;
  r->rect = {x, y, x + std::max(0, width), y + std::max(0, height)};
  if (child) {
    r->parent = p;
  } else if (p) {
    r->owner = p->id;
  }
  ResizeSurface(r);
  const uintptr_t wid = r->id;
  // The record is registered and linked before MsgCreate, so the handler can already use the
  // handle, create children, set timers and post to itself.
  s.windows.emplace(wid, std::move(rec));
  {
    std::lock_guard<std::mutex> lock(s.mu);
    s.live.insert(wid);
  }
  ++r->cls->windows;
  if (child) {
    p->children.push_back(r);
  } else {
    s.tops.push_back(r);
    s.backend->TopLevelCreated(r);
  }
  CreateInfo ci{param, parent, x, y, width, height, style, exStyle, className, text};
  // The handler sees the window still hidden, even with StyleVisible. Answering -1 takes it down
  // again through DestroyTree, so MsgDestroy follows even for a refused window.
  if (Dispatch(r, MsgCreate, 0, reinterpret_cast<intptr_t>(&ci)) == -1) {
    if (WindowRec* again = Find(wid)) DestroyTree(again);
    Fail(Error::Refused);
    return nullptr;
  }
  if (!(r = Find(wid)) || r->dying) {
    Fail(Error::Refused);
    return nullptr;
  }
  // First messages come in a fixed order: MsgCreate, MsgSize, MsgMove, then showing. Each handler
  // may destroy the window, so it is looked up between the steps and null is returned if it did
  // not survive.
  SendTo(wid, MsgSize, SizeRestored, MakeParam(r->ClientWidth(), r->ClientHeight()));
  if ((r = Find(wid))) SendTo(wid, MsgMove, 0, MakeParam(r->rect.left + r->frameL, r->rect.top + r->frameT));
  if ((style & StyleVisible) && Find(wid)) ShowWindow(reinterpret_cast<Wnd>(wid), true);
  return Find(wid) ? reinterpret_cast<Wnd>(wid) : nullptr;
}

bool DestroyWindow(Wnd w) {
  if (!Sys().initialised) return false;
  WindowRec* r = Find(w);
  if (!r || r->dying) {
    Fail(Error::InvalidWindow);
    return false;
  }
  if (r->foreign) {
    // Only the wrapper is forgotten. No message is sent and the native window is not touched.
    Sys().windows.erase(r->id);
    return true;
  }
  DestroyTree(r);
  return true;
}

bool IsWindow(Wnd w) {
  System& s = Sys();
  std::lock_guard<std::mutex> lock(s.mu);
  // Callable from any thread, as it reads `live` under the lock. It turns false as soon as
  // destruction begins, before MsgDestroy, and is false for foreign wrappers.
  return s.initialised && s.live.count(reinterpret_cast<uintptr_t>(w));
}

Wnd WrapNativeWindow(uintptr_t nativeId) {
  EnsureInit();
  if (!nativeId) return nullptr;
  for (auto& [id, r] : Sys().windows)
    if (r->foreign && r->nativeId == nativeId) return r->Handle();
  auto rec = std::make_unique<WindowRec>();
  rec->id = g_nextId.fetch_add(1);
  rec->foreign = true;
  rec->visible = true;
  rec->nativeId = nativeId;
  Wnd h = rec->Handle();
  Sys().windows.emplace(rec->id, std::move(rec));
  return h;
}

uintptr_t NativeWindowOf(Wnd topLevel) {
  WindowRec* r = Find(topLevel);
  return r ? r->nativeId : 0;
}

Wnd GetParent(Wnd w) {
  WindowRec* r = Live(w);
  if (!r) return nullptr;
  if (r->parent) return r->parent->Handle();
  return r->owner ? reinterpret_cast<Wnd>(r->owner) : nullptr;
}

Wnd GetTopLevel(Wnd w) {
  WindowRec* r = Live(w);
  return r ? TopOf(r)->Handle() : nullptr;
}

intptr_t GetId(Wnd w) {
  WindowRec* r = Live(w);
  return r ? r->ctrlId : 0;
}

const char* GetClassName(Wnd w) {
  WindowRec* r = Live(w);
  return r && r->cls ? r->cls->name.c_str() : "";
}

uint32_t GetStyle(Wnd w) {
  WindowRec* r = Live(w);
  if (!r) return 0;
  return r->style | (r->visible ? uint32_t{StyleVisible} : 0u) | (r->enabled ? 0u : uint32_t{StyleDisabled});
}

void SetStyle(Wnd w, uint32_t style) {
  WindowRec* r = Live(w);
  if (!r) return;
  r->style = style & ~(StyleVisible | StyleDisabled);
  const Insets in = FrameInsets(style);
  // Without a change of frame widths nothing is redrawn and no message is sent.
  if (in.l == r->frameL && in.t == r->frameT && in.r == r->frameR && in.b == r->frameB) return;
  const uintptr_t id = r->id;
  if (r->visible) DamageOuter(r);
  r->frameL = in.l, r->frameT = in.t, r->frameR = in.r, r->frameB = in.b;
  // The outer rectangle stays and the client area gives way: a 100 x 100 window without a frame
  // that gets StyleBorder is left with a 98 x 98 client, hence the MsgSize below.
  ResizeSurface(r);
  AddUpdate(r, {0, 0, r->ClientWidth(), r->ClientHeight()});
  if (r->visible) DamageOuter(r);
  SendTo(id, MsgSize, SizeRestored, MakeParam(std::max(0, r->ClientWidth()), std::max(0, r->ClientHeight())));
}

int GetChildren(Wnd w, Wnd* out, int max) {
  WindowRec* r = Live(w);
  if (!r) return 0;
  const int n = static_cast<int>(r->children.size());
  for (int i = 0; i < n && i < max; ++i) out[i] = r->children[i]->Handle();
  // Returns the full count even when it exceeds `max`, so a caller can size its buffer and ask
  // again.
  return n;
}

bool ShowWindow(Wnd w, bool show) {
  WindowRec* r = Live(w);
  if (!r) return false;
  const bool was = r->visible;
  if (was == show) return was;
  const uintptr_t id = r->id;
  // Sent before the flag changes, so the handler still finds the window in its old state. The
  // return value is the earlier visibility, not success.
  SendTo(id, MsgShowWindow, show ? 1 : 0, 0);
  if (!(r = Find(id))) return was;
  System& s = Sys();
  if (!show) {
    // A hidden window must hold neither focus nor capture, or input would go on reaching it. The
    // test covers its descendants too.
    if (s.focus && InSubtree(s.focus, r)) SetFocus(nullptr);
    if (s.capture && InSubtree(s.capture, r)) ReleaseCapture();
    if (!(r = Find(id))) return was;
  }
  r->visible = show;
  if (show) AddUpdate(r, {0, 0, r->ClientWidth(), r->ClientHeight()});
  if (r->TopLevel()) {
    if (show) r->damage = {0, 0, r->ClientWidth(), r->ClientHeight()};
    s.backend->TopLevelShown(r, show);
  } else {
    DamageOuter(r);
  }
  return was;
}

bool IsVisible(Wnd w) {
  WindowRec* r = Live(w);
  return r && VisibleChain(r);
}

bool EnableWindow(Wnd w, bool enable) {
  WindowRec* r = Live(w);
  if (!r) return false;
  const bool wasDisabled = !r->enabled;
  if (r->enabled == enable) return wasDisabled;
  r->enabled = enable;
  const uintptr_t id = r->id;
  if (!enable) {
    System& s = Sys();
    if (s.focus && InSubtree(s.focus, r)) SetFocus(nullptr);
    // Losing the focus ran a handler, so the window is found again before the capture is looked
    // at.
    if ((r = Find(id)) && s.capture && InSubtree(s.capture, r)) ReleaseCapture();
  }
  SendTo(id, MsgEnable, enable ? 1 : 0, 0);
  return wasDisabled;
}

bool IsEnabled(Wnd w) {
  WindowRec* r = Live(w);
  return r && r->enabled;
}

bool SetWindowPos(Wnd w, int x, int y, int width, int height, uint32_t flags) {
  WindowRec* r = Live(w);
  if (!r) return false;
  const uintptr_t id = r->id;
  Rect n = r->rect;
  if (!(flags & PosNoMove)) n = n.Offset(x - n.left, y - n.top);
  if (!(flags & PosNoSize)) {
    n.right = n.left + std::max(0, width);
    n.bottom = n.top + std::max(0, height);
  }
  if (r->folded && !(flags & PosNoSize)) {
    // Sizing a folded window only records the height for later: a caption window given an outer
    // height of 125 remembers 100 and stays 25 high.
    r->unfoldedHeight = std::max(0, n.Height() - r->frameT - r->frameB);
    n.bottom = n.top + r->frameT + r->frameB;
  }
  if ((flags & PosTop) && !(flags & PosNoZOrder)) Raise(r);
  MoveResize(r, n, true);
  return Find(id) != nullptr;
}

bool MoveWindow(Wnd w, int x, int y, int width, int height, bool repaint) {
  WindowRec* r = Live(w);
  if (!r) return false;
  const uintptr_t id = r->id;
  MoveResize(r, {x, y, x + std::max(0, width), y + std::max(0, height)}, repaint);
  // Unlike SetWindowPos, this invalidates the whole client area when `repaint` is set, even if the
  // rectangle did not change.
  if ((r = Find(id)) && repaint) AddUpdate(r, {0, 0, r->ClientWidth(), r->ClientHeight()});
  return r != nullptr;
}

bool BringToTop(Wnd w) {
  WindowRec* r = Live(w);
  if (!r) return false;
  Raise(r);
  return true;
}

Rect GetClientRect(Wnd w) {
  WindowRec* r = Live(w);
  if (!r) return {};
  return {0, 0, std::max(0, r->ClientWidth()), std::max(0, r->ClientHeight())};
}

Rect GetWindowRect(Wnd w) {
  WindowRec* r = Live(w);
  if (!r) return {};
  if (!r->parent) return r->rect;
  const Point o = ClientToScreen(r->parent->Handle(), {0, 0});
  return r->rect.Offset(o.x, o.y);
}

Point ClientToScreen(Wnd w, Point p) {
  // Adds place and frame at each level: client x 0 of a child at 10 with a 1-pixel border, in a
  // caption window at 100, is 10 + 1 + 100 + 3 = 114. An invalid handle gives the point back
  // unchanged.
  for (WindowRec* r = Live(w); r; r = r->parent) {
    p.x += r->rect.left + r->frameL;
    p.y += r->rect.top + r->frameT;
  }
  return p;
}

Point ScreenToClient(Wnd w, Point p) {
  const Point o = ClientToScreen(w, {0, 0});
  return {p.x - o.x, p.y - o.y};
}

Rect AdjustWindowRect(Rect client, uint32_t style) {
  const Insets in = FrameInsets(style);
  return {client.left - in.l, client.top - in.t, client.right + in.r, client.bottom + in.b};
}

intptr_t SetUserData(Wnd w, intptr_t value) {
  WindowRec* r = Live(w);
  if (!r) return 0;
  std::swap(r->userData, value);
  return value;
}

intptr_t GetUserData(Wnd w) {
  WindowRec* r = Live(w);
  return r ? r->userData : 0;
}

bool SetProp(Wnd w, const char* name, intptr_t value) {
  WindowRec* r = Live(w);
  if (!r || !name) return false;
  r->props[name] = value;
  return true;
}

intptr_t GetProp(Wnd w, const char* name) {
  WindowRec* r = Live(w);
  if (!r || !name) return 0;
  auto it = r->props.find(name);
  return it == r->props.end() ? 0 : it->second;
}

intptr_t RemoveProp(Wnd w, const char* name) {
  WindowRec* r = Live(w);
  if (!r || !name) return 0;
  auto it = r->props.find(name);
  if (it == r->props.end()) return 0;
  const intptr_t v = it->second;
  r->props.erase(it);
  return v;
}

WndProc SetWindowProc(Wnd w, WndProc proc) {
  WindowRec* r = Live(w);
  if (!r || !proc) return nullptr;
  // A window without a procedure reports DefWindowProc, so a subclass always has something to pass
  // its messages on to. Null means failure only.
  WndProc old = r->proc ? r->proc : DefWindowProc;
  r->proc = proc;
  return old;
}

WndProc GetWindowProc(Wnd w) {
  WindowRec* r = Live(w);
  return r ? (r->proc ? r->proc : DefWindowProc) : nullptr;
}

intptr_t CallWindowProc(WndProc proc, Wnd w, uint32_t msg, intptr_t wParam, intptr_t lParam) {
  return proc ? proc(w, msg, wParam, lParam) : DefWindowProc(w, msg, wParam, lParam);
}

intptr_t DefWindowProc(Wnd w, uint32_t msg, intptr_t wParam, intptr_t lParam) {
  WindowRec* r = Live(w);
  if (!r) return 0;
  switch (msg) {
    case MsgClose:
      DestroyWindow(w);
      return 0;
    case MsgPaint: {
      PaintInfo pi;
      // Opening and closing a paint without drawing validates the window, and the pixels it has
      // stay as they are.
      EndPaint(w, BeginPaint(w, &pi));
      return 0;
    }
    case MsgSetText:
      r->text = lParam ? reinterpret_cast<const char*>(lParam) : "";
      if (r->TopLevel()) Sys().backend->TopLevelTitle(r);
      return 1;
    case MsgGetText: {
      char* out = reinterpret_cast<char*>(lParam);
      const int cap = static_cast<int>(wParam);
      if (!out || cap <= 0) return 0;
      // One byte is kept for the terminator: "hello" into a buffer of 4 gives "hel" and returns 3.
      const int n = std::min(cap - 1, static_cast<int>(r->text.size()));
      std::memcpy(out, r->text.data(), static_cast<size_t>(n));
      out[n] = 0;
      return n;
    }
    case MsgGetTextLength:
      return static_cast<intptr_t>(r->text.size());
    // The question climbs to the top-level window first, since each default answer asks its
    // parent. Any ancestor that handles it wins; if none does, the outermost default sets the
    // class cursor of the window named in wParam.
    case MsgSetCursor: {
      // The parent may choose the cursor first; otherwise the class cursor shows.
      if (r->parent && SendTo(r->parent->id, MsgSetCursor, wParam, lParam)) return 1;
      // The cursor of the window under the pointer (wParam), whoever answers.
      WindowRec* under = Live(FromValue(wParam));
      // Looked up again by handle, because the parents' handlers have run since r was found.
      if (!under) under = Live(w);
      if (under && under->cls && under->cls->cursor != Cursor::None) {
        SetCursor(under->cls->cursor);
        return 1;
      }
      return 0;
    }
    case MsgMouseWheel:
      // An unhandled wheel goes on to the parent.
      if (r->parent) return SendTo(r->parent->id, msg, wParam, lParam);
      return 0;
    default:
      return 0;
  }
}

bool SetWindowText(Wnd w, const char* text) {
  if (!Live(w)) return false;
  return SendMessage(w, MsgSetText, 0, reinterpret_cast<intptr_t>(text ? text : "")) != 0;
}

int GetWindowText(Wnd w, char* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  buffer[0] = 0;
  if (!Live(w)) return 0;
  return static_cast<int>(SendMessage(w, MsgGetText, size, reinterpret_cast<intptr_t>(buffer)));
}

// ---------------------------------------------------------------- messages and the loop

intptr_t SendMessage(Wnd w, uint32_t msg, intptr_t wParam, intptr_t lParam) {
  System& s = Sys();
  // On the window thread this is a plain nested call that overtakes anything posted. A request
  // queued here instead would wait for the very thread that has to answer it.
  if (OnWindowThread()) {
    WindowRec* r = Live(w);
    if (!r) {
      Fail(Error::InvalidWindow);
      return 0;
    }
    return Dispatch(r, msg, wParam, lParam);
  }
  auto req = std::make_shared<CrossSend>();
  req->wnd = reinterpret_cast<uintptr_t>(w);
  req->msg = msg;
  req->wParam = wParam;
  req->lParam = lParam;
  std::unique_lock<std::mutex> lock(s.mu);
  // Checked under the lock, so that Shutdown either sees the request in the queue and answers it
  // or has already made this check fail.
  if (!s.initialised || !s.live.count(req->wnd)) {
    Fail(Error::InvalidWindow);
    return 0;
  }
  s.sends.push_back(req);
  s.backend->Wake();
  // The caller stays blocked until the window thread pumps, so pointers in wParam and lParam into
  // its stack remain valid meanwhile. A window destroyed in the meantime gives 0 rather than a
  // hang.
  s.answered.wait(lock, [&] { return req->done; });
  return req->result;
}

bool PostMessage(Wnd w, uint32_t msg, intptr_t wParam, intptr_t lParam) {
  System& s = Sys();
  std::lock_guard<std::mutex> lock(s.mu);
  const uintptr_t id = reinterpret_cast<uintptr_t>(w);
  if (!s.initialised || !s.live.count(id)) {
    Fail(Error::InvalidWindow);
    return false;
  }
  s.posted.push_back({id, msg, wParam, lParam});
  s.backend->Wake();
  return true;
}

bool PumpOne() {
  if (!OnWindowThread()) return false;
  return RunOne();
}

int PumpUntilIdle() {
  int n = 0;
  while (PumpOne()) ++n;
  return n;
}

namespace {
void WaitForWork() {
  System& s = Sys();
  const int64_t d = NextDeadline();
  int timeout = -1;
  // No deadline passes -1 on. One already past gives 0, and a distant one is cut to a second,
  // after which the loop just looks again.
  if (d >= 0) timeout = static_cast<int>(std::clamp<int64_t>(d - NowMs(), 0, 1000));
  s.backend->Wait(timeout);
}
}  // namespace

void RunLoop() {
  System& s = Sys();
  if (!OnWindowThread()) return;
  while (s.initialised) {
    // Checked before each piece of work, so a quit asked for by a handler ends the loop with
    // messages possibly still queued; they wait for whoever pumps next.
    if (s.quitRequests > 0) {
      --s.quitRequests;
      return;
    }
    if (!RunOne()) WaitForWork();
  }
}

void RunModalLoop(const bool* done) {
  System& s = Sys();
  if (!OnWindowThread() || !done) return;
  // The flag is checked between pieces of work, so it has to be set by a handler that runs in this
  // loop. Shutdown ends the loop as well, whatever the flag says. A pending QuitLoop is left for
  // the enclosing RunLoop.
  while (s.initialised && !*done) {
    if (!RunOne()) WaitForWork();
  }
}

void QuitLoop() {
  if (!Sys().initialised) return;
  ++Sys().quitRequests;
  Sys().backend->Wake();
}

// ---------------------------------------------------------------- input state

Wnd SetFocus(Wnd w) {
  System& s = Sys();
  const uintptr_t old = s.focus;
  WindowRec* r = nullptr;
  if (w) {
    r = Live(w);
    if (!r || r->dying || !r->enabled) {
      // Null is returned here and also when no window had the focus before; LastError tells the
      // reason when the call failed.
      Fail(r ? Error::Refused : Error::InvalidWindow);
      return nullptr;
    }
  }
  const uintptr_t id = r ? r->id : 0;
  if (id == old) return reinterpret_cast<Wnd>(old);
  s.focus = id;
  if (old) SendTo(old, MsgKillFocus, static_cast<intptr_t>(id), 0);
  // The old window's handler may have moved the focus elsewhere. This window is then not told that
  // it got it, because it did not keep it.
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
  // Read from the state again, as the old holder's handler may have released or passed on the
  // capture.
  if (WindowRec* c = Find(s.capture)) s.backend->CaptureChanged(TopOf(c), true);
  return reinterpret_cast<Wnd>(old);
}

bool ReleaseCapture() {
  System& s = Sys();
  if (!s.initialised || !s.capture) return true;
  const uintptr_t old = s.capture;
  // Cleared before the message, so that a handler calling ReleaseCapture again finds nothing to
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
  if (flags & TrackCancel) {
    r->track &= ~bits;
    return true;
  }
  // The whole request ends here when the pointer is elsewhere, so a hover asked for in the same
  // call is not started either.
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

bool IsKeyDown(int virtualKey) {
  if (virtualKey < 0 || virtualKey > 255) return false;
  return Sys().keys[virtualKey];
}

Point GetCursorPos() { return Sys().pointer; }

Cursor SetCursor(Cursor c) {
  System& s = Sys();
  const Cursor old = s.cursor;
  s.cursor = c;
  return old;
}

Cursor GetCurrentCursor() { return Sys().cursor; }

// ---------------------------------------------------------------- timers

bool SetTimer(Wnd w, intptr_t id, int intervalMs) {
  WindowRec* r = Live(w);
  if (!r || r->dying) {
    Fail(Error::InvalidWindow);
    return false;
  }
  // A zero interval would fire on every pass of the loop; the shortest period is 10 ms.
  const int interval = std::max(10, intervalMs);
  const int64_t due = NowMs() + interval;
  for (TimerRec& t : Sys().timers)
    if (t.wnd == r->id && t.id == id) {
      // Setting an existing timer again restarts its wait from now, so a timer that is reset more
      // often than its interval never fires.
      t.interval = interval;
      t.due = due;
      return true;
    }
  Sys().timers.push_back({r->id, id, interval, due});
  return true;
}

bool KillTimer(Wnd w, intptr_t id) {
  auto& t = Sys().timers;
  const uintptr_t wid = reinterpret_cast<uintptr_t>(w);
  auto it = std::find_if(t.begin(), t.end(), [&](const TimerRec& r) { return r.wnd == wid && r.id == id; });
  if (it == t.end()) return false;
  t.erase(it);
  return true;
}

int64_t NowMs() {
  System& s = Sys();
  return s.initialised ? s.backend->Now() : 0;
}

// ---------------------------------------------------------------- painting

bool InvalidateRect(Wnd w, const Rect* r) {
  WindowRec* rec = Live(w);
  if (!rec) return false;
  AddUpdate(rec, r ? *r : Rect{0, 0, rec->ClientWidth(), rec->ClientHeight()});
  return true;
}

bool ValidateRect(Wnd w, const Rect* r) {
  WindowRec* rec = Live(w);
  if (!rec) return false;
  if (!r) {
    rec->update = {};
    return true;
  }
  // The update region is a box: a validated rectangle takes off what it covers across the
  // whole width or height, and clears the box when it covers all of it.
  Rect& u = rec->update;
  // With {0, 0, 100, 100} pending, validating {0, 0, 100, 40} leaves {0, 40, 100, 100}. Validating
  // {20, 20, 50, 50} leaves the box as it is, because the rest is not a rectangle.
  const Rect c = u.Intersect(*r);
  if (c == u) {
    u = {};
  } else if (!c.Empty()) {
    if (c.left == u.left && c.right == u.right) {
      if (c.top == u.top) u.top = c.bottom;
      else if (c.bottom == u.bottom) u.bottom = c.top;
    } else if (c.top == u.top && c.bottom == u.bottom) {
      if (c.left == u.left) u.left = c.right;
      else if (c.right == u.right) u.right = c.left;
    }
  }
  return true;
}

Rect GetUpdateRect(Wnd w) {
  WindowRec* rec = Live(w);
  return rec ? rec->update : Rect{};
}

bool UpdateWindow(Wnd w) {
  WindowRec* rec = Live(w);
  if (!rec) return false;
  // Paints at once, ahead of messages and input that are waiting. Hidden windows are skipped and
  // keep their update box for later.
  if (!rec->update.Empty() && VisibleChain(rec)) {
    const uintptr_t id = rec->id;
    Dispatch(rec, MsgPaint, 0, 0);
    if ((rec = Find(id))) {
      rec->update = {};
      Sys().needPaint.erase(id);
    }
  }
  // What was painted reaches the screen now, as the caller expects after an update.
  if (rec && VisibleChain(rec)) {
    // Composition works on whole top-level windows, so damage of other windows in the same one is
    // presented along with this.
    WindowRec* top = TopOf(rec);
    if (!top->damage.Empty()) ComposeNow(top);
  }
  return true;
}

Canvas* BeginPaint(Wnd w, PaintInfo* info) {
  WindowRec* rec = Live(w);
  if (!rec) return nullptr;
  const Rect u = rec->update;
  if (info) info->update = u;
  // Validated before any drawing; the update rectangle survives only in `info` and in the canvas's
  // clip.
  rec->update = {};
  Sys().needPaint.erase(rec->id);
  auto c = std::make_unique<Canvas>(rec->surface);
  if (c->Valid()) {
    // A window that clips its children paints nothing under them.
    if (!(rec->style & StyleClipChildren)) {
      c->ClipRect(u);
    } else {
      RegionPtr own = OutsideChildren(rec, 0, 0, u);
      std::vector<Rect> rects(static_cast<size_t>(cairo_region_num_rectangles(own.get())));
      for (size_t i = 0; i < rects.size(); ++i) {
        cairo_rectangle_int_t r;
        cairo_region_get_rectangle(own.get(), static_cast<int>(i), &r);
        rects[i] = {r.x, r.y, r.x + r.width, r.y + r.height};
      }
      c->ClipRects(rects.data(), static_cast<int>(rects.size()));
    }
    // Marked before the drawing is done, which works because the composition normally runs after
    // the paint handler has returned.
    DamageClient(rec, u);
  }
  Canvas* raw = c.get();
  Sys().canvases.emplace_back(rec->id, std::move(c));
  return raw;
}

void EndPaint(Wnd, Canvas* canvas) {
  auto& cs = Sys().canvases;
  // Matched by canvas alone, the handle is not used. The pointer is dead afterwards, and a null
  // one matches nothing.
  cs.erase(std::remove_if(cs.begin(), cs.end(), [&](const auto& e) { return e.second.get() == canvas; }), cs.end());
}

Canvas* GetWindowCanvas(Wnd w) {
  WindowRec* rec = Live(w);
  if (!rec) return nullptr;
  auto c = std::make_unique<Canvas>(rec->surface);
  Canvas* raw = c.get();
  Sys().canvases.emplace_back(rec->id, std::move(c));
  return raw;
}

void ReleaseWindowCanvas(Wnd w, Canvas* canvas) {
  EndPaint(w, canvas);
  // What was drawn is not recorded, so the whole client area counts as changed.
  if (WindowRec* rec = Live(w)) DamageClient(rec, {0, 0, rec->ClientWidth(), rec->ClientHeight()});
}

const Surface* GetWindowSurface(Wnd w) {
  WindowRec* rec = Live(w);
  return rec ? &rec->surface : nullptr;
}

bool Snapshot(Wnd w, Surface* out) {
  WindowRec* rec = Live(w);
  if (!rec || !out) return false;
  const int cw = std::max(0, rec->ClientWidth()), ch = std::max(0, rec->ClientHeight());
  // Shows the pixels painted so far: pending updates are not painted first, and the window's own
  // hidden state does not matter, only that of its children.
  if (!out->Reset(cw, ch, true)) return false;
  {
    CairoPtr frames;
    ComposeInto(*out, frames, rec, 0, 0, {0, 0, cw, ch});
  }
  cairo_surface_flush(out->Native());
  return true;
}

}  // namespace plat
