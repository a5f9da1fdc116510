// The X11 backend: one X window per top-level window of the tree (inside a given parent X
// window when the window is a child of a wrapped native one), X events turned into input and
// window-manager actions, composed pixels presented through cairo, real time, cursors, and a
// wake-up pipe so that other threads can rouse the loop.
// The window system's headers come first: the X headers define macros (None, Success, ...)
// that would clash with its names.
#include "platform/Core.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>
#include <cairo-xlib.h>
#include <cairo.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

// The hook for the connection's own errors (XESetError) is declared with Xlib's internals, which
// also define min and max as macros.
#include <X11/Xlibint.h>
#include <X11/Xproto.h>
#undef min
#undef max

namespace plat::detail {
namespace {

struct DisplayCloser {
  void operator()(Display* d) const { XCloseDisplay(d); }
};
struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

struct XTop {
  uintptr_t id = 0;
  Window win = 0;
  GC gc = nullptr;          // for putting pixels straight onto the window
  bool direct = false;      // the window's pixels are laid out as the composed picture's
  Visual* visual = nullptr;
  SurfacePtr target;        // otherwise: cairo draws onto the X window
  int width = 0, height = 0;  // the X window's size as we last set or heard it
  int x = 0, y = 0;
};

// Errors of the window system's own connection, seen before the process's X error handler (which
// stays whatever the program or a foreign host made it). A request on a window that something
// else destroyed (a window manager, another client), or a focus request on a window that is no
// longer shown, is expected: the DestroyNotify that follows tells the window system. Every other
// error goes on to the process's handler.
bool Expected(const xError* e) {
  const bool gone = e->errorCode == BadWindow || e->errorCode == BadDrawable;
  const bool unseen = e->errorCode == BadMatch && e->majorCode == X_SetInputFocus;
  return gone || unseen;
}

// Xlib asks the connection's error hook only about errors it reads while waiting for a reply.
int ExpectedWindowError(Display*, xError* e, XExtCodes*, int* result) {
  if (!Expected(e)) return 0;
  *result = 0;
  return 1;
}

// The errors the loop reads among the events (of a paint or any request that waits for no reply)
// pass through the conversion from the wire instead, where false keeps them from the handler.
Bool ExpectedWindowErrorOnWire(Display*, XErrorEvent*, xError* e) { return Expected(e) ? False : True; }

int VirtualKeyOf(KeySym ks) {
  if (ks >= XK_a && ks <= XK_z) return static_cast<int>('A' + (ks - XK_a));
  if (ks >= XK_A && ks <= XK_Z) return static_cast<int>('A' + (ks - XK_A));
  if (ks >= XK_0 && ks <= XK_9) return static_cast<int>('0' + (ks - XK_0));
  if (ks >= XK_KP_0 && ks <= XK_KP_9) return static_cast<int>(0x60 + (ks - XK_KP_0));
  if (ks >= XK_F1 && ks <= XK_F12) return static_cast<int>(KeyF1 + (ks - XK_F1));
  switch (ks) {
    case XK_BackSpace: return KeyBack;
    case XK_Tab: case XK_ISO_Left_Tab: return KeyTab;
    case XK_Return: case XK_KP_Enter: return KeyReturn;
    case XK_Shift_L: case XK_Shift_R: return KeyShift;
    case XK_Control_L: case XK_Control_R: return KeyControl;
    case XK_Alt_L: case XK_Alt_R: return KeyMenu;
    case XK_Escape: return KeyEscape;
    case XK_space: return KeySpace;
    case XK_Prior: case XK_KP_Prior: return KeyPrior;
    case XK_Next: case XK_KP_Next: return KeyNext;
    case XK_End: case XK_KP_End: return KeyEnd;
    case XK_Home: case XK_KP_Home: return KeyHome;
    case XK_Left: case XK_KP_Left: return KeyLeft;
    case XK_Up: case XK_KP_Up: return KeyUp;
    case XK_Right: case XK_KP_Right: return KeyRight;
    case XK_Down: case XK_KP_Down: return KeyDown;
    case XK_Insert: case XK_KP_Insert: return KeyInsert;
    case XK_Delete: case XK_KP_Delete: return KeyDelete;
    case XK_KP_Multiply: return 0x6A;
    case XK_KP_Add: return 0x6B;
    case XK_KP_Subtract: return 0x6D;
    case XK_KP_Decimal: return 0x6E;
    case XK_KP_Divide: return 0x6F;
    case XK_semicolon: return 0xBA;
    case XK_plus: case XK_equal: return 0xBB;
    case XK_comma: return 0xBC;
    case XK_minus: return 0xBD;
    case XK_period: return 0xBE;
    case XK_slash: return 0xBF;
    case XK_grave: return 0xC0;
    case XK_bracketleft: return 0xDB;
    case XK_backslash: return 0xDC;
    case XK_bracketright: return 0xDD;
    case XK_apostrophe: return 0xDE;
    case XK_less: return 0xE2;
    default: return 0;
  }
}

// The virtual key names the key, not what it types: "_" and "-" share one, "A" and "a" too,
// so that a key's press and release agree whatever the Shift state did in between. Shift and
// Caps Lock are taken off before the key is looked up (Num Lock stays: it picks the keypad's
// digits); a key that then names no virtual key falls back to its plain keysym.
int KeyOf(const XKeyEvent& key) {
  XKeyEvent bare = key;
  bare.state &= ~static_cast<unsigned>(ShiftMask | LockMask);
  char text[8];
  KeySym ks = NoSymbol;
  XLookupString(&bare, text, sizeof text, &ks, nullptr);
  if (const int vk = VirtualKeyOf(ks)) return vk;
  return VirtualKeyOf(XLookupKeysym(&bare, 0));
}

// The character a press types, as a Unicode code point, with every modifier of the event
// applied (Shift, Caps Lock, the third level, Control's control characters); 0 for keys that
// type none, such as Shift itself. An ASCII character is taken as typed; beyond ASCII the text
// XLookupString gives is Latin-1 at best, so the keysym decides: Latin-1 keysyms are their code
// points, and keysyms of the form 0x01000000 + U stand for U.
int CharOf(XKeyEvent key) {
  char text[8] = {};
  KeySym ks = NoSymbol;
  const int n = XLookupString(&key, text, sizeof text, &ks, nullptr);
  if (n == 1 && static_cast<unsigned char>(text[0]) < 0x80) return static_cast<unsigned char>(text[0]);
  if (ks >= 0xA0 && ks <= 0xFF) return static_cast<int>(ks);
  if (ks >= 0x01000100 && ks <= 0x0110FFFF) return static_cast<int>(ks - 0x01000000);
  return 0;
}

int64_t RealMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

class X11Backend final : public Backend {
 public:
  ~X11Backend() override {
    if (dpy_) {
      for (auto& [id, t] : tops_) {
        t->target.reset();
        if (t->gc) XFreeGC(dpy_.get(), t->gc);
        if (t->win) XDestroyWindow(dpy_.get(), t->win);
      }
      tops_.clear();
      for (::Cursor c : cursors_)
        if (c) XFreeCursor(dpy_.get(), c);
      dpy_.reset();
    }
    if (pipe_[0] >= 0) close(pipe_[0]);
    if (pipe_[1] >= 0) close(pipe_[1]);
  }

  bool Open(const char* display) override {
    dpy_.reset(XOpenDisplay(display));
    if (!dpy_) return false;
    if (pipe(pipe_) != 0) return false;
    for (int fd : pipe_) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    Display* d = dpy_.get();
    // The connection's own hook for errors (an extension record of its own), not the process's
    // handler, which a foreign host may have set.
    if (XExtCodes* codes = XAddExtension(d)) XESetError(d, codes->extension, &ExpectedWindowError);
    for (int code : {BadWindow, BadDrawable, BadMatch}) XESetWireToError(d, code, &ExpectedWindowErrorOnWire);
    wmProtocols_ = XInternAtom(d, "WM_PROTOCOLS", False);
    wmDelete_ = XInternAtom(d, "WM_DELETE_WINDOW", False);
    netName_ = XInternAtom(d, "_NET_WM_NAME", False);
    utf8_ = XInternAtom(d, "UTF8_STRING", False);
    netState_ = XInternAtom(d, "_NET_WM_STATE", False);
    netShaded_ = XInternAtom(d, "_NET_WM_STATE_SHADED", False);
    wmState_ = XInternAtom(d, "WM_STATE", False);
    cursors_[static_cast<int>(Cursor::Arrow)] = XCreateFontCursor(d, XC_left_ptr);
    cursors_[static_cast<int>(Cursor::Hand)] = XCreateFontCursor(d, XC_hand2);
    cursors_[static_cast<int>(Cursor::SizeWE)] = XCreateFontCursor(d, XC_sb_h_double_arrow);
    cursors_[static_cast<int>(Cursor::IBeam)] = XCreateFontCursor(d, XC_xterm);
    return true;
  }

  int64_t Now() override { return RealMs(); }

  void TopLevelCreated(WindowRec* w) override {
    auto t = std::make_unique<XTop>();
    t->id = w->id;
    t->x = w->rect.left + w->frameL;
    t->y = w->rect.top + w->frameT;
    t->width = std::max(1, w->ClientWidth());
    t->height = std::max(1, w->ClientHeight());
    XTop& made = *t;
    w->native = t.get();
    tops_[w->id] = std::move(t);
    MakeNative(w, made);
  }

  // The X window of a top-level window (at its creation, and again when the window is shown
  // after something else destroyed the X window).
  void MakeNative(WindowRec* w, XTop& top) {
    XTop* t = &top;
    Display* d = dpy_.get();
    Window parent = DefaultRootWindow(d);
    WindowRec* owner = w->owner ? Find(w->owner) : nullptr;
    const bool embedded = Embedded(w);
    if (embedded) parent = static_cast<Window>(owner->nativeId);
    XSetWindowAttributes a{};
    a.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask |
                   KeyReleaseMask | StructureNotifyMask | LeaveWindowMask | FocusChangeMask | PropertyChangeMask;
    a.background_pixmap = None;
    // A popup without a frame (a drop-down list) is placed by us, not by the window manager.
    a.override_redirect = !embedded && (w->style & StylePopup) && !(w->style & (StyleBorder | StyleDialogFrame));
    a.cursor = cursors_[static_cast<int>(shown_)];
    t->win = XCreateWindow(d, parent, t->x, t->y, static_cast<unsigned>(t->width), static_cast<unsigned>(t->height),
                           0, CopyFromParent, InputOutput, CopyFromParent,
                           CWEventMask | CWBackPixmap | CWOverrideRedirect | CWCursor, &a);
    XSetWMProtocols(d, t->win, &wmDelete_, 1);
    XWindowAttributes wa;
    if (XGetWindowAttributes(d, t->win, &wa)) {
      t->visual = wa.visual;
      t->direct = DirectLayout(wa.visual, wa.depth);
    } else {
      t->visual = DefaultVisual(d, DefaultScreen(d));
    }
    t->gc = XCreateGC(d, t->win, 0, nullptr);
    if (owner && !embedded) {
      // A window owned by one inside another program's window (an embedded plug-in window, or
      // that program's window itself) stands by that program's top-level window.
      const bool inForeign = owner->foreign || Embedded(owner);
      const Window ow = owner->foreign ? static_cast<Window>(owner->nativeId) : WindowOf(owner->id);
      if (ow) XSetTransientForHint(d, t->win, inForeign ? ClientTopLevel(ow) : ow);
    }
    // The window manager keeps the program's size: these windows have a fixed size.
    XSizeHints* hints = XAllocSizeHints();
    hints->flags = PPosition | PMinSize | PMaxSize;
    hints->x = t->x, hints->y = t->y;
    hints->min_width = hints->max_width = t->width;
    hints->min_height = hints->max_height = t->height;
    XSetWMNormalHints(d, t->win, hints);
    XFree(hints);
    w->nativeId = t->win;
    byWin_[t->win] = w->id;
    TopLevelTitle(w);
    XFlush(d);
  }

  // Something else destroyed the X window of a top-level window: nothing more is drawn into it,
  // and the window system hears of it as of a close request (the plug-in's window hides, and is
  // made again when it is shown).
  void NativeGone(WindowRec* r, XTop& t) {
    byWin_.erase(t.win);
    t.target.reset();
    if (t.gc) XFreeGC(dpy_.get(), t.gc);
    t.gc = nullptr;
    t.win = 0;
    r->nativeId = 0;
    NativeCloseRequest(r);
  }

  void TopLevelDestroyed(WindowRec* w) override {
    auto it = tops_.find(w->id);
    if (it == tops_.end()) return;
    it->second->target.reset();
    if (it->second->gc) XFreeGC(dpy_.get(), it->second->gc);
    if (it->second->win) {
      byWin_.erase(it->second->win);
      XDestroyWindow(dpy_.get(), it->second->win);
    }
    tops_.erase(it);
    XFlush(dpy_.get());
  }

  void TopLevelShown(WindowRec* w, bool show) override {
    auto it = tops_.find(w->id);
    if (it == tops_.end()) return;
    if (!it->second->win && show) MakeNative(w, *it->second);
    XTop* t = Of(w);
    if (!t) return;
    if (show) XMapRaised(dpy_.get(), t->win);
    else XUnmapWindow(dpy_.get(), t->win);
    XFlush(dpy_.get());
  }

  void TopLevelPlaced(WindowRec* w) override {
    XTop* t = Of(w);
    if (!t) return;
    const int x = w->rect.left + w->frameL, y = w->rect.top + w->frameT;
    const int width = std::max(1, w->ClientWidth()), height = w->ClientHeight();
    if (height <= 0) return;  // folded: the window manager shows the caption only
    if (x == t->x && y == t->y && width == t->width && height == t->height) return;
    if (width != t->width || height != t->height) {
      XSizeHints* hints = XAllocSizeHints();
      hints->flags = PMinSize | PMaxSize;
      hints->min_width = hints->max_width = width;
      hints->min_height = hints->max_height = height;
      XSetWMNormalHints(dpy_.get(), t->win, hints);
      XFree(hints);
    }
    t->x = x, t->y = y, t->width = width, t->height = height;
    XMoveResizeWindow(dpy_.get(), t->win, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (t->target) cairo_xlib_surface_set_size(t->target.get(), width, height);
    XFlush(dpy_.get());
  }

  bool DisplayOrigin(WindowRec* w, Point* out) override {
    XTop* t = Of(w);
    if (!t || !t->win || !Embedded(w)) return false;
    Window child = 0;
    int x = 0, y = 0;
    if (!XTranslateCoordinates(dpy_.get(), t->win, DefaultRootWindow(dpy_.get()), 0, 0, &x, &y, &child)) return false;
    *out = {x, y};
    return true;
  }

  void TopLevelFocused(WindowRec* w) override {
    // Only a window on screen can take the keyboard; a refusal (BadMatch) is expected.
    if (XTop* t = Of(w); t && w->visible) XSetInputFocus(dpy_.get(), t->win, RevertToParent, CurrentTime);
  }

  void TopLevelRaised(WindowRec* w) override {
    if (XTop* t = Of(w)) XRaiseWindow(dpy_.get(), t->win);
  }

  void TopLevelTitle(WindowRec* w) override {
    XTop* t = Of(w);
    if (!t) return;
    XStoreName(dpy_.get(), t->win, w->text.c_str());
    XChangeProperty(dpy_.get(), t->win, netName_, utf8_, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(w->text.data()), static_cast<int>(w->text.size()));
  }

  void Present(WindowRec* w, const Rect& r) override {
    XTop* t = Of(w);
    if (!t || !w->composed.Valid() || r.Empty()) return;
    Display* d = dpy_.get();
    const Rect area = r.Intersect({0, 0, w->composed.Width(), w->composed.Height()});
    if (area.Empty()) return;
    cairo_surface_t* src = w->composed.Native();
    cairo_surface_flush(src);
    if (t->direct && t->gc) {
      // The composed picture already is what the window's pixels look like: hand it over
      // as it lies in memory.
      XImage img{};
      img.width = w->composed.Width();
      img.height = w->composed.Height();
      img.format = ZPixmap;
      img.data = reinterpret_cast<char*>(cairo_image_surface_get_data(src));
      img.byte_order = LittleEndianHost() ? LSBFirst : MSBFirst;
      img.bitmap_unit = 32;
      img.bitmap_bit_order = img.byte_order;
      img.bitmap_pad = 32;
      img.depth = t->visual ? DepthOf(t->visual) : 24;
      img.bytes_per_line = cairo_image_surface_get_stride(src);
      img.bits_per_pixel = 32;
      img.red_mask = 0xFF0000;
      img.green_mask = 0xFF00;
      img.blue_mask = 0xFF;
      if (XInitImage(&img)) {
        XPutImage(d, t->win, t->gc, &img, area.left, area.top, area.left, area.top,
                  static_cast<unsigned>(area.Width()), static_cast<unsigned>(area.Height()));
        XFlush(d);
        return;
      }
    }
    if (!t->target) t->target.reset(cairo_xlib_surface_create(d, t->win, t->visual, t->width, t->height));
    cairo_t* cr = cairo_create(t->target.get());
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, src, 0, 0);
    cairo_rectangle(cr, area.left, area.top, area.Width(), area.Height());
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(t->target.get());
    XFlush(d);
  }

  void CursorChanged(Cursor c) override {
    shown_ = c;
    ::Cursor xc = cursors_[static_cast<int>(c)];
    for (auto& [id, t] : tops_) XDefineCursor(dpy_.get(), t->win, xc);
    XFlush(dpy_.get());
  }

  void CaptureChanged(WindowRec* top, bool on) override {
    Display* d = dpy_.get();
    if (on && top) {
      if (XTop* t = Of(top))
        XGrabPointer(d, t->win, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
                     GrabModeAsync, None, None, CurrentTime);
    } else {
      XUngrabPointer(d, CurrentTime);
    }
    XFlush(d);
  }

  void Poll() override {
    Display* d = dpy_.get();
    while (XPending(d)) {
      XEvent e;
      XNextEvent(d, &e);
      // Of a run of pointer moves only the last one matters.
      if (e.type == MotionNotify) {
        XEvent next;
        while (XCheckTypedWindowEvent(d, e.xmotion.window, MotionNotify, &next)) e = next;
      }
      Translate(e);
    }
    EndMoveLoops();
  }

  void Wait(int timeoutMs) override {
    Display* d = dpy_.get();
    XFlush(d);
    if (XPending(d)) return;
    // A window manager move has no end event: look at the buttons again soon.
    for (auto& [id, t] : tops_)
      if (WindowRec* r = Find(id); r && r->sizeMove) timeoutMs = timeoutMs < 0 ? 50 : std::min(timeoutMs, 50);
    pollfd fds[2] = {{ConnectionNumber(d), POLLIN, 0}, {pipe_[0], POLLIN, 0}};
    poll(fds, 2, timeoutMs);
    char buf[64];
    while (read(pipe_[0], buf, sizeof buf) > 0) {
    }
  }

  void Wake() override {
    const char c = 1;
    [[maybe_unused]] ssize_t n = write(pipe_[1], &c, 1);
  }

 private:
  static bool LittleEndianHost() {
    const uint32_t probe = 1;
    unsigned char first;
    std::memcpy(&first, &probe, 1);
    return first == 1;
  }

  int DepthOf(Visual* v) {
    XVisualInfo tmpl{};
    tmpl.visualid = XVisualIDFromVisual(v);
    int n = 0;
    XVisualInfo* info = XGetVisualInfo(dpy_.get(), VisualIDMask, &tmpl, &n);
    const int depth = info && n > 0 ? info->depth : 0;
    if (info) XFree(info);
    return depth;
  }

  // Whether windows of this visual keep their pixels as 32-bit words of 0x00RRGGBB, the layout
  // of the composed picture.
  bool DirectLayout(Visual* v, int depth) {
    if (!v || v->c_class != TrueColor || depth != 24 || v->red_mask != 0xFF0000 || v->green_mask != 0xFF00 || v->blue_mask != 0xFF)
      return false;
    int n = 0;
    bool ok = false;
    if (XPixmapFormatValues* f = XListPixmapFormats(dpy_.get(), &n)) {
      for (int i = 0; i < n; ++i)
        if (f[i].depth == depth) ok = f[i].bits_per_pixel == 32;
      XFree(f);
    }
    return ok;
  }

  // The backend's record of a window whose X window exists; null otherwise.
  XTop* Of(WindowRec* w) {
    auto it = tops_.find(w->id);
    return it == tops_.end() || !it->second->win ? nullptr : it->second.get();
  }
  Window WindowOf(uintptr_t id) {
    auto it = tops_.find(id);
    return it == tops_.end() ? 0 : it->second->win;
  }
  WindowRec* RecOf(Window win) {
    auto it = byWin_.find(win);
    return it == byWin_.end() ? nullptr : Find(it->second);
  }

  bool Embedded(WindowRec* r) {
    WindowRec* owner = r->owner ? Find(r->owner) : nullptr;
    return owner && owner->foreign && (r->style & StyleChild);
  }

  // The top-level window of the program that holds `w`: the first window up the tree that the
  // window manager manages (it has WM_STATE), or the one right under the root without one.
  Window ClientTopLevel(Window w) {
    Display* d = dpy_.get();
    const Window root = DefaultRootWindow(d);
    for (int depth = 0; w && w != root && depth < 64; ++depth) {
      Atom type = 0;
      int format = 0;
      unsigned long count = 0, after = 0;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(d, w, wmState_, 0, 0, False, AnyPropertyType, &type, &format, &count, &after, &data) ==
              Success) {
        if (data) XFree(data);
        if (type != None) return w;
      }
      Window rootOut = 0, parent = 0, *children = nullptr;
      unsigned n = 0;
      if (!XQueryTree(d, w, &rootOut, &parent, &children, &n)) return w;
      if (children) XFree(children);
      if (parent == root || !parent) return w;
      w = parent;
    }
    return w;
  }

  bool ButtonsHeld() {
    Window root, child;
    int rx, ry, wx, wy;
    unsigned mask = 0;
    XQueryPointer(dpy_.get(), DefaultRootWindow(dpy_.get()), &root, &child, &rx, &ry, &wx, &wy, &mask);
    return mask & (Button1Mask | Button2Mask | Button3Mask);
  }

  void EndMoveLoops() {
    bool any = false;
    for (auto& [id, t] : tops_)
      if (WindowRec* r = Find(id); r && r->sizeMove) any = true;
    if (!any || ButtonsHeld()) return;
    std::vector<uintptr_t> ids;
    for (auto& [id, t] : tops_) ids.push_back(id);
    for (uintptr_t id : ids)
      if (WindowRec* r = Find(id); r && r->sizeMove) NativeSizeMoveEnd(r);
  }

  void Pointer(InputEvent::Kind kind, WindowRec* r, int x, int y, int button, int delta) {
    InputEvent in;
    in.kind = kind;
    in.top = r->id;
    in.x = x;
    in.y = y;
    in.button = button;
    in.delta = delta;
    QueueInput(in);
  }

  void Translate(XEvent& e) {
    WindowRec* r = RecOf(e.xany.window);
    if (!r) return;
    XTop* t = Of(r);
    switch (e.type) {
      case Expose:
        NativeExpose(r, {e.xexpose.x, e.xexpose.y, e.xexpose.x + e.xexpose.width, e.xexpose.y + e.xexpose.height});
        break;
      case ButtonPress:
      case ButtonRelease: {
        const unsigned b = e.xbutton.button;
        if (b == Button4 || b == Button5) {
          if (e.type == ButtonPress)
            Pointer(InputEvent::Wheel, r, e.xbutton.x, e.xbutton.y, 0, b == Button4 ? WheelDelta : -WheelDelta);
          break;
        }
        const int button = b == Button1 ? 0 : b == Button3 ? 1 : 2;
        if (e.type == ButtonPress && r->visible) {
          // Keyboard input follows the pointer into the window, as a click activates it.
          XSetInputFocus(dpy_.get(), t->win, RevertToParent, CurrentTime);
        }
        Pointer(e.type == ButtonPress ? InputEvent::Down : InputEvent::Up, r, e.xbutton.x, e.xbutton.y, button, 0);
        break;
      }
      case MotionNotify:
        Pointer(InputEvent::Move, r, e.xmotion.x, e.xmotion.y, 0, 0);
        break;
      case LeaveNotify:
        if (e.xcrossing.mode == NotifyNormal && e.xcrossing.detail != NotifyInferior) {
          InputEvent in;
          in.kind = InputEvent::PointerGone;
          in.top = r->id;
          QueueInput(in);
        }
        break;
      case MappingNotify:
        // The keyboard map changed (another layout, a key given a new symbol).
        XRefreshKeyboardMapping(&e.xmapping);
        break;
      case KeyPress:
      case KeyRelease: {
        // A held key repeats as release and press at the same time: keep only the presses.
        if (e.type == KeyRelease && XEventsQueued(dpy_.get(), QueuedAfterReading)) {
          XEvent next;
          XPeekEvent(dpy_.get(), &next);
          if (next.type == KeyPress && next.xkey.time == e.xkey.time && next.xkey.keycode == e.xkey.keycode) break;
        }
        // A key belongs to the window the server sent it to, whichever had the focus before.
        if (e.type == KeyPress) NativeFocusGained(r);
        InputEvent in;
        in.kind = InputEvent::Key;
        in.vk = KeyOf(e.xkey);
        in.ch = e.type == KeyPress ? CharOf(e.xkey) : 0;
        in.down = e.type == KeyPress;
        if (in.vk || in.ch) QueueInput(in);
        break;
      }
      case ConfigureNotify: {
        if (!t) break;
        // Embedded windows and the window manager's own notices give the position to keep;
        // otherwise the event is relative to the manager's frame.
        int rx = e.xconfigure.x, ry = e.xconfigure.y;
        if (!Embedded(r) && !e.xconfigure.send_event) {
          Window child;
          XTranslateCoordinates(dpy_.get(), t->win, DefaultRootWindow(dpy_.get()), 0, 0, &rx, &ry, &child);
        }
        const int w = e.xconfigure.width, h = e.xconfigure.height;
        if (rx == t->x && ry == t->y && w == t->width && h == t->height) break;
        t->x = rx, t->y = ry, t->width = w, t->height = h;
        if (t->target) cairo_xlib_surface_set_size(t->target.get(), w, h);
        NativePlaced(r, rx, ry, w, r->folded ? 0 : h, ButtonsHeld());
        break;
      }
      case DestroyNotify:
        // Only windows destroyed by something else are still known here: ours are forgotten
        // before they are destroyed.
        if (t && e.xdestroywindow.window == t->win) NativeGone(r, *t);
        break;
      case ClientMessage:
        if (e.xclient.message_type == wmProtocols_ && static_cast<Atom>(e.xclient.data.l[0]) == wmDelete_)
          NativeCloseRequest(r);
        break;
      case FocusIn:
        // The server's keyboard focus came to this window from another one: the window system's
        // focus follows, so keys go where the server sends them.
        if (e.xfocus.mode != NotifyGrab && e.xfocus.mode != NotifyUngrab && e.xfocus.detail != NotifyInferior &&
            e.xfocus.detail != NotifyPointer)
          NativeFocusGained(r);
        break;
      case FocusOut:
        if (e.xfocus.mode == NotifyNormal && e.xfocus.detail != NotifyInferior && e.xfocus.detail != NotifyPointer)
          NativeFocusLost(r);
        break;
      case PropertyNotify:
        if (e.xproperty.atom == netState_) NativeFold(r, Shaded(t->win));
        break;
      default:
        break;
    }
  }

  bool Shaded(Window win) {
    Atom type;
    int format;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool shaded = false;
    if (XGetWindowProperty(dpy_.get(), win, netState_, 0, 64, False, XA_ATOM, &type, &format, &count, &after,
                           &data) == Success &&
        data) {
      const Atom* atoms = reinterpret_cast<const Atom*>(data);
      for (unsigned long i = 0; i < count; ++i) shaded |= atoms[i] == netShaded_;
      XFree(data);
    }
    return shaded;
  }

  std::unique_ptr<Display, DisplayCloser> dpy_;
  int pipe_[2] = {-1, -1};
  Atom wmProtocols_ = 0, wmDelete_ = 0, netName_ = 0, utf8_ = 0, netState_ = 0, netShaded_ = 0, wmState_ = 0;
  ::Cursor cursors_[5] = {};
  Cursor shown_ = Cursor::Arrow;
  std::unordered_map<uintptr_t, std::unique_ptr<XTop>> tops_;
  std::unordered_map<Window, uintptr_t> byWin_;
};

}  // namespace

std::unique_ptr<Backend> MakeX11Backend() { return std::make_unique<X11Backend>(); }

}  // namespace plat::detail
