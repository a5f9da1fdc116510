// The calibration page: the range of "Frequency", what stays usable during a pure-tone run,
// the SPL calibration switch, the strips that follow the channel count, and the meter refresh.
#include "UiFixture.h"

#include "engine/Engine.h"

namespace uitest {
namespace {

using namespace plat;

class CalibrationPage : public WindowTest {
 protected:
  ui::TabCalibration& Page() { return Win().Calibration(); }
};

// "Frequency" takes at most 10000 Hz at 48000 Hz and at most 4000 Hz at 8000 Hz, at least 80.
TEST_F(CalibrationPage, FrequencyRangeFollowsTheRate) {
  struct Case {
    int32_t Rate;
    double Typed, Stored;
  };
  const Case cases[] = {{48000, 12000, 10000}, {8000, 12000, 4000}, {48000, 20, 80}, {48000, 1000, 1000}};
  for (const Case& c : cases) {
    P().SetSampleRate(c.Rate);
    Page().CommitFrequency(c.Typed);
    EXPECT_EQ(c.Stored, P().Settings.ToneFrequency.Load()) << c.Typed << " at " << c.Rate;
  }
}

// During a pure-tone run "Frequency" stays usable and "Sample Rate" does not; "SPL Calibr." is
// usable only while running.
TEST_F(CalibrationPage, PureToneRunKeepsFrequencyUsable) {
  EXPECT_FALSE(Page().SplSwitchUsable());
  P().StartProcessing();
  EXPECT_TRUE(Page().LabelActive("Frequency"));
  EXPECT_FALSE(Page().LabelActive("Sample Rate"));
  EXPECT_TRUE(Page().LabelActive("Test Signal"));
  EXPECT_FALSE(Page().LabelActive("MLS Order"));
  EXPECT_TRUE(Page().LabelActive("SPL Calibr."));
  P().StopProcessing();
  EXPECT_FALSE(Page().LabelActive("SPL Calibr."));
}

// SPL calibration on and off during a run at +6 dB input gain: the gain becomes the calibration
// factor 1.9953 and the strip shows 0 dB; the host is not told of that gain change.
TEST_F(CalibrationPage, SplSwitchHandsTheGainOver) {
  P().SetChannelGain(0, 6.0, false);
  EXPECT_EQ("6.0", Page().Strip(0).ShownGainText());
  P().StartProcessing();
  Host.Clear();
  Page().SwitchSplCalibration(true);
  EXPECT_TRUE(Page().Strip(0).SplMode());
  Page().SwitchSplCalibration(false);
  EXPECT_NEAR(1.9953, P().Buffers.Channels[0].CalibrationGain.Load(), 5e-5);
  EXPECT_EQ(0.0, P().Buffers.Channels[0].InputGainDb.Load());
  EXPECT_EQ("0.0", Page().Strip(0).ShownGainText());
  EXPECT_FALSE(Page().Strip(0).SplMode());
  EXPECT_TRUE(Host.CallsOf(HostParameterChanged).empty());
  P().StopProcessing();
}

// A stop with the switch on hands the gain over once; the refresh at stop puts the switch off,
// so the next run's stop leaves the calibration alone.
TEST_F(CalibrationPage, StopHandsOverOnceAndPutsTheSwitchOff) {
  P().SetChannelGain(0, 6.0, false);
  P().StartProcessing();
  Page().SwitchSplCalibration(true);
  P().StopProcessing();
  EXPECT_NEAR(1.9953, P().Buffers.Channels[0].CalibrationGain.Load(), 5e-5);
  EXPECT_FALSE(Page().SplSwitchOn());
  EXPECT_EQ(0, P().Settings.SplCalibrationOn.Load());
  P().SetChannelGain(0, 3.0, false);
  P().StartProcessing();
  P().StopProcessing();
  EXPECT_NEAR(1.9953, P().Buffers.Channels[0].CalibrationGain.Load(), 5e-5);
  EXPECT_EQ(3.0, P().Buffers.Channels[0].InputGainDb.Load());
}

// Two channels disable strips 3 to 8 and their buttons; the output strip stays.
TEST_F(CalibrationPage, ChannelCountDisablesStrips) {
  P().SetInputChannels(2);
  for (int i = 0; i < 9; ++i) {
    const bool on = i < 2 || i == ui::TabCalibration::kOutputStrip;
    EXPECT_EQ(on, Page().Strip(i).StripEnabled()) << i;
    EXPECT_EQ(on, Page().Channels().States[i] != 0) << i;
    EXPECT_EQ(on, IsEnabled(Page().Strip(i).GetWnd())) << i;
  }
  EXPECT_FALSE(Page().LabelActive("IN 3"));
  EXPECT_TRUE(Page().LabelActive("OUT"));
}

// With eight channels each of the nine selection buttons is picked by a click at its middle as
// the user aims it on the page, and no two labels of the page are printed over each other
// ("IN 8" and "OUT" were).
TEST_F(CalibrationPage, EverySelectionButtonAndLabelStandsApart) {
  P().SetInputChannels(8);
  const Wnd page = Page().GetWnd();
  for (int i = 8; i >= 0; --i) {
    const Rect r = GetWindowRect(Page().ChannelButton(i));
    const Point centre = ScreenToClient(page, {(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    headless::Click(page, centre.x, centre.y);
    EXPECT_EQ(i, Page().Channels().Selected) << "button " << i;
  }
  const std::vector<Rect> boxes = Page().LabelBoxes();
  const std::vector<std::string> texts = Page().LabelTexts();
  for (size_t a = 0; a < boxes.size(); ++a)
    for (size_t b = a + 1; b < boxes.size(); ++b)
      EXPECT_TRUE(boxes[a].Intersect(boxes[b]).Empty()) << texts[a] << " and " << texts[b];
}

// The meters take the levels the processing routine publishes at every tick of the page's timer,
// and the typed sound level stays with the channel.
TEST_F(CalibrationPage, TimerShowsLevelsAndSplOffsetGoesToTheChannel) {
  P().StartProcessing();
  P().Buffers.Channels[0].LevelDb = -20.0;
  P().Run.OutputLevelDb = -6.0;
  headless::Advance(130);
  EXPECT_EQ("-20.0", Page().Strip(0).ShownLevelText());
  EXPECT_EQ("-6.0", Page().Strip(8).ShownLevelText());
  Page().SwitchSplCalibration(true);
  Page().Strip(0).CommitSplLevel(94.0);
  EXPECT_EQ(114.0, P().Buffers.Channels[0].SplOffsetDb.Load());
  P().StopProcessing();
}

}  // namespace
}  // namespace uitest
