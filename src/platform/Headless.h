// Driving the headless backend: the virtual clock, injected mouse and keyboard input, the
// actions a window manager would do (caption double click, caption drag, close request), and
// what was presented. Every call runs on the window thread and pumps the loop until idle, so
// that a test sees the effect of an action when the call returns.
#pragma once

#include <cstdint>

#include "platform/Platform.h"

namespace plat::headless {

// The virtual clock in milliseconds. Advance runs every timer and hover that falls due on the
// way, each at its own time.
int64_t Clock();
void Advance(int ms);
// Lets the clock follow real time (for a headless host running RunLoop); off by default.
void UseRealClock(bool on);
// When, on Clock(), the next timer or hover falls due; -1 when none is set.
int64_t NextDue();

// Pointer input at a point given in the client coordinates of `w` (any window of the tree);
// the window system routes it from the top-level window down, as real input.
void MouseMove(Wnd w, int x, int y, uint32_t keyFlags = 0);
void MouseDown(Wnd w, int x, int y, int button = 0);
void MouseUp(Wnd w, int x, int y, int button = 0);
void Click(Wnd w, int x, int y, int button = 0);        // move, down, up
void DoubleClick(Wnd w, int x, int y, int button = 0);  // two clicks inside the double-click time
void Wheel(Wnd w, int x, int y, int delta);
// The pointer left the top-level window holding w.
void PointerGone(Wnd w);

// Keyboard input to the focus window. ch is the character the key types (0: none).
void KeyDown(int vk, int ch = 0);
void KeyUp(int vk);
void Key(int vk, int ch = 0);  // down then up
void Type(const char* text);   // one key per character of the UTF-8 text

// What a window manager does with a top-level window.
void CaptionDoubleClick(Wnd top);
void CaptionDrag(Wnd top, int dx, int dy);
void CloseRequest(Wnd top);

// What reached the screen of a top-level window: the composed pixels, how many presentations
// there were and the union of what they covered since the last ResetPresented.
const Surface* Presented(Wnd top);
int PresentCount(Wnd top);
Rect PresentedArea(Wnd top);
void ResetPresented(Wnd top);
// Writes the top-level window's client area, as presented, to a PNG file.
bool Screenshot(Wnd top, const char* pngPath);

}  // namespace plat::headless
