// The plug-in window: its frame, title and tab control, the page change through the mode (and
// its refusal during a run), closing that only hides, and the hidden flags of fold and show.
#include "UiFixture.h"

#include <cstring>
#include <thread>

namespace uitest {
namespace {

using namespace plat;

// The window is a 602 x 470 popup titled "Quellin" with the three labelled pages of the modes
// and the Analysis page's tab, and it shows the page of the current mode.
TEST_F(WindowTest, FrameTitleAndPages) {
  ASSERT_NE(Window, nullptr);
  char title[32] = {};
  GetWindowText(Top(), title, sizeof title);
  EXPECT_STREQ("Quellin", title);
  const Rect outer = GetWindowRect(Top());
  EXPECT_EQ(602, outer.Width());
  EXPECT_EQ(470, outer.Height());
  EXPECT_EQ(4, SendMessage(Win().TabControl(), MsgTabGetItemCount, 0, 0));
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

// The graphs' message names the host the plug-in runs in, by the product name its callback
// reports (bounded by the room the plug-in gives), or "the host's" when it reports none.
TEST_F(WindowTest, GraphMessagesNameTheHost) {
  struct Case {
    std::string Reported, Named;
  };
  const Case cases[] = {{"quellin-host", "quellin-host"}, {"", "the host's"}, {std::string(100, 'x'), std::string(62, 'x')}};
  std::vector<std::vector<Argb>> drawn;  // the plot's pixels of each case, as the page shows them
  for (const Case& c : cases) {
    Host.ProductName = c.Reported;
    PlugIn plugin(&testsupport::FakeHost::Callback, 0, 0);
    plugin.Window();
    auto* window = dynamic_cast<ui::DlgKORB*>(plugin.View);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ("Press " + c.Named + " play button to start identification",
              std::string(window->RealTime().Graph().GetMessageText()));
    EXPECT_EQ("Press " + c.Named + " play button to start calibration",
              std::string(window->Calibration().Graph().GetMessageText()));
    const Surface& back = window->RealTime().Graph().GetBackBuffer();
    std::vector<Argb> pixels;
    for (int y = 0; y < back.Height(); ++y)
      for (int x = 0; x < back.Width(); ++x) pixels.push_back(back.Pixel(x, y));
    drawn.push_back(std::move(pixels));
  }
  // The graph draws the text it holds: another name, another picture.
  EXPECT_NE(drawn[0], drawn[1]);
}

// Every item of every list of the three pages, at low, usual and high rates, is shown whole: in
// its open list (as wide as its longest item, rows high enough for the font, inside the page)
// and in its closed box, where the text ends before the arrow. The offline page's export list
// likewise.
TEST_F(WindowTest, ListAndBoxTextsAreShownWhole) {
  Surface scratch(8, 8);
  Canvas measure(scratch);
  auto width = [&](const char* text, const Font& font) { return measure.MeasureString(text, font).width; };
  auto checkList = [&](widgets::ZRListBox& list, Wnd page, const std::string& what) {
    const Rect inPage = GetClientRect(page);
    const Rect r = GetWindowRect(list.GetWnd());
    const Point topLeft = ScreenToClient(page, {r.left, r.top});
    EXPECT_GE(topLeft.x, 0) << what;
    EXPECT_LE(topLeft.x + r.Width(), inPage.right) << what;
    EXPECT_LE(list.GetGridFont().size, list.GetRowHeight()) << what << ": a line of the font fits a row";
    for (int row = 0; list.GetCellText(row, 0); ++row) {
      const char* text = list.GetCellText(row, 0);
      // The cell's text starts 2 pixels in and must end inside the cell's border.
      EXPECT_LE(width(text, list.GetGridFont()) + 3, list.GetColumnWidth()) << what << ": " << text;
    }
  };
  for (int32_t rate : {8000, 48000, 192000}) {
    P().SetSampleRate(rate);
    for (int i = 0; i < 3; ++i) {
      ui::TabPage& page = Win().Page(i);
      for (const auto& c : page.AllControls()) {
        if (!c->Combo) continue;
        widgets::ZRComboBox& box = *c->Combo;
        const std::string what = "page " + std::to_string(i) + " at " + std::to_string(rate) + ", list of " +
                                 std::to_string(c->Parameter);
        checkList(*box.List(), page.GetWnd(), what);
        const int selected = box.GetSelected();
        const int room = GetClientRect(box.GetWnd()).Width() - widgets::ZRComboBox::kArrowWidth - 1;
        char text[widgets::ZRComboBox::kMaxItemText + 1];
        for (int item = 0; box.GetItem(item, text, sizeof text) != -1; ++item) {
          box.Select(item);
          EXPECT_LE(width(text, box.GetShownFont()), room) << what << ": " << text << " in the closed box";
        }
        box.Select(selected);
      }
    }
  }
  checkList(Win().Offline().ExportList(), Win().Offline().GetWnd(), "export list");
}

}  // namespace
}  // namespace uitest
