// The window system the plug-in's windows run on: window classes, windows, messages, timers,
// focus, capture, cursors and painting. One process has one window system; its loop runs on
// the thread that initialised it (the host's window thread). Backends (headless, X11) sit
// behind it; Headless.h adds what tests use to drive the headless one.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/Canvas.h"

namespace plat {

// A window handle. Opaque: it is a number the window system hands out, never dereferenced, so
// a stale handle is detected instead of touching freed memory. Its integer form is what the
// host interface carries as a window value.
using Wnd = struct WndHandle_*;

inline intptr_t ToValue(Wnd w) { return reinterpret_cast<intptr_t>(w); }
inline Wnd FromValue(intptr_t v) { return reinterpret_cast<Wnd>(v); }

using WndProc = intptr_t (*)(Wnd, uint32_t msg, intptr_t wParam, intptr_t lParam);

// ---- Packing of message parameters (16-bit halves, coordinates signed) ----
inline intptr_t MakeParam(int lo, int hi) {
  return static_cast<intptr_t>(static_cast<uint32_t>((static_cast<uint32_t>(lo) & 0xFFFFu) |
                                                     ((static_cast<uint32_t>(hi) & 0xFFFFu) << 16)));
}
inline int LoWord(intptr_t v) { return static_cast<int>(static_cast<uint32_t>(v) & 0xFFFFu); }
inline int HiWord(intptr_t v) { return static_cast<int>((static_cast<uint32_t>(v) >> 16) & 0xFFFFu); }
inline int ParamX(intptr_t v) { return static_cast<int16_t>(LoWord(v)); }
inline int ParamY(intptr_t v) { return static_cast<int16_t>(HiWord(v)); }
// The wheel distance in the high half of wParam (multiples of WheelDelta per notch).
inline int WheelDistance(intptr_t wParam) { return static_cast<int16_t>(HiWord(wParam)); }
constexpr int WheelDelta = 120;

// ---- Messages ----
// The system's messages have numbers of this window system's own; everything from MsgApp up
// belongs to the application and is passed through untouched.
enum Message : uint32_t {
  MsgNull = 0,
  MsgCreate,          // lParam: const CreateInfo*; return -1 to refuse the window
  MsgDestroy,
  MsgMove,            // lParam: MakeParam(client x, client y) in the parent
  MsgSize,            // wParam: SizeRestored/SizeMinimized; lParam: MakeParam(width, height)
  MsgSetFocus,        // wParam: the window that lost the focus
  MsgKillFocus,       // wParam: the window that gets the focus
  MsgEnable,          // wParam: 1 enabled, 0 disabled
  MsgShowWindow,      // wParam: 1 shown, 0 hidden
  MsgPaint,
  MsgClose,           // default processing destroys the window
  MsgSetText,         // lParam: const char*
  MsgGetText,         // wParam: buffer size, lParam: char*; returns the length copied
  MsgGetTextLength,
  MsgSetFont,         // wParam: const Font*, lParam: redraw
  MsgGetFont,         // lParam: Font* to fill; returns 1 when the window has a font
  MsgCommand,         // wParam: MakeParam(id, code), lParam: the sending control
  MsgNotify,          // lParam: const NotifyHeader*
  MsgTimer,           // wParam: timer id
  MsgGetDlgCode,
  MsgSetCursor,       // wParam: the window under the pointer; return 1 when a cursor was set
  MsgNcLButtonDown,   // caption press on a top-level window; wParam: HitCaption
  MsgNcLButtonDblClk, // caption double click on a top-level window; wParam: HitCaption
  MsgEnterSizeMove,
  MsgExitSizeMove,
  MsgMouseMove,       // wParam: key flags, lParam: MakeParam(client x, client y)
  MsgLButtonDown,
  MsgLButtonUp,
  MsgLButtonDblClk,
  MsgRButtonDown,
  MsgRButtonUp,
  MsgRButtonDblClk,
  MsgMouseWheel,      // wParam: MakeParam(key flags, distance), lParam: screen point
  MsgMouseLeave,
  MsgMouseHover,      // wParam: key flags, lParam: client point
  MsgKeyDown,         // wParam: virtual key, lParam: repeat count in the low half
  MsgKeyUp,
  MsgChar,            // wParam: the character typed (its Unicode code point)
  MsgCaptureChanged,  // lParam: the window that takes the capture (or null)

  // Built-in controls (see the class names below).
  MsgTabInsertItem = 0x1000,  // wParam: index, lParam: const char* label; returns the index
  MsgTabGetItemCount,
  MsgTabGetCurSel,            // returns the selected index or -1
  MsgTabSetCurSel,            // wParam: index; returns the previous one; sends no notification
  MsgTabGetItemRect,          // wParam: index, lParam: Rect*; returns 1 when it exists
  MsgButtonGetCheck = 0x1100, // returns 0 or 1
  MsgButtonSetCheck,          // wParam: 0 or 1; sends no notification
  MsgEditSetSel = 0x1200,     // wParam: start, lParam: end (-1: end of text); start -1 clears
  MsgEditGetSel,              // wParam: int* start, lParam: int* end; returns MakeParam(start, end)
  MsgEditSetLimit,            // wParam: most characters
  MsgEditGetCaret,            // returns the caret index

  MsgApp = 0x8000,
};

// Notification codes in the high half of MsgCommand's wParam.
enum : int {
  ButtonClicked = 0,
  EditSetFocus = 0x0100,
  EditKillFocus = 0x0200,
  EditChange = 0x0300,
};
// Notification codes of MsgNotify.
enum : int { TabSelChange = -551 };

struct NotifyHeader {
  Wnd from;
  intptr_t id;
  int code;
};

// Hit-test codes of the non-client messages.
enum : int { HitClient = 1, HitCaption = 2 };
// Answers to MsgGetDlgCode.
enum : intptr_t { DlgCodeWantArrows = 0x0001, DlgCodeWantTab = 0x0002, DlgCodeWantAllKeys = 0x0004,
                  DlgCodeWantChars = 0x0080 };
// Size types of MsgSize.
enum : int { SizeRestored = 0, SizeMinimized = 1 };

// Key flags of mouse messages.
enum : uint32_t {
  KeyFlagLButton = 0x0001,
  KeyFlagRButton = 0x0002,
  KeyFlagShift = 0x0004,
  KeyFlagControl = 0x0008,
  KeyFlagMButton = 0x0010,
};

// Virtual keys. Letters and digits are their upper-case ASCII codes.
enum VirtualKey : int {
  KeyBack = 0x08, KeyTab = 0x09, KeyReturn = 0x0D, KeyShift = 0x10, KeyControl = 0x11,
  KeyMenu = 0x12, KeyEscape = 0x1B, KeySpace = 0x20, KeyPrior = 0x21, KeyNext = 0x22,
  KeyEnd = 0x23, KeyHome = 0x24, KeyLeft = 0x25, KeyUp = 0x26, KeyRight = 0x27, KeyDown = 0x28,
  KeyInsert = 0x2D, KeyDelete = 0x2E,
  KeyF1 = 0x70,
  KeyLShift = 0xA0, KeyRShift = 0xA1, KeyLControl = 0xA2, KeyRControl = 0xA3,
};

// ---- Classes and windows ----
enum : uint32_t {
  ClassDblClks = 0x0008,  // the class gets double-click messages
  ClassVRedraw = 0x0001,  // repaint all on a height change
  ClassHRedraw = 0x0002,  // repaint all on a width change
};

enum : uint32_t {
  StylePopup = 0x80000000u,
  StyleChild = 0x40000000u,
  StyleVisible = 0x10000000u,
  StyleDisabled = 0x08000000u,
  StyleClipSiblings = 0x04000000u,
  StyleClipChildren = 0x02000000u,
  StyleBorder = 0x00800000u,
  StyleDialogFrame = 0x00400000u,
  StyleCaption = 0x00C00000u,  // border and dialog frame
  StyleSysMenu = 0x00080000u,
  StylePopupWindow = StylePopup | StyleBorder | StyleSysMenu,
  // Control styles, in the low half.
  ButtonAutoCheckBox = 0x0003,
  EditAutoHScroll = 0x0080,
};

enum class Cursor : int { None = 0, Arrow, Hand, SizeWE, IBeam };

struct ClassInfo {
  const char* name = nullptr;
  WndProc proc = nullptr;
  uint32_t style = 0;
  Cursor cursor = Cursor::Arrow;
  const Surface* icon = nullptr;  // picture for top-level windows of the class (copied)
};

struct CreateInfo {
  intptr_t param;  // the creation parameter handed to CreateWindow
  Wnd parent;      // parent (child windows) or owner (top-level windows)
  int x, y, width, height;
  uint32_t style, exStyle;
  const char* className;
  const char* text;
};

// Errors of the last failed call on this thread.
enum class Error : int { None = 0, ClassExists, ClassNotFound, ClassHasWindows, InvalidWindow, Refused };
Error LastError();

// Window system lifetime. Init picks the backend; the calling thread becomes the window thread.
// Without an explicit Init the first use initialises the headless backend.
enum class BackendKind : int { Headless, X11 };
bool Init(BackendKind kind, const char* display = nullptr);
void Shutdown();
bool IsInitialised();
BackendKind CurrentBackend();
// For a user inside a process it does not own (a plug-in's window in a foreign host), counted:
// the first Acquire starts the window system on that backend with a display connection of its
// own, unless the program started it already; the last Release of a system that Acquire started
// shuts it down with everything it made (windows, timers, the connection). The process's own
// state (its X error handlers, other connections) is left as it is. False when the window system
// runs on another backend or cannot start. The thread of the first start is the window thread.
bool Acquire(BackendKind kind, const char* display = nullptr);
void Release();
int AcquireCount();
bool OnWindowThread();

bool RegisterWindowClass(const ClassInfo& info);  // false + ClassExists when the name is taken
bool UnregisterWindowClass(const char* name);     // false while windows of the class exist
bool IsClassRegistered(const char* name);

Wnd CreateWindow(uint32_t exStyle, const char* className, const char* text, uint32_t style, int x,
                 int y, int width, int height, Wnd parent, intptr_t id, intptr_t param);
bool DestroyWindow(Wnd w);
bool IsWindow(Wnd w);

// A window of another toolkit (an X11 window id) that top-level windows can be embedded in or
// owned by. It takes no messages; destroying it forgets it.
Wnd WrapNativeWindow(uintptr_t nativeId);
uintptr_t NativeWindowOf(Wnd topLevel);  // the backend's id of a top-level window (0 headless)

Wnd GetParent(Wnd w);   // parent of a child window, owner of a top-level one
Wnd GetTopLevel(Wnd w); // the top-level window holding w
intptr_t GetId(Wnd w);
const char* GetClassName(Wnd w);
uint32_t GetStyle(Wnd w);
void SetStyle(Wnd w, uint32_t style);  // frame and control bits; visibility and enabling have their own calls

// Children in z-order from the bottom; returns how many there are (fills at most max).
int GetChildren(Wnd w, Wnd* out, int max);

bool ShowWindow(Wnd w, bool show);
bool IsVisible(Wnd w);  // the window and every ancestor are shown
bool EnableWindow(Wnd w, bool enable);  // returns whether it was disabled before
bool IsEnabled(Wnd w);

enum : uint32_t {
  PosNoSize = 0x0001,
  PosNoMove = 0x0002,
  PosNoZOrder = 0x0004,
  PosTop = 0x0008,  // raise to the top of the siblings
};
// x, y: the window's outer rectangle in the parent's client coordinates (screen for top-level).
bool SetWindowPos(Wnd w, int x, int y, int width, int height, uint32_t flags);
bool MoveWindow(Wnd w, int x, int y, int width, int height, bool repaint);
bool BringToTop(Wnd w);

Rect GetClientRect(Wnd w);  // (0, 0, width, height)
Rect GetWindowRect(Wnd w);  // outer rectangle in screen coordinates
Point ClientToScreen(Wnd w, Point p);
Point ScreenToClient(Wnd w, Point p);
// What to add to screen coordinates of the window's to have the display's: not zero inside a
// window embedded in another program's window, whose position is relative to that window. For
// placing a new top-level window (a dialog) over it.
Point DisplayOffset(Wnd w);
// The outer rectangle a window of that style needs for a client rectangle.
Rect AdjustWindowRect(Rect client, uint32_t style);

intptr_t SetUserData(Wnd w, intptr_t value);  // returns the previous value
intptr_t GetUserData(Wnd w);
bool SetProp(Wnd w, const char* name, intptr_t value);
intptr_t GetProp(Wnd w, const char* name);  // 0 when absent
intptr_t RemoveProp(Wnd w, const char* name);

// Replaces the window's procedure (subclassing); returns the previous one.
WndProc SetWindowProc(Wnd w, WndProc proc);
WndProc GetWindowProc(Wnd w);
intptr_t CallWindowProc(WndProc proc, Wnd w, uint32_t msg, intptr_t wParam, intptr_t lParam);
intptr_t DefWindowProc(Wnd w, uint32_t msg, intptr_t wParam, intptr_t lParam);

bool SetWindowText(Wnd w, const char* text);
int GetWindowText(Wnd w, char* buffer, int size);  // copies at most size - 1 bytes

// ---- Messages and the loop ----
// Runs the window's procedure now. From another thread the call runs on the window thread,
// and the caller waits for its result.
intptr_t SendMessage(Wnd w, uint32_t msg, intptr_t wParam, intptr_t lParam);
// Queues the message; safe from any thread. False when the window does not exist.
bool PostMessage(Wnd w, uint32_t msg, intptr_t wParam, intptr_t lParam);

// Dispatches one piece of pending work in the order: sends from other threads, posted
// messages, input, timers, paints. Returns false when there was none.
bool PumpOne();
// Dispatches until nothing is pending; returns how many pieces of work ran.
int PumpUntilIdle();
// PumpUntilIdle for a window system driven by a foreign program's idle calls: the work runs on
// stacks of the window system's own, so a modal loop entered by a handler does not hold the
// caller. The handler waits on its stack while the work of every window goes on, here and in
// later calls, and once its loop is done it goes on in the call that sees it. Returns how many
// pieces of work ran. Open modal loops end (as if done) when the window system shuts down.
int ServeUntilIdle();
// How many modal loops wait on those stacks now.
int WaitingModalLoops();
// Runs the loop, waiting for work, until QuitLoop is called (nests: each level quits once).
void RunLoop();
// Runs the loop until *done becomes true (a modal loop).
void RunModalLoop(const bool* done);
void QuitLoop();

// ---- Input state ----
Wnd SetFocus(Wnd w);  // returns the previous focus
Wnd GetFocus();
Wnd SetCapture(Wnd w);
bool ReleaseCapture();
Wnd GetCapture();

enum : uint32_t { TrackLeave = 0x0002, TrackHover = 0x0001, TrackCancel = 0x80000000u };
constexpr int HoverDefaultMs = 400;
bool TrackMouseEvent(Wnd w, uint32_t flags, int hoverMs = HoverDefaultMs);

// Whether a key is held now (KeyShift, KeyControl and the mouse buttons count).
bool IsKeyDown(int virtualKey);
Point GetCursorPos();  // screen coordinates of the pointer

Cursor SetCursor(Cursor c);  // returns the previous one
Cursor GetCurrentCursor();

constexpr int DoubleClickMs = 500;
constexpr int DoubleClickDistance = 4;

// ---- Timers ----
bool SetTimer(Wnd w, intptr_t id, int intervalMs);  // replaces a timer of the same id
bool KillTimer(Wnd w, intptr_t id);
int64_t NowMs();  // the window system's clock (virtual on the headless backend)

// ---- Painting ----
// Adds the rectangle (the whole client area when null) to the window's update region.
bool InvalidateRect(Wnd w, const Rect* r);
bool ValidateRect(Wnd w, const Rect* r);
Rect GetUpdateRect(Wnd w);  // bounding box of the update region, empty when none
// Paints the window now when its update region is not empty.
bool UpdateWindow(Wnd w);

struct PaintInfo {
  Rect update;  // the update rectangle (bounding box of the region)
};
// Opens drawing on the window's own pixels, clipped to the update region, and validates it.
Canvas* BeginPaint(Wnd w, PaintInfo* info);
void EndPaint(Wnd w, Canvas* canvas);
// Drawing straight onto a window's pixels outside of painting (from the window thread);
// what is drawn shows at the next presentation.
Canvas* GetWindowCanvas(Wnd w);
void ReleaseWindowCanvas(Wnd w, Canvas* canvas);

// The window's own pixels (client size), without its children. Null for a bad handle.
const Surface* GetWindowSurface(Wnd w);
// The window and its visible children composed as they show on screen (client area).
bool Snapshot(Wnd w, Surface* out);

// ---- Built-in controls ----
extern const char* const TabControlClass;  // tab strip; notifies TabSelChange
extern const char* const ButtonClass;      // with ButtonAutoCheckBox: a check box
extern const char* const EditClass;        // single-line edit

}  // namespace plat
