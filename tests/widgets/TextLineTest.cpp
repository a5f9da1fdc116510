// Tests of the text line on the headless backend: its notifications under injected input, the
// refused over-long text, and what it draws.
#include "widgets/TextLineWndGDIP.h"

#include <gtest/gtest.h>

#include <string>

#include "WidgetTestSupport.h"
#include "widgets/Notifications.h"

namespace widgets {
namespace {

using namespace plat;
using testing::HeadlessFixture;
using testing::Received;
using testing::RecordingParent;

constexpr Argb kBack = MakeArgb(255, 40, 60, 80), kInk = MakeArgb(255, 250, 250, 250);

using TextLineTest = testing::ParentFixture;

// Crossing the line gives one entered on the way in and one left on the way out, however many
// moves lie between; a second crossing gives the pair again.
TEST_F(TextLineTest, CrossingGivesOneEnterAndOneLeave) {
  TextLineWndGDIP t(Parent->Wnd(), 2, 2, 50, 50, 150, 70, 0, kBack, "Update", 0, kInk);
  for (int pass = 1; pass <= 2; ++pass) {
    for (int x = 40; x <= 160; x += 10) headless::MouseMove(Parent->Wnd(), x, 60);
    EXPECT_EQ(Parent->Count(NotifyPointerEntered), pass);
    EXPECT_EQ(Parent->Count(NotifyPointerLeft), pass);
  }
  for (const Received& r : Parent->Log) EXPECT_EQ(NotificationSender(r.lParam), t.GetWnd());
  // Entered comes before left.
  ASSERT_GE(Parent->Log.size(), 2u);
  EXPECT_EQ(Parent->Log[0].msg, NotifyPointerEntered);
  EXPECT_EQ(Parent->Log[1].msg, NotifyPointerLeft);
}

// A press posts clicked, a double click adds double-clicked, Shift down and up post their pair;
// every one carries the line's window.
TEST_F(TextLineTest, ClicksAndShiftReachTheParent) {
  TextLineWndGDIP t(Parent->Wnd(), 2, 2, 10, 10, 110, 30, 0, kBack, "label", 0, kInk);
  headless::Click(t.GetWnd(), 5, 5);
  EXPECT_EQ(Parent->Count(NotifyClicked), 1);
  EXPECT_EQ(GetFocus(), t.GetWnd());
  headless::Advance(1000);
  headless::DoubleClick(t.GetWnd(), 5, 5);
  EXPECT_EQ(Parent->Count(NotifyDoubleClick), 1);
  headless::Key(KeyShift);
  EXPECT_EQ(Parent->Count(NotifyShiftDown), 1);
  ASSERT_EQ(Parent->Count(NotifyShiftUp), 1);
  EXPECT_EQ(CommittedValue(Parent->Of(NotifyShiftUp)[0].wParam), nullptr);
  for (const Received& r : Parent->Log) EXPECT_EQ(NotificationSender(r.lParam), t.GetWnd());
}

// A formatted text of 1023 characters or more keeps the old one; 1022 is taken. The window's
// own text is always the shown one.
TEST_F(TextLineTest, OverLongTextKeepsTheOldOne) {
  TextLineWndGDIP t(Parent->Wnd(), 2, 2, 10, 10, 110, 30, 0, kBack, "old", 0, kInk);
  auto windowText = [&t] {
    char text[1100] = "";
    GetWindowText(t.GetWnd(), text, sizeof text);
    return std::string(text);
  };
  EXPECT_EQ(windowText(), "old");
  const std::string longest(1022, 'x');
  EXPECT_FALSE(t.SetText(true, "%s%s", longest.c_str(), "y"));
  EXPECT_STREQ(t.GetText(), "old");
  EXPECT_EQ(windowText(), "old");
  EXPECT_TRUE(t.SetText(true, "%s", longest.c_str()));
  EXPECT_EQ(std::string(t.GetText()), longest);
  EXPECT_EQ(windowText(), longest);
  EXPECT_TRUE(t.SetText(true, "%d Hz\nline 2", 440));
  EXPECT_STREQ(t.GetText(), "440 Hz\nline 2");
  EXPECT_EQ(windowText(), "440 Hz\nline 2");
}

// The background colour fills the line and the text is drawn in the text colour where the
// alignment puts it: a far-aligned text ends at its origin.
TEST_F(TextLineTest, DrawsTextOnItsBackground) {
  TextLineWndGDIP t(Parent->Wnd(), 99, 2, 10, 10, 110, 30, 0, kBack, "MMMM", 2, kInk);
  PumpUntilIdle();
  const Surface* s = GetWindowSurface(t.GetWnd());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Pixel(2, 2), kBack);
  auto inked = [&](int x0, int x1) {
    int n = 0;
    for (int y = 0; y < 20; ++y)
      for (int x = x0; x < x1; ++x) n += s->Pixel(x, y) != kBack;
    return n;
  };
  EXPECT_GT(inked(60, 100), 20);
  EXPECT_EQ(inked(0, 40), 0);
  t.SetBackColor(MakeArgb(255, 200, 0, 0), true);
  EXPECT_EQ(GetWindowSurface(t.GetWnd())->Pixel(2, 2), MakeArgb(255, 200, 0, 0));
}

}  // namespace
}  // namespace widgets
