// Tests of the numeric fields and the combo box on the headless backend, driven by injected
// clicks, keys and wheel turns: commits, clamps, the dimmed box, the unit switch, and where the
// combo box's list opens and what picking in it reports.
#include "widgets/EditBox.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "WidgetTestSupport.h"
#include "widgets/ComboBox.h"
#include "widgets/Notifications.h"

namespace widgets {
namespace {

using namespace plat;
using testing::HeadlessFixture;
using testing::Received;
using testing::RecordingParent;

constexpr Argb kBack = MakeArgb(255, 255, 255, 255), kInk = MakeArgb(255, 0, 0, 0);

class TextWidgetsTest : public testing::ParentFixture {
 protected:
  // Clicks the box, types the text and presses Enter.
  void TypeInto(EditBox& box, const char* text) {
    headless::Click(box.GetWnd(), 5, 5);
    ASSERT_TRUE(box.IsEditing());
    ASSERT_EQ(GetFocus(), box.GetEditWnd());
    headless::Type(text);
    headless::Key(KeyReturn);
  }
};

// Enter commits the leading number of the typed text, clamped to the range and shown with the
// number format; the parent's 0x8046 points at the committed double. A text with no number
// commits 0, pulled up to the minimum.
TEST_F(TextWidgetsTest, EnterCommitsTheLeadingNumberClamped) {
  struct Case {
    const char* typed;
    double min, max;
    const char* format;
    double committed;
    const char* shown;
  } cases[] = {
      {"12.5abc", 0, 100, "%.1f", 12.5, "12.5"},
      {"500", 0, 100, "%.0f", 100, "100"},
      {"-7", 0, 100, "%.0f", 0, "0"},
      {"abc", 5, 100, "%.2f", 5, "5.00"},
      {"1e3", 0, 2000, "%.0f", 1000, "1000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    EditBox box(Parent->Wnd(), 2, 2, 10, 10, 110, 30, kBack, "0", 0, kInk);
    box.SetRange(c.min, c.max);
    ASSERT_TRUE(box.SetFormat(c.format));
    Parent->Clear();
    TypeInto(box, c.typed);
    EXPECT_FALSE(box.IsEditing());
    EXPECT_FALSE(IsVisible(box.GetEditWnd()));
    EXPECT_EQ(GetFocus(), box.GetWnd());
    ASSERT_EQ(Parent->Count(NotifyValueCommitted), 1);
    const Received r = Parent->Of(NotifyValueCommitted)[0];
    EXPECT_EQ(r.value, c.committed);
    EXPECT_EQ(NotificationSender(r.lParam), box.GetWnd());
    EXPECT_STREQ(box.GetText(), c.shown);
    EXPECT_EQ(box.GetValue(), c.committed);
  }
}

// Leaving the field commits as Enter does, once; a dimmed box does not open on a click, nor
// does the wheel step it.
TEST_F(TextWidgetsTest, FocusLossCommitsAndInactiveBoxRefusesInput) {
  EditBox box(Parent->Wnd(), 2, 2, 10, 10, 110, 30, kBack, "0", 0, kInk);
  EditBox other(Parent->Wnd(), 2, 2, 10, 50, 110, 70, kBack, "0", 0, kInk);
  headless::Click(box.GetWnd(), 5, 5);
  headless::Type("42");
  headless::Click(other.GetWnd(), 5, 5);
  EXPECT_FALSE(box.IsEditing());
  ASSERT_EQ(Parent->Count(NotifyValueCommitted), 1);
  EXPECT_EQ(Parent->Of(NotifyValueCommitted)[0].value, 42);
  other.Commit();
  PumpUntilIdle();

  Parent->Clear();
  box.SetActive(false);
  PumpUntilIdle();
  EXPECT_EQ(GetWindowSurface(box.GetWnd())->Pixel(1, 1), MakeArgb(255, 142, 142, 143));
  headless::Click(box.GetWnd(), 5, 5);
  EXPECT_FALSE(box.IsEditing());
  EXPECT_FALSE(IsVisible(box.GetEditWnd()));
  headless::Wheel(box.GetWnd(), 5, 5, WheelDelta);
  EXPECT_EQ(Parent->Count(NotifyValueCommitted), 0);
  EXPECT_EQ(Parent->Count(NotifyClicked), 0);  // a box reports no plain click
}

// A box destroyed while editing reports nothing: a commit then would hand the parent a pointer
// into the destroyed box.
TEST_F(TextWidgetsTest, BoxDestroyedWhileEditingReportsNothing) {
  auto box = std::make_unique<EditBox>(Parent->Wnd(), 2, 2, 10, 10, 110, 30, kBack, "0", 0, kInk);
  headless::Click(box->GetWnd(), 5, 5);
  ASSERT_TRUE(box->IsEditing());
  headless::Type("42");
  box.reset();
  PumpUntilIdle();
  EXPECT_EQ(Parent->Count(NotifyValueCommitted), 0);
}

// The wheel steps by the step within the range and reports each step.
TEST_F(TextWidgetsTest, WheelStepsWithinTheRange) {
  EditBox box(Parent->Wnd(), 2, 2, 10, 10, 110, 30, kBack, "0", 0, kInk);
  box.SetRange(0, 10);
  box.SetStep(4);
  box.SetValue(5, true);
  headless::Wheel(box.GetWnd(), 5, 5, WheelDelta);
  EXPECT_STREQ(box.GetText(), "9");
  headless::Wheel(box.GetWnd(), 5, 5, WheelDelta);
  EXPECT_STREQ(box.GetText(), "10");
  headless::Wheel(box.GetWnd(), 5, 5, -WheelDelta);
  EXPECT_STREQ(box.GetText(), "6");
  ASSERT_EQ(Parent->Count(NotifyValueCommitted), 3);
  EXPECT_EQ(Parent->Of(NotifyValueCommitted)[2].value, 6);
}

// The edit control's own procedure is kept under "AN_WP" while the box lives and is back in
// place when the box goes.
TEST_F(TextWidgetsTest, EditControlIsSubclassedAndRestored) {
  auto box = std::make_unique<EditBox>(Parent->Wnd(), 2, 2, 10, 10, 110, 30, kBack, "0", 0, kInk);
  const Wnd edit = box->GetEditWnd();
  ASSERT_NE(edit, nullptr);
  const auto original = reinterpret_cast<WndProc>(GetProp(edit, "AN_WP"));
  ASSERT_NE(original, nullptr);
  EXPECT_NE(GetWindowProc(edit), original);
  EXPECT_FALSE(box->SetFormat("%s"));
  EXPECT_FALSE(box->SetFormat("%.1f %d"));
  EXPECT_FALSE(box->SetFormat("%.1f        "));  // 12 characters
  EXPECT_TRUE(box->SetFormat("%.2f ms"));
  box.reset();
  EXPECT_FALSE(IsWindow(edit));
}

// Clicking the unit label of a field holding 4800 samples at 1/48000 s per sample switches it to
// seconds: the label reads "s", the value 0.100, and the parent hears of the new unit.
TEST_F(TextWidgetsTest, UnitLabelSwitchesSamplesAndSeconds) {
  EditBoxWithUM box(Parent->Wnd(), 2, 2, 10, 10, 80, 30, 30, kBack, "", 0, kInk, 1.0 / 48000);
  box.SetSampleRange(0, 96000);
  box.SetSamples(4800, true);
  ASSERT_NE(box.UnitLabel(), nullptr);
  EXPECT_STREQ(box.UnitLabel()->GetText(), "sam");
  EXPECT_STREQ(box.GetText(), "4800");
  EXPECT_EQ(GetClientRect(box.GetWnd()).Width(), 100);
  headless::Click(box.UnitLabel()->GetWnd(), 5, 5);
  EXPECT_STREQ(box.UnitLabel()->GetText(), "s");
  EXPECT_STREQ(box.GetText(), "0.100");
  EXPECT_EQ(box.GetUnit(), EditBoxWithUM::Seconds);
  ASSERT_EQ(Parent->Count(NotifyUnitSwitched), 1);
  EXPECT_EQ(Parent->Of(NotifyUnitSwitched)[0].wParam, 1);
  EXPECT_NEAR(box.GetSamples(), 4800, 1e-9);
  EXPECT_NEAR(box.GetMax(), 2.0, 1e-12);  // the range follows the unit
  // Typing 10 s clamps to the seconds range; back in samples the stored value shows.
  TypeInto(box, "10");
  EXPECT_STREQ(box.GetText(), "2.000");
  headless::Click(box.UnitLabel()->GetWnd(), 5, 5);
  EXPECT_STREQ(box.UnitLabel()->GetText(), "sam");
  EXPECT_STREQ(box.GetText(), "4800");
  // A factor of 0 (sample rate 0) reads seconds back without dividing by zero.
  box.SetFactor(0);
  box.SetUnit(EditBoxWithUM::Seconds);
  EXPECT_EQ(box.GetSamples(), 0);
}

// The pointer over the unit label colours it; leaving restores the text colour.
TEST_F(TextWidgetsTest, UnitLabelLightsUnderThePointer) {
  EditBoxWithUM box(Parent->Wnd(), 2, 2, 10, 10, 80, 30, 30, kBack, "", 0, kInk, 1.0 / 48000);
  headless::MouseMove(box.UnitLabel()->GetWnd(), 5, 5);
  EXPECT_EQ(box.UnitLabel()->GetTextColor(), MakeArgb(255, 73, 113, 218));
  headless::MouseMove(Parent->Wnd(), 300, 200);
  EXPECT_EQ(box.UnitLabel()->GetTextColor(), kInk);
}

// An inactive field dims its unit label with it, and a click on the label switches nothing.
TEST_F(TextWidgetsTest, InactiveFieldKeepsItsUnit) {
  EditBoxWithUM box(Parent->Wnd(), 2, 2, 10, 10, 80, 30, 30, kBack, "", 0, kInk, 1.0 / 48000);
  box.SetSamples(4800, true);
  box.SetActive(false);
  EXPECT_EQ(box.UnitLabel()->GetTextColor(), MakeArgb(255, 162, 162, 163));
  headless::MouseMove(box.UnitLabel()->GetWnd(), 5, 5);
  headless::Click(box.UnitLabel()->GetWnd(), 5, 5);
  EXPECT_STREQ(box.UnitLabel()->GetText(), "sam");
  EXPECT_EQ(box.UnitLabel()->GetTextColor(), MakeArgb(255, 162, 162, 163));
  EXPECT_EQ(Parent->Count(NotifyUnitSwitched), 0);
  box.SetActive(true);
  EXPECT_EQ(box.UnitLabel()->GetTextColor(), kInk);
}

// ---- The combo box ----

std::unique_ptr<ZRComboBox> MakeCombo(Wnd parent, int top) {
  auto c = std::make_unique<ZRComboBox>(parent, 20, top, 120, top + 16, 3, 0, kBack, kInk);
  const char* names[] = {"MLS", "Sweep", "Silence"};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(c->SetItem(i, 10 * i, names[i]), i);
  return c;
}

// The list opens below the box, or above it when the box sits near the bottom of its parent.
TEST_F(TextWidgetsTest, ComboListOpensBelowOrAbove) {
  for (int top : {20, 270}) {
    auto c = MakeCombo(Parent->Wnd(), top);
    const Rect box = GetWindowRect(c->GetWnd()), list = GetWindowRect(c->List()->GetWnd());
    EXPECT_EQ(list.Height(), 3 * 12);
    if (top == 20) {
      EXPECT_EQ(list.top, box.bottom + 1);
    } else {
      EXPECT_EQ(list.bottom, box.top - 1);
    }
    EXPECT_FALSE(IsVisible(c->List()->GetWnd()));
    headless::Click(c->GetWnd(), 5, 5);
    EXPECT_TRUE(c->IsOpen());
    EXPECT_TRUE(IsVisible(c->List()->GetWnd()));
    EXPECT_EQ(GetFocus(), c->List()->GetWnd());
  }
}

// Picking a row selects the item, sends 0x8066 with its index, closes the list; the items'
// values and texts read back; indices outside the capacity change nothing.
TEST_F(TextWidgetsTest, ComboPickSelectsAndReports) {
  auto c = MakeCombo(Parent->Wnd(), 20);
  EXPECT_EQ(c->Select(0), -1);
  EXPECT_STREQ(c->GetText(), "MLS");
  headless::Click(c->GetWnd(), 5, 5);
  ASSERT_TRUE(c->IsOpen());
  EXPECT_EQ(c->GetArrowState(), ZRComboBox::ArrowHot);
  headless::MouseMove(c->List()->GetWnd(), 10, 12 * 2 + 3);
  EXPECT_EQ(c->List()->GetCurrentRow(), 2);
  headless::Click(c->List()->GetWnd(), 10, 12 * 2 + 3);
  EXPECT_EQ(c->GetSelected(), 2);
  EXPECT_STREQ(c->GetText(), "Silence");
  ASSERT_EQ(Parent->Count(NotifyItemChosen), 1);
  EXPECT_EQ(Parent->Of(NotifyItemChosen)[0].wParam, 2);
  EXPECT_EQ(NotificationSender(Parent->Of(NotifyItemChosen)[0].lParam), c->GetWnd());
  EXPECT_FALSE(c->IsOpen());
  EXPECT_FALSE(IsVisible(c->List()->GetWnd()));

  char text[512];
  EXPECT_EQ(c->GetItem(1, text), 10);
  EXPECT_STREQ(text, "Sweep");
  EXPECT_EQ(c->GetItem(3, text), -1);
  EXPECT_EQ(c->SetItem(3, 1, "x"), -1);
  EXPECT_EQ(c->SetItem(-1, 1, "x"), -1);
  EXPECT_EQ(c->SetItemText(2, "None"), 2);
  EXPECT_STREQ(c->GetText(), "None");  // the selected item's text is refreshed
}

// A disabled combo box does not open, and after being enabled again the first click opens it.
TEST_F(TextWidgetsTest, DisabledComboStaysClosed) {
  auto c = MakeCombo(Parent->Wnd(), 20);
  c->SetEnabled(false);
  EXPECT_EQ(c->GetArrowState(), ZRComboBox::ArrowDisabled);
  headless::Click(c->GetWnd(), 5, 5);
  EXPECT_FALSE(IsVisible(c->List()->GetWnd()));
  c->SetEnabled(true);
  headless::Advance(1000);  // not a double click
  headless::Click(c->GetWnd(), 5, 5);
  EXPECT_TRUE(IsVisible(c->List()->GetWnd()));
  // Escape in the list closes it and the box hears of it.
  headless::Key(KeyEscape);
  EXPECT_FALSE(IsVisible(c->List()->GetWnd()));
  EXPECT_FALSE(c->IsOpen());
  EXPECT_EQ(Parent->Count(NotifyItemChosen), 0);
}

}  // namespace
}  // namespace widgets
