// The save threads of a real-time run: every external save mode, autosave and the dialogs, the
// busy flags, "Identification State: Done" with its notification, failure texts for the path
// lines, and the armed thread that waits for completion or cancellation.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "PlugInFixture.h"
#include "files/SaveThreads.h"

using namespace testsupport;

namespace {

class SaveThreads : public PlugInOnFakeHost {
 protected:
  SaveThreads() { FillResults(1, 20, 20, 16); }
  void Folder() {
    Plugin->Save.Paths.SetExternalFolder(Dir.Str());
  }
  int DoneNotifications() {
    int n = 0;
    for (const auto& c : Host.CallsOf(HostParameterChanged)) n += c.A == ParamSaveDone;
    return n;
  }
};

}  // namespace

// External modes: 2 writes the impulse responses, 3 the session folder, 4 both, any other none;
// every mode shows the external-save text and ends with SaveDone 1 and parameter 23 notified.
TEST_F(SaveThreads, ExternalModes) {
  struct Case {
    int mode;
    bool ir, folder;
  } cases[] = {{1, false, false}, {2, true, false}, {3, false, true}, {4, true, true},
               {7, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    std::filesystem::remove_all(Dir.Path);
    std::filesystem::create_directories(Dir.Path);
    Host.Clear();
    LinesView* view = AttachView();
    Folder();
    Plugin->Save.ExternalSaveMode = c.mode;
    Plugin->Saving.ExternalSaveBusy = 0;
    Plugin->Saving.SaveDone = 0;
    ExternalSaveThread(*Plugin);
    EXPECT_EQ(Exists(Dir / "IR.f64"), c.ir);
    EXPECT_EQ(Exists(Dir / "info.ses"), c.folder);
    EXPECT_EQ(Exists(Dir / "output.f64"), c.folder);
    EXPECT_EQ(Exists(Dir / "input_ch0.f64"), c.folder);
    EXPECT_EQ(Plugin->Saving.SaveDone, 1);
    EXPECT_EQ(DoneNotifications(), 1);
    EXPECT_EQ(view->Ir(), ExternalSaveText);
    EXPECT_EQ(view->Session(), ExternalSaveText);
    EXPECT_TRUE(Dialogs->Seen().empty());
    DetachView();
  }
}

// Mode 4 with IrFileType 1 and one channel: IR.f64 in the external folder is a WAV file; several
// channels go to IR_ch<i>.f64 from the first index, never normalised.
TEST_F(SaveThreads, ExternalFileTypeAndChannels) {
  Folder();
  Plugin->Save.ExternalSaveMode = 4;
  Plugin->Save.IrFileType = 1;
  ExternalSaveThread(*Plugin);
  const auto wav = ReadBytes(Dir / "IR.f64");
  ASSERT_EQ(wav.size(), 44u + 32u);
  EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");

  FillResults(3, 20, 20, 16);
  Plugin->Save.IrFileType = 6;
  Plugin->Save.NormaliseIr = 1;
  Plugin->Save.FirstIndex = 16;
  Plugin->Saving.ExternalSaveBusy = 0;
  Plugin->Save.ExternalSaveMode = 2;
  ExternalSaveThread(*Plugin);
  for (int c = 0; c < 3; ++c) {
    const auto f = ReadBytes(Dir / ("IR_ch" + std::to_string(16 + c) + ".f64"));
    ASSERT_EQ(f.size(), 128u);
    EXPECT_EQ(At<double>(f, 8), -(c * 100.0 + 1));
  }
}

// Each thread saves at most once per run: a second call finds its busy flag set and does nothing.
TEST_F(SaveThreads, BusyFlags) {
  Folder();
  Plugin->Save.ExternalSaveMode = 2;
  ExternalSaveThread(*Plugin);
  std::filesystem::remove(Dir / "IR.f64");
  Plugin->Saving.SaveDone = 0;
  ExternalSaveThread(*Plugin);
  EXPECT_FALSE(Exists(Dir / "IR.f64"));
  EXPECT_EQ(Plugin->Saving.SaveDone, 0);

  Plugin->Save.Autosave = 1;
  SaveResultsThread(*Plugin);
  EXPECT_TRUE(Exists(Dir / "IR.f64"));
  std::filesystem::remove(Dir / "IR.f64");
  SaveResultsThread(*Plugin);
  EXPECT_FALSE(Exists(Dir / "IR.f64"));
  EXPECT_EQ(DoneNotifications(), 2);
}

// With autosave, no dialog is shown and two consecutive runs overwrite the same IR and session
// files with the later results.
TEST_F(SaveThreads, AutosaveOverwrites) {
  Plugin->Save.Autosave = 1;
  SaveResultsThread(*Plugin);
  const auto first = ReadBytes(Dir / "s.ses");
  ASSERT_FALSE(first.empty());
  Plugin->Buffers.Channels[0].ImpulseResponse[0] = 12345.0;
  Plugin->Saving.SaveBusy = 0;  // what the next start of processing does
  SaveResultsThread(*Plugin);
  EXPECT_EQ(At<double>(ReadBytes(Dir / "IR.f64"), 0), 12345.0);
  const auto second = ReadBytes(Dir / "s.ses");
  EXPECT_EQ(second.size(), first.size());
  EXPECT_NE(second, first);
  EXPECT_TRUE(Dialogs->Seen().empty());
  EXPECT_EQ(Plugin->Saving.SaveDone, 1);
}

// Without autosave: the IR dialog titled "Save Impulse Response" with the session box enabled;
// cancelling it writes no response but still offers the session dialog when the option is set.
TEST_F(SaveThreads, DialogsWithoutAutosave) {
  LinesView* view = AttachView();
  Dialogs->Push(Answer::Cancelled());
  Dialogs->Push(Answer::Confirmed(Dir / "kept"));
  SaveResultsThread(*Plugin);
  auto seen = Dialogs->Seen();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].Title, "Save Impulse Response");
  EXPECT_TRUE(seen[0].PanelAtOpen.IsEnabled(1002));
  EXPECT_EQ(seen[1].Title, "Save Session");
  EXPECT_FALSE(Exists(Dir / "IR.f64"));
  EXPECT_TRUE(Exists(Dir / "kept.ses"));
  EXPECT_EQ(view->Session(), Dir / "kept.ses");
  EXPECT_EQ(Plugin->Saving.SaveDone, 1);

  // Confirming with "Save Session" unticked and "Normalize IR" ticked: normalised responses, no
  // session dialog; the IR line shows the new name.
  Plugin->Saving.SaveBusy = 0;
  Dialogs->Push(Answer::Confirmed(Dir / "room", {{Step::Click, 1001}, {Step::Click, 1002}}));
  SaveResultsThread(*Plugin);
  EXPECT_EQ(Dialogs->Seen().size(), 3u);
  EXPECT_EQ(Plugin->Save.SaveSession, 0);
  EXPECT_EQ(Plugin->Save.NormaliseIr, 1);
  EXPECT_EQ(At<double>(ReadBytes(Dir / "room.f64"), 8), -1.0 / 32768.0);
  EXPECT_EQ(view->Ir(), Dir / "room.f64");
}

// A save that cannot write still ends with SaveDone 1, but says so on the path lines; no file is
// left behind as if it were written.
TEST_F(SaveThreads, FailedSaveIsReported) {
  LinesView* view = AttachView();
  Plugin->Save.Autosave = 1;
  Plugin->Save.Paths.SetIr(Dir / "missing/IR.f64");
  Plugin->Save.Paths.SetSession(Dir / "missing/s.ses");
  SaveResultsThread(*Plugin);
  EXPECT_EQ(Plugin->Saving.SaveDone, 1);
  EXPECT_EQ(DoneNotifications(), 1);
  EXPECT_FALSE(Exists(Dir / "missing"));
  {
    std::lock_guard<std::mutex> lock(Plugin->Saving.SaveReportLock);
    EXPECT_EQ(Plugin->Saving.SaveReportIr, "Save failed: " + Dir / "missing/IR.f64");
    EXPECT_EQ(Plugin->Saving.SaveReportSession, "Save failed: " + Dir / "missing/s.ses");
  }
  EXPECT_EQ(view->Ir(), "Save failed: " + Dir / "missing/IR.f64");
  EXPECT_EQ(view->Session(), "Save failed: " + Dir / "missing/s.ses");

  // A later good save clears the failure texts.
  Plugin->Save.Paths.SetIr(Dir / "IR.f64");
  Plugin->Save.Paths.SetSession(Dir / "s.ses");
  Plugin->Saving.SaveBusy = 0;
  SaveResultsThread(*Plugin);
  std::lock_guard<std::mutex> lock(Plugin->Saving.SaveReportLock);
  EXPECT_EQ(Plugin->Saving.SaveReportIr, "");
  EXPECT_EQ(Plugin->Saving.SaveReportSession, "");
}

// A save works on the paths it started with and the names its dialogs chose: paths changed while
// it runs (here at each update of the page's path lines, as the host or a page button could do
// at that moment) do not send its files elsewhere.
TEST_F(SaveThreads, PathsChangedDuringASaveDoNotRedirectIt) {
  struct Retargeting : LinesView {
    PlugIn* P = nullptr;
    std::string Ir, Session;
    void SetSaveLines(const char* ir, const char* session) override {
      LinesView::SetSaveLines(ir, session);
      P->Save.Paths.SetIr(Ir);
      P->Save.Paths.SetSession(Session);
    }
  };
  auto view = std::make_unique<Retargeting>();
  view->P = Plugin.get();
  view->Ir = Dir / "other.f64";
  view->Session = Dir / "other.ses";
  Plugin->View = view.release();
  Dialogs->Push(Answer::Confirmed(Dir / "chosen.f64"));
  Dialogs->Push(Answer::Confirmed(Dir / "chosen.ses"));
  SaveResultsThread(*Plugin);
  EXPECT_TRUE(Exists(Dir / "chosen.f64"));
  EXPECT_TRUE(Exists(Dir / "chosen.ses"));
  EXPECT_FALSE(Exists(Dir / "other.f64"));
  EXPECT_FALSE(Exists(Dir / "other.ses"));

  // The same for an autosave: it writes to the paths as they were when it started.
  Plugin->Save.Autosave = 1;
  Plugin->Save.Paths.SetIr(Dir / "auto.f64");
  Plugin->Save.Paths.SetSession(Dir / "missing/auto.ses");  // fails, so the lines are updated
  Plugin->Saving.SaveBusy = 0;
  SaveResultsThread(*Plugin);
  EXPECT_TRUE(Exists(Dir / "auto.f64"));
  std::lock_guard<std::mutex> lock(Plugin->Saving.SaveReportLock);
  EXPECT_EQ(Plugin->Saving.SaveReportSession, "Save failed: " + Dir / "missing/auto.ses");
}

// External save into a folder that does not exist, or with no folder at all, reports failure and
// still sets SaveDone.
TEST_F(SaveThreads, ExternalFailure) {
  Plugin->Save.ExternalSaveMode = 4;
  Plugin->Save.Paths.SetExternalFolder(Dir / "gone");
  ExternalSaveThread(*Plugin);
  EXPECT_EQ(Plugin->Saving.SaveDone, 1);
  {
    std::lock_guard<std::mutex> lock(Plugin->Saving.SaveReportLock);
    EXPECT_EQ(Plugin->Saving.SaveReportIr, "Save failed: " + Dir / "gone/IR.f64");
    EXPECT_EQ(Plugin->Saving.SaveReportSession, "Save failed: " + Dir / "gone");
  }
  Plugin->Saving.ExternalSaveBusy = 0;
  Plugin->Save.Paths.SetExternalFolder("");
  ExternalSaveThread(*Plugin);
  std::lock_guard<std::mutex> lock(Plugin->Saving.SaveReportLock);
  EXPECT_EQ(Plugin->Saving.SaveReportIr.rfind("Save failed: ", 0), 0u);
}

// The armed thread saves once the run is marked complete (1: the user's save, 2: external), and
// ends promptly without saving when cancelled first.
TEST_F(SaveThreads, ArmedThread) {
  Plugin->Save.Autosave = 1;
  ArmSaveThread(*Plugin);
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(Plugin->Saving.SaveDone, 0);
  Plugin->Saving.RunComplete.store(1, std::memory_order_release);
  for (int i = 0; i < 2000 && Plugin->Saving.SaveDone == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(Plugin->Saving.SaveDone, 1);
  Plugin->JoinSaveThread();
  EXPECT_TRUE(Exists(Dir / "IR.f64"));

  Folder();
  Plugin->Save.ExternalSaveMode = 3;
  Plugin->Saving.SaveDone = 0;
  ArmSaveThread(*Plugin);
  Plugin->Saving.RunComplete.store(2, std::memory_order_release);
  Plugin->JoinSaveThread();
  EXPECT_EQ(Plugin->Saving.SaveDone, 1);
  EXPECT_TRUE(Exists(Dir / "info.ses"));

  std::filesystem::remove(Dir / "info.ses");
  Plugin->Saving.SaveDone = 0;
  Plugin->Saving.ExternalSaveBusy = 0;
  ArmSaveThread(*Plugin);
  Plugin->JoinSaveThread();  // returns only once the waiting thread has seen the cancellation
  EXPECT_EQ(Plugin->Saving.SaveDone, 0);
  EXPECT_FALSE(Exists(Dir / "info.ses"));
}

// The real-time page's buttons: with autosave they only set the paths ("Set Path IR", "Set Path
// Session") and write nothing; without, a confirmed dialog writes at once (the IR dialog with its
// session box disabled), a cancel writes nothing, and a write that fails shows on its line.
TEST_F(SaveThreads, PageButtons) {
  LinesView* view = AttachView();
  Plugin->Save.Autosave = 1;
  Dialogs->Push(Answer::Confirmed(Dir / "set"));
  Dialogs->Push(Answer::Confirmed(Dir / "set"));
  EXPECT_FALSE(RealTimeSaveIrClicked(*Plugin));
  EXPECT_FALSE(RealTimeSaveSessionClicked(*Plugin));
  auto seen = Dialogs->Seen();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].Title, "Set Path IR");
  EXPECT_FALSE(seen[0].PanelAtOpen.IsEnabled(1002));
  EXPECT_EQ(seen[1].Title, "Set Path Session");
  EXPECT_EQ(Plugin->Save.Paths.Now().Ir, Dir / "set.f64");
  EXPECT_EQ(Plugin->Save.Paths.Now().Session, Dir / "set.ses");
  EXPECT_EQ(view->Ir(), Dir / "set.f64");
  EXPECT_FALSE(Exists(Dir / "set.f64"));
  EXPECT_FALSE(Exists(Dir / "set.ses"));

  Plugin->Save.Autosave = 0;
  Dialogs->Push(Answer::Cancelled());
  Dialogs->Push(Answer::Cancelled());
  EXPECT_FALSE(RealTimeSaveIrClicked(*Plugin));
  EXPECT_FALSE(RealTimeSaveSessionClicked(*Plugin));
  EXPECT_FALSE(Exists(Dir / "set.f64"));
  EXPECT_FALSE(Exists(Dir / "set.ses"));

  Dialogs->Push(Answer::Confirmed(Dir / "now"));
  Dialogs->Push(Answer::Confirmed(Dir / "now"));
  EXPECT_TRUE(RealTimeSaveIrClicked(*Plugin));
  EXPECT_TRUE(RealTimeSaveSessionClicked(*Plugin));
  EXPECT_EQ(Dialogs->Seen()[4].Title, "Save Impulse Response");
  EXPECT_EQ(Dialogs->Seen()[5].Title, "Save Session");
  EXPECT_EQ(ReadBytes(Dir / "now.f64").size(), 16u * 8);
  EXPECT_EQ(ReadBytes(Dir / "now.ses").size(), 116u + 8u * (20 + 20 + 16 + 1 + 1));

  Dialogs->Push(Answer::Confirmed(Dir / "missing/ir"));
  Dialogs->Push(Answer::Confirmed(Dir / "missing/s"));
  EXPECT_FALSE(RealTimeSaveIrClicked(*Plugin));
  EXPECT_FALSE(RealTimeSaveSessionClicked(*Plugin));
  EXPECT_EQ(view->Ir(), "Save failed: " + Dir / "missing/ir.f64");
  EXPECT_EQ(view->Session(), "Save failed: " + Dir / "missing/s.ses");
  EXPECT_EQ(DoneNotifications(), 0);  // the buttons are not the end of a run
}
