// The X11 backend end to end under a virtual X server that the test starts and stops: a
// top-level window with children shows what they painted, a click sent through the server
// reaches the right child, real timers fire and another thread's post wakes the loop.
#include <gtest/gtest.h>

// The window system's header first: the X headers define macros (None, ...) it would clash with.
#include "platform/Platform.h"

#include "VirtualServer.h"
#include "XServerState.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace plat;

struct Press {
  Wnd w;
  int x, y;
};
std::vector<Press> g_presses;
int g_timers = 0;
bool g_posted = false;

intptr_t PaintedProc(Wnd w, uint32_t msg, intptr_t wParam, intptr_t lParam) {
  switch (msg) {
    case MsgPaint: {
      PaintInfo pi;
      Canvas* c = BeginPaint(w, &pi);
      c->FillRect(GetClientRect(w), static_cast<Argb>(GetUserData(w)));
      EndPaint(w, c);
      return 0;
    }
    case MsgLButtonDown:
      g_presses.push_back({w, ParamX(lParam), ParamY(lParam)});
      return 0;
    case MsgTimer:
      ++g_timers;
      return 0;
    case MsgApp:
      g_posted = true;
      return 0;
    default:
      return DefWindowProc(w, msg, wParam, lParam);
  }
}

// Pumps the real loop until the condition holds or two seconds pass.
template <typename F>
bool PumpUntil(F done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    if (!PumpOne()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

TEST(X11Backend, WindowsShowWhatTheyPaintAndAClickReachesTheRightChild) {
  // Under a real X server: the presented pixels are the painted ones in z-order, a pointer
  // moved and clicked through the server lands on the child under it in its coordinates,
  // timers run on real time, and a post from another thread wakes the waiting loop.
  VirtualServer server;
  if (server.Name().empty()) GTEST_SKIP() << "no virtual X server could be started";
  ASSERT_TRUE(Init(BackendKind::X11, server.Name().c_str()));
  ClassInfo ci{"Painted", PaintedProc, 0, plat::Cursor::Arrow, nullptr};
  ASSERT_TRUE(RegisterWindowClass(ci));
  Wnd top = CreateWindow(0, "Painted", "x11 test", StylePopup, 20, 30, 200, 150, nullptr, 0, 0);
  ASSERT_NE(top, nullptr);
  SetUserData(top, 0xFF0000FF);
  Wnd a = CreateWindow(0, "Painted", "", StyleChild | StyleVisible, 10, 10, 60, 60, top, 1, 0);
  SetUserData(a, 0xFFFF0000);
  Wnd b = CreateWindow(0, "Painted", "", StyleChild | StyleVisible, 50, 40, 80, 80, top, 2, 0);
  SetUserData(b, 0xFF00FF00);
  ShowWindow(top, true);
  const Window win = static_cast<Window>(NativeWindowOf(top));
  ASSERT_NE(win, 0u);

  ::Display* user = XOpenDisplay(server.Name().c_str());
  ASSERT_NE(user, nullptr);
  auto viewable = [&] {
    XWindowAttributes wa;
    return XGetWindowAttributes(user, win, &wa) && wa.map_state == IsViewable;
  };
  ASSERT_TRUE(PumpUntil(viewable));
  ASSERT_TRUE(PumpUntil([&] { return PixelAt(user, win, 60, 50) == 0x00FF00; }));
  EXPECT_EQ(PixelAt(user, win, 5, 5), 0x0000FFu);
  EXPECT_EQ(PixelAt(user, win, 20, 20), 0xFF0000u);
  EXPECT_EQ(PixelAt(user, win, 60, 50), 0x00FF00u);  // b above a where they overlap
  EXPECT_EQ(PixelAt(user, win, 190, 140), 0x0000FFu);

  // The pointer moves for real; the press is sent to the window through the server.
  XWarpPointer(user, None, win, 0, 0, 0, 0, 100, 90);
  XEvent e{};
  e.xbutton.type = ButtonPress;
  e.xbutton.display = user;
  e.xbutton.window = win;
  e.xbutton.root = DefaultRootWindow(user);
  e.xbutton.x = 100;
  e.xbutton.y = 90;
  e.xbutton.x_root = 120;
  e.xbutton.y_root = 120;
  e.xbutton.button = Button1;
  e.xbutton.same_screen = True;
  XSendEvent(user, win, True, ButtonPressMask, &e);
  e.xbutton.type = ButtonRelease;
  e.xbutton.state = Button1Mask;
  XSendEvent(user, win, True, ButtonReleaseMask, &e);
  XFlush(user);
  ASSERT_TRUE(PumpUntil([] { return !g_presses.empty(); }));
  EXPECT_EQ(g_presses[0].w, b);
  EXPECT_EQ(g_presses[0].x, 50);
  EXPECT_EQ(g_presses[0].y, 50);
  EXPECT_EQ(GetCursorPos().x, 120);

  // A repaint of one child shows without anything else being drawn.
  SetUserData(a, 0xFFFFFF00);
  InvalidateRect(a, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return PixelAt(user, win, 20, 20) == 0xFFFF00; }));
  EXPECT_EQ(PixelAt(user, win, 60, 50), 0x00FF00u);

  SetTimer(top, 1, 20);
  ASSERT_TRUE(PumpUntil([] { return g_timers >= 3; }));
  KillTimer(top, 1);

  std::thread poster([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    PostMessage(top, MsgApp, 0, 0);
  });
  RunModalLoop(&g_posted);
  poster.join();
  EXPECT_TRUE(g_posted);

  XCloseDisplay(user);
  Shutdown();
}

int g_programErrors = 0;
int CountingHandler(::Display*, XErrorEvent*) {
  ++g_programErrors;
  return 0;
}

TEST(X11Backend, PaintingAWindowDestroyedFromOutsideReachesNoErrorHandler) {
  // A window destroyed by another client while the program still paints it: the paint's request
  // fails, and its error, read by the loop while it waits for events (not during a request that
  // waits for a reply), is the window system's to expect. The program's handler (the default
  // one ends the process) never sees it.
  VirtualServer server;
  if (server.Name().empty()) GTEST_SKIP() << "no virtual X server could be started";
  XErrorHandler before = XSetErrorHandler(&CountingHandler);
  ASSERT_TRUE(Init(BackendKind::X11, server.Name().c_str()));
  ClassInfo ci{"Painted", PaintedProc, 0, plat::Cursor::Arrow, nullptr};
  ASSERT_TRUE(IsClassRegistered("Painted") || RegisterWindowClass(ci));
  Wnd top = CreateWindow(0, "Painted", "destroyed", StylePopup, 20, 30, 200, 150, nullptr, 0, 0);
  ASSERT_NE(top, nullptr);
  SetUserData(top, 0xFF0000FF);
  ShowWindow(top, true);
  const Window win = static_cast<Window>(NativeWindowOf(top));
  ASSERT_NE(win, 0u);
  ::Display* user = XOpenDisplay(server.Name().c_str());
  ASSERT_NE(user, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return PixelAt(user, win, 5, 5) == 0x0000FF; }));

  XDestroyWindow(user, win);
  XSync(user, False);
  // Painted before the loop reads the DestroyNotify: the program does not know yet.
  SetUserData(top, 0xFFFF0000);
  InvalidateRect(top, nullptr);
  UpdateWindow(top);
  // The error is back before the loop looks, as the loop of a busy program finds it: read among
  // the events, not by a request that happens to wait for a reply.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_TRUE(PumpUntil([&] { return NativeWindowOf(top) != win; })) << "the loop never heard of the destruction";
  EXPECT_EQ(g_programErrors, 0);

  XCloseDisplay(user);
  Shutdown();
  XSetErrorHandler(before);
}

}  // namespace
