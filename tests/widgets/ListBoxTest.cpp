// Tests of the grid and the pop-up list on the headless backend: the pointer row, wheel and
// arrow keys with wrap, Enter, Escape, focus loss, the owner of the reports, and cell texts.
#include "widgets/GridWindow.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "WidgetTestSupport.h"
#include "widgets/Notifications.h"

namespace widgets {
namespace {

using namespace plat;
using testing::HeadlessFixture;
using testing::RecordingParent;

class ListBoxTest : public testing::ParentFixture {
 protected:
  void SetUp() override {
    ParentFixture::SetUp();
    List = std::make_unique<ZRListBox>(Parent->Wnd(), 10, 10, 100, 13, 2, 0xFFFFFF, 0x000000);
    List->SetCellText(0, 0, "Load", false);
    List->SetCellText(1, 0, "Save", false);
  }
  void TearDown() override {
    List.reset();
    ParentFixture::TearDown();
  }
  std::unique_ptr<ZRListBox> List;
};

// The pointer at y = 20 over a two-row list of 13-pixel rows makes row 1 current (and the only
// selected row); Enter then posts 0x8044 with 1 to the owner.
TEST_F(ListBoxTest, PointerRowAndEnter) {
  EXPECT_FALSE(IsVisible(List->GetWnd()));
  List->Show(true);
  EXPECT_EQ(GetFocus(), List->GetWnd());
  EXPECT_EQ(List->GetCurrentRow(), -1);
  headless::MouseMove(List->GetWnd(), 30, 20);
  EXPECT_EQ(List->GetCurrentRow(), 1);
  EXPECT_TRUE(List->IsRowSelected(1));
  EXPECT_FALSE(List->IsRowSelected(0));
  // The selected row is drawn in the selection colour.
  PumpUntilIdle();
  EXPECT_EQ(GetWindowSurface(List->GetWnd())->Pixel(90, 20), ColorRef(0xFFB396));
  headless::Key(KeyReturn);
  ASSERT_EQ(Parent->Count(NotifyRowChosen), 1);
  EXPECT_EQ(Parent->Of(NotifyRowChosen)[0].wParam, 1);
  EXPECT_EQ(NotificationSender(Parent->Of(NotifyRowChosen)[0].lParam), List->GetWnd());
}

// Arrow keys and wheel notches move the current row with wrap at both ends.
TEST_F(ListBoxTest, KeysAndWheelWrap) {
  List->Show(true);
  struct Step {
    int key;    // 0: a wheel notch
    int wheel;
    int row;
  } steps[] = {{KeyDown, 0, 0}, {KeyDown, 0, 1}, {KeyDown, 0, 0}, {KeyUp, 0, 1},
               {KeyUp, 0, 0},   {KeyUp, 0, 1},   {0, -WheelDelta, 0}, {0, WheelDelta, 1}};
  for (const Step& s : steps) {
    if (s.key) headless::Key(s.key);
    else headless::Wheel(List->GetWnd(), 5, 5, s.wheel);
    EXPECT_EQ(List->GetCurrentRow(), s.row);
  }
}

// Losing the focus hides the list and tells the owner with 0x8064; Escape does the same; a
// second hide tells nothing. A changed owner receives the reports.
TEST_F(ListBoxTest, FocusLossAndEscapeHideAndTellTheOwner) {
  RecordingParent other(Top, 400, 0, 100, 100);
  List->Show(true);
  SetFocus(Parent->Wnd());
  PumpUntilIdle();
  EXPECT_FALSE(IsVisible(List->GetWnd()));
  EXPECT_FALSE(List->IsShown());
  EXPECT_EQ(Parent->Count(NotifyListHidden), 1);
  List->Hide();
  PumpUntilIdle();
  EXPECT_EQ(Parent->Count(NotifyListHidden), 1);

  List->SetOwner(other.Wnd());
  List->Show(true);
  headless::Key(KeyEscape);
  EXPECT_FALSE(IsVisible(List->GetWnd()));
  EXPECT_EQ(other.Count(NotifyListHidden), 1);
  EXPECT_EQ(Parent->Count(NotifyListHidden), 1);
  List->Show(true);
  headless::Click(List->GetWnd(), 5, 5, 1);
  ASSERT_EQ(other.Count(NotifyListRightButton), 1);
}

// A cell that does not exist takes no text (0) and draws nothing; an existing one takes at most
// 1023 characters.
TEST_F(ListBoxTest, CellTextOnlyForExistingCells) {
  EXPECT_EQ(List->SetCellText(2, 0, "none", true), 0);
  EXPECT_EQ(List->SetCellText(0, 1, "none", true), 0);
  EXPECT_EQ(List->GetCellText(2, 0), nullptr);
  const std::string huge(2000, 'a');
  EXPECT_EQ(List->SetCellText(0, 0, huge.c_str(), false), 1023);
  EXPECT_EQ(List->SetCellText(1, 0, "Save", false, 1), 4);
  GridWindow grid(Parent->Wnd(), 0, 100, 200, 200, 3, 2, 0xFFFFFF, 0, 0x808080, 0xC0C0C0);
  EXPECT_EQ(grid.RowCount(), 3);
  grid.SetRowCount(5, false);
  grid.SetColumnCount(1, false);
  EXPECT_EQ(grid.SetCellText(4, 0, "x", true), 1);
  EXPECT_EQ(grid.SetCellText(4, 1, "x", true), 0);
}

// A grid's header row sits above the body, in its own colour, and stays there while the body
// scrolls under it; the body keeps its row numbers and count, and the header holds cell texts
// of its own.
TEST_F(ListBoxTest, HeaderRowAboveTheBody) {
  GridWindow grid(Parent->Wnd(), 0, 100, 200, 160, 6, 2, 0xFFFFFF, 0, 0x808080, 0xC0C0C0);
  grid.SetHeaderRow(true, false);
  EXPECT_EQ(grid.RowCount(), 6);
  EXPECT_EQ(grid.SetCellText(GridWindow::kHeaderRow, 1, "T30", false, 1), 3);
  grid.SetCellText(0, 0, "125", false);
  grid.SetCellColor(0, 1, 0x0000FF, false);
  grid.SetCellText(0, 1, "1.23*", false);
  grid.Draw(true);
  const Surface* shown = headless::Presented(Top);
  ASSERT_NE(shown, nullptr);
  auto at = [&](int x, int y) { return shown->Pixel(x, 100 + y); };
  const Argb header = ColorRef(0xC0C0C0);
  EXPECT_EQ(at(40, 7), header);       // inside the first header cell, off its edges and text
  EXPECT_EQ(at(40, 14 + 7), ColorRef(0xFFFFFF));  // the first body row, below it
  bool red = false;  // the flagged cell's text in its own colour
  for (int x = 82; x < 160; ++x)
    for (int y = 15; y < 28; ++y) red |= at(x, y) == ColorRef(0x0000FF);
  EXPECT_TRUE(red);
  grid.SetRowCount(2, false);
  EXPECT_EQ(grid.RowCount(), 2);
  EXPECT_TRUE(grid.HasHeaderRow());
  headless::Wheel(grid.GetWnd(), 50, 30, -WheelDelta);  // the body scrolls, the header stays
  EXPECT_GT(grid.GetScrollY(), 0);
  EXPECT_EQ(headless::Presented(Top)->Pixel(40, 107), header);
  grid.SetHeaderRow(false, true);
  EXPECT_FALSE(grid.HasHeaderRow());
  EXPECT_EQ(grid.GetCellText(GridWindow::kHeaderRow, 1), nullptr);
}

}  // namespace
}  // namespace widgets
