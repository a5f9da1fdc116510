// The Analysis page: a view of the responses of the mode's page that leaves the mode as it is,
// the table of decay parameters per band with its header and flags, the curves of both graphs,
// the channel list and the smoothing, all computed off the window thread.
#include "UiFixture.h"

#include <chrono>
#include <fstream>
#include <iterator>
#include <cmath>
#include <random>
#include <string>
#include <thread>

#include "ui/TabAnalysis.h"

namespace uitest {
namespace {

using namespace plat;

class AnalysisPage : public WindowTest {
 protected:
  AnalysisPage() { P().SetMode(ModeRealTime); }
  ui::TabAnalysis& Page() { return Win().Analysis(); }
  int Selected() { return static_cast<int>(SendMessage(Win().TabControl(), MsgTabGetCurSel, 0, 0)); }

  // A run's responses: decaying noise with a reverberation time of t60[c] seconds per channel.
  void GiveResponses(std::initializer_list<double> t60) {
    P().SetInputChannels(static_cast<int32_t>(t60.size()));
    P().StartProcessing();
    P().StopProcessing();
    std::mt19937 rng(7);
    std::normal_distribution<double> noise(0.0, 1.0);
    int c = 0;
    for (double t : t60) {
      std::vector<double>& ir = P().Buffers.Channels[static_cast<size_t>(c++)].ImpulseResponse;
      for (size_t i = 0; i < ir.size(); ++i)
        ir[i] = 0.3 * P().Derived.FullScale * noise(rng) * std::exp(-6.9078 * (i / 48000.0) / t);
    }
  }
  // Waits for the worker, handling what it posts, until its results are taken.
  void WaitForAnalysis() {
    for (int i = 0; i < 4000 && Page().Working(); ++i) {
      PumpUntilIdle();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    PumpUntilIdle();
  }
  std::string Cell(int row, int column) {
    const char* t = Page().Table().GetCellText(row, column);
    return t ? t : "";
  }
  // The table row of a band by its name.
  int RowOf(const std::string& band) {
    for (int r = 0; r < Page().Table().RowCount(); ++r)
      if (Cell(r, 0) == band) return r;
    return -1;
  }
};

// The fourth tab shows the Analysis page and leaves the mode; the mode's tab comes back to its
// page, another tab changes the mode; during a run the Analysis tab is refused.
TEST_F(AnalysisPage, AViewNotAMode) {
  ClickTab(3);
  EXPECT_EQ(ModeRealTime, P().Settings.Mode);
  EXPECT_TRUE(Win().ViewingAnalysis());
  EXPECT_TRUE(IsVisible(Page().GetWnd()));
  EXPECT_EQ(-1, ShownPage());
  EXPECT_EQ(3, Selected());
  EXPECT_EQ(Page().Status(), "No response to analyse: measure one, or compute one on the Offline page");
  ClickTab(1);
  EXPECT_EQ(1, ShownPage());
  EXPECT_FALSE(IsVisible(Page().GetWnd()));
  ClickTab(3);
  ClickTab(2);
  EXPECT_EQ(ModeOffline, P().Settings.Mode);
  EXPECT_EQ(2, ShownPage());
  ClickTab(1);
  P().StartProcessing();
  ClickTab(3);
  EXPECT_EQ(1, Selected());
  EXPECT_FALSE(Win().ViewingAnalysis());
  P().StopProcessing();
}

// The table has its header and one row per octave band and the whole band; the 1 kHz band of a
// 0.1 s decay reads T30 and T20 near 0.1 s; a flagged value carries its mark; the decay graph
// holds a curve per band and the response graph the raw and the smoothed curve.
TEST_F(AnalysisPage, TableAndCurvesOfTheSelectedChannel) {
  GiveResponses({0.1, 0.05});
  ClickTab(3);
  if (!Page().Shown()) {  // unless done already
    EXPECT_EQ(Page().Status().rfind("Analysing IN 1", 0), 0u);
  }
  WaitForAnalysis();
  ASSERT_NE(Page().Shown(), nullptr);
  const std::string header[] = {"Band", "T30 s", "T20 s", "EDT s", "C50 dB", "C80 dB", "D50", "Ts ms"};
  for (int c = 0; c < 8; ++c) EXPECT_EQ(Page().Table().GetCellText(widgets::GridWindow::kHeaderRow, c), header[c]);
  const analysis::ResponseAnalysis& a = *Page().Shown();
  EXPECT_EQ(Page().Table().RowCount(), static_cast<int>(a.Bands.size()) + 1);
  EXPECT_EQ(Cell(Page().Table().RowCount() - 1, 0), "All");
  const int k = RowOf("1k");
  ASSERT_GE(k, 0);
  for (int c : {1, 2}) {
    const std::string t = Cell(k, c);
    EXPECT_NEAR(std::stod(t), 0.1, 0.005) << header[c] << " " << t;
  }
  // Every reverberation time carries the mark exactly when its fit is flagged.
  int flagged = 0;
  for (int r = 0; r < Page().Table().RowCount(); ++r) {
    const analysis::DecayAnalysis& d = r < static_cast<int>(a.Bands.size()) ? a.Bands[static_cast<size_t>(r)].Decay : a.Full;
    const analysis::DecayTime* times[] = {&d.T30, &d.T20, &d.Edt};
    for (int c = 1; c <= 3; ++c) {
      if (!d.Valid || !std::isfinite(times[c - 1]->Seconds)) continue;
      const bool mark = Cell(r, c).find('*') != std::string::npos;
      EXPECT_EQ(mark, times[c - 1]->Flagged) << Cell(r, 0) << " " << header[c];
      flagged += mark;
    }
  }
  EXPECT_GT(flagged, 0);  // the low bands of so short a response cannot hold their fits
  int valid = 0;
  for (const auto& b : a.Bands) valid += b.Decay.Valid && !b.Decay.CurveDb.empty();
  EXPECT_EQ(Page().DecayGraph().GetDataSetCount(), valid);
  EXPECT_EQ(Page().ResponseGraph().GetDataSetCount(), 2);
  EXPECT_EQ(Page().ResponseGraph().GetXView().Hi, 24000);

  // The second channel: its own, shorter decay.
  Page().ChannelClicked(1);
  WaitForAnalysis();
  ASSERT_NE(Page().Shown(), nullptr);
  EXPECT_NEAR(std::stod(Cell(RowOf("1k"), 1)), 0.05, 0.004);
  EXPECT_EQ(Page().Status().rfind("IN 2 of the Identification page", 0), 0u);
}

// A new smoothing analyses again with it; the choice is one of the six fractions.
TEST_F(AnalysisPage, SmoothingAnalysesAgain) {
  GiveResponses({0.1});
  ClickTab(3);
  WaitForAnalysis();
  ASSERT_NE(Page().Shown(), nullptr);
  const std::vector<double> before = Page().Shown()->SmoothedDb;
  Page().SetSmoothing(5);
  EXPECT_EQ(Page().Smoothing(), 6);
  Page().SetSmoothing(1);
  EXPECT_EQ(Page().Shown(), nullptr);
  WaitForAnalysis();
  ASSERT_NE(Page().Shown(), nullptr);
  EXPECT_NE(Page().Shown()->SmoothedDb, before);
}

// "Export" asks where, analyses every channel and writes the table as CSV with a row per
// channel and band (the whole band last) and, beside it, the JSON with the curves.
TEST_F(AnalysisPage, ExportWritesEveryChannel) {
  GiveResponses({0.1, 0.05});
  ClickTab(3);
  WaitForAnalysis();
  const std::string csv = Dir / "room.csv";
  Dialogs->Push(ScriptedAnswer::Confirmed(csv));
  headless::Click(Page().CaptionWnd(ui::CaptionAnalysisExport), 20, 6);
  WaitForAnalysis();
  ASSERT_EQ(Dialogs->Seen().size(), 1u);
  EXPECT_EQ(Dialogs->Seen()[0].Title, "Export Analysis");
  EXPECT_EQ(Page().Status(), "Exported to " + csv + " and " + (Dir / "room.json"));
  std::ifstream in(csv);
  std::string line;
  std::vector<std::string> lines;
  while (std::getline(in, line)) lines.push_back(line);
  const size_t bands = Page().Shown()->Bands.size();
  ASSERT_EQ(lines.size(), 1 + 2 * (bands + 1));
  EXPECT_EQ(lines[0].rfind("channel,band_hz,t30_s,", 0), 0u);
  EXPECT_EQ(lines[bands + 1].rfind("1,full,", 0), 0u);
  EXPECT_EQ(lines[bands + 2].rfind("2,", 0), 0u);
  std::ifstream json(Dir / "room.json");
  const std::string text((std::istreambuf_iterator<char>(json)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text.rfind("{\"file\":\"Identification page\",\"rate\":48000,", 0), 0u);
  EXPECT_NE(text.find("\"channel\":\"2\""), std::string::npos);
  EXPECT_NE(text.find("\"level_db\":["), std::string::npos);
}

}  // namespace
}  // namespace uitest
