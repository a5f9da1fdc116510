// Typing through the X server with the XTest extension as a person at the keyboard does:
// each character on the key the server's keyboard map has for it, with Shift held down around
// the characters that key gives only shifted ("A", "_", ":", "(").
#pragma once

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <thread>

namespace xkeys {

// Printable ASCII characters are their own keysyms.
inline KeySym KeysymOf(char c) { return static_cast<KeySym>(static_cast<unsigned char>(c)); }

// Whether the key that types c must be pressed with Shift.
inline bool NeedsShift(Display* d, char c) {
  const KeyCode code = XKeysymToKeycode(d, KeysymOf(c));
  return code && XkbKeycodeToKeysym(d, code, 0, 0) != KeysymOf(c);
}

inline void Press(Display* d, KeySym ks, bool down) {
  if (const KeyCode code = XKeysymToKeycode(d, ks)) XTestFakeKeyEvent(d, code, down ? True : False, 0);
}

// Types the text. Keys of the same millisecond read as the keyboard's own repeat, so there is a
// pause after each (a person types slower).
inline void Type(Display* d, const char* text, int pauseMs = 3) {
  for (const char* p = text; *p; ++p) {
    const bool shift = NeedsShift(d, *p);
    if (shift) Press(d, XK_Shift_L, true);
    Press(d, KeysymOf(*p), true);
    Press(d, KeysymOf(*p), false);
    if (shift) Press(d, XK_Shift_L, false);
    XSync(d, False);
    if (pauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
  }
}

}  // namespace xkeys
