// Inside the portable core of the window system: the one System record of the process (windows,
// classes, queues, timers, input state) and the helpers the core's files share. The core is split
// by seam: WindowSystem.cpp (the record, lifetime, classes), WindowTree.cpp (the window tree),
// WindowLoop.cpp (the loop and its queues), WindowInput.cpp (input routing, focus, capture) and
// WindowPaint.cpp (composition and painting). Not for users of the layer, nor for backends
// (they see Core.h).
#pragma once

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

namespace plat::detail {

struct TimerRec {
  uintptr_t wnd;
  intptr_t id;
  int interval;
  int64_t due;
};

struct Posted {
  uintptr_t wnd;
  uint32_t msg;
  intptr_t wParam, lParam;
};

// A send from another thread, answered on the window thread.
struct CrossSend {
  uintptr_t wnd;
  uint32_t msg;
  intptr_t wParam, lParam;
  intptr_t result = 0;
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
  std::unordered_map<uintptr_t, std::unique_ptr<WindowRec>> windows;
  std::vector<WindowRec*> tops;  // bottom first
  std::set<uintptr_t> needPaint;
  std::deque<InputEvent> input;
  std::vector<TimerRec> timers;
  std::vector<std::pair<uintptr_t, std::unique_ptr<Canvas>>> canvases;

  uintptr_t focus = 0, capture = 0, hot = 0;
  Cursor cursor = Cursor::Arrow;
  Cursor shownCursor = Cursor::Arrow;  // what the backend shows; follows `cursor` after each piece of work
  Point pointer;  // screen
  bool keys[256] = {};
  // Double-click detection: the last press.
  uintptr_t lastDownWnd = 0;
  int lastDownButton = -1;
  int64_t lastDownTime = 0;
  Point lastDownPoint;
  int quitRequests = 0;
  int users = 0;            // Acquire calls not yet released
  bool startedByUsers = false;  // Acquire started the system, so the last Release ends it

  // Shared with other threads.
  std::mutex mu;
  std::condition_variable answered;
  std::deque<std::shared_ptr<CrossSend>> sends;
  std::deque<Posted> posted;
  std::unordered_set<uintptr_t> live;
};

// The window system of the process.
System& Sys();

// Handles are never reused within a process, so a stale one stays invalid.
extern std::atomic<uintptr_t> g_nextId;
extern thread_local Error t_error;
void Fail(Error e);

// A class name as the class table keys it (lower case).
std::string Key(const char* name);
void EnsureInit();
// The window's record, unless it is gone or a foreign (native) window.
WindowRec* Live(Wnd w);

// ---- the tree (WindowTree.cpp)
struct Insets {
  int l, t, r, b;
};
Insets FrameInsets(uint32_t style);
bool InSubtree(uintptr_t id, const WindowRec* root);
WindowRec* TopOf(WindowRec* r);
bool VisibleChain(const WindowRec* r);
void DestroyTree(WindowRec* r);
void MoveResize(WindowRec* r, Rect outer, bool repaint);
void Raise(WindowRec* r);

// ---- the loop (WindowLoop.cpp)
intptr_t Dispatch(WindowRec* r, uint32_t msg, intptr_t wParam, intptr_t lParam);
intptr_t SendTo(uintptr_t id, uint32_t msg, intptr_t wParam, intptr_t lParam);
void RemoveTimers(uintptr_t id);
// Runs one piece of work; the backend then sees where the cursor ended up.
bool RunOne();

// ---- the loop's own stacks (WindowStacks.cpp)
// Whether the calling code runs on one of the loop's own stacks (inside ServeUntilIdle).
bool OnLoopStack();
// A modal loop on a loop stack: hands the thread back until *done holds (or the window system
// shuts down).
void WaitOnLoopStack(const bool* done);
// At shutdown, with the windows still there: every modal loop waiting on a loop stack returns,
// its handler finishes, and the stacks go.
void EndLoopStacks();

// ---- input (WindowInput.cpp)
uint32_t KeyFlags();
void SendLeave(uintptr_t id);
void SetHot(uintptr_t id);
Point ToClient(WindowRec* r, Point screen);
void ProcessInput(const InputEvent& e);

// ---- composition and painting (WindowPaint.cpp)
bool ClientInTop(const WindowRec* r, int* ox, int* oy, Rect* clip);
void DamageTop(WindowRec* top, const Rect& r);
void DamageClient(WindowRec* r, const Rect& client);
void DamageOuter(WindowRec* r);
void ResizeSurface(WindowRec* r);
void AddUpdate(WindowRec* r, const Rect& rect);

}  // namespace plat::detail
