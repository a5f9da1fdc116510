// The loop and its queues: sends from other threads, posted messages, input, timers and hovers,
// paints and composition, taken one piece of work at a time in that order; the pump, the nested
// modal loop and the timers.
#include "platform/WindowSystem.h"

namespace plat {
namespace detail {

intptr_t Dispatch(WindowRec* r, uint32_t msg, intptr_t wParam, intptr_t lParam) {
  const Wnd h = r->Handle();
  WndProc p = r->proc ? r->proc : DefWindowProc;
  return p(h, msg, wParam, lParam);
}

intptr_t SendTo(uintptr_t id, uint32_t msg, intptr_t wParam, intptr_t lParam) {
  WindowRec* r = Find(id);
  if (!r || r->foreign) return 0;
  return Dispatch(r, msg, wParam, lParam);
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
  if (s.initialised && s.cursor != s.shownCursor) {
    s.shownCursor = s.cursor;
    s.backend->CursorChanged(s.cursor);
  }
  return ran;
}

bool RunPiece() {
  System& s = Sys();
  if (!s.initialised) return false;
  s.backend->Poll();
  {
    std::unique_lock<std::mutex> lock(s.mu);
    if (!s.sends.empty()) {
      auto req = s.sends.front();
      s.sends.pop_front();
      lock.unlock();
      const intptr_t result = SendTo(req->wnd, req->msg, req->wParam, req->lParam);
      lock.lock();
      req->result = result;
      req->done = true;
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
    for (TimerRec& t : s.timers)
      if (t.due <= now && (!due || t.due < due->due)) due = &t;
    if (due) {
      due->due = now + due->interval;
      const uintptr_t w = due->wnd;
      const intptr_t id = due->id;
      SendTo(w, MsgTimer, id, 0);
      return true;
    }
  }
  if (WindowRec* h = Find(s.hot); h && (h->track & TrackHover) && now - h->hoverSince >= h->hoverMs) {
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
      ++it;
      continue;
    }
    const uintptr_t id = r->id;
    Dispatch(r, MsgPaint, 0, 0);
    // A procedure that ignores the paint must not be asked again and again.
    if (WindowRec* again = Find(id)) {
      again->update = {};
      s.needPaint.erase(id);
    }
    return true;
  }
  for (WindowRec* t : s.tops) {
    if (!t->damage.Empty() && t->visible) {
      ComposeNow(t);
      return true;
    }
  }
  return false;
}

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

// ---------------------------------------------------------------- messages and the loop

intptr_t SendMessage(Wnd w, uint32_t msg, intptr_t wParam, intptr_t lParam) {
  System& s = Sys();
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
  if (!s.initialised || !s.live.count(req->wnd)) {
    Fail(Error::InvalidWindow);
    return 0;
  }
  s.sends.push_back(req);
  s.backend->Wake();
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
  if (d >= 0) timeout = static_cast<int>(std::clamp<int64_t>(d - NowMs(), 0, 1000));
  s.backend->Wait(timeout);
}
}  // namespace

void RunLoop() {
  System& s = Sys();
  if (!OnWindowThread()) return;
  while (s.initialised) {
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
  // On the loop's own stacks the other stacks do the work meanwhile, and the thread is free to
  // go back to the program between its idle calls.
  if (OnLoopStack()) {
    WaitOnLoopStack(done);
    return;
  }
  while (s.initialised && !*done) {
    if (!RunOne()) WaitForWork();
  }
}

void QuitLoop() {
  if (!Sys().initialised) return;
  ++Sys().quitRequests;
  Sys().backend->Wake();
}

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

}  // namespace plat
