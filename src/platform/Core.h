// Inside the window system: the window records and the narrow interface between the portable
// core (Window.cpp) and one backend (headless.cpp, x11.cpp). Not for users of the layer.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace plat::detail {

struct ClassRec {
  std::string name;
  WndProc proc = nullptr;
  uint32_t style = 0;
  Cursor cursor = Cursor::Arrow;
  Surface icon;
  int windows = 0;  // live windows of the class
  bool builtin = false;  // the system's own controls stay registered
};

struct WindowRec {
  uintptr_t id = 0;
  ClassRec* cls = nullptr;
  std::string text;
  uint32_t style = 0, exStyle = 0;
  WindowRec* parent = nullptr;  // child windows only
  uintptr_t owner = 0;          // top-level windows: the owner's id (0 none)
  std::vector<WindowRec*> children;  // z-order, bottom first
  Rect rect;                    // outer rectangle: parent client coordinates, screen for top-level
  int frameL = 0, frameT = 0, frameR = 0, frameB = 0;  // non-client insets
  bool visible = false, enabled = true, dead = false, foreign = false;
  intptr_t userData = 0, ctrlId = 0;
  WndProc proc = nullptr;
  std::map<std::string, intptr_t> props;
  Surface surface;              // the client area's own pixels
  Rect update;                  // pending update rectangle (client)
  uint32_t track = 0;           // TrackLeave / TrackHover requested
  int hoverMs = HoverDefaultMs;
  int64_t hoverSince = 0;
  // Top-level windows only.
  Surface composed;             // the client area as it shows, children included
  Rect damage;                  // part of `composed` to compose again and present
  uintptr_t nativeId = 0;       // the backend's window
  void* native = nullptr;       // the backend's record
  bool folded = false;          // shrunk to the caption by a caption double click
  int unfoldedHeight = 0;
  bool sizeMove = false;        // inside a move or size loop
  bool dying = false;           // destruction under way: still found, no longer listed
  uintptr_t lastFocus = 0;      // the window inside that had the focus when the window lost it

  int ClientWidth() const { return rect.Width() - frameL - frameR; }
  int ClientHeight() const { return rect.Height() - frameT - frameB; }
  bool TopLevel() const { return parent == nullptr; }
  Wnd Handle() const { return reinterpret_cast<Wnd>(id); }
};

// Raw input as a backend or the headless driver delivers it; positions are in the client
// coordinates of the top-level window `top`.
struct InputEvent {
  enum Kind : int { Move, Down, Up, Wheel, Key, PointerGone } kind = Move;
  uintptr_t top = 0;
  int x = 0, y = 0;
  int button = 0;  // 0 left, 1 right, 2 middle
  int delta = 0;   // wheel distance
  int vk = 0;      // Key: virtual key
  int ch = 0;      // Key: the character it types, a Unicode code point (0 none)
  bool down = false;
};

class Backend {
 public:
  virtual ~Backend() = default;
  virtual bool Open(const char* display) = 0;
  virtual int64_t Now() = 0;
  virtual void TopLevelCreated(WindowRec*) {}
  virtual void TopLevelDestroyed(WindowRec*) {}
  virtual void TopLevelShown(WindowRec*, bool) {}
  virtual void TopLevelPlaced(WindowRec*) {}  // moved or sized by the program
  virtual void TopLevelRaised(WindowRec*) {}
  virtual void TopLevelTitle(WindowRec*) {}
  virtual void Present(WindowRec*, const Rect&) {}  // composed pixels changed inside the rect
  virtual void CursorChanged(Cursor) {}
  virtual void CaptureChanged(WindowRec*, bool) {}
  // The program moved the focus into another top-level window (a dialog that opens, a click
  // made by the program): the window server's keyboard focus follows.
  virtual void TopLevelFocused(WindowRec*) {}
  // Where the top-level window's client area is on the display, when that differs from its
  // position in the window system (a window embedded in another program's window is placed
  // relative to that window); false when they are the same.
  virtual bool DisplayOrigin(WindowRec*, Point*) { return false; }
  virtual void Poll() {}                 // turn pending native events into input and calls
  virtual void Wait(int timeoutMs) = 0;  // until native events, a wake or the timeout (-1: none)
  virtual void Wake() = 0;               // from any thread
};

std::unique_ptr<Backend> MakeHeadlessBackend();
std::unique_ptr<Backend> MakeX11Backend();

// Core entry points for backends (window thread).
void QueueInput(const InputEvent& e);
WindowRec* Find(uintptr_t id);
WindowRec* Find(Wnd w);
const std::vector<WindowRec*>& TopLevels();
// The window manager moved or sized a top-level window (client rectangle on screen).
void NativePlaced(WindowRec* top, int x, int y, int width, int height, bool interactive);
void NativeSizeMoveEnd(WindowRec* top);
void NativeCloseRequest(WindowRec* top);
void NativeExpose(WindowRec* top, const Rect& r);
void NativeFocusLost(WindowRec* top);
// The window server gave a top-level window the keyboard (a window manager's click on its
// caption, a program's request): the focus moves into it, to the window inside that had it last,
// unless it is in there already.
void NativeFocusGained(WindowRec* top);
// A caption double click folded (or unfolded) the window: the client height goes to 0 (or
// back) and the window hears of the double click.
void NativeFold(WindowRec* top, bool folded);
void NativeCaptionPress(WindowRec* top);  // the user pressed the caption
// Composes what is pending for a top-level window into `composed` (and presents it).
void ComposeNow(WindowRec* top);
void SetClock(int64_t nowMs);  // headless: the virtual clock
int64_t NextDeadline();        // earliest timer or hover deadline, or -1
void RegisterControls();       // Controls.cpp
void MarkBuiltin(const char* className);  // a class of the system's own that stays registered

}  // namespace plat::detail
