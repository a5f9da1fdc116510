// A person at jalv's GTK window, through the X server: the host's top-level window and the
// plug-in's window inside it found in the window tree, clicks and keys sent with XTest, jalv's
// menus opened from the left end of its menu bar and walked with the keyboard, its file
// dialogs answered by name, and pictures of windows and rectangles of them.
#pragma once

#include "RunProcess.h"
#include "XKeyboard.h"
#include "XServerState.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace jalvgtk {

// The pixels of a rectangle of a window, 0xRRGGBB row by row; empty when it cannot be read.
struct Pixels {
  int Width = 0, Height = 0;
  std::vector<uint32_t> Values;
  uint32_t At(int x, int y) const { return Values[static_cast<size_t>(y * Width + x)]; }
};

inline Pixels Grab(::Display* d, Window w, int x, int y, int width, int height) {
  Pixels p;
  XImage* img = XGetImage(d, w, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (!img) return p;
  p.Width = width;
  p.Height = height;
  for (int j = 0; j < height; ++j)
    for (int i = 0; i < width; ++i) p.Values.push_back(static_cast<uint32_t>(XGetPixel(img, i, j) & 0xFFFFFF));
  XDestroyImage(img);
  return p;
}

// How many pixels of two grabs of one size differ (all of them when the sizes differ).
inline int Differing(const Pixels& a, const Pixels& b) {
  if (a.Width != b.Width || a.Height != b.Height) return a.Width * a.Height + b.Width * b.Height;
  int n = 0;
  for (size_t i = 0; i < a.Values.size(); ++i) n += a.Values[i] != b.Values[i];
  return n;
}

// The window (its top left `width` x `height` when they are given) as a PNG file.
inline bool SavePicture(::Display* d, Window w, const std::string& path, int width = 0, int height = 0) {
  XWindowAttributes wa;
  if (!XGetWindowAttributes(d, w, &wa)) return false;
  const Pixels p = Grab(d, w, 0, 0, width > 0 ? std::min(width, wa.width) : wa.width,
                        height > 0 ? std::min(height, wa.height) : wa.height);
  if (p.Values.empty()) return false;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, p.Width, p.Height);
  unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  cairo_surface_flush(s);
  for (int y = 0; y < p.Height; ++y)
    for (int x = 0; x < p.Width; ++x) reinterpret_cast<uint32_t*>(data + y * stride)[x] = p.At(x, y);
  cairo_surface_mark_dirty(s);
  const bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(s);
  return ok;
}

inline std::string NameOf(::Display* d, Window w) {
  char* name = nullptr;
  std::string text;
  if (XFetchName(d, w, &name) && name) text = name;
  if (name) XFree(name);
  return text;
}

inline bool Viewable(::Display* d, Window w) {
  XWindowAttributes wa;
  return XGetWindowAttributes(d, w, &wa) && wa.map_state == IsViewable;
}

// The top-level window on screen of that name, or 0.
inline Window TopLevelNamed(::Display* d, const std::string& name) {
  for (Window w : ChildrenOf(d, DefaultRootWindow(d)))
    if (Viewable(d, w) && NameOf(d, w) == name) return w;
  return 0;
}

// The window a window is transient for (WM_TRANSIENT_FOR), or 0.
inline Window TransientFor(::Display* d, Window w) {
  Window owner = 0;
  return XGetTransientForHint(d, w, &owner) ? owner : 0;
}

struct Point {
  int X = 0, Y = 0;
};

inline Point RootPosition(::Display* d, Window w) {
  Point p;
  Window child = 0;
  XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &p.X, &p.Y, &child);
  return p;
}

// jalv's windows come and go as it pleases (a dialog closes while the test reads it): an X error
// about one is an answer, not the end of the test's process.
inline void TakeXErrorsCalmly() {
  XSetErrorHandler([](::Display*, XErrorEvent*) { return 0; });
}

// jalv's window as its user sees it: the plug-in's window (`Plugin`, of the plug-in window's size)
// inside the host's top-level window (`Top`), below the host's menu bar.
class Desk {
 public:
  explicit Desk(::Display* d) : D(d) {}

  // Finds both windows; false while they are not on screen.
  bool Find(int width, int height) {
    Plugin = Deepest(DefaultRootWindow(D), width, height);
    if (!Plugin) return false;
    Top = Plugin;
    for (;;) {
      Window root = 0, parent = 0, *children = nullptr;
      unsigned n = 0;
      if (!XQueryTree(D, Top, &root, &parent, &children, &n)) return false;
      if (children) XFree(children);
      if (parent == root) break;
      Top = parent;
    }
    return true;
  }

  // A click at a point of the plug-in's window.
  void Click(int x, int y) const {
    const Point at = RootPosition(D, Plugin);
    ClickAt(at.X + x, at.Y + y);
  }
  // The pointer moved to a point of the plug-in's window.
  void Hover(int x, int y) const {
    const Point at = RootPosition(D, Plugin);
    XTestFakeMotionEvent(D, -1, at.X + x, at.Y + y, 0);
    XSync(D, False);
  }
  void ClickAt(int rootX, int rootY) const {
    XTestFakeMotionEvent(D, -1, rootX, rootY, 0);
    XTestFakeButtonEvent(D, 1, True, 0);
    XTestFakeButtonEvent(D, 1, False, 0);
    XSync(D, False);
  }

  void Key(KeySym ks, KeySym modifier = 0) const {
    if (modifier) xkeys::Press(D, modifier, true);
    xkeys::Press(D, ks, true);
    xkeys::Press(D, ks, false);
    if (modifier) xkeys::Press(D, modifier, false);
    XSync(D, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }

  // What a window manager does for a window that opens: the keyboard goes to it.
  void Focus(Window w) const {
    XSetInputFocus(D, w, RevertToParent, CurrentTime);
    XSync(D, False);
  }

  // Opens the menu `index` of jalv's menu bar (0 "File", 1 "Presets") and picks its item `item`
  // (0 the first) with the arrow keys, as the keyboard walks a menu: the menu bar is the strip of
  // the top-level window above the plug-in's window; its first menu starts at its left end.
  // `fromBottom` counts the items from the last one up instead.
  // False when no menu opened. The keys wait for the menu to be on screen: before it is, they
  // would go to the window with the keyboard instead of the menu.
  bool PickMenuItem(int index, int item, bool fromBottom = false) const {
    if (!OpenFirstMenu()) return false;
    for (int i = 0; i < index; ++i) Key(XK_Right);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (int i = 0; i <= item; ++i) Key(fromBottom ? XK_Up : XK_Down);
    Key(XK_Return);
    return true;
  }

  // Opens the first menu of jalv's menu bar ("File") with a click; false when no menu opened.
  bool OpenFirstMenu() const {
    const Point top = RootPosition(D, Top), plugin = RootPosition(D, Plugin);
    const size_t before = Shown().size();
    ClickAt(top.X + 10, top.Y + (plugin.Y - top.Y) / 2);
    if (!hosttest::WaitFor(10, [&] { return Shown().size() > before; })) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return true;
  }

  // The top-level windows on screen (jalv's menus are ones of their own while they are open).
  std::vector<Window> Shown() const {
    std::vector<Window> shown;
    for (Window w : ChildrenOf(D, DefaultRootWindow(D)))
      if (Viewable(D, w)) shown.push_back(w);
    return shown;
  }

  // Answers jalv's file dialog of that title with a name (a path, or a name in the dialog's
  // folder), through its "Name" field and its "Save" button; false when the dialog did not open
  // or did not close.
  bool AnswerFileDialog(const std::string& title, const std::string& name) const {
    Window dialog = 0;
    if (!hosttest::WaitFor(20, [&] { return (dialog = TopLevelNamed(D, title)) != 0; })) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Focus(dialog);
    Key(XK_n, XK_Alt_L);
    Key(XK_a, XK_Control_L);
    xkeys::Type(D, name.c_str(), 10);
    // Enter takes the completion the field may offer for what was typed (its pop-up would take
    // the next key), then the "Save" button's mnemonic.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Key(XK_Return);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    auto closed = [&] { return !Viewable(D, dialog) || TopLevelNamed(D, title) == 0; };
    if (!closed()) Key(XK_s, XK_Alt_L);
    return hosttest::WaitFor(20, closed);
  }

  // The titles of the top-level windows on screen, for a failure's message.
  std::string Titles() const {
    std::string titles;
    for (Window w : Shown()) titles += "\"" + NameOf(D, w) + "\" ";
    return titles;
  }

  ::Display* D;
  Window Top = 0, Plugin = 0;

 private:
  Window Deepest(Window w, int width, int height) const {
    for (Window c : ChildrenOf(D, w)) {
      XWindowAttributes wa;
      if (XGetWindowAttributes(D, c, &wa) && wa.map_state == IsViewable && wa.width == width && wa.height == height &&
          ChildrenOf(D, c).empty())
        return c;
      if (Window found = Deepest(c, width, height)) return found;
    }
    return 0;
  }
};

}  // namespace jalvgtk
