// The window system's core on the headless backend: classes, routing of input, capture,
// pointer tracking, focus, timers on the virtual clock, messages across threads, painting and
// composition, closing and destruction, and the window manager's caption actions.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/Headless.h"
#include "platform/Platform.h"

using namespace plat;

namespace {

struct Seen {
  Wnd w;
  uint32_t msg;
  intptr_t wParam, lParam;
};
std::vector<Seen> g_seen;
std::thread::id g_procThread;
intptr_t g_closeAnswer = 1;
intptr_t g_createParam = 0;

// Records every message of interest and handles the rest by default.
intptr_t RecordingProc(Wnd w, uint32_t msg, intptr_t wParam, intptr_t lParam) {
  g_procThread = std::this_thread::get_id();
  if (msg != MsgSetCursor && msg != MsgGetText) g_seen.push_back({w, msg, wParam, lParam});
  if (msg == MsgCreate) g_createParam = reinterpret_cast<const CreateInfo*>(lParam)->param;
  if (msg == MsgClose && g_closeAnswer == 0) return 0;
  if (msg == MsgApp + 1) return wParam * 2;
  return DefWindowProc(w, msg, wParam, lParam);
}

// Fills its client area with the colour kept in its user data whenever it paints.
intptr_t ColourProc(Wnd w, uint32_t msg, intptr_t wParam, intptr_t lParam) {
  if (msg == MsgPaint) {
    g_seen.push_back({w, msg, wParam, lParam});
    PaintInfo pi;
    Canvas* c = BeginPaint(w, &pi);
    c->FillRect(GetClientRect(w), static_cast<Argb>(GetUserData(w)));
    EndPaint(w, c);
    return 0;
  }
  return RecordingProc(w, msg, wParam, lParam);
}

int Count(Wnd w, uint32_t msg) {
  int n = 0;
  for (const Seen& s : g_seen) n += s.w == w && s.msg == msg;
  return n;
}

const Seen* Last(uint32_t msg) {
  for (auto it = g_seen.rbegin(); it != g_seen.rend(); ++it)
    if (it->msg == msg) return &*it;
  return nullptr;
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Init(BackendKind::Headless));
    g_seen.clear();
    g_closeAnswer = 1;
    ClassInfo rec{"Recording", RecordingProc, 0, Cursor::Arrow, nullptr};
    ClassInfo dbl{"RecordingDbl", RecordingProc, ClassDblClks, Cursor::Hand, nullptr};
    ClassInfo col{"Colour", ColourProc, 0, Cursor::Arrow, nullptr};
    ASSERT_TRUE(RegisterWindowClass(rec));
    ASSERT_TRUE(RegisterWindowClass(dbl));
    ASSERT_TRUE(RegisterWindowClass(col));
  }
  void TearDown() override { Shutdown(); }

  Wnd Top(int w = 200, int h = 200, const char* cls = "Recording") {
    return CreateWindow(0, cls, "top", StylePopup | StyleVisible, 100, 50, w, h, nullptr, 0, 0);
  }
  Wnd Child(Wnd parent, int x, int y, int w, int h, intptr_t id, const char* cls = "Recording",
            uint32_t extra = StyleVisible) {
    return CreateWindow(0, cls, "", StyleChild | extra, x, y, w, h, parent, id, 0);
  }
};

TEST_F(WindowTest, ClassesAreRegisteredOnceAndStayWhileWindowsExist) {
  // A second registration of a name fails as existing; unregistering waits for the last window.
  ClassInfo again{"recording", RecordingProc, 0, Cursor::Arrow, nullptr};
  EXPECT_FALSE(RegisterWindowClass(again));
  EXPECT_EQ(LastError(), Error::ClassExists);
  Wnd a = Top(), b = Top();
  DestroyWindow(a);
  EXPECT_FALSE(UnregisterWindowClass("Recording"));
  EXPECT_EQ(LastError(), Error::ClassHasWindows);
  DestroyWindow(b);
  EXPECT_TRUE(UnregisterWindowClass("Recording"));
  EXPECT_FALSE(IsClassRegistered("Recording"));
  EXPECT_EQ(CreateWindow(0, "Recording", "", StylePopup, 0, 0, 10, 10, nullptr, 0, 0), nullptr);
  EXPECT_EQ(LastError(), Error::ClassNotFound);
  EXPECT_FALSE(UnregisterWindowClass(ButtonClass));  // the system's own classes stay
}

TEST_F(WindowTest, CreationSendsCreateSizeMoveShowAndCanBeRefused) {
  // Creation runs create, size, move and show, in that order, with the creation parameter.
  Wnd t = Top();
  g_seen.clear();
  Wnd c = CreateWindow(0, "Recording", "x", StyleChild | StyleVisible | StyleBorder, 5, 6, 30, 20, t, 7, 1234);
  ASSERT_NE(c, nullptr);
  std::vector<uint32_t> order;
  for (const Seen& s : g_seen)
    if (s.w == c) order.push_back(s.msg);
  ASSERT_GE(order.size(), 4u);
  EXPECT_EQ(order[0], MsgCreate);
  EXPECT_EQ(order[1], MsgSize);
  EXPECT_EQ(order[2], MsgMove);
  EXPECT_EQ(order[3], MsgShowWindow);
  EXPECT_EQ(g_createParam, 1234);
  const Seen* size = Last(MsgSize);
  EXPECT_EQ(ParamX(size->lParam), 28);  // a border takes one pixel each side
  EXPECT_EQ(ParamY(size->lParam), 18);
  EXPECT_EQ(GetId(c), 7);
  EXPECT_EQ(GetParent(c), t);
  EXPECT_EQ(GetClientRect(c), (Rect{0, 0, 28, 18}));
  EXPECT_EQ(GetWindowRect(c), (Rect{105, 56, 135, 76}));
  EXPECT_EQ(ClientToScreen(c, {0, 0}).x, 106);
  EXPECT_EQ(AdjustWindowRect({0, 0, 28, 18}, StyleBorder), (Rect{-1, -1, 29, 19}));
}

intptr_t RefusingProc(Wnd w, uint32_t msg, intptr_t wParam, intptr_t lParam) {
  if (msg == MsgCreate) return reinterpret_cast<const CreateInfo*>(lParam)->param == 99 ? -1 : 0;
  return DefWindowProc(w, msg, wParam, lParam);
}

TEST_F(WindowTest, CreateRefusedLeavesNoWindowAndReleasesTheClass) {
  // A procedure that answers -1 to create refuses the window; the class count goes back.
  ClassInfo ci{"Refusing", RefusingProc, 0, Cursor::Arrow, nullptr};
  ASSERT_TRUE(RegisterWindowClass(ci));
  EXPECT_EQ(CreateWindow(0, "Refusing", "", StylePopup, 0, 0, 10, 10, nullptr, 0, 99), nullptr);
  EXPECT_EQ(LastError(), Error::Refused);
  EXPECT_TRUE(UnregisterWindowClass("Refusing"));
}

// Where each click lands: a top-level 200 x 200 with
//   a (10,10)-(110,110), b (60,60)-(160,160) above a, a disabled d (0,160)-(80,200) above a
//   hidden h covering all, and a child g of b at (10,10) in b's client area.
TEST_F(WindowTest, InputGoesToTheTopmostVisibleEnabledChildInItsOwnCoordinates) {
  Wnd t = Top();
  Wnd a = Child(t, 10, 10, 100, 100, 1);
  Wnd b = Child(t, 60, 60, 100, 100, 2);
  Wnd g = Child(b, 10, 10, 20, 20, 3);
  Wnd d = Child(t, 0, 160, 80, 40, 4);
  EnableWindow(d, false);
  Wnd under = Child(t, 0, 150, 40, 50, 5);
  BringToTop(d);  // the disabled d now lies above `under`
  Wnd h = Child(t, 0, 0, 200, 200, 6, "Recording", 0);
  (void)h;
  struct Case {
    int x, y;
    Wnd expect;
    int cx, cy;
  } cases[] = {
      {20, 20, a, 10, 10},      // only a
      {70, 70, g, 0, 0},        // b's child above a and b
      {100, 100, b, 40, 40},    // b above a where they overlap
      {150, 150, b, 90, 90},    // only b
      {5, 5, t, 5, 5},          // nothing but the top-level window
      {20, 180, under, 20, 30}, // the disabled d is skipped for the sibling below it
      {60, 180, t, 60, 180},    // the disabled d alone: its parent takes the click
  };
  for (const Case& c : cases) {
    g_seen.clear();
    headless::Click(t, c.x, c.y);
    const Seen* down = Last(MsgLButtonDown);
    ASSERT_NE(down, nullptr) << c.x << "," << c.y;
    EXPECT_EQ(down->w, c.expect) << c.x << "," << c.y;
    EXPECT_EQ(ParamX(down->lParam), c.cx) << c.x << "," << c.y;
    EXPECT_EQ(ParamY(down->lParam), c.cy) << c.x << "," << c.y;
    EXPECT_EQ(Count(d, MsgLButtonDown), 0);
  }
}

TEST_F(WindowTest, CaptureTakesThePointerWhereverItIs) {
  // While a window holds the capture it gets moves and presses outside itself, in its own
  // coordinates; releasing gives routing back and tells the window it lost the capture.
  Wnd t = Top();
  Wnd a = Child(t, 10, 10, 50, 50, 1);
  Wnd b = Child(t, 100, 100, 50, 50, 2);
  SetCapture(a);
  EXPECT_EQ(GetCapture(), a);
  g_seen.clear();
  headless::MouseMove(t, 120, 5);
  headless::MouseDown(t, 120, 130);
  EXPECT_EQ(Count(b, MsgLButtonDown), 0);
  const Seen* down = Last(MsgLButtonDown);
  ASSERT_NE(down, nullptr);
  EXPECT_EQ(down->w, a);
  EXPECT_EQ(ParamX(down->lParam), 110);
  EXPECT_EQ(ParamY(down->lParam), 120);
  const Seen* move = Last(MsgMouseMove);
  EXPECT_EQ(move->w, a);
  EXPECT_EQ(ParamY(move->lParam), -5);  // negative coordinates survive the packing
  EXPECT_TRUE(down->wParam & KeyFlagLButton);
  ReleaseCapture();
  EXPECT_EQ(Count(a, MsgCaptureChanged), 1);
  headless::MouseUp(t, 120, 130);
  EXPECT_EQ(Last(MsgLButtonUp)->w, b);
}

intptr_t TrackingProc(Wnd w, uint32_t msg, intptr_t wParam, intptr_t lParam) {
  if (msg == MsgMouseMove) TrackMouseEvent(w, TrackLeave);
  return RecordingProc(w, msg, wParam, lParam);
}

TEST_F(WindowTest, OneLeavePerEnter) {
  // A window asking for the leave on every move hears exactly one leave each time the pointer
  // goes out: to a sibling, back, and out of the top-level window.
  ClassInfo ci{"Tracking", TrackingProc, 0, Cursor::Arrow, nullptr};
  ASSERT_TRUE(RegisterWindowClass(ci));
  Wnd t = Top();
  Wnd a = Child(t, 0, 0, 100, 100, 1, "Tracking");
  Wnd b = Child(t, 100, 0, 100, 100, 2, "Tracking");
  for (int x = 10; x < 90; x += 10) headless::MouseMove(t, x, 50);
  EXPECT_EQ(Count(a, MsgMouseLeave), 0);
  headless::MouseMove(t, 150, 50);
  headless::MouseMove(t, 160, 50);
  EXPECT_EQ(Count(a, MsgMouseLeave), 1);
  headless::MouseMove(t, 50, 50);
  EXPECT_EQ(Count(b, MsgMouseLeave), 1);
  headless::PointerGone(t);
  headless::PointerGone(t);
  EXPECT_EQ(Count(a, MsgMouseLeave), 2);
  EXPECT_EQ(Count(b, MsgMouseLeave), 1);
  // Asking while the pointer is elsewhere answers at once.
  TrackMouseEvent(b, TrackLeave);
  PumpUntilIdle();
  EXPECT_EQ(Count(b, MsgMouseLeave), 2);
}

TEST_F(WindowTest, HoverFiresOnceAfterTheTimeOnTheVirtualClock) {
  // A hover request is answered once the pointer rests for the hover time, and only once.
  Wnd t = Top();
  Wnd a = Child(t, 0, 0, 100, 100, 1);
  headless::MouseMove(t, 30, 40);
  TrackMouseEvent(a, TrackHover, 300);
  headless::Advance(299);
  EXPECT_EQ(Count(a, MsgMouseHover), 0);
  headless::Advance(1);
  ASSERT_EQ(Count(a, MsgMouseHover), 1);
  EXPECT_EQ(ParamX(Last(MsgMouseHover)->lParam), 30);
  headless::Advance(1000);
  EXPECT_EQ(Count(a, MsgMouseHover), 1);
}

TEST_F(WindowTest, TimersFireOnTheVirtualClock) {
  // Timers fire at their period on the virtual clock, each id on its own, until killed; setting
  // an id again restarts it.
  Wnd t = Top();
  auto fired = [&](intptr_t id) {
    int n = 0;
    for (const Seen& s : g_seen) n += s.w == t && s.msg == MsgTimer && s.wParam == id;
    return n;
  };
  ASSERT_TRUE(SetTimer(t, 1, 120));
  ASSERT_TRUE(SetTimer(t, 11, 200));
  headless::Advance(119);
  EXPECT_EQ(fired(1), 0);
  headless::Advance(1);
  EXPECT_EQ(fired(1), 1);
  headless::Advance(480);  // to 600 ms
  EXPECT_EQ(fired(1), 5);
  EXPECT_EQ(fired(11), 3);
  EXPECT_TRUE(KillTimer(t, 1));
  EXPECT_FALSE(KillTimer(t, 1));
  SetTimer(t, 11, 200);  // restarts from now: next at 800
  headless::Advance(199);
  EXPECT_EQ(fired(11), 3);
  headless::Advance(1);
  EXPECT_EQ(fired(11), 4);
  EXPECT_EQ(fired(1), 5);
  DestroyWindow(t);
  headless::Advance(1000);  // a destroyed window's timers are gone
  EXPECT_EQ(fired(11), 4);
}

TEST_F(WindowTest, SendFromAnotherThreadRunsOnTheWindowThread) {
  // A send from another thread waits for its answer, which the window thread computes while it
  // pumps; a post from another thread is queued. Both reach the procedure on the window thread.
  Wnd t = Top();
  std::atomic<intptr_t> answer{0};
  std::atomic<bool> finished{false};
  std::thread worker([&] {
    EXPECT_FALSE(OnWindowThread());
    EXPECT_TRUE(PostMessage(t, MsgApp + 2, 5, 0));
    answer = SendMessage(t, MsgApp + 1, 21, 0);
    finished = true;
  });
  while (!finished) {
    PumpUntilIdle();
    std::this_thread::yield();
  }
  worker.join();
  EXPECT_EQ(answer.load(), 42);
  EXPECT_EQ(g_procThread, std::this_thread::get_id());
  EXPECT_EQ(Count(t, MsgApp + 2), 1);
  DestroyWindow(t);
  EXPECT_FALSE(PostMessage(t, MsgApp, 0, 0));
  EXPECT_EQ(SendMessage(t, MsgApp + 1, 1, 0), 0);
}

intptr_t QuittingProc(Wnd w, uint32_t msg, intptr_t wParam, intptr_t lParam) {
  if (msg == MsgApp + 3) {
    *reinterpret_cast<bool*>(lParam) = true;
    return 0;
  }
  if (msg == MsgApp + 4) QuitLoop();
  return RecordingProc(w, msg, wParam, lParam);
}

TEST_F(WindowTest, LoopsWaitForWorkFromOtherThreads) {
  // The modal loop and the main loop sleep until another thread posts the message that ends them.
  ClassInfo ci{"Quitting", QuittingProc, 0, Cursor::Arrow, nullptr};
  ASSERT_TRUE(RegisterWindowClass(ci));
  Wnd t = Top(50, 50, "Quitting");
  bool done = false;
  std::thread a([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    PostMessage(t, MsgApp + 3, 0, reinterpret_cast<intptr_t>(&done));
  });
  RunModalLoop(&done);
  a.join();
  EXPECT_TRUE(done);
  std::thread b([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    PostMessage(t, MsgApp + 4, 0, 0);
  });
  RunLoop();
  b.join();
  EXPECT_EQ(Count(t, MsgApp + 4), 1);
}

intptr_t FocusOnClickProc(Wnd w, uint32_t msg, intptr_t wParam, intptr_t lParam) {
  if (msg == MsgLButtonDown && IsEnabled(w) && GetFocus() != w) SetFocus(w);
  return RecordingProc(w, msg, wParam, lParam);
}

TEST_F(WindowTest, ClickOnADisabledWindowDoesNotMoveTheFocus) {
  // A disabled window takes no click and no focus; disabling the focus window drops the focus.
  ClassInfo ci{"FocusOnClick", FocusOnClickProc, 0, Cursor::Arrow, nullptr};
  ASSERT_TRUE(RegisterWindowClass(ci));
  Wnd t = Top();
  Wnd a = Child(t, 0, 0, 50, 50, 1, "FocusOnClick");
  Wnd b = Child(t, 100, 0, 50, 50, 2, "FocusOnClick");
  headless::Click(t, 10, 10);
  ASSERT_EQ(GetFocus(), a);
  EnableWindow(b, false);
  EXPECT_EQ(Count(b, MsgEnable), 1);
  headless::Click(t, 110, 10);
  EXPECT_EQ(GetFocus(), a);
  EXPECT_EQ(Count(b, MsgLButtonDown), 0);
  EXPECT_EQ(SetFocus(b), nullptr);
  EXPECT_EQ(GetFocus(), a);
  EnableWindow(b, true);
  headless::Click(t, 110, 10);
  EXPECT_EQ(GetFocus(), b);
  const Seen* kill = Last(MsgKillFocus);
  ASSERT_NE(kill, nullptr);
  EXPECT_EQ(kill->w, a);
  EXPECT_EQ(kill->wParam, ToValue(b));
  EnableWindow(b, false);
  EXPECT_EQ(GetFocus(), nullptr);
  EXPECT_TRUE(EnableWindow(b, true));  // it was disabled
}

TEST_F(WindowTest, DoubleClicksOnlyForClassesThatAskForThem) {
  // Two quick presses give a double click to a class with the double-click style and two
  // presses to one without; a slow or distant second press is a press again.
  Wnd t = Top();
  Wnd dbl = Child(t, 0, 0, 50, 50, 1, "RecordingDbl");
  Wnd plain = Child(t, 100, 0, 50, 50, 2);
  headless::DoubleClick(t, 10, 10);
  EXPECT_EQ(Count(dbl, MsgLButtonDown), 1);
  EXPECT_EQ(Count(dbl, MsgLButtonDblClk), 1);
  headless::DoubleClick(t, 110, 10);
  EXPECT_EQ(Count(plain, MsgLButtonDown), 2);
  EXPECT_EQ(Count(plain, MsgLButtonDblClk), 0);
  headless::Advance(1000);
  headless::Click(t, 10, 10);
  headless::Advance(DoubleClickMs + 1);
  headless::Click(t, 10, 10);
  headless::Click(t, 30, 30);
  EXPECT_EQ(Count(dbl, MsgLButtonDblClk), 1);
  EXPECT_EQ(Count(dbl, MsgLButtonDown), 4);
  EXPECT_EQ(GetCurrentCursor(), Cursor::Hand);  // the class cursor shows over the window
}

TEST_F(WindowTest, KeysGoToTheFocusWindowWithShiftAndControlState) {
  // Keys reach the focus window with their virtual-key codes; the typed character follows the
  // key; Shift and Control show in IsKeyDown and in the key flags of mouse messages.
  Wnd t = Top();
  Wnd a = Child(t, 0, 0, 50, 50, 1);
  headless::Key('A', 'a');
  EXPECT_EQ(Count(a, MsgKeyDown), 0);  // no focus, no key
  SetFocus(a);
  headless::KeyDown(KeyShift);
  EXPECT_TRUE(IsKeyDown(KeyShift));
  headless::Key('B', 'B');
  headless::Click(t, 10, 10);
  EXPECT_TRUE(Last(MsgLButtonDown)->wParam & KeyFlagShift);
  headless::KeyUp(KeyShift);
  EXPECT_FALSE(IsKeyDown(KeyShift));
  std::vector<std::pair<uint32_t, intptr_t>> keys;
  for (const Seen& s : g_seen)
    if (s.w == a && (s.msg == MsgKeyDown || s.msg == MsgKeyUp || s.msg == MsgChar)) keys.push_back({s.msg, s.wParam});
  const std::vector<std::pair<uint32_t, intptr_t>> expect = {
      {MsgKeyDown, KeyShift}, {MsgKeyDown, 'B'}, {MsgChar, 'B'}, {MsgKeyUp, 'B'}, {MsgKeyUp, KeyShift}};
  EXPECT_EQ(keys, expect);
}

TEST_F(WindowTest, WheelGoesUnderThePointerAndOnToTheParent) {
  // The wheel goes to the window under the pointer with its distance and the screen point;
  // a window that leaves it to default handling passes it to its parent.
  Wnd t = Top();
  Wnd a = Child(t, 0, 0, 50, 50, 1);
  headless::Wheel(t, 10, 20, -WheelDelta);
  ASSERT_EQ(Count(a, MsgMouseWheel), 1);
  ASSERT_EQ(Count(t, MsgMouseWheel), 1);
  const Seen* w = Last(MsgMouseWheel);
  EXPECT_EQ(WheelDistance(w->wParam), -WheelDelta);
  EXPECT_EQ(ParamX(w->lParam), 110);
  EXPECT_EQ(ParamY(w->lParam), 70);
}

intptr_t SubclassProc(Wnd w, uint32_t msg, intptr_t wParam, intptr_t lParam) {
  if (msg == MsgApp + 1) return 1000;  // takes this one over
  auto prev = reinterpret_cast<WndProc>(GetProp(w, "prev"));
  return CallWindowProc(prev, w, msg, wParam, lParam);
}

TEST_F(WindowTest, SubclassingKeepsThePreviousProcedure) {
  // A replaced procedure sees messages first and hands the rest to the previous one kept in a
  // named property; user data and properties belong to the window.
  Wnd t = Top();
  WndProc prev = SetWindowProc(t, SubclassProc);
  EXPECT_EQ(prev, &RecordingProc);
  SetProp(t, "prev", reinterpret_cast<intptr_t>(prev));
  EXPECT_EQ(SendMessage(t, MsgApp + 1, 3, 0), 1000);
  g_seen.clear();
  SendMessage(t, MsgApp + 5, 0, 0);
  EXPECT_EQ(Count(t, MsgApp + 5), 1);
  EXPECT_EQ(SetUserData(t, 77), 0);
  EXPECT_EQ(SetUserData(t, 78), 77);
  EXPECT_EQ(RemoveProp(t, "prev"), reinterpret_cast<intptr_t>(prev));
  EXPECT_EQ(GetProp(t, "prev"), 0);
  EXPECT_TRUE(SetWindowText(t, "title"));
  char buf[4];
  EXPECT_EQ(GetWindowText(t, buf, sizeof buf), 3);
  EXPECT_STREQ(buf, "tit");
}

TEST_F(WindowTest, PaintCopiesTheUpdateAndCompositionShowsChildrenInZOrder) {
  // A window paints once per invalidation with the update rectangle; the presented picture
  // shows the parent with its visible children in z-order, hidden ones left out.
  Wnd t = Top(100, 100, "Colour");
  SetUserData(t, 0xFF0000FF);
  Wnd a = Child(t, 10, 10, 40, 40, 1, "Colour");
  SetUserData(a, 0xFFFF0000);
  Wnd b = Child(t, 30, 30, 40, 40, 2, "Colour");
  SetUserData(b, 0xFF00FF00);
  InvalidateRect(a, nullptr);
  InvalidateRect(b, nullptr);
  PumpUntilIdle();
  const Surface* shown = headless::Presented(t);
  ASSERT_TRUE(shown && shown->Valid());
  EXPECT_EQ(shown->Pixel(5, 5), 0xFF0000FFu);
  EXPECT_EQ(shown->Pixel(15, 15), 0xFFFF0000u);
  EXPECT_EQ(shown->Pixel(40, 40), 0xFF00FF00u);  // b above a
  BringToTop(a);
  PumpUntilIdle();
  EXPECT_EQ(shown->Pixel(40, 40), 0xFFFF0000u);
  ShowWindow(a, false);
  PumpUntilIdle();
  EXPECT_EQ(shown->Pixel(15, 15), 0xFF0000FFu);
  EXPECT_EQ(shown->Pixel(40, 40), 0xFF00FF00u);

  g_seen.clear();
  Rect part{5, 6, 10, 12};
  InvalidateRect(b, &part);
  Rect more{20, 20, 25, 25};
  InvalidateRect(b, &more);
  EXPECT_EQ(GetUpdateRect(b), (Rect{5, 6, 25, 25}));
  headless::ResetPresented(t);
  PumpUntilIdle();
  EXPECT_EQ(Count(b, MsgPaint), 1);
  EXPECT_TRUE(GetUpdateRect(b).Empty());
  EXPECT_EQ(headless::PresentedArea(t), (Rect{35, 36, 55, 55}));  // only what changed, in top coordinates
  // UpdateWindow paints at once, without a pump.
  SetUserData(b, 0xFF123456);
  InvalidateRect(b, nullptr);
  UpdateWindow(b);
  EXPECT_EQ(shown->Pixel(40, 40), 0xFF123456u);

  Surface snap;
  ASSERT_TRUE(Snapshot(t, &snap));
  EXPECT_EQ(snap.Pixel(40, 40), 0xFF123456u);
  const std::string path = ::testing::TempDir() + "quellin_headless_shot.png";
  ASSERT_TRUE(headless::Screenshot(t, path.c_str()));
  std::FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::string bytes;
  char chunk[4096];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) bytes.append(chunk, n);
  std::fclose(f);
  std::remove(path.c_str());
  Surface back;
  ASSERT_TRUE(back.DecodePng(bytes.data(), bytes.size()));
  EXPECT_EQ(back.Width(), 100);
  EXPECT_EQ(back.Pixel(40, 40), 0xFF123456u);
  EXPECT_EQ(back.Pixel(5, 5), 0xFF0000FFu);
}

TEST_F(WindowTest, PartialCompositionOfBorderedChildrenMatchesAWholeOne) {
  // Bordered children at two levels: what is presented after updates inside a client area, and
  // after damage across the frames, reads pixel for pixel as a composition of everything.
  Wnd t = Top(100, 100, "Colour");
  SetUserData(t, 0xFF0000FF);
  Wnd a = Child(t, 10, 10, 60, 60, 1, "Colour", StyleVisible | StyleBorder);
  SetUserData(a, 0xFFFF0000);
  Wnd g = Child(a, 5, 5, 20, 20, 2, "Colour", StyleVisible | StyleBorder);
  SetUserData(g, 0xFF00FF00);
  Wnd cover = Child(t, 0, 0, 30, 30, 3, "Colour");
  SetUserData(cover, 0xFF808080);
  PumpUntilIdle();
  auto differing = [&] {
    Surface whole;
    EXPECT_TRUE(Snapshot(t, &whole));
    const Surface* shown = headless::Presented(t);
    int n = 0;
    for (int y = 0; y < whole.Height(); ++y)
      for (int x = 0; x < whole.Width(); ++x) n += shown->Pixel(x, y) != whole.Pixel(x, y);
    return n;
  };
  EXPECT_EQ(differing(), 0);
  SetUserData(a, 0xFF123456);
  const Rect inside{20, 20, 40, 40};
  InvalidateRect(a, &inside);
  UpdateWindow(a);
  SetUserData(g, 0xFF654321);
  InvalidateRect(g, nullptr);
  UpdateWindow(g);
  EXPECT_EQ(differing(), 0);
  ShowWindow(cover, false);  // uncovers the corners of both frames
  PumpUntilIdle();
  EXPECT_EQ(headless::Presented(t)->Pixel(10, 10), 0xFF000000u);  // a's one-pixel frame
  EXPECT_EQ(differing(), 0);
}

TEST_F(WindowTest, AParentThatClipsChildrenPaintsAroundThemAndUnderThemOnceUncovered) {
  // With the clip-children style the parent's paint leaves its children's places alone; when a
  // child goes away the parent paints the place it uncovered.
  Wnd t = CreateWindow(0, "Colour", "", StylePopup | StyleVisible | StyleClipChildren, 0, 0, 50, 50, nullptr, 0, 0);
  SetUserData(t, 0xFFFF0000);
  Wnd c = Child(t, 10, 10, 20, 20, 1, "Colour");
  SetUserData(c, 0xFF00FF00);
  PumpUntilIdle();
  const Surface* own = GetWindowSurface(t);
  EXPECT_EQ(own->Pixel(5, 5), 0xFFFF0000u);
  EXPECT_NE(own->Pixel(15, 15), 0xFFFF0000u);
  EXPECT_EQ(headless::Presented(t)->Pixel(15, 15), 0xFF00FF00u);
  ShowWindow(c, false);
  PumpUntilIdle();
  EXPECT_EQ(own->Pixel(15, 15), 0xFFFF0000u);
  EXPECT_EQ(headless::Presented(t)->Pixel(15, 15), 0xFFFF0000u);
}

TEST_F(WindowTest, MovingAndSizingTellTheWindowAndRepaintWhatIsNew) {
  // Moving sends the new client position, sizing the new client size; a class without the
  // redraw styles repaints only the newly uncovered part.
  Wnd t = Top();
  Wnd a = Child(t, 0, 0, 40, 30, 1);
  PumpUntilIdle();
  g_seen.clear();
  ASSERT_TRUE(SetWindowPos(a, 0, 0, 60, 30, PosNoMove | PosNoZOrder));
  EXPECT_EQ(Count(a, MsgMove), 0);
  ASSERT_EQ(Count(a, MsgSize), 1);
  EXPECT_EQ(ParamX(Last(MsgSize)->lParam), 60);
  EXPECT_EQ(GetUpdateRect(a), (Rect{40, 0, 60, 30}));
  MoveWindow(a, 5, 7, 60, 30, false);
  EXPECT_EQ(Count(a, MsgMove), 1);
  EXPECT_EQ(ParamX(Last(MsgMove)->lParam), 5);
  EXPECT_EQ(ParamY(Last(MsgMove)->lParam), 7);
  EXPECT_EQ(GetWindowRect(a), (Rect{105, 57, 165, 87}));
}

TEST_F(WindowTest, CloseIsAskedAndDestructionTakesChildrenAndOwnedWindows) {
  // A close the procedure refuses keeps the window; default handling destroys it, with its
  // children (parent first) and the top-level windows it owns, and the handles stay invalid.
  Wnd t = Top();
  Wnd c = Child(t, 0, 0, 10, 10, 1);
  Wnd gc = Child(c, 0, 0, 5, 5, 2);
  Wnd owned = CreateWindow(0, "Recording", "", StylePopup, 0, 0, 10, 10, t, 0, 0);
  ASSERT_EQ(GetParent(owned), t);
  g_closeAnswer = 0;
  headless::CloseRequest(t);
  EXPECT_TRUE(IsWindow(t));
  g_closeAnswer = 1;
  SetFocus(gc);
  g_seen.clear();
  headless::CloseRequest(t);
  EXPECT_FALSE(IsWindow(t));
  EXPECT_FALSE(IsWindow(c));
  EXPECT_FALSE(IsWindow(gc));
  EXPECT_FALSE(IsWindow(owned));
  EXPECT_EQ(GetFocus(), nullptr);
  std::vector<Wnd> destroyed;
  for (const Seen& s : g_seen)
    if (s.msg == MsgDestroy) destroyed.push_back(s.w);
  EXPECT_EQ(destroyed, (std::vector<Wnd>{owned, t, c, gc}));
  EXPECT_EQ(Count(gc, MsgKillFocus), 1);
  EXPECT_FALSE(DestroyWindow(t));
  Wnd fresh = Top();
  EXPECT_NE(fresh, t);
  EXPECT_NE(fresh, c);
}

TEST_F(WindowTest, CaptionActionsFoldAndMoveTheWindow) {
  // A caption double click folds the window to its caption (client height 0) and back, and
  // tells it; a caption drag runs a move loop with moves inside it.
  Wnd t = CreateWindow(0, "Recording", "dlg", StylePopupWindow | StyleDialogFrame | StyleVisible, 0, 0, 300,
                       200, nullptr, 0, 0);
  const Rect client = GetClientRect(t);
  EXPECT_EQ(client, (Rect{0, 0, 294, 175}));
  g_seen.clear();
  headless::CaptionDoubleClick(t);
  EXPECT_EQ(GetClientRect(t).Height(), 0);
  ASSERT_EQ(Count(t, MsgNcLButtonDblClk), 1);
  EXPECT_EQ(Last(MsgNcLButtonDblClk)->wParam, HitCaption);
  EXPECT_EQ(ParamY(Last(MsgSize)->lParam), 0);
  headless::CaptionDoubleClick(t);
  EXPECT_EQ(GetClientRect(t), client);
  g_seen.clear();
  headless::CaptionDrag(t, 40, 20);
  std::vector<uint32_t> loop;
  for (const Seen& s : g_seen)
    if (s.msg == MsgNcLButtonDown || s.msg == MsgEnterSizeMove || s.msg == MsgExitSizeMove || s.msg == MsgMove)
      loop.push_back(s.msg);
  EXPECT_EQ(loop, (std::vector<uint32_t>{MsgNcLButtonDown, MsgEnterSizeMove, MsgMove, MsgMove, MsgExitSizeMove}));
  EXPECT_EQ(GetWindowRect(t).left, 40);
  EXPECT_EQ(GetWindowRect(t).top, 20);
}

TEST_F(WindowTest, ShowAndHideTellTheWindowAndDropFocusAndCapture) {
  // Hiding a window takes the focus and the capture from it and its children.
  Wnd t = Top();
  Wnd a = Child(t, 0, 0, 50, 50, 1);
  Wnd b = Child(a, 0, 0, 10, 10, 2);
  SetFocus(b);
  SetCapture(b);
  EXPECT_TRUE(ShowWindow(a, false));
  EXPECT_FALSE(IsVisible(b));
  EXPECT_EQ(GetFocus(), nullptr);
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(Count(a, MsgShowWindow), 2);
  EXPECT_FALSE(ShowWindow(a, true));
  EXPECT_TRUE(IsVisible(b));
  EXPECT_EQ(GetStyle(a) & StyleVisible, uint32_t{StyleVisible});
}

}  // namespace
