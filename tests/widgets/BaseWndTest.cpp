// Tests of the window base on the headless backend: class registration counted per kind, the
// background bitmap, focus on presses, closing, repainting on an enable change, the routing of
// every message to its operation and painting from the back buffer.
#include "widgets/BaseWnd.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "WidgetTestSupport.h"
#include "resources/Resources.h"

namespace widgets {
namespace {

using namespace plat;
using testing::HeadlessFixture;

constexpr uint32_t kGrey = 0x858484;  // COLORREF of the pages' background

// A BaseWnd that records each operation it is given, with its arguments.
class RecordingWnd : public BaseWnd {
 public:
  using BaseWnd::BaseWnd;
  std::vector<std::string> Calls;
  int CloseAnswer = 1;
  intptr_t KeyAnswer = 0, AppAnswer = 0;
  int Draws = 0;
  Argb DisabledLook = MakeArgb(255, 40, 40, 40);

  void Note(const std::string& s) { Calls.push_back(s); }
  static std::string Args(intptr_t a, intptr_t b) { return std::to_string(a) + "," + std::to_string(b); }
  static std::string Args(intptr_t a, intptr_t b, intptr_t c) { return Args(a, b) + "," + std::to_string(c); }

  void OnSize(int w, int h, int t) override { Note("Size " + Args(w, h, t)); }
  void OnLButtonDown(int x, int y, uint32_t k) override { Note("LDown " + Args(x, y, k)); }
  void OnLButtonUp(int x, int y, uint32_t k) override { Note("LUp " + Args(x, y, k)); }
  void OnLButtonDblClk(int x, int y, uint32_t k) override { Note("LDbl " + Args(x, y, k)); }
  void OnRButtonDown(int x, int y, uint32_t k) override { Note("RDown " + Args(x, y, k)); }
  void OnRButtonUp(int x, int y, uint32_t k) override { Note("RUp " + Args(x, y, k)); }
  void OnMouseMove(int x, int y, uint32_t k) override { Note("Move " + Args(x, y, k)); }
  void OnMouseWheel(int x, int y, intptr_t wp) override { Note("Wheel " + Args(x, y, WheelDistance(wp))); }
  void OnNcLButtonDblClk(intptr_t a, intptr_t b) override { Note("NcDbl " + Args(a, b)); }
  void OnNcLButtonDown(intptr_t a, intptr_t b) override { Note("NcDown " + Args(a, b)); }
  void OnMouseLeave() override { Note("Leave"); }
  void OnKillFocus() override { Note("KillFocus"); }
  void OnSetFocus() override { Note("SetFocus"); }
  void OnMouseHover(int x, int y) override { Note("Hover " + Args(x, y)); }
  intptr_t OnKeyDown(intptr_t a, intptr_t b) override { Note("KeyDown " + Args(a, b)); return KeyAnswer; }
  intptr_t OnKeyUp(intptr_t a, intptr_t b) override { Note("KeyUp " + Args(a, b)); return KeyAnswer; }
  void OnCommand(intptr_t a, intptr_t b) override { Note("Command " + Args(a, b)); }
  void OnTimer(intptr_t a, intptr_t b) override { Note("Timer " + Args(a, b)); }
  intptr_t OnAppMessage(Wnd w, uint32_t m, intptr_t a, intptr_t b) override {
    Note("App " + std::to_string(w == GetWnd()) + "," + Args(m, a, b));
    return AppAnswer;
  }
  int OnClose() override { Note("Close"); return CloseAnswer; }
  void OnShowWindow(intptr_t a) override { Note("Show " + std::to_string(a)); }
  void OnNotify(intptr_t a, intptr_t b) override { Note("Notify " + Args(a, b)); }
  void OnEnterSizeMove() override { Note("EnterSizeMove"); }
  void OnExitSizeMove() override { Note("ExitSizeMove"); }
  void OnMove(int x, int y) override { Note("MoveTo " + Args(x, y)); }
  void Draw(bool show) override {
    ++Draws;
    BaseWnd::Draw(false);
    if (!IsEnabled(GetWnd())) BackBuffer.Fill(DisabledLook);
    if (show) ShowBackBuffer();
  }
  std::string Last() const { return Calls.empty() ? "" : Calls.back(); }
};

class BaseWndTest : public HeadlessFixture {};

// The second widget of a kind finds its class registered and works; destroying the first keeps
// the class; destroying the last unregisters it, and a later widget registers it again.
TEST_F(BaseWndTest, ClassIsCountedPerKind) {
  EXPECT_FALSE(IsClassRegistered(kBaseWndClass));
  auto first = std::make_unique<BaseWnd>(Top, 0, 0, 20, 20, 0, kGrey);
  auto second = std::make_unique<BaseWnd>(Top, 30, 0, 50, 20, 0, 0x0000FF);
  ASSERT_NE(first->GetWnd(), nullptr);
  ASSERT_NE(second->GetWnd(), nullptr);
  EXPECT_STREQ(GetClassName(second->GetWnd()), "ZR_MYBASEWND_Quellin");
  EXPECT_EQ(LiveWidgets(kBaseWndClass), 2);
  first.reset();
  EXPECT_TRUE(IsClassRegistered(kBaseWndClass));
  PumpUntilIdle();
  EXPECT_EQ(GetWindowSurface(second->GetWnd())->Pixel(5, 5), ColorRef(0x0000FF));
  second.reset();
  EXPECT_FALSE(IsClassRegistered(kBaseWndClass));
  EXPECT_EQ(LiveWidgets(kBaseWndClass), 0);
  BaseWnd again(Top, 0, 0, 10, 10, 0, kGrey);
  EXPECT_NE(again.GetWnd(), nullptr);
  EXPECT_TRUE(IsClassRegistered(kBaseWndClass));
}

// A widget whose window cannot be made (a child without a parent) keeps a null handle, stays
// harmless, and still gives back its count of the class.
TEST_F(BaseWndTest, WidgetWithoutWindowIsInert) {
  {
    BaseWnd orphan(nullptr, 0, 0, 20, 20, 0, kGrey, kDefaultWidgetStyle);
    EXPECT_EQ(orphan.GetWnd(), nullptr);
    orphan.Draw(true);
    EXPECT_EQ(SendMessage(orphan.GetWnd(), MsgClose, 0, 0), 0);
  }
  EXPECT_FALSE(IsClassRegistered(kBaseWndClass));
  EXPECT_EQ(LiveWidgets(kBaseWndClass), 0);
}

// A background bitmap gives the client area exactly the bitmap's size, whatever size was asked
// and whatever frame the window has; a missing bitmap leaves the asked size and the colour.
TEST_F(BaseWndTest, BackgroundBitmapSizesTheClientArea) {
  Surface picture;
  ASSERT_TRUE(LoadBitmapResource(res::IdBitmapStripInput, &picture));
  for (uint32_t frame : {0u, static_cast<uint32_t>(StyleBorder)}) {
    BaseWnd w(Top, 10, 20, 310, 220, res::IdBitmapStripInput, kGrey, kDefaultWidgetStyle | frame);
    ASSERT_NE(w.GetWnd(), nullptr);
    const Rect client = GetClientRect(w.GetWnd());
    EXPECT_EQ(client.Width(), picture.Width());
    EXPECT_EQ(client.Height(), picture.Height());
    const Rect outer = GetWindowRect(w.GetWnd());
    const Point origin = ClientToScreen(Top, {10, 20});
    EXPECT_EQ(outer.left, origin.x);  // not moved
    EXPECT_EQ(outer.top, origin.y);
    PumpUntilIdle();
    const Surface* shown = GetWindowSurface(w.GetWnd());
    for (Point p : {Point{0, 0}, Point{12, 50}, Point{picture.Width() - 1, picture.Height() - 1}})
      EXPECT_EQ(shown->Pixel(p.x, p.y), picture.Pixel(p.x, p.y)) << p.x << "," << p.y;
  }
  BaseWnd missing(Top, 0, 0, 300, 200, 4242, kGrey);
  EXPECT_EQ(GetClientRect(missing.GetWnd()), (Rect{0, 0, 300, 200}));
  PumpUntilIdle();
  EXPECT_EQ(GetWindowSurface(missing.GetWnd())->Pixel(150, 100), ColorRef(kGrey));
}

// A press takes the focus and raises the widget only when it is enabled: clicking a disabled
// widget, through input or by a message sent straight to it, leaves the focus where it was.
TEST_F(BaseWndTest, PressTakesFocusOnlyWhenEnabled) {
  RecordingWnd b(Top, 50, 50, 150, 150, 0, kGrey);  // lies below a
  RecordingWnd a(Top, 0, 0, 100, 100, 0, kGrey);
  SetFocus(a.GetWnd());
  EnableWindow(b.GetWnd(), false);
  headless::Click(b.GetWnd(), 70, 70);  // outside a
  EXPECT_EQ(GetFocus(), a.GetWnd());
  SendMessage(b.GetWnd(), MsgLButtonDown, 0, MakeParam(3, 4));
  SendMessage(b.GetWnd(), MsgRButtonDown, 0, MakeParam(3, 4));
  EXPECT_EQ(GetFocus(), a.GetWnd());
  EXPECT_EQ(b.Last(), "RDown 3,4,0");  // the operation is still called
  Wnd children[4];
  ASSERT_EQ(GetChildren(Top, children, 4), 2);
  EXPECT_EQ(children[1], a.GetWnd());  // b was not raised

  // Enabled, the lower widget comes to the top of its siblings when pressed.
  EnableWindow(b.GetWnd(), true);
  headless::Click(b.GetWnd(), 70, 70);
  EXPECT_EQ(GetFocus(), b.GetWnd());
  GetChildren(Top, children, 4);
  EXPECT_EQ(children[1], b.GetWnd());
  EXPECT_EQ(b.Calls[b.Calls.size() - 2], "LDown 70,70,1");
}

// OnClose answering 0 keeps the window; answering 1 lets the default close destroy it, and the
// object left without a window stays harmless until it is destroyed.
TEST_F(BaseWndTest, CloseIsSwallowedWhenOnCloseSaysNo) {
  auto w = std::make_unique<RecordingWnd>(Top, 0, 0, 40, 40, 0, kGrey);
  const Wnd handle = w->GetWnd();
  w->CloseAnswer = 0;
  SendMessage(handle, MsgClose, 0, 0);
  EXPECT_TRUE(IsWindow(handle));
  EXPECT_EQ(w->Last(), "Close");
  w->CloseAnswer = 1;
  SendMessage(handle, MsgClose, 0, 0);
  EXPECT_FALSE(IsWindow(handle));
  EXPECT_EQ(w->GetWnd(), nullptr);
  w->Draw(true);
  EXPECT_TRUE(IsClassRegistered(kBaseWndClass));
  w.reset();
  EXPECT_FALSE(IsClassRegistered(kBaseWndClass));
}

// Enabling or disabling a widget repaints it with its new look without any call from its owner.
TEST_F(BaseWndTest, EnableChangeRepaintsByItself) {
  RecordingWnd w(Top, 100, 100, 140, 130, 0, kGrey);
  PumpUntilIdle();
  const Surface* shown = headless::Presented(Top);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->Pixel(110, 110), ColorRef(kGrey));
  const int draws = w.Draws;
  EnableWindow(w.GetWnd(), false);
  PumpUntilIdle();
  EXPECT_EQ(w.Draws, draws + 1);
  EXPECT_EQ(headless::Presented(Top)->Pixel(110, 110), w.DisabledLook);
  EnableWindow(w.GetWnd(), true);
  PumpUntilIdle();
  EXPECT_EQ(headless::Presented(Top)->Pixel(110, 110), ColorRef(kGrey));
}

// Every message reaches its operation with the arguments unpacked as the operation takes them,
// and the answers of the operations that have one come back to the sender.
TEST_F(BaseWndTest, MessagesReachTheirOperations) {
  RecordingWnd w(Top, 40, 30, 140, 130, 0, kGrey);
  const Wnd h = w.GetWnd();
  const Point screen = ClientToScreen(h, {7, 9});
  struct Case {
    uint32_t msg;
    intptr_t wp, lp;
    std::string expect;
  };
  const Case cases[] = {
      {MsgSize, SizeRestored, MakeParam(100, 90), "Size 100,90,0"},
      {MsgLButtonUp, KeyFlagShift, MakeParam(-3, 5), "LUp -3,5,4"},
      {MsgLButtonDblClk, 0, MakeParam(2, 3), "LDbl 2,3,0"},
      {MsgRButtonUp, 0, MakeParam(4, -6), "RUp 4,-6,0"},
      {MsgMouseMove, KeyFlagLButton, MakeParam(-1, -2), "Move -1,-2,1"},
      {MsgMouseWheel, MakeParam(0, -240), MakeParam(screen.x, screen.y), "Wheel 7,9,-240"},
      {MsgNcLButtonDblClk, 2, 77, "NcDbl 2,77"},
      {MsgNcLButtonDown, 2, 78, "NcDown 2,78"},
      {MsgMouseLeave, 0, 0, "Leave"},
      {MsgKillFocus, 0, 0, "KillFocus"},
      {MsgMouseHover, 0, MakeParam(11, 12), "Hover 11,12"},
      {MsgKeyDown, KeyShift, 1, "KeyDown 16,1"},
      {MsgKeyUp, KeyReturn, 3, "KeyUp 13,3"},
      {MsgCommand, MakeParam(5, 1), 99, "Command 65541,99"},
      {MsgTimer, 1, 0, "Timer 1,0"},
      {MsgShowWindow, 1, 0, "Show 1"},
      {MsgNotify, 3, 55, "Notify 3,55"},
      {MsgEnterSizeMove, 0, 0, "EnterSizeMove"},
      {MsgExitSizeMove, 0, 0, "ExitSizeMove"},
      {MsgMove, 0, MakeParam(40, 30), "MoveTo 40,30"},
      {0x8046, 8, 9, "App 1,32838,8,9"},
      {0xBFFF, 0, 1, "App 1,49151,0,1"},
  };
  for (const Case& k : cases) {
    w.Calls.clear();
    SendMessage(h, k.msg, k.wp, k.lp);
    EXPECT_EQ(w.Last(), k.expect) << "message " << k.msg;
  }
  w.KeyAnswer = 7;
  w.AppAnswer = 42;
  EXPECT_EQ(SendMessage(h, MsgKeyDown, KeyLeft, 1), 7);
  EXPECT_EQ(SendMessage(h, MsgKeyUp, KeyLeft, 1), 7);
  EXPECT_EQ(SendMessage(h, MsgApp + 1, 0, 0), 42);
  EXPECT_EQ(SendMessage(h, MsgGetDlgCode, 0, 0), DlgCodeWantAllKeys);
  // Unlisted system messages get the default handling (here: the window's text).
  SendMessage(h, MsgSetText, 0, reinterpret_cast<intptr_t>("strip"));
  char text[16] = {};
  EXPECT_EQ(GetWindowText(h, text, sizeof text), 5);
  EXPECT_STREQ(text, "strip");
}

// Taking the focus raises the widget above its siblings before OnSetFocus runs.
TEST_F(BaseWndTest, FocusRaisesTheWidget) {
  RecordingWnd low(Top, 0, 0, 50, 50, 0, kGrey);
  RecordingWnd high(Top, 20, 20, 70, 70, 0, kGrey);
  SetFocus(low.GetWnd());
  Wnd children[4];
  ASSERT_EQ(GetChildren(Top, children, 4), 2);
  EXPECT_EQ(children[1], low.GetWnd());
  EXPECT_EQ(low.Last(), "SetFocus");
  SetFocus(high.GetWnd());
  EXPECT_EQ(low.Last(), "KillFocus");
}

// Painting copies only the update rectangle from the back buffer; the rest of the screen keeps
// what it showed.
TEST_F(BaseWndTest, PaintCopiesOnlyTheUpdateRectangle) {
  BaseWnd w(Top, 0, 0, 60, 40, 0, kGrey);
  PumpUntilIdle();
  Canvas(const_cast<Surface&>(w.GetBackBuffer())).FillRect({0, 0, 60, 40}, MakeArgb(255, 200, 0, 0));
  const Rect part{10, 5, 30, 25};
  InvalidateRect(w.GetWnd(), &part);
  UpdateWindow(w.GetWnd());
  const Surface* shown = GetWindowSurface(w.GetWnd());
  EXPECT_EQ(shown->Pixel(10, 5), MakeArgb(255, 200, 0, 0));
  EXPECT_EQ(shown->Pixel(29, 24), MakeArgb(255, 200, 0, 0));
  EXPECT_EQ(shown->Pixel(30, 24), ColorRef(kGrey));
  EXPECT_EQ(shown->Pixel(5, 5), ColorRef(kGrey));
  // Draw(true) brings the whole back buffer, now the background again, to the screen.
  w.Draw(true);
  EXPECT_EQ(shown->Pixel(15, 15), ColorRef(kGrey));
}

// A widget created hidden stays hidden but is still drawn into its back buffer.
TEST_F(BaseWndTest, HiddenWidgetStillDrawsItsBackBuffer) {
  BaseWnd w(Top, 0, 0, 30, 30, 0, 0x00FF00, StyleChild | StyleClipSiblings);
  ASSERT_NE(w.GetWnd(), nullptr);
  EXPECT_FALSE(IsVisible(w.GetWnd()));
  EXPECT_EQ(w.GetBackBuffer().Pixel(3, 3), ColorRef(0x00FF00));
  ShowWindow(w.GetWnd(), true);
  PumpUntilIdle();
  EXPECT_EQ(GetWindowSurface(w.GetWnd())->Pixel(3, 3), ColorRef(0x00FF00));
}

}  // namespace
}  // namespace widgets
