// The window system inside a program it does not own, under a virtual X server: users that
// acquire it share one connection of its own, their windows live inside the program's X windows,
// one user leaving does not disturb another, the last one leaves nothing behind (windows, the
// connection, descriptors, threads), the program's X error handler stays its own, and a window
// owned by an embedded one stands by the program's top-level window.
#include <gtest/gtest.h>

// The window system's header first: the X headers define macros (None, ...) it would clash with.
#include "platform/Platform.h"

#include "VirtualServer.h"
#include "XServerState.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

using namespace plat;

intptr_t FilledProc(Wnd w, uint32_t msg, intptr_t wParam, intptr_t lParam) {
  if (msg == MsgPaint) {
    PaintInfo pi;
    Canvas* c = BeginPaint(w, &pi);
    c->FillRect(GetClientRect(w), static_cast<Argb>(GetUserData(w)));
    EndPaint(w, c);
    return 0;
  }
  return DefWindowProc(w, msg, wParam, lParam);
}

template <typename F>
bool PumpUntil(F done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    if (PumpUntilIdle() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

int g_programErrors = 0;
int ProgramHandler(::Display*, XErrorEvent*) {
  ++g_programErrors;
  return 0;
}

// The program that embeds: a top-level window of its own with an inner window for each plug-in
// window, on its own connection, as a host's toolkit makes them.
struct ForeignProgram {
  ::Display* d = nullptr;
  Window top = 0, socketA = 0, socketB = 0;
  explicit ForeignProgram(const std::string& display) {
    d = XOpenDisplay(display.c_str());
    if (!d) return;
    const Window root = DefaultRootWindow(d);
    top = XCreateSimpleWindow(d, root, 0, 0, 620, 980, 0, 0, 0x202020);
    socketA = XCreateSimpleWindow(d, top, 5, 5, 602, 470, 0, 0, 0x101010);
    socketB = XCreateSimpleWindow(d, top, 5, 500, 602, 470, 0, 0, 0x101010);
    XMapWindow(d, socketA);
    XMapWindow(d, socketB);
    XMapWindow(d, top);
    XSync(d, False);
  }
  ~ForeignProgram() {
    if (d) XCloseDisplay(d);
  }
};

TEST(X11Embedded, UsersShareTheSystemInsideTheProgramsWindowsAndTheLastLeavesNothing) {
  VirtualServer server("800x1000x24");
  if (server.Name().empty()) GTEST_SKIP() << "no virtual X server could be started";
  ASSERT_FALSE(IsInitialised());
  ForeignProgram program(server.Name());
  ASSERT_NE(program.d, nullptr);
  XSetErrorHandler(&ProgramHandler);
  const int fdsBefore = EntriesIn("/proc/self/fd");
  const int threadsBefore = EntriesIn("/proc/self/task");

  // Two users, each with a window inside one of the program's windows, and a timer.
  ASSERT_TRUE(Acquire(BackendKind::X11, server.Name().c_str()));
  ASSERT_TRUE(Acquire(BackendKind::X11, server.Name().c_str()));
  EXPECT_FALSE(Acquire(BackendKind::Headless)) << "a system in use keeps its backend";
  EXPECT_EQ(AcquireCount(), 2);
  ClassInfo ci{"Filled", FilledProc, 0, plat::Cursor::Arrow, nullptr};
  ASSERT_TRUE(RegisterWindowClass(ci));
  Wnd parentA = WrapNativeWindow(program.socketA), parentB = WrapNativeWindow(program.socketB);
  Wnd a = CreateWindow(0, "Filled", "", StyleChild | StyleVisible, 0, 0, 602, 470, parentA, 0, 0);
  Wnd b = CreateWindow(0, "Filled", "", StyleChild | StyleVisible, 0, 0, 602, 470, parentB, 0, 0);
  ASSERT_TRUE(a && b);
  SetUserData(a, 0xFFFF0000);
  SetUserData(b, 0xFF00FF00);
  ShowWindow(a, true);
  ShowWindow(b, true);
  SetTimer(a, 1, 20);
  SetTimer(b, 1, 20);
  const Window winA = static_cast<Window>(NativeWindowOf(a)), winB = static_cast<Window>(NativeWindowOf(b));
  EXPECT_EQ(ChildrenOf(program.d, program.socketA), std::vector<Window>{winA});
  EXPECT_EQ(ChildrenOf(program.d, program.socketB), std::vector<Window>{winB});
  ASSERT_TRUE(PumpUntil([&] { return PixelAt(program.d, winA, 300, 200) == 0xFF0000; }));
  ASSERT_TRUE(PumpUntil([&] { return PixelAt(program.d, winB, 300, 200) == 0x00FF00; }));
  // The program's own window shows the embedded pixels where they lie.
  EXPECT_EQ(PixelAt(program.d, program.top, 305, 205), 0xFF0000u);

  // The first user leaves: its window goes, the other's still paints.
  DestroyWindow(a);
  DestroyWindow(parentA);
  Release();
  EXPECT_TRUE(IsInitialised());
  // The destruction goes out on the window system's own connection when it next flushes.
  EXPECT_TRUE(PumpUntil([&] {
    XSync(program.d, False);
    return ChildrenOf(program.d, program.socketA).empty();
  }));
  SetUserData(b, 0xFF0000FF);
  InvalidateRect(b, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return PixelAt(program.d, winB, 300, 200) == 0x0000FF; }));

  // The last one leaves without destroying its window: the release takes everything away.
  Release();
  EXPECT_FALSE(IsInitialised());
  EXPECT_EQ(AcquireCount(), 0);
  XSync(program.d, False);
  EXPECT_TRUE(ChildrenOf(program.d, program.socketB).empty());
  EXPECT_EQ(EntriesIn("/proc/self/fd"), fdsBefore) << "the connection and the wake-up pipe are closed";
  EXPECT_EQ(EntriesIn("/proc/self/task"), threadsBefore);
  EXPECT_EQ(XSetErrorHandler(nullptr), &ProgramHandler) << "the program's error handler stays its own";
  EXPECT_EQ(g_programErrors, 0);
  Release();  // one too many changes nothing
  EXPECT_FALSE(IsInitialised());
}

TEST(X11Embedded, AWindowOwnedByAnEmbeddedOneStandsByTheProgramsTopLevelWindow) {
  // A dialog of a plug-in window inside another program is that program's transient (the window
  // manager keeps it above that program); a program's own start is not ended by a user.
  VirtualServer server("800x1000x24");
  if (server.Name().empty()) GTEST_SKIP() << "no virtual X server could be started";
  ForeignProgram program(server.Name());
  ASSERT_NE(program.d, nullptr);
  ASSERT_TRUE(Init(BackendKind::X11, server.Name().c_str()));
  ASSERT_TRUE(Acquire(BackendKind::X11));
  ClassInfo ci{"Filled", FilledProc, 0, plat::Cursor::Arrow, nullptr};
  ASSERT_TRUE(RegisterWindowClass(ci));
  Wnd parent = WrapNativeWindow(program.socketA);
  Wnd window = CreateWindow(0, "Filled", "", StyleChild | StyleVisible, 0, 0, 602, 470, parent, 0, 0);
  Wnd dialog = CreateWindow(0, "Filled", "Save", StylePopupWindow | StyleCaption, 100, 100, 300, 200, window, 0, 0);
  ASSERT_TRUE(window && dialog);
  // The hint goes out when the window is made; the server may answer the program's query
  // before it has handled what our connection sent.
  Window transientFor = 0;
  auto hinted = [&](Wnd w) {
    return PumpUntil([&] { return XGetTransientForHint(program.d, static_cast<Window>(NativeWindowOf(w)), &transientFor) != 0; });
  };
  ASSERT_TRUE(hinted(dialog));
  EXPECT_EQ(transientFor, program.top);

  // Owned by the program's window itself, the same.
  Wnd other = CreateWindow(0, "Filled", "", StylePopupWindow | StyleCaption, 0, 0, 100, 100,
                           WrapNativeWindow(program.socketB), 0, 0);
  ASSERT_TRUE(hinted(other));
  EXPECT_EQ(transientFor, program.top);

  Release();
  EXPECT_TRUE(IsInitialised()) << "the program started the system and ends it";
  Shutdown();
}

}  // namespace
