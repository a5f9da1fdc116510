// The real-time identification page: the enable rules of its control table, the list texts that
// follow the rate, the channel selection when channels go away, and the IR name line.
#include "UiFixture.h"

#include "files/SaveThreads.h"
#include "ui/ItemTexts.h"

namespace uitest {
namespace {

using namespace plat;

// Item texts of "MLS Order" and "Length" at 48000 Hz, in seconds from 1 s up and in
// milliseconds below; a rate of 0 gives durations of 0.
TEST(ItemTexts, DurationsFollowTheRate) {
  struct Case {
    bool Mls;
    int Value;
    int32_t Rate;
    const char* Text;
  };
  const Case cases[] = {
      {true, 18, 48000, "18 (5.5s)"},       {true, 10, 48000, "10 (21.3ms)"},
      {false, 16384, 48000, "16384 (341.3ms)"}, {false, 65536, 48000, "65536 (1.4s)"},
      {false, 48000, 48000, "48000 (1.0s)"},   {true, 20, 0, "20 (0.0ms)"},
  };
  for (const Case& c : cases) {
    const std::string text =
        c.Mls ? ui::MlsOrderItemText(c.Value, c.Rate) : ui::SweepLengthItemText(c.Value, c.Rate);
    EXPECT_EQ(c.Text, text) << c.Value << " at " << c.Rate;
  }
  EXPECT_EQ("16-23", ui::IndexItemText(16));
}

class RealTimePage : public WindowTest {
 protected:
  RealTimePage() { P().SetMode(ModeRealTime); }
  ui::TabRealTimeID& Page() { return Win().RealTime(); }
};

// Of the stimulus controls, only those of the chosen stimulus are usable; "Silence" leaves
// only "Stimulus Length". During a run only "Average Factor" of them stays usable.
TEST_F(RealTimePage, StimulusDecidesWhichControlsAreUsable) {
  struct Case {
    int32_t Signal;
    bool Running;
    bool Length, Order, MlsReps, Domain, SweepReps, SweepLength, Average;
  };
  const Case cases[] = {
      {SignalSilence, false, true, false, false, false, false, false, false},
      {SignalMls, false, false, true, true, false, false, false, false},
      {SignalSweep, false, false, false, false, true, true, true, true},
      {SignalSweep, true, false, false, false, false, false, false, true},
  };
  for (const Case& c : cases) {
    P().SetIdentificationSignal(c.Signal);
    if (c.Running) P().StartProcessing();
    SCOPED_TRACE(testing::Message() << "signal " << c.Signal << (c.Running ? " running" : ""));
    EXPECT_EQ(c.Length, Page().LabelActive("Stimulus Length"));
    EXPECT_EQ(c.Order, Page().LabelActive("MLS Order"));
    EXPECT_EQ(c.MlsReps, Page().LabelActive("Repetitions", 0));
    EXPECT_EQ(c.Domain, Page().LabelActive("Domain Construct"));
    EXPECT_EQ(c.SweepReps, Page().LabelActive("Repetitions", 1));
    EXPECT_EQ(c.SweepLength, Page().LabelActive("Length"));
    EXPECT_EQ(c.Average, Page().LabelActive("Average Factor"));
    EXPECT_FALSE(Page().LabelActive("IR Length Max"));
    EXPECT_EQ(c.Length, Page().ControlOf(ParamSignalLength)->Active());
    EXPECT_EQ(c.Order, Page().ControlOf(ParamMlsOrder)->Active());
    EXPECT_EQ(!c.Running, Page().ControlOf(ParamSampleRate)->Active());
    EXPECT_EQ(ColorRef(c.Running ? ui::kValueTextDim : ui::kValueText),
              Page().ControlOf(ParamSampleRate)->Edit->GetTextColor());
    EXPECT_EQ(!c.Running, Page().LabelActive("Sample Rate"));
    if (c.Running) P().StopProcessing();
  }
}

// "Domain Construct" Frequency disables the frequency range and enables "Fade In/Out", whose
// box then shows the setting; the box sets the setting when the user clicks it.
TEST_F(RealTimePage, FrequencyDomainSwapsRangeForFade) {
  EXPECT_TRUE(Page().LabelActive("Frequency Range"));
  EXPECT_FALSE(Page().LabelActive("Fade In/Out"));
  EXPECT_FALSE(IsEnabled(Page().FadeBox()));
  P().SetSweepDomain(1);
  EXPECT_FALSE(Page().LabelActive("Frequency Range"));
  EXPECT_TRUE(Page().LabelActive("Fade In/Out"));
  ASSERT_TRUE(IsEnabled(Page().FadeBox()));
  EXPECT_EQ(1, SendMessage(Page().FadeBox(), MsgButtonGetCheck, 0, 0));
  ClickBox(Page().FadeBox());
  EXPECT_EQ(0, P().Settings.SweepFade);
}

// Reducing the channels from 4 to 2 while channel 4 is selected moves the selection to channel 2
// and makes channels 3 to 8 unavailable with dim labels.
TEST_F(RealTimePage, FewerChannelsMoveTheSelection) {
  P().SetInputChannels(4);
  Page().ChannelClicked(3);
  EXPECT_EQ(3, Page().Channels().Selected);
  Page().ChannelClicked(5);  // unavailable: no change
  EXPECT_EQ(3, Page().Channels().Selected);
  P().SetInputChannels(2);
  EXPECT_EQ(1, Page().Channels().Selected);
  const int expected[8] = {2, 1, 0, 0, 0, 0, 0, 0};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(expected[i], Page().Channels().States[i]) << i;
  EXPECT_TRUE(Page().LabelActive("IN 2"));
  EXPECT_FALSE(Page().LabelActive("IN 3"));
}

// The graph's time axis follows "IR Length" and the rate as soon as they change, not at the next
// run: its end, IR length / rate in ms, lies on the plot's right edge.
TEST_F(RealTimePage, TimeAxisFollowsTheIrLengthAtOnce) {
  P().SetMode(ModeRealTime);
  struct Case {
    int32_t Rate, Length;
    double EndMs;
  };
  const Case cases[] = {{48000, 4096, 4096 / 48.0}, {48000, 100, 100 / 48.0}, {8000, 16, 2.0}, {96000, 960, 10.0}};
  for (const Case& c : cases) {
    P().SetSampleRate(c.Rate);
    P().SetIrLength(c.Length);
    ASSERT_EQ(c.Length, P().Settings.IrLength);
    graph::ZRGraph2D& g = Page().Graph();
    const graph::PlotRect plot = g.GetPlotRect();
    EXPECT_NEAR(plot.Left + plot.Width, g.Mapping().PixelX(c.EndMs), 0.01) << c.Length << " at " << c.Rate;
    EXPECT_NEAR(plot.Left, g.Mapping().PixelX(0), 0.01);
  }
}

// Picking 16-23 with 3 channels and separate files names ir_ch16 .. ir_ch18 on the IR line.
TEST_F(RealTimePage, FirstIndexRenamesTheFiles) {
  P().SetInputChannels(3);
  P().Save.Paths.SetIr("/m/ir.f64");
  Page().ChooseFirstIndex(16);
  EXPECT_EQ(16, P().Save.FirstIndex.Load());
  EXPECT_EQ("/m/ir_ch16.f64 ... ir_ch18.f64", Page().IrLine());
}

// The external-save notice on the IR and session lines outlasts the stop and a mode change, so
// the user reads it after the run; the next start puts the file names back on the IR line.
TEST_F(RealTimePage, ExternalSaveNoticeOutlastsTheStop) {
  const std::string names = Page().IrLine();
  ASSERT_NE(ExternalSaveText, names);
  P().StartProcessing();
  P().Save.ExternalSaveMode = 1;  // nothing to write, only the notice
  ExternalSaveThread(P());        // as the save thread does at the end of the run
  PumpUntilIdle();
  EXPECT_EQ(ExternalSaveText, Page().IrLine());
  P().StopProcessing();
  PumpUntilIdle();
  EXPECT_EQ(ExternalSaveText, Page().IrLine());
  EXPECT_EQ(ExternalSaveText, Page().SessionLine());
  P().SetMode(ModeCalibration);
  P().SetMode(ModeRealTime);
  EXPECT_EQ(ExternalSaveText, Page().IrLine());
  P().Saving.ExternalSaveBusy = 0;
  P().StartProcessing();
  EXPECT_EQ(names, Page().IrLine());
  P().StopProcessing();
}

// A run stopped right after it ended, before the page's timer ticked again, still shows what it
// published last: its response on the graph and the full progress bar.
TEST_F(RealTimePage, StopShowsTheRunsLastResponse) {
  P().StartProcessing();
  headless::Advance(130);
  std::vector<double>& ir = P().Buffers.Channels[0].ImpulseResponse;
  ASSERT_FALSE(ir.empty());
  ir[10] = 12345.0;  // as the run leaves it
  P().Run.Progress = 100.0;
  P().StopProcessing();
  const graph::ZRGraph2DData* set = Page().Graph().GetDataSet(0);
  ASSERT_NE(set, nullptr);
  EXPECT_FLOAT_EQ(12345.0f, set->Y[10]);
  EXPECT_EQ(100.0, Page().Progress().Shown());
}

// A window the host asks for only after a real-time run shows that run as a window open through
// it does: the results enabled, the last response on the graph, the progress bar full, the lamp off.
TEST_F(RealTimePage, WindowMadeAfterARunShowsIt) {
  PlugIn late(&testsupport::FakeHost::Callback, 0, 0);
  late.SetMode(ModeRealTime);
  late.StartProcessing();
  std::vector<double>& ir = late.Buffers.Channels[0].ImpulseResponse;
  ASSERT_GT(ir.size(), 10u);
  ir[10] = 12345.0;  // as the run leaves it
  late.Run.Progress = 100.0;
  late.StopProcessing();
  ASSERT_EQ(nullptr, late.View);
  ASSERT_NE(0, late.Window());
  ui::TabRealTimeID& page = dynamic_cast<ui::DlgKORB&>(*late.View).RealTime();
  const graph::ZRGraph2DData* set = page.Graph().GetDataSet(0);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(static_cast<int>(ir.size()), page.Graph().GetDataSetSize(0));
  EXPECT_FLOAT_EQ(12345.0f, set->Y[10]);
  EXPECT_EQ(100.0, page.Progress().Shown());
  EXPECT_FALSE(page.LampLit());
  EXPECT_TRUE(page.CaptionActive(ui::CaptionSaveIr));
}

// The save controls start dim and light up at the first real-time start; "Autosave" renames the
// buttons; the progress bar takes the published progress at the page's timer.
TEST_F(RealTimePage, ResultsControlsAutosaveAndProgress) {
  EXPECT_FALSE(Page().CaptionActive(ui::CaptionSaveIr));
  P().StartProcessing();
  EXPECT_TRUE(Page().CaptionActive(ui::CaptionSaveIr));
  EXPECT_TRUE(Page().CaptionActive(ui::CaptionIrLine));
  EXPECT_TRUE(IsEnabled(Page().SeparateFilesBox()));
  // Over an active button the pointer is a hand, and an arrow again once it leaves.
  headless::MouseMove(Page().CaptionWnd(ui::CaptionSaveIr), 20, 5);
  EXPECT_EQ(Cursor::Hand, GetCurrentCursor());
  headless::MouseMove(Page().GetWnd(), 300, 300);
  EXPECT_EQ(Cursor::Arrow, GetCurrentCursor());
  ClickBox(Page().AutosaveBox());
  EXPECT_EQ("Set path IR", Page().SaveIrCaption());
  EXPECT_EQ("Set path Ses", Page().SaveSessionCaption());
  EXPECT_EQ(1, P().Save.Autosave.Load());

  P().Run.Progress = 50.0;  // as the processing routine publishes it
  headless::Advance(130);
  EXPECT_EQ(50.0, Page().Progress().Shown());
  P().StopProcessing();
}

// The "dB" box shows the selected channel's response in dB re full scale from the floor up, with
// the unit on the axis; a time zoom stays through the switch; unchecked, the amplitude is back.
TEST_F(RealTimePage, DecibelSwitchShowsTheLevelCurve) {
  P().StartProcessing();
  P().StopProcessing();
  std::vector<double>& ir = P().Buffers.Channels[0].ImpulseResponse;
  ASSERT_GE(ir.size(), 400u);
  std::fill(ir.begin(), ir.end(), 0.0);
  const double fs = P().Derived.FullScale;
  ir[100] = fs;
  ir[300] = -fs / 10;
  Page().RefreshGraph(-1);
  graph::QuellinGraph2D& g = Page().Graph();
  EXPECT_EQ(g.GetDataSet(0)->DataY[100], fs);
  g.ZoomTo(0, 10, -fs / 2, fs / 2, true);

  ClickBox(Page().DecibelBox());
  const graph::ZRGraph2DData& set = *g.GetDataSet(0);
  EXPECT_NEAR(set.DataY[100], 0.0, 0.01);
  EXPECT_NEAR(set.DataY[300], -20.0, 0.01);
  EXPECT_GE(*std::min_element(set.DataY.begin(), set.DataY.end()), -120.0);
  EXPECT_EQ(g.GetYView(), (graph::AxisSpan{-120, 0}));
  EXPECT_EQ(g.GetXView(), (graph::AxisSpan{0, 10}));
  EXPECT_EQ(g.GetLabel(5)->Text, "dB");
  EXPECT_EQ(g.Settings().YFormat, graph::FormatFixed);
  // A changed response is shown changed (the curve of the last one is not kept).
  ir[100] = fs / 100;
  Page().RefreshGraph(-1);
  EXPECT_NEAR(g.GetDataSet(0)->DataY[100], -40.0, 0.01);
  Page().RefreshGraph(-1);
  EXPECT_NEAR(g.GetDataSet(0)->DataY[100], -40.0, 0.01);

  headless::Advance(DoubleClickMs + 1);
  ClickBox(Page().DecibelBox());
  EXPECT_EQ(g.GetDataSet(0)->DataY[100], fs / 100);
  EXPECT_EQ(g.GetYView(), (graph::AxisSpan{-fs / 10, fs / 10}));  // the largest sample's extent
  EXPECT_EQ(g.GetLabel(5)->Text, "");
}

}  // namespace
}  // namespace uitest
