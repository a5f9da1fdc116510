// The pages driven as a user drives them, through the widgets on the headless backend: typing a
// number into a field and pressing Enter, picking a list item, clicking a channel button, moving
// a fader, typing the measured sound level into a strip.
#include "UiFixture.h"

#include "files/SessionStore.h"
#include "widgets/Notifications.h"

namespace uitest {
namespace {

using namespace plat;

class Input : public WindowTest {
 protected:
  // Clicks the field, types the text and presses Enter.
  void TypeInto(ui::ValueControl* c, const char* text) {
    ASSERT_NE(c, nullptr);
    headless::Click(c->Wnd(), 5, 5);
    headless::Type(text);
    headless::Key(KeyReturn);
  }
  // Opens a choice list and clicks the row of that index.
  void Pick(ui::ValueControl* c, int index) {
    ASSERT_NE(c, nullptr);
    headless::Click(c->Wnd(), 10, 5);
    ASSERT_TRUE(c->Combo->IsOpen());
    const int row = c->Combo->List()->GetRowHeight();
    headless::Click(c->Combo->List()->GetWnd(), 10, row * index + row / 2);
  }
};

// A typed rate goes to the setter, and the rate-dependent list texts follow; a picked stimulus
// changes the setting and the enabled controls.
TEST_F(Input, RealTimeFieldsAndListsCallTheSetters) {
  P().SetMode(ModeRealTime);
  ui::TabRealTimeID& page = Win().RealTime();
  TypeInto(page.ControlOf(ParamSampleRate), "44100");
  EXPECT_EQ(44100, P().Settings.SampleRate);
  char text[64] = {};
  page.ControlOf(ParamMlsOrder)->Combo->GetItem(18 - 5, text, sizeof text);
  EXPECT_STREQ("18 (5.9s)", text);
  Pick(page.ControlOf(ParamIdentificationSignal), 2);  // "Silence"
  EXPECT_EQ(SignalSilence, P().Settings.IdentificationSignal);
  EXPECT_TRUE(page.ControlOf(ParamSignalLength)->Active());
  TypeInto(page.ControlOf(ParamIrLength), "1000000");
  EXPECT_EQ(P().Derived.MaxIrLength, P().Settings.IrLength);
}

// An IR length typed above what one repetition allows is limited, and the page says so and why
// for as long as the limit holds it down: a shorter sweep lowers it again with the note, a longer
// one lifts the limit and the note goes; a length within the limit has none.
TEST_F(Input, LimitedIrLengthIsNoted) {
  P().SetMode(ModeRealTime);
  ui::TabRealTimeID& page = Win().RealTime();
  TypeInto(page.ControlOf(ParamIrLength), "20000");
  EXPECT_EQ(8192, P().Settings.IrLength);
  EXPECT_EQ("IR length limited to 8192 samples: at most half of one sweep (16384)", page.IrLengthNote());
  P().SetSweepLength(4096);
  EXPECT_EQ("IR length limited to 2048 samples: at most half of one sweep (4096)", page.IrLengthNote());
  P().SetSweepLength(65536);
  EXPECT_EQ("", page.IrLengthNote());
  TypeInto(page.ControlOf(ParamIrLength), "1000");
  EXPECT_EQ("", page.IrLengthNote());
  P().SetSweepLength(1024);  // lowers 1000 to 512
  EXPECT_EQ("IR length limited to 512 samples: at most half of one sweep (1024)", page.IrLengthNote());
  P().SetIdentificationSignal(SignalMls);
  P().SetMlsOrder(10);
  TypeInto(page.ControlOf(ParamIrLength), "4000");
  EXPECT_EQ("IR length limited to 512 samples: at most half of one MLS period (1023)", page.IrLengthNote());
}

// "Frequency" typed above its range at 48000 Hz stores 10000; a click on an available channel
// button selects its trace.
TEST_F(Input, CalibrationFrequencyAndChannelButtons) {
  ui::TabCalibration& page = Win().Calibration();
  TypeInto(page.ControlOf(ParamToneFrequency), "12000");
  EXPECT_EQ(10000.0, P().Settings.ToneFrequency.Load());
  headless::Click(page.ChannelButton(8), 5, 5);  // the output
  EXPECT_EQ(8, page.Channels().Selected);
  headless::Click(page.ChannelButton(3), 5, 5);  // unavailable with one channel
  EXPECT_EQ(8, page.Channels().Selected);
}

// "Test Signal" picked through its list, also during a run: the setting, the signal that plays
// in calibration mode, the scope length and which of "MLS Order" and "Frequency" is usable.
TEST_F(Input, CalibrationTestSignalThroughItsList) {
  ui::TabCalibration& page = Win().Calibration();
  struct Case {
    int Row;
    bool Running;
    int32_t Signal, ScopeLength;
    bool Order, Frequency;
  };
  const Case cases[] = {
      {0, false, SignalMls, 240, true, false},       {1, false, SignalPinkNoise, 240, false, false},
      {3, false, SignalSilence, 240000, false, false}, {2, false, SignalPureTone, 546, false, true},
      {0, true, SignalMls, 240, true, false},        {2, true, SignalPureTone, 546, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "row " << c.Row << (c.Running ? " running" : ""));
    if (c.Running && P().Run.Running.Load() != 1) P().StartProcessing();
    Pick(page.ControlOf(ParamCalibrationSignal), c.Row);
    EXPECT_EQ(c.Signal, P().Settings.CalibrationSignal);
    EXPECT_EQ(c.Signal, P().Derived.ActiveSignal);
    EXPECT_EQ(c.Signal, page.ControlOf(ParamCalibrationSignal)->SelectedValue());
    EXPECT_EQ(c.ScopeLength, P().Derived.ScopeLength);
    EXPECT_EQ(c.Order, page.LabelActive("MLS Order"));
    EXPECT_EQ(c.Order, page.ControlOf(ParamMlsOrder)->Active());
    EXPECT_EQ(c.Frequency, page.LabelActive("Frequency"));
    EXPECT_EQ(c.Frequency, page.ControlOf(ParamToneFrequency)->Active());
  }
  P().StopProcessing();
}

// The fader's wheel changes the input gain with the host told; in SPL mode a click on the level
// text opens the SPL box, and 94 typed there at -20 dBFS shows 94.0, then 74.0 at -40.
TEST_F(Input, StripFaderAndSplBox) {
  ui::TabCalibration& page = Win().Calibration();
  ui::ChannelControl& strip = page.Strip(0);
  Host.Clear();
  headless::Wheel(strip.Fader()->GetWnd(), 5, 50, WheelDelta);
  EXPECT_GT(P().Buffers.Channels[0].InputGainDb.Load(), 0.0);
  bool told = false;
  for (const auto& call : Host.CallsOf(HostParameterChanged)) told |= call.A == ParamInputGain;
  EXPECT_TRUE(told);

  P().StartProcessing();
  page.SwitchSplCalibration(true);
  strip.SetLevel(-20.0);
  headless::Click(strip.LevelLine()->GetWnd(), 5, 5);
  ASSERT_TRUE(IsVisible(strip.SplBox()->GetWnd()));
  headless::Key(KeyEnd);
  for (int i = 0; i < 8; ++i) headless::Key(KeyBack);
  headless::Type("94");
  headless::Key(KeyReturn);
  EXPECT_FALSE(IsVisible(strip.SplBox()->GetWnd()));
  EXPECT_EQ("94.0", strip.ShownLevelText());
  strip.SetLevel(-40.0);
  EXPECT_EQ("74.0", strip.ShownLevelText());
  EXPECT_EQ(114.0, P().Buffers.Channels[0].SplOffsetDb.Load());
  P().StopProcessing();
}

}  // namespace
}  // namespace uitest
