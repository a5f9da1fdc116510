// The headless backend: no screen, a virtual clock that tests advance, input injected by the
// caller and every top-level window's presented pixels kept for reading. A real backend (the
// whole core runs on it), not a mock: only the screen is missing.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <unordered_map>

#include "platform/Core.h"
#include "platform/Headless.h"
#include "platform/Utf8.h"

namespace plat {
namespace detail {
namespace {

// What one top-level window has been given since it was created or last reset: how many presents,
// and the union of their rectangles.
struct Presentation {
  int count = 0;
  Rect area;
};

class HeadlessBackend;
HeadlessBackend* g_headless = nullptr;

int64_t RealMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

class HeadlessBackend final : public Backend {
 public:
  HeadlessBackend() { g_headless = this; }
  ~HeadlessBackend() override {
    // If a newer backend has already registered itself, destroying the older one must not clear
    // its pointer.
    if (g_headless == this) g_headless = nullptr;
  }
  bool Open(const char*) override { return true; }

  int64_t Now() override {
    if (real_.load(std::memory_order_acquire)) return RealMs() - realBase_.load(std::memory_order_relaxed);
    return clock_.load(std::memory_order_acquire);
  }
  void SetVirtual(int64_t t) { clock_.store(t, std::memory_order_release); }
  // Both switches keep the time continuous. With the virtual clock at 500 and RealMs() at 10000,
  // the base becomes 9500, so 40 ms later Now() gives 540; switching back stores that 540 as the
  // virtual time.
  void UseReal(bool on) {
    if (on == real_.load()) return;
    if (on) {
      realBase_.store(RealMs() - clock_.load());
    } else {
      // Now() must still read the real clock here, so real_ changes only afterwards. In the other
      // direction the base is stored before real_ is released, so a thread that sees true also
      // sees the base.
      clock_.store(Now());
    }
    real_.store(on, std::memory_order_release);
  }

  void TopLevelCreated(WindowRec* w) override { shown_[w->id] = {}; }
  void TopLevelDestroyed(WindowRec* w) override { shown_.erase(w->id); }
  void Present(WindowRec* w, const Rect& r) override {
    Presentation& p = shown_[w->id];
    ++p.count;
    p.area = p.area.Union(r);
  }
  Presentation* Of(uintptr_t id) {
    auto it = shown_.find(id);
    return it == shown_.end() ? nullptr : &it->second;
  }

  // A negative timeout waits without limit. The flag remembers a Wake() that came before the wait,
  // so it is not lost; several wakes before one wait count as one.
  void Wait(int timeoutMs) override {
    std::unique_lock<std::mutex> lock(mu_);
    auto woken = [&] { return woken_; };
    if (timeoutMs < 0) {
      cv_.wait(lock, woken);
    } else {
      cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), woken);
    }
    woken_ = false;
  }
  void Wake() override {
    std::lock_guard<std::mutex> lock(mu_);
    woken_ = true;
    cv_.notify_all();
  }

 private:
  std::atomic<int64_t> clock_{0};
  std::atomic<int64_t> realBase_{0};
  std::atomic<bool> real_{false};
  std::unordered_map<uintptr_t, Presentation> shown_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool woken_ = false;
};

// Starts the headless backend if nothing is initialised yet. Under another backend it gives null,
// which makes the input helpers below do nothing.
HeadlessBackend* Active() {
  if (!IsInitialised()) Init(BackendKind::Headless);
  return CurrentBackend() == BackendKind::Headless ? g_headless : nullptr;
}

// A point of w's client area in its top-level window's client coordinates.
bool ToTop(Wnd w, int x, int y, WindowRec** top, int* tx, int* ty) {
  Wnd t = GetTopLevel(w);
  WindowRec* r = Find(t);
  if (!r) return false;
  const Point s = ClientToScreen(w, {x, y});
  const Point c = ScreenToClient(t, s);
  *top = r;
  *tx = c.x;
  *ty = c.y;
  return true;
}

// Coordinates come in relative to w, which may be a child, and are queued relative to its
// top-level window. Pumping before returning lets the caller check the effects at once.
void Pointer(InputEvent::Kind kind, Wnd w, int x, int y, int button, int delta) {
  if (!Active()) return;
  InputEvent e;
  WindowRec* top;
  if (!ToTop(w, x, y, &top, &e.x, &e.y)) return;
  e.kind = kind;
  e.top = top->id;
  e.button = button;
  e.delta = delta;
  QueueInput(e);
  PumpUntilIdle();
}

}  // namespace

std::unique_ptr<Backend> MakeHeadlessBackend() { return std::make_unique<HeadlessBackend>(); }

// Unlike the helpers below, this does not initialise anything. While the real clock is in use the
// stored value does not show in Now().
void SetClock(int64_t nowMs) {
  if (g_headless) g_headless->SetVirtual(nowMs);
}

}  // namespace detail

namespace headless {
using namespace detail;

int64_t Clock() { return Active() ? g_headless->Now() : NowMs(); }

// Moves from deadline to deadline instead of jumping, so each is handled at its own time. From
// 100, Advance(50) with deadlines at 120 and 140 pumps at 120, 140 and finally 150. Deadlines set
// along the way count too if they fall by 150. A negative ms counts as 0.
void Advance(int ms) {
  HeadlessBackend* b = Active();
  if (!b) return;
  const int64_t target = b->Now() + std::max(0, ms);
  PumpUntilIdle();
  for (;;) {
    const int64_t d = NextDeadline();
    if (d < 0 || d > target) break;
    // An overdue deadline must not turn the clock back.
    b->SetVirtual(std::max(d, b->Now()));
    PumpUntilIdle();
  }
  b->SetVirtual(std::max(target, b->Now()));
  PumpUntilIdle();
}

void UseRealClock(bool on) {
  if (HeadlessBackend* b = Active()) b->UseReal(on);
}

int64_t NextDue() { return Active() ? NextDeadline() : -1; }

void MouseMove(Wnd w, int x, int y, uint32_t) { Pointer(InputEvent::Move, w, x, y, 0, 0); }

void MouseDown(Wnd w, int x, int y, int button) { Pointer(InputEvent::Down, w, x, y, button, 0); }

void MouseUp(Wnd w, int x, int y, int button) { Pointer(InputEvent::Up, w, x, y, button, 0); }

void Click(Wnd w, int x, int y, int button) {
  // The window may go away on the press; the release still lands where the pointer is.
  WindowRec* top;
  int tx, ty;
  if (!ToTop(w, x, y, &top, &tx, &ty)) return;
  // Keep the handle, not the record: a handler run by one step may destroy the window, and each
  // step looks it up afresh.
  const Wnd t = top->Handle();
  MouseMove(t, tx, ty);
  MouseDown(t, tx, ty, button);
  MouseUp(t, tx, ty, button);
}

// Two full clicks with no clock advance between them, so they are as close in time as handlers
// allow.
void DoubleClick(Wnd w, int x, int y, int button) {
  WindowRec* top;
  int tx, ty;
  if (!ToTop(w, x, y, &top, &tx, &ty)) return;
  const Wnd t = top->Handle();
  Click(t, tx, ty, button);
  Click(t, tx, ty, button);
}

void Wheel(Wnd w, int x, int y, int delta) { Pointer(InputEvent::Wheel, w, x, y, 0, delta); }

void PointerGone(Wnd w) {
  if (!Active()) return;
  WindowRec* top = Find(GetTopLevel(w));
  if (!top) return;
  InputEvent e;
  e.kind = InputEvent::PointerGone;
  e.top = top->id;
  QueueInput(e);
  PumpUntilIdle();
}

void KeyDown(int vk, int ch) {
  if (!Active()) return;
  InputEvent e;
  e.kind = InputEvent::Key;
  e.vk = vk;
  e.ch = ch;
  e.down = true;
  QueueInput(e);
  PumpUntilIdle();
}

void KeyUp(int vk) {
  if (!Active()) return;
  InputEvent e;
  e.kind = InputEvent::Key;
  e.vk = vk;
  e.down = false;
  QueueInput(e);
  PumpUntilIdle();
}

void Key(int vk, int ch) {
  KeyDown(vk, ch);
  KeyUp(vk);
}

// Each character becomes a press and release. "a" sends key 0x41 with character 0x61; a character
// beyond ASCII sends key 0. The three punctuation codes match those the X11 backend gives. Null
// text types nothing.
void Type(const char* text) {
  for (const char* p = text; p && *p;) {
    const int c = DecodeUtf8(p);  // moves p past the character
    int vk = c < 0x80 ? c : 0;
    if (c >= 'a' && c <= 'z') vk = c - 'a' + 'A';
    else if (c == '.') vk = 0xBE;
    else if (c == '-') vk = 0xBD;
    else if (c == ',') vk = 0xBC;
    Key(vk, c);
  }
}

void CaptionDoubleClick(Wnd top) {
  if (!Active()) return;
  WindowRec* r = Find(top);
  if (!r || !r->TopLevel() || r->foreign) return;
  NativeFold(r, !r->folded);
  PumpUntilIdle();
}

void CaptionDrag(Wnd top, int dx, int dy) {
  if (!Active()) return;
  WindowRec* r = Find(top);
  if (!r || !r->TopLevel() || r->foreign) return;
  // Every native call below can run handlers that destroy the window, so the record is looked up
  // again by id each time.
  const uintptr_t id = r->id;
  NativeCaptionPress(r);
  if (!(r = Find(id))) return;
  // Offsets are taken from this starting copy, so the steps do not add up: dx = 5 places the
  // window at +2, then at +5.
  const Rect wr = r->rect;
  // The window follows the pointer in two steps, as a drag does.
  for (int step = 1; step <= 2 && (r = Find(id)); ++step)
    NativePlaced(r, wr.left + r->frameL + dx * step / 2, wr.top + r->frameT + dy * step / 2,
                 r->ClientWidth(), r->ClientHeight(), true);
  if ((r = Find(id))) NativeSizeMoveEnd(r);
  PumpUntilIdle();
}

void CloseRequest(Wnd top) {
  if (!Active()) return;
  WindowRec* r = Find(top);
  if (!r || !r->TopLevel() || r->foreign) return;
  NativeCloseRequest(r);
  PumpUntilIdle();
}

// The pointer leads into the window's own record, so it must not be kept beyond the window's life.
// Child, foreign and unknown windows give null.
const Surface* Presented(Wnd top) {
  WindowRec* r = Find(top);
  return r && r->TopLevel() && !r->foreign ? &r->composed : nullptr;
}

// Presentations are keyed by window id, which is the handle's value. A window without an entry
// counts as 0.
int PresentCount(Wnd top) {
  HeadlessBackend* b = Active();
  Presentation* p = b ? b->Of(reinterpret_cast<uintptr_t>(top)) : nullptr;
  return p ? p->count : 0;
}

Rect PresentedArea(Wnd top) {
  HeadlessBackend* b = Active();
  Presentation* p = b ? b->Of(reinterpret_cast<uintptr_t>(top)) : nullptr;
  return p ? p->area : Rect{};
}

void ResetPresented(Wnd top) {
  HeadlessBackend* b = Active();
  if (Presentation* p = b ? b->Of(reinterpret_cast<uintptr_t>(top)) : nullptr) *p = {};
}

// Pumping first lets pending painting reach the picture before it is written.
bool Screenshot(Wnd top, const char* pngPath) {
  PumpUntilIdle();
  const Surface* s = Presented(top);
  return s && s->Valid() && s->WritePng(pngPath);
}

}  // namespace headless
}  // namespace plat
