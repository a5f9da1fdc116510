// The window system's record and its lifetime: the one System of the process with its handles
// and error state, Init and Shutdown with the backend, and the window classes.
#include "platform/WindowSystem.h"

namespace plat {
namespace detail {

System& Sys() {
  // A function-local static is built on the first call, and the language makes that first
  // construction thread-safe.
  static System s;
  return s;
}

// Handles are never reused within a process, so a stale one stays invalid.
std::atomic<uintptr_t> g_nextId{0x1000};
// Each thread has its own last error. Successful calls here do not reset it, so it is worth
// reading only after a call that failed and set it.
thread_local Error t_error = Error::None;

void Fail(Error e) { t_error = e; }

std::string Key(const char* name) {
  std::string k = name ? name : "";
  // The cast matters because tolower is undefined for negative values, which bytes above 127 are
  // where char is signed. "Button" and "BUTTON" both key as "button", and a null name keys as the
  // empty string.
  for (char& c : k) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return k;
}

void EnsureInit() {
  if (!Sys().initialised) Init(BackendKind::Headless);
}

WindowRec* Live(Wnd w) {
  if (!Sys().initialised) return nullptr;
  WindowRec* r = Find(w);
  // A dying window still counts as live here, so its MsgDestroy handler can go on using the
  // getters.
  return r && !r->foreign ? r : nullptr;
}

// Also finds foreign and dying windows. The pointer lasts only until the record is erased, so code
// that sends a message keeps the id and looks the window up again.
WindowRec* Find(uintptr_t id) {
  if (!id) return nullptr;
  auto& m = Sys().windows;
  auto it = m.find(id);
  return it == m.end() ? nullptr : it->second.get();
}
WindowRec* Find(Wnd w) { return Find(reinterpret_cast<uintptr_t>(w)); }
const std::vector<WindowRec*>& TopLevels() { return Sys().tops; }

}  // namespace detail

using namespace detail;

// ---------------------------------------------------------------- lifetime

Error LastError() { return t_error; }

bool Init(BackendKind kind, const char* display) {
  System& s = Sys();
  if (s.initialised) {
    if (s.kind == kind) return true;
    if (s.users > 0) return false;  // in use by Acquire's users on the other backend
    Shutdown();
  }
  std::unique_ptr<Backend> b = kind == BackendKind::X11 ? MakeX11Backend() : MakeHeadlessBackend();
  // The backend joins the record only once it has opened. On failure the record stays
  // uninitialised and the local pointer frees the backend.
  if (!b || !b->Open(display)) return false;
  s.backend = std::move(b);
  s.kind = kind;
  s.windowThread = std::this_thread::get_id();
  // Set before RegisterControls, because a RegisterWindowClass call made while this is false would
  // enter Init again through EnsureInit.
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
  EndLoopStacks();
  while (!s.tops.empty()) DestroyTree(s.tops.back());
  // Windows that are not in the tree any more (foreign wrappers).
  s.windows.clear();
  s.classes.clear();
  s.timers.clear();
  s.input.clear();
  s.needPaint.clear();
  s.canvases.clear();
  {
    std::lock_guard<std::mutex> lock(s.mu);
    // Waiting threads find their request done once notified. The shared pointers keep a request
    // alive for its sender after the queue is cleared.
    for (auto& req : s.sends) req->done = true;
    s.sends.clear();
    s.posted.clear();
    s.live.clear();
    s.initialised = false;
    s.answered.notify_all();
  }
  // Goes after the windows, since DestroyTree still calls the backend.
  s.backend.reset();
  s.users = 0;
  s.startedByUsers = false;
}

bool Acquire(BackendKind kind, const char* display) {
  System& s = Sys();
  if (s.initialised) {
    // Unlike Init, this never replaces a running system of the other kind.
    if (s.kind != kind) return false;
  } else {
    if (!Init(kind, display)) return false;
    s.startedByUsers = true;
  }
  ++s.users;
  return true;
}

void Release() {
  System& s = Sys();
  if (s.users <= 0) return;
  // If the host called Init itself, one Acquire and one Release take the count from 0 to 1 and
  // back, and the system keeps running.
  if (--s.users > 0 || !s.startedByUsers) return;
  s.startedByUsers = false;
  Shutdown();
}

int AcquireCount() { return Sys().users; }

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
  // The class keeps its own copy of the pixels. A missing or invalid icon does not stop the
  // registration.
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
  if (it == m.end() || it->second->builtin) {
    Fail(Error::ClassNotFound);
    return false;
  }
  // Windows hold a raw pointer to their class record, so it must outlive them. CreateWindow raises
  // this count and DestroyTree lowers it.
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

}  // namespace plat
