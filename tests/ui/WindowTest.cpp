// The plug-in window: its frame, title and tab control, the page change through the mode (and
// its refusal during a run), closing that only hides, and the hidden flags of fold and show.
#include "UiFixture.h"

#include <cstring>
#include <thread>

namespace uitest {
namespace {

using namespace plat;

// The window is a 602 x 470 popup titled "Quellin" with the three labelled pages, and it
// shows the page of the current mode.
TEST_F(WindowTest, FrameTitleAndPages) {
  ASSERT_NE(Window, nullptr);
  char title[32] = {};
  GetWindowText(Top(), title, sizeof title);
  EXPECT_STREQ("Quellin", title);
  const Rect outer = GetWindowRect(Top());
  EXPECT_EQ(602, outer.Width());
  EXPECT_EQ(470, outer.Height());
  EXPECT_EQ(3, SendMessage(Win().TabControl(), MsgTabGetItemCount, 0, 0));
  EXPECT_EQ(0, ShownPage());
  const Rect page = GetWindowRect(Win().Page(1).GetWnd());
  const Point origin = ClientToScreen(Top(), {0, 0});
  EXPECT_EQ(origin.y + 20, page.top);
  EXPECT_EQ(596, page.Width());
  EXPECT_EQ(424, page.Height());
  EXPECT_EQ(ToValue(Top()), P().View->WindowHandle());
}

// Picking a page sets the mode; during a run the click is refused and the old page stays
// selected and shown; the mode set through the host shows its page as a click does.
TEST_F(WindowTest, PageFollowsModeAndRunRefusesChange) {
  ClickTab(1);
  EXPECT_EQ(ModeRealTime, P().Settings.Mode);
  EXPECT_EQ(1, ShownPage());
  EXPECT_EQ(1, SendMessage(Win().TabControl(), MsgTabGetCurSel, 0, 0));

  P().StartProcessing();
  ClickTab(2);
  EXPECT_EQ(ModeRealTime, P().Settings.Mode);
  EXPECT_EQ(1, ShownPage());
  EXPECT_EQ(1, SendMessage(Win().TabControl(), MsgTabGetCurSel, 0, 0));
  P().StopProcessing();

  P().SetMode(ModeOffline);
  EXPECT_EQ(2, ShownPage());
  EXPECT_EQ(2, SendMessage(Win().TabControl(), MsgTabGetCurSel, 0, 0));
  P().SetMode(ModeCalibration);
  EXPECT_EQ(0, ShownPage());
}

// Closing only hides the window; shown again, it is on the same page. Folding to the caption
// marks the pages hidden, so their timers stop drawing; unfolding shows them again.
TEST_F(WindowTest, CloseHidesAndFoldMarksPagesHidden) {
  P().SetMode(ModeRealTime);
  headless::CloseRequest(Top());
  ASSERT_TRUE(IsWindow(Top()));
  EXPECT_FALSE(IsVisible(Top()));
  EXPECT_TRUE(Win().Page(1).IsHidden());
  ShowWindow(Top(), true);
  PumpUntilIdle();
  EXPECT_EQ(1, ShownPage());
  EXPECT_FALSE(Win().Page(1).IsHidden());
  EXPECT_TRUE(Win().Page(0).IsHidden());

  headless::CaptionDoubleClick(Top());
  EXPECT_EQ(0, GetClientRect(Top()).Height());
  EXPECT_TRUE(Win().Page(1).IsHidden());
  headless::CaptionDoubleClick(Top());
  EXPECT_FALSE(Win().Page(1).IsHidden());
}

// The save thread's path lines reach the real-time page through the window thread.
TEST_F(WindowTest, SaveLinesFromAnotherThreadArriveOnThePage) {
  std::thread saver([&] { P().View->SetSaveLines("/m/ir.f64", "/m/s.ses"); });
  saver.join();
  PumpUntilIdle();
  EXPECT_EQ("/m/ir.f64", Win().RealTime().IrLine());
  EXPECT_EQ("/m/s.ses", Win().RealTime().SessionLine());
}

}  // namespace
}  // namespace uitest
