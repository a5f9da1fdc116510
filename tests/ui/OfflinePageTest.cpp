// The offline page: nothing works before a session is loaded; a load lights the channels of the
// session, selects the first and shows the report; the evaluation boxes keep their values inside the record's
// limits; a computation with autosave saves without a dialog; the export writes the stimulus.
#include "UiFixture.h"

#include "files/SessionStore.h"
#include "ui/TabAnalysis.h"

#include <cstring>

#include <cmath>
#include <chrono>
#include <filesystem>
#include <thread>
#include <fstream>
#include <iterator>

namespace uitest {
namespace {

using namespace plat;

class OfflinePage : public WindowTest {
 protected:
  OfflinePage() { P().SetMode(ModeOffline); }
  ui::TabOfflineID& Page() { return Win().Offline(); }

  // A session of `channels` inputs recorded over 74176 samples: the default sweep (16384 x 3)
  // after 0.5 s of silence and 1024 samples of latency, heard through a two-sample delay.
  std::string WriteSession(int channels) {
    PlugIn& p = P();
    p.SetInputChannels(channels);
    p.SetIoLatency(1024);
    const int length = 74176;
    p.Buffers.OutputRecording.assign(length, 0.0);
    for (int i = 0; i < length; ++i) p.Buffers.OutputRecording[i] = 1000.0 * std::sin(0.001 * i * i / 64.0);
    for (int c = 0; c < channels; ++c) {
      p.Buffers.Channels[c].Recording.assign(length, 0.0);
      for (int i = 2; i < length; ++i) p.Buffers.Channels[c].Recording[i] = 0.5 * p.Buffers.OutputRecording[i - 2];
    }
    const std::string path = Dir / "meas.ses";
    EXPECT_TRUE(WriteSessionFileTo(p, path));
    return path;
  }
};

// Before any load, "Save IR", "Export" and the start button do nothing: no dialog, no results.
TEST_F(OfflinePage, NothingWorksBeforeALoad) {
  EXPECT_EQ(OfflineSaveResult::NotSaved, Page().SaveIrClicked());
  EXPECT_FALSE(Page().ExportChosen(1));
  EXPECT_FALSE(Page().StartIdentification());
  headless::Click(Page().StartButton(), 20, 16);
  headless::Click(Page().GetWnd(), 38, 365);  // "Save IR"
  EXPECT_TRUE(Dialogs->Seen().empty());
  EXPECT_FALSE(Page().Session().ResultsPresent);
  EXPECT_FALSE(Page().LabelActive("Start Offline\nIdentification"));
}

// A 2-channel session lights IN 1 and IN 2, selects IN 1, makes the boxes usable and shows the
// report.
TEST_F(OfflinePage, LoadLightsTheSessionsChannels) {
  const std::string path = WriteSession(2);
  P().SetMode(ModeOffline);
  Dialogs->Push(ScriptedAnswer::Confirmed(path));
  headless::Click(Page().GetWnd(), 38, 385);  // "Load Session"
  ASSERT_TRUE(Page().Loaded());
  const int expected[8] = {1, 2, 0, 0, 0, 0, 0, 0};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(expected[i], Page().Channels().States[i]) << i;
  EXPECT_TRUE(Page().LabelActive("IN 2"));
  EXPECT_FALSE(Page().LabelActive("IN 3"));
  EXPECT_TRUE(Page().LabelActive("Repetitions"));
  EXPECT_TRUE(Page().LabelActive("Start Offline\nIdentification"));
  EXPECT_EQ(path, Page().Session().SessionLine);
  // The report field is a window that holds the report as its text.
  char report[1100] = "";
  GetWindowText(Page().CaptionWnd(ui::CaptionOfflineReport), report, sizeof report);
  EXPECT_EQ(Page().Session().Report, report);
  EXPECT_EQ(0u, Page().Session().Report.rfind("Sample Rate = 48000\nInput Channel = 2\n", 0));
}

// Committed values are limited by the record: 30 repetitions of a 3-repetition recording store
// 3, a latency of 100000 in a 74176-sample recording stores 74176, an IR length stays within
// 16 .. max IR length, an average factor within 0 .. 1.
TEST_F(OfflinePage, EvaluationBoxesKeepTheRecordsLimits) {
  ASSERT_TRUE(Page().LoadPath(WriteSession(1)));
  SessionRecord& r = Page().Session().Record;
  ASSERT_EQ(74176, r.InputLength);
  Page().CommitRepetitions(30);
  EXPECT_EQ(3, r.SweepRepetitions);
  EXPECT_EQ(3 * 16384, r.StimulusLength);
  Page().CommitRepetitions(0);
  EXPECT_EQ(1, r.SweepRepetitions);
  Page().CommitIoLatency(100000);
  EXPECT_EQ(74176, r.IoLatency);
  Page().CommitInitialSilence(-5);
  EXPECT_EQ(0, r.InitialSilence);
  Page().CommitIrLength(1e9);
  EXPECT_EQ(r.MaxIrLength, r.IrLength);
  Page().CommitIrLength(3);
  EXPECT_EQ(16, r.IrLength);
  Page().CommitAverageFactor(2.0);
  EXPECT_EQ(1.0, r.AverageFactor);
}

// A file that is no session, loaded through the dialog after a good session was computed, says
// why in the report field and changes nothing else: the session, its results, its channels and
// the graph stay; the next good load clears the message.
TEST_F(OfflinePage, AFileThatIsNoSessionSaysWhyAndChangesNothing) {
  const std::string good = WriteSession(2);
  ASSERT_TRUE(Page().LoadPath(good));
  headless::Click(Page().StartButton(), 20, 16);
  ASSERT_TRUE(Page().Session().ResultsPresent);
  const std::string bytes = [&] {
    std::ifstream in(good, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  auto write = [&](const std::string& name, const std::string& content) {
    const std::string path = Dir / name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
  };
  std::string badHeader = bytes;
  badHeader[24] = 9;  // nine channels
  struct Case {
    std::string Path, Why;
  };
  const Case cases[] = {
      {write("notes.txt", "a text file, not a session\n"), "not a session file"},
      {write("short.ses", bytes.substr(0, bytes.size() / 2)), "damaged: its size does not match its header"},
      {write("nine.ses", badHeader), "damaged: its settings are impossible"},
      {write("tiny.ses", bytes.substr(0, 40)), "too short, or it cannot be read"},
  };
  const int graphSets = Page().Graph().GetDataSetCount();
  for (const Case& c : cases) {
    headless::Advance(1000);  // apart from the last click, so not a double click
    Dialogs->Push(ScriptedAnswer::Confirmed(c.Path));
    headless::Click(Page().GetWnd(), 38, 385);  // "Load Session"
    char report[1100] = "";
    GetWindowText(Page().CaptionWnd(ui::CaptionOfflineReport), report, sizeof report);
    const std::string name = std::filesystem::path(c.Path).filename().string();
    EXPECT_EQ(0u, std::string(report).rfind("Not loaded: " + name + "\n" + c.Why + "\n\nSample Rate = ", 0)) << report;
    EXPECT_TRUE(Page().Loaded());
    EXPECT_TRUE(Page().Session().ResultsPresent) << name;
    EXPECT_EQ(good, Page().Session().SessionLine);
    EXPECT_EQ(2, Page().Session().Record.Channels);
    EXPECT_EQ(graphSets, Page().Graph().GetDataSetCount()) << name;
    EXPECT_TRUE(Page().LabelActive("IN 2"));
  }
  headless::Advance(1000);
  Dialogs->Push(ScriptedAnswer::Confirmed(good));
  headless::Click(Page().GetWnd(), 38, 385);
  char report[1100] = "";
  GetWindowText(Page().CaptionWnd(ui::CaptionOfflineReport), report, sizeof report);
  EXPECT_EQ(0u, std::string(report).rfind("Sample Rate = ", 0)) << report;
}

// With "Autosave" (checked at the start) a computation writes the impulse responses to the
// offline IR path without a dialog; the progress bar ends full.
TEST_F(OfflinePage, AutosaveComputationWritesWithoutDialog) {
  ASSERT_TRUE(Page().LoadPath(WriteSession(2)));
  headless::Click(Page().StartButton(), 20, 16);
  ASSERT_TRUE(Page().Session().ResultsPresent);
  EXPECT_TRUE(Dialogs->Seen().empty());
  EXPECT_TRUE(std::filesystem::exists(Dir / "IR_offline_ch0.f64"));
  EXPECT_TRUE(std::filesystem::exists(Dir / "IR_offline_ch1.f64"));
  EXPECT_EQ(100.0, Page().Progress().Shown());
}

// The "dB" box works on the computed responses as on the real-time page, before results too.
TEST_F(OfflinePage, DecibelSwitchOnTheResults) {
  ClickBox(Page().DecibelBox());  // nothing computed yet
  ASSERT_TRUE(Page().LoadPath(WriteSession(1)));
  headless::Click(Page().StartButton(), 20, 16);
  ASSERT_TRUE(Page().Session().ResultsPresent);
  const std::vector<double>& ir = Page().Session().Results[0];
  const auto peak = std::max_element(ir.begin(), ir.end(), [](double a, double b) { return std::fabs(a) < std::fabs(b); });
  const size_t at = static_cast<size_t>(peak - ir.begin());
  const graph::ZRGraph2D& g = Page().Graph();
  // The envelope holds the sample and its quadrature: at the peak it reads no lower than the
  // sample's own level, and not much higher.
  const double sampleDb = 20 * std::log10(std::fabs(*peak) / P().Derived.FullScale);
  EXPECT_GE(g.GetDataSet(0)->DataY[at], sampleDb - 1e-9);
  EXPECT_LT(g.GetDataSet(0)->DataY[at], sampleDb + 1.0);
  EXPECT_EQ(g.GetYView().Lo, -120);
  headless::Advance(DoubleClickMs + 1);
  ClickBox(Page().DecibelBox());
  EXPECT_EQ(g.GetDataSet(0)->DataY[at], *peak);
}

// In the offline mode the Analysis tab analyses the Offline page's computed responses.
TEST_F(OfflinePage, AnalysisViewsTheComputedResponses) {
  ASSERT_TRUE(Page().LoadPath(WriteSession(2)));
  headless::Click(Page().StartButton(), 20, 16);
  ASSERT_TRUE(Page().Session().ResultsPresent);
  ClickTab(3);
  EXPECT_EQ(ModeOffline, P().Settings.Mode);
  const ui::TabAnalysis& analysis = Win().Analysis();
  ASSERT_EQ(analysis.Source().Channels.size(), 2u);
  EXPECT_EQ(analysis.Source().From, "Offline");
  EXPECT_EQ(analysis.Source().Channels[0][5], Page().Session().Results[0][5] / P().Derived.FullScale);
  for (int i = 0; i < 4000 && Win().Analysis().Working(); ++i) {
    PumpUntilIdle();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_NE(analysis.Shown(), nullptr);
  EXPECT_EQ(analysis.Status().rfind("IN 1 of the Offline page", 0), 0u) << analysis.Status();
}

// "Export" opens its list and the next click on it closes it, although that press takes the
// focus from the open list; after Escape closed it, one click opens it again; a click on its
// "Stimulus" row closes it and writes the played output.
TEST_F(OfflinePage, ExportCaptionOpensAndClosesItsList) {
  ASSERT_TRUE(Page().LoadPath(WriteSession(2)));
  widgets::ZRListBox& list = Page().ExportList();
  // Clicks far enough apart not to make a double click.
  const auto exportClick = [&] {
    headless::Advance(1000);
    headless::Click(Page().GetWnd(), 513, 385);
  };
  exportClick();
  ASSERT_TRUE(list.IsShown());
  EXPECT_TRUE(IsVisible(list.GetWnd()));
  EXPECT_EQ(list.GetWnd(), GetFocus());
  exportClick();
  EXPECT_FALSE(list.IsShown());
  EXPECT_FALSE(IsVisible(list.GetWnd()));
  exportClick();
  ASSERT_TRUE(list.IsShown());
  headless::Key(KeyEscape);
  EXPECT_FALSE(list.IsShown());
  exportClick();
  ASSERT_TRUE(list.IsShown());

  Dialogs->Push(ScriptedAnswer::Confirmed(Dir / "played.f64"));
  const int row = list.GetRowHeight();
  headless::Click(list.GetWnd(), 40, row + row / 2);
  EXPECT_FALSE(list.IsShown());
  EXPECT_FALSE(IsVisible(list.GetWnd()));
  const auto bytes = testsupport::ReadBytes(Dir / "played.f64");
  ASSERT_EQ(74176u * 8, bytes.size());
  double v = 0;
  std::memcpy(&v, bytes.data() + 8 * 700, 8);
  EXPECT_EQ(P().Buffers.OutputRecording[700], v);
}

// The offline graph never shows a message: not when the page is made and shown, not after a
// refresh, a run's start and stop, a real-time page's run or a load. The message would be white
// text across the middle of the plot.
TEST_F(OfflinePage, GraphShowsNoMessage) {
  const auto whiteInPlot = [&] {
    PumpUntilIdle();
    const Surface* shown = headless::Presented(Top());
    if (!shown) return -1;
    int white = 0;
    for (int y = 110; y < 146; ++y)
      for (int x = 70; x < 480; ++x) {
        const Argb c = shown->Pixel(x, y);
        if (((c >> 16) & 0xFF) >= 0xF0 && ((c >> 8) & 0xFF) >= 0xF0 && (c & 0xFF) >= 0xF0) ++white;
      }
    return white;
  };
  EXPECT_EQ(0, whiteInPlot());
  Page().Refresh();
  EXPECT_EQ(0, whiteInPlot());
  P().StartProcessing();
  EXPECT_EQ(0, whiteInPlot());
  P().StopProcessing();
  EXPECT_EQ(0, whiteInPlot());
  P().SetMode(ModeRealTime);
  // The real-time page does show its message: the check sees one where there is one.
  EXPECT_GT(whiteInPlot(), 0);
  P().StartProcessing();
  P().StopProcessing();
  P().SetMode(ModeOffline);
  EXPECT_EQ(0, whiteInPlot());
  ASSERT_TRUE(Page().LoadPath(WriteSession(1)));
  EXPECT_EQ(0, whiteInPlot());
}

// "Stimulus" in the export list writes one file holding the played output.
TEST_F(OfflinePage, ExportOfTheStimulus) {
  ASSERT_TRUE(Page().LoadPath(WriteSession(2)));
  Dialogs->Push(ScriptedAnswer::Confirmed(Dir / "played.f64"));
  EXPECT_TRUE(Page().ExportChosen(1));
  const auto bytes = testsupport::ReadBytes(Dir / "played.f64");
  ASSERT_EQ(74176u * 8, bytes.size());
  double v = 0;
  std::memcpy(&v, bytes.data() + 8 * 500, 8);
  EXPECT_EQ(P().Buffers.OutputRecording[500], v);
}

}  // namespace
}  // namespace uitest
