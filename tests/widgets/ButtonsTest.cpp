// Tests of the bitmap buttons on the headless backend, driven by injected input: what makes a
// click, frames and redraws, the check box's frames while disabled, the multi-state indicator's
// states and pointer reports.
#include "widgets/Buttons.h"

#include <gtest/gtest.h>

#include <vector>

#include "WidgetTestSupport.h"
#include "resources/Resources.h"
#include "widgets/Notifications.h"

namespace widgets {
namespace {

using namespace plat;
using ButtonsTest = testing::ParentFixture;

// A press and a release give a click only when the release is inside: the pointer may leave
// and come back while the button is held. While held outside the button shows its normal frame.
TEST_F(ButtonsTest, ClickNeedsTheReleaseInside) {
  struct Case {
    const char* name;
    std::vector<Point> moves;  // while held, in the button's coordinates
    int clicks;
  } cases[] = {
      {"still", {}, 1},
      {"out", {{60, 10}}, 0},
      {"out and back", {{60, 10}, {100, 100}, {20, 10}}, 1},
      {"out above", {{20, -5}}, 0},
  };
  BtnWnd b(Parent->Wnd(), 10, 10, 2, res::IdBitmapStartButton, true);
  ASSERT_NE(b.GetWnd(), nullptr);
  EXPECT_EQ(GetClientRect(b.GetWnd()), (Rect{0, 0, 44, 32}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Parent->Clear();
    headless::Advance(1000);
    headless::MouseMove(b.GetWnd(), 20, 10);
    headless::MouseDown(b.GetWnd(), 20, 10);
    EXPECT_TRUE(b.IsPressed());
    EXPECT_EQ(b.GetFrame(), BtnWnd::FramePressed);
    Point last{20, 10};
    for (Point p : c.moves) {
      headless::MouseMove(b.GetWnd(), p.x, p.y, KeyFlagLButton);
      const bool inside = p.x >= 0 && p.x < 44 && p.y >= 0 && p.y < 32;
      EXPECT_EQ(b.GetFrame(), inside ? 1 : 0);
      last = p;
    }
    headless::MouseUp(b.GetWnd(), last.x, last.y);
    EXPECT_FALSE(b.IsPressed());
    EXPECT_EQ(b.GetFrame(), BtnWnd::FrameNormal);
    EXPECT_EQ(GetCapture(), nullptr);
    ASSERT_EQ(Parent->Count(NotifyClicked), c.clicks);
    if (c.clicks) {
      EXPECT_EQ(NotificationSender(Parent->Of(NotifyClicked)[0].lParam), b.GetWnd());
    }
  }
}

// SetFrame with the frame shown draws nothing; another frame draws once. A disabled button
// shows frame 2, and SetFrame adds 2 while disabled; input does not reach it.
TEST_F(ButtonsTest, SetFrameRedrawsOnlyOnChange) {
  BtnWnd b(Parent->Wnd(), 10, 10, 2, res::IdBitmapStartButton, true);
  PumpUntilIdle();
  const int draws = b.Draws();
  b.SetFrame(0);
  EXPECT_EQ(b.Draws(), draws);
  EXPECT_TRUE(GetUpdateRect(b.GetWnd()).Empty());
  b.SetFrame(1);
  EXPECT_EQ(b.Draws(), draws + 1);
  Surface strip;
  ASSERT_TRUE(LoadBitmapResource(res::IdBitmapStartButton, &strip));
  PumpUntilIdle();
  for (Point p : {Point{5, 5}, Point{22, 16}, Point{40, 28}})
    EXPECT_EQ(GetWindowSurface(b.GetWnd())->Pixel(p.x, p.y), strip.Pixel(44 + p.x, p.y));
  b.Enable(false);
  EXPECT_EQ(b.GetFrame(), BtnWnd::FrameDisabled);
  b.SetFrame(0);
  EXPECT_EQ(b.GetFrame(), 2);
  headless::Click(b.GetWnd(), 20, 10);
  EXPECT_EQ(Parent->Count(NotifyClicked), 0);
}

// A button disabled while held forgets the press: enabled again, a drag from elsewhere that
// crosses it shows the normal frame, and its release over the button gives no click.
TEST_F(ButtonsTest, DisablingEndsAPress) {
  BtnWnd b(Parent->Wnd(), 10, 10, 2, res::IdBitmapStartButton, true);
  headless::MouseMove(b.GetWnd(), 20, 10);
  headless::MouseDown(b.GetWnd(), 20, 10);
  ASSERT_TRUE(b.IsPressed());
  b.Enable(false);
  EXPECT_FALSE(b.IsPressed());
  headless::MouseUp(Parent->Wnd(), 100, 100);
  b.Enable(true);
  headless::MouseMove(b.GetWnd(), 20, 10, KeyFlagLButton);
  EXPECT_EQ(b.GetFrame(), BtnWnd::FrameNormal);
  headless::MouseUp(b.GetWnd(), 20, 10);
  EXPECT_EQ(Parent->Count(NotifyClicked), 0);
}

// The check box flips on every press and reports its new state; disabled, its frame carries the
// disabled bit, and with a strip of two frames the last picture stays.
TEST_F(ButtonsTest, CheckBoxFlipsAndKeepsItsPictureWhileDisabled) {
  ChkWnd c(Parent->Wnd(), 10, 10, 2, res::IdBitmapSwitch, true);
  ASSERT_NE(c.GetWnd(), nullptr);
  EXPECT_EQ(GetClientRect(c.GetWnd()), (Rect{0, 0, 60, 16}));
  for (int expected : {1, 0, 1}) {
    headless::Advance(1000);
    headless::Click(c.GetWnd(), 30, 8);
    EXPECT_EQ(c.GetFrame(), expected);
  }
  auto clicks = Parent->Of(NotifyClicked);
  ASSERT_EQ(clicks.size(), 3u);
  EXPECT_EQ(clicks[0].wParam, 1);
  EXPECT_EQ(clicks[1].wParam, 0);
  EXPECT_GE(Parent->Count(NotifyPointerMoved), 1);
  PumpUntilIdle();
  const Argb checkedLook = GetWindowSurface(c.GetWnd())->Pixel(15, 8);
  const int draws = c.Draws();
  c.Enable(false);
  EXPECT_EQ(c.GetFrame(), ChkWnd::CheckedDisabled);
  EXPECT_TRUE(c.IsChecked());
  EXPECT_EQ(c.Draws(), draws + 1);
  PumpUntilIdle();
  EXPECT_EQ(GetWindowSurface(c.GetWnd())->Pixel(15, 8), checkedLook);
  c.Enable(true);
  EXPECT_EQ(c.GetFrame(), ChkWnd::Checked);
}

// A three-state indicator takes states 0 to 2 and ignores 3, -1 and the current state; each
// state shows its third of the strip.
TEST_F(ButtonsTest, MultiStateTakesOnlyItsStates) {
  MultiStateWnd m(Parent->Wnd(), 10, 10, 200, 200, res::IdBitmapChannelButton, 1, 3, 0);
  ASSERT_NE(m.GetWnd(), nullptr);
  EXPECT_EQ(GetClientRect(m.GetWnd()), (Rect{0, 0, 19, 20}));
  Surface strip;
  ASSERT_TRUE(LoadBitmapResource(res::IdBitmapChannelButton, &strip));
  const int draws = m.Draws();
  for (int n : {3, -1, 1}) m.SetState(n);
  EXPECT_EQ(m.GetState(), 1);
  EXPECT_EQ(m.Draws(), draws);
  for (int n : {2, 0}) {
    m.SetState(n);
    EXPECT_EQ(m.GetState(), n);
    PumpUntilIdle();
    EXPECT_EQ(GetWindowSurface(m.GetWnd())->Pixel(9, 10), strip.Pixel(19 * n + 9, 10));
  }
  headless::Click(m.GetWnd(), 5, 5);
  EXPECT_EQ(Parent->Count(NotifyClicked), 1);
}

// Crossing the indicator gives one entered and one left notification.
TEST_F(ButtonsTest, MultiStateCrossingGivesOneEnterAndOneLeave) {
  MultiStateWnd m(Parent->Wnd(), 50, 50, 69, 70, res::IdBitmapChannelButton, 0, 3, 0);
  for (int x = 40; x <= 80; x += 3) headless::MouseMove(Parent->Wnd(), x, 60);
  EXPECT_EQ(Parent->Count(NotifyPointerEntered), 1);
  EXPECT_EQ(Parent->Count(NotifyPointerLeft), 1);
}

}  // namespace
}  // namespace widgets
