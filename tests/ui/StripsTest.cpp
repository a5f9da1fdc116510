// The progress bar's geometry and painting and the channel strip's meter, texts and SPL offset.
#include "UiFixture.h"

#include <cmath>

#include "ui/ChannelControl.h"
#include "ui/PrgBar.h"

namespace uitest {
namespace {

using namespace plat;

class Strips : public WindowTest {};

// A bar of 533 client pixels started with range 100 steps 5.31 pixels: 50 paints x 0 .. 264,
// 100 up to 530, and nothing is painted at or beyond the last client column.
TEST_F(Strips, ProgressBarPaintsWholeSteps) {
  ui::PrgBar bar(Win().RealTime().GetWnd(), 8, 398, 543, 412, 0xC1C0C0, 0xF4A30B);
  bar.StartProgress(100);
  ASSERT_EQ(533, GetClientRect(bar.GetWnd()).Width());
  EXPECT_NEAR(5.31, bar.StepWidth(), 1e-12);
  const Argb barColour = ColorRef(0xF4A30B);
  const Surface& pixels = bar.GetBackBuffer();
  bar.SetProgress(50);
  EXPECT_EQ(barColour, pixels.Pixel(0, 5));
  EXPECT_EQ(barColour, pixels.Pixel(264, 5));
  EXPECT_NE(barColour, pixels.Pixel(265, 5));
  bar.SetProgress(100);
  EXPECT_EQ(barColour, pixels.Pixel(530, 5));
  EXPECT_NE(barColour, pixels.Pixel(531, 5));
  bar.SetProgress(1000);
  EXPECT_EQ(barColour, pixels.Pixel(531, 5));
  EXPECT_NE(barColour, pixels.Pixel(532, 5));
  bar.ClearProgress();
  EXPECT_NE(barColour, pixels.Pixel(10, 5));

  struct Case {
    double Value;
    int Right;
  };
  for (const Case& c : {Case{50, 265}, Case{100, 531}, Case{1000, 532}, Case{-3, 0}, Case{NAN, 0}})
    EXPECT_EQ(c.Right, ui::ProgressSpanFor(0, c.Value, 5.31, 533).Right) << c.Value;
}

// On a meter of height 90, -48 dBFS fills 40 pixels, +3 dBFS the lower 80 and 5 of the top
// ninth, and -96 nothing; the fill shows at those rows of the strip.
TEST_F(Strips, MeterHeights) {
  struct Case {
    double Level;
    int Lower, Upper;
  };
  for (const Case& c : {Case{-48, 40, 0}, Case{3, 80, 5}, Case{-96, 0, 0}, Case{12, 80, 10}}) {
    const ui::MeterBars bars = ui::MeterBarsFor(c.Level, 90);
    EXPECT_EQ(c.Lower, bars.Lower) << c.Level;
    EXPECT_EQ(c.Upper, bars.Upper) << c.Level;
  }
  ui::ChannelControl& strip = Win().Calibration().Strip(0);
  strip.SetLevel(-96.0);
  const Argb empty = strip.GetBackBuffer().Pixel(12, 60);
  strip.SetLevel(-48.0);
  EXPECT_NE(empty, strip.GetBackBuffer().Pixel(12, 96));  // bottom row
  EXPECT_NE(empty, strip.GetBackBuffer().Pixel(12, 57));  // 40th row from the bottom
  EXPECT_EQ(empty, strip.GetBackBuffer().Pixel(12, 56));
}

// Typing 94 while the strip shows -20 dBFS makes it show 94.0, then 74.0 at -40 dBFS; the
// level below -96 shows the offset - 96; outside SPL mode a typed level is ignored.
TEST_F(Strips, SplOffsetFollowsTheLevel) {
  ui::ChannelControl& strip = Win().Calibration().Strip(0);
  strip.SetLevel(-20.0);
  strip.CommitSplLevel(94.0);
  EXPECT_EQ("-20.0", strip.ShownLevelText());
  strip.SetSplMode(true);
  strip.CommitSplLevel(94.0);
  EXPECT_EQ("94.0", strip.ShownLevelText());
  strip.SetLevel(-40.0);
  EXPECT_EQ("74.0", strip.ShownLevelText());
  strip.SetLevel(-120.0);
  EXPECT_EQ("18.0", strip.ShownLevelText());
  EXPECT_EQ("-inf", ui::GainText(-35.5));
  EXPECT_EQ("-35.0", ui::GainText(-35.0));
}

// Each number of a strip is shown whole with its sign: levels, SPL levels and gains, in the
// level field, the SPL box (also while it is typed into) and the gain box.
TEST_F(Strips, NumbersAreShownWholeWithTheirSign) {
  ui::ChannelControl& strip = Win().Calibration().Strip(0);
  Surface scratch(8, 8);
  Canvas measure(scratch);
  auto fits = [&](const widgets::TextLineWndGDIP& w, const Font& font) {
    return measure.MeasureString(w.GetText(), font).width <= GetClientRect(w.GetWnd()).Width() - 2;
  };
  struct Case {
    double Level, Spl;  // the level in dBFS; the SPL level typed at -20 dBFS (NaN: none)
    const char* Shown;
  };
  const Case cases[] = {{-20.0, NAN, "-20.0"}, {-120.0, 86.0, "10.0"}, {-20.0, 100.0, "100.0"},
                        {-20.0, -20.0, "-20.0"}, {-96.0, -30.0, "-106.0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Shown);
    strip.SetSplMode(false);
    strip.SetSplMode(true);
    strip.SetLevel(-20.0);
    strip.CommitSplLevel(std::isnan(c.Spl) ? -20.0 : c.Spl);
    strip.SetLevel(c.Level);
    EXPECT_EQ(c.Shown, strip.ShownLevelText());
    EXPECT_EQ(c.Shown, std::string(strip.LevelLine()->GetText()));
    EXPECT_TRUE(fits(*strip.LevelLine(), strip.LevelLine()->GetShownFont()));
    // The SPL box opens over the level with the level's value, and edits it in a font it fits in.
    headless::Click(strip.LevelLine()->GetWnd(), 5, 5);
    widgets::EditBox& box = *strip.SplBox();
    ASSERT_TRUE(IsVisible(box.GetWnd()));
    EXPECT_TRUE(fits(box, box.GetShownFont())) << box.GetText();
    headless::Click(box.GetWnd(), 5, 5);
    Font editing;
    ASSERT_EQ(1, SendMessage(box.GetEditWnd(), MsgGetFont, 0, reinterpret_cast<intptr_t>(&editing)));
    EXPECT_LE(measure.MeasureString(box.GetText(), editing).width, GetClientRect(box.GetEditWnd()).Width() - 5)
        << box.GetText();
    headless::Key(KeyEscape);
    headless::Key(KeyReturn);
  }
  strip.SetSplMode(false);
  for (double gain : {-35.0, -36.0, 12.0, -20.5}) {
    strip.SetGain(gain);
    const widgets::EditBox& box = *strip.GainBox();
    EXPECT_EQ(strip.ShownGainText(), std::string(box.GetText())) << gain;
    EXPECT_TRUE(fits(box, box.GetShownFont())) << box.GetText();
  }
}

}  // namespace
}  // namespace uitest
