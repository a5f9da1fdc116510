// The offline page's two ways of saving its results: the "Save IR" button (path only with
// autosave, else dialog then save) and the save that ends an offline identification (silent with
// autosave, else after the dialog unless cancelled); a failed save shows in the IR name line.
#include <gtest/gtest.h>

#include "PlugInFixture.h"
#include "files/OfflineSession.h"
#include "files/SampleFile.h"

using namespace testsupport;

namespace {

constexpr int SaveSessionBox = 1002;

class OfflineSave : public PlugInOnFakeHost {
 protected:
  OfflineSave() {
    InitOfflineSession(Offline, *Plugin);
    SessionRecord& r = Offline.Record;
    r.Channels = 2;
    r.IrLength = 16;
    r.SampleRate = 48000;
    r.Loaded = true;
    Offline.Results.assign(2, std::vector<double>(16));
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < 16; ++i) Offline.Results[c][i] = c * 100.0 + i;
    Offline.ResultsPresent = true;
    Plugin->Save.IrFileType = 6;
  }
  OfflineSession Offline;
};

}  // namespace

// With autosave the end of a run writes the results to the page's own IR path, one file per
// channel, without a dialog.
TEST_F(OfflineSave, AutosaveAfterRunWritesWithoutDialog) {
  ASSERT_EQ(Offline.IrPath, Dir / "IR_offline.f64");
  EXPECT_EQ(SaveOfflineResultsAfterRun(*Plugin, Offline), OfflineSaveResult::Saved);
  EXPECT_TRUE(Dialogs->Seen().empty());
  for (int c = 0; c < 2; ++c) {
    const auto b = ReadBytes(Dir / ("IR_offline_ch" + std::to_string(c) + ".f64"));
    ASSERT_EQ(b.size(), 16u * 8);
    EXPECT_EQ(At<double>(b, 8 * 5), c * 100.0 + 5);
  }
}

// Without autosave the end of a run asks first ("Save Impulse Response", session box disabled):
// a cancel writes nothing and keeps the path; a confirmed name is saved in the chosen type and
// the name line follows it.
TEST_F(OfflineSave, DialogAfterRunUnlessCancelled) {
  Offline.Autosave = false;
  Dialogs->Push(Answer::Cancelled());
  EXPECT_EQ(SaveOfflineResultsAfterRun(*Plugin, Offline), OfflineSaveResult::NotSaved);
  EXPECT_EQ(Offline.IrPath, Dir / "IR_offline.f64");
  EXPECT_FALSE(Exists(Dir / "IR_offline_ch0.f64"));

  Dialogs->Push(Answer::Confirmed(Dir / "room", {{Step::SelectType, 3}}));
  EXPECT_EQ(SaveOfflineResultsAfterRun(*Plugin, Offline), OfflineSaveResult::Saved);
  const auto seen = Dialogs->Seen();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].Title, "Save Impulse Response");
  EXPECT_FALSE(seen[1].PanelAtOpen.IsEnabled(SaveSessionBox));
  EXPECT_EQ(Plugin->Save.IrFileType, 3);
  EXPECT_EQ(Offline.IrNameLine, Dir / "room_ch0.i16 ... room_ch1.i16");
  EXPECT_EQ(ReadBytes(Dir / "room_ch1.i16").size(), 32u);
}

// "Save IR": nothing before a load; with autosave it only sets the path ("Set Path IR"); without,
// a confirmed dialog saves existing results at once, and no results means nothing is written.
TEST_F(OfflineSave, SaveIrButton) {
  Offline.Record.Loaded = false;
  EXPECT_EQ(OfflineSaveIrClicked(*Plugin, Offline), OfflineSaveResult::NotSaved);
  EXPECT_TRUE(Dialogs->Seen().empty());
  Offline.Record.Loaded = true;

  Dialogs->Push(Answer::Confirmed(Dir / "set"));
  EXPECT_EQ(OfflineSaveIrClicked(*Plugin, Offline), OfflineSaveResult::NotSaved);
  EXPECT_EQ(Dialogs->Seen().back().Title, "Set Path IR");
  EXPECT_EQ(Offline.IrPath, Dir / "set.f64");
  EXPECT_EQ(Offline.IrNameLine, Dir / "set_ch0.f64 ... set_ch1.f64");
  EXPECT_FALSE(Exists(Dir / "set_ch0.f64"));

  Offline.Autosave = false;
  Offline.SeparateFiles = false;
  Dialogs->Push(Answer::Confirmed(Dir / "both.f32", {{Step::SelectType, 5}}));
  EXPECT_EQ(OfflineSaveIrClicked(*Plugin, Offline), OfflineSaveResult::Saved);
  EXPECT_EQ(Dialogs->Seen().back().Title, "Save Impulse Response");
  EXPECT_EQ(Offline.IrNameLine, Dir / "both.f32");
  EXPECT_EQ(ReadBytes(Dir / "both.f32").size(), 2u * 16 * 4);

  Offline.ResultsPresent = false;
  Dialogs->Push(Answer::Confirmed(Dir / "none.f64"));
  EXPECT_EQ(OfflineSaveIrClicked(*Plugin, Offline), OfflineSaveResult::NotSaved);
  EXPECT_FALSE(Exists(Dir / "none.f64"));
}

// A save that cannot write its files reports failure and names them in the IR name line.
TEST_F(OfflineSave, FailureShowsInNameLine) {
  Offline.IrPath = Dir / "missing/ir.f64";
  EXPECT_EQ(SaveOfflineResultsAfterRun(*Plugin, Offline), OfflineSaveResult::Failed);
  EXPECT_EQ(Offline.IrNameLine,
            "Save failed: " + (Dir / "missing/ir_ch0.f64") + ", " + (Dir / "missing/ir_ch1.f64"));
  EXPECT_FALSE(Exists(Dir / "missing"));
}
