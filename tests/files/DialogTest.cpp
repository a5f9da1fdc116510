// The plug-in's file dialogs as the user meets them: the IR save dialog with its check-box panel
// and rules, the session save and load dialogs, and the host told of every modal dialog.
#include <gtest/gtest.h>

#include <filesystem>

#include "PlugInFixture.h"
#include "support/Environment.h"
#include "files/ImpulseResponseFiles.h"
#include "files/OfflineSession.h"
#include "files/SampleFile.h"
#include "files/SessionStore.h"

using namespace testsupport;

namespace {

constexpr int Normalise = 1001;
constexpr int SaveSessionBox = 1002;

class PlugInDialogs : public PlugInOnFakeHost {
 protected:
  // The dialog writes the caller's copy of the path.
  bool ShowIr(SaveImpulseResponseOptions& o, bool setPathOnly = false, bool sessionBox = true) {
    return ShowSaveImpulseResponseDialog(*Plugin, o, IrPath, setPathOnly, sessionBox);
  }
  std::string IrPath = "/unchanged/IR.f64";
};

// Each dialog opens where the user works: a save dialog in the folder of the path it changes,
// the load dialog in the folder of the last dialog confirmed; a folder that does not exist is not
// offered, and the plug-in's default data folder is made when a dialog opens in it.
TEST_F(PlugInDialogs, DialogsOpenWhereTheUserWorks) {
  namespace fs = std::filesystem;
  fs::create_directories(Dir / "irs");
  fs::create_directories(Dir / "sessions");
  std::string irPath = Dir / "irs/room.f64";
  SaveImpulseResponseOptions options;
  Dialogs->Push(Answer::Confirmed(Dir / "sessions/new.f64"));
  ASSERT_TRUE(ShowSaveImpulseResponseDialog(*Plugin, options, irPath, false, false));
  OfflineSession offline;
  InitOfflineSession(offline, *Plugin);
  Dialogs->Push(Answer::Cancelled());
  EXPECT_FALSE(LoadSessionFile(*Plugin, offline));
  std::string gone = Dir / "no-such-folder/x.f64";
  Dialogs->Push(Answer::Cancelled());
  EXPECT_FALSE(ShowSaveImpulseResponseDialog(*Plugin, options, gone, false, false));
  const auto seen = Dialogs->Seen();
  ASSERT_EQ(3u, seen.size());
  EXPECT_EQ(Dir / "irs/", seen[0].InitialFolder);
  EXPECT_EQ(Dir / "sessions/", seen[1].InitialFolder) << "the load dialog opens where the last one confirmed";
  EXPECT_EQ(Dir / "sessions/", seen[2].InitialFolder) << "a missing folder gives way to the last one";
  EXPECT_FALSE(fs::exists(Dir / "no-such-folder"));

  const testsupport::EnvironmentScope data("XDG_DATA_HOME", (Dir / "data").c_str());
  const std::string home = Dir / "data/quellin/session.ses";
  Plugin->Save.Paths.SetSession(home);
  std::string path;
  Dialogs->Push(Answer::Cancelled());
  EXPECT_FALSE(ShowSaveSessionDialog(*Plugin, path, false));
  EXPECT_EQ(Dir / "data/quellin/", Dialogs->Seen().back().InitialFolder);
  EXPECT_TRUE(fs::is_directory(Dir / "data/quellin"));
}

}  // namespace

// The IR dialog's request: title, the six types preselected at IrFileType, an empty name, panel
// 101 with its two boxes, the plug-in's flags, and the host told before and after.
TEST_F(PlugInDialogs, IrDialogRequest) {
  Plugin->Save.IrFileType = 3;
  SaveImpulseResponseOptions o;
  o.Normalise = 1;
  Dialogs->Push(Answer::Cancelled());
  Dialogs->Push(Answer::Cancelled());
  EXPECT_FALSE(ShowIr(o));
  EXPECT_FALSE(ShowIr(o, true));
  const auto seen = Dialogs->Seen();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].Title, "Save Impulse Response");
  EXPECT_EQ(seen[1].Title, "Set Path IR");
  EXPECT_EQ(seen[0].Kind, plat::FileDialogKind::Save);
  ASSERT_EQ(seen[0].Types.size(), 6u);
  EXPECT_EQ(seen[0].Types[0].Label, "Wave Files 16bit (*.wav)");
  EXPECT_EQ(seen[0].Types[5].Pattern, "*.f64");
  EXPECT_EQ(seen[0].TypeIndex, 3);
  EXPECT_EQ(seen[0].InitialName, "");
  EXPECT_EQ(seen[0].PanelTemplate, 101);
  EXPECT_FALSE(seen[0].Flags & plat::FileDialogOverwritePrompt);
  EXPECT_TRUE(seen[0].Flags & plat::FileDialogHideReadOnly);
  EXPECT_TRUE(seen[0].Flags & plat::FileDialogNoChangeDir);
  const auto& panel = seen[0].PanelAtOpen;
  EXPECT_EQ(panel.Width, 232);
  EXPECT_EQ(panel.Height, 26);
  const auto* box = panel.Find(Normalise);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->Text, "Normalize IR");
  EXPECT_EQ((std::vector<int>{box->X, box->Y, box->Width, box->Height}),
            (std::vector<int>{130, 0, 84, 13}));
  ASSERT_NE(panel.Find(SaveSessionBox), nullptr);
  EXPECT_EQ(panel.Find(SaveSessionBox)->Text, "Save Session");
  EXPECT_EQ(panel.Find(SaveSessionBox)->Y, 12);
  EXPECT_TRUE(panel.IsChecked(Normalise));
  EXPECT_TRUE(panel.IsEnabled(Normalise));
  EXPECT_TRUE(panel.IsChecked(SaveSessionBox));
  EXPECT_TRUE(panel.IsEnabled(SaveSessionBox));
  const auto modal = Host.CallsOf(HostModalDialog);
  ASSERT_EQ(modal.size(), 4u);
  EXPECT_EQ(modal[0].A, 0);
  EXPECT_EQ(modal[1].A, 1);
  // Cancel leaves path, type and options as they were; the plug-in's own path is the caller's.
  EXPECT_EQ(IrPath, "/unchanged/IR.f64");
  EXPECT_EQ(Plugin->Save.Paths.Now().Ir, Dir / "IR.f64");
  EXPECT_EQ(Plugin->Save.IrFileType, 3);
  EXPECT_EQ(o.Normalise, 1);
}

// "Normalize IR" is disabled for the WAV type (at open and on every type change) and the session
// box is disabled and unchecked when not enabled; confirming stores the box states, the type and
// the name with the chosen type's extension.
TEST_F(PlugInDialogs, IrDialogPanelRules) {
  Plugin->Save.IrFileType = 1;
  SaveImpulseResponseOptions o;
  o.Normalise = 0;
  o.SaveSession = 1;
  Dialogs->Push(Answer::Confirmed(Dir / "room", {{Step::Click, Normalise},  // disabled: no effect
                                                 {Step::SelectType, 2},
                                                 {Step::Click, Normalise},
                                                 {Step::Click, SaveSessionBox}}));
  ASSERT_TRUE(ShowIr(o, false, false));
  auto seen = Dialogs->Seen().back();
  EXPECT_FALSE(seen.PanelAtOpen.IsEnabled(Normalise));
  EXPECT_FALSE(seen.PanelAtOpen.IsEnabled(SaveSessionBox));
  EXPECT_FALSE(seen.PanelAtOpen.IsChecked(SaveSessionBox));
  EXPECT_TRUE(seen.Result.Panel.IsChecked(Normalise));
  EXPECT_EQ(o.Normalise, 1);
  EXPECT_EQ(o.SaveSession, 1);  // a disabled box does not change the option
  EXPECT_EQ(Plugin->Save.IrFileType, 2);
  EXPECT_EQ(IrPath, Dir / "room.i08");

  // Switching to WAV disables the box again, back to another type enables it.
  Dialogs->Push(Answer::Confirmed(Dir / "room.dat", {{Step::SelectType, 1},
                                                     {Step::Click, Normalise},
                                                     {Step::SelectType, 2},
                                                     {Step::Click, SaveSessionBox}}));
  ASSERT_TRUE(ShowIr(o));
  seen = Dialogs->Seen().back();
  EXPECT_TRUE(seen.Result.Panel.IsChecked(Normalise));  // the click under WAV did not toggle
  EXPECT_EQ(o.Normalise, 1);
  EXPECT_EQ(o.SaveSession, 0);
  EXPECT_EQ(IrPath, Dir / "room.dat");  // a typed extension is kept
  EXPECT_EQ(Plugin->Save.IrFileType, 2);

  // A name that does not fit in the path (with the extension added) is refused, not cut: path
  // and type stay.
  const std::string fits = Dir / std::string(kPathRoom - 5 - (Dir / "").size(), 'n');
  Dialogs->Push(Answer::Confirmed(fits, {{Step::SelectType, 6}}));
  EXPECT_TRUE(ShowIr(o));
  EXPECT_EQ(IrPath, fits + ".f64");
  Dialogs->Push(Answer::Confirmed(fits + "n", {{Step::SelectType, 3}}));
  EXPECT_FALSE(ShowIr(o));
  EXPECT_EQ(IrPath, fits + ".f64");
  EXPECT_EQ(Plugin->Save.IrFileType, 6);

  // A confirmed empty name clears the path and gives false.
  Dialogs->Push(Answer::Confirmed(""));
  EXPECT_FALSE(ShowIr(o));
  EXPECT_EQ(IrPath, "");
}

// The session save dialog: titles, the session type, panel 118, ".ses" appended, SessionPath and
// the page's session line updated; cancel or an empty name change nothing.
TEST_F(PlugInDialogs, SessionSaveDialog) {
  LinesView* view = AttachView();
  std::string SessionPath;
  Dialogs->Push(Answer::Confirmed(Dir / "meas1"));
  Dialogs->Push(Answer::Confirmed(Dir / "meas2.bin"));
  Dialogs->Push(Answer::Cancelled());
  Dialogs->Push(Answer::Confirmed(""));
  EXPECT_TRUE(ShowSaveSessionDialog(*Plugin, SessionPath, false));
  EXPECT_EQ(Plugin->Save.Paths.Now().Session, Dir / "meas1.ses");
  EXPECT_EQ(SessionPath, Dir / "meas1.ses");
  EXPECT_EQ(view->Session(), Dir / "meas1.ses");
  EXPECT_TRUE(ShowSaveSessionDialog(*Plugin, SessionPath, true));
  EXPECT_EQ(Plugin->Save.Paths.Now().Session, Dir / "meas2.bin");
  EXPECT_FALSE(ShowSaveSessionDialog(*Plugin, SessionPath, false));
  EXPECT_FALSE(ShowSaveSessionDialog(*Plugin, SessionPath, false));
  EXPECT_EQ(Plugin->Save.Paths.Now().Session, Dir / "meas2.bin");
  Dialogs->Push(Answer::Confirmed(Dir / std::string(kPathRoom, 'm')));  // too long: refused
  EXPECT_FALSE(ShowSaveSessionDialog(*Plugin, SessionPath, false));
  EXPECT_EQ(Plugin->Save.Paths.Now().Session, Dir / "meas2.bin");
  const auto seen = Dialogs->Seen();
  EXPECT_EQ(seen[0].Title, "Save Session");
  EXPECT_EQ(seen[1].Title, "Set Path Session");
  ASSERT_EQ(seen[0].Types.size(), 1u);
  EXPECT_EQ(seen[0].Types[0].Label, "Session File (*.ses)");
  EXPECT_EQ(seen[0].Types[0].Pattern, "*.ses");
  EXPECT_EQ(seen[0].PanelTemplate, 118);
  EXPECT_EQ(seen[0].PanelAtOpen.Width, 188);
  EXPECT_EQ(seen[0].PanelAtOpen.Height, 8);
  EXPECT_EQ(Host.CallsOf(HostModalDialog).size(), 10u);
}

// The load dialog: "Load Session", an Open dialog; a name typed without extension opens the .ses
// file; the result tells whether a name was confirmed, whatever the file held.
TEST_F(PlugInDialogs, LoadSessionDialog) {
  FillResults(1, 20, 20, 16);
  ASSERT_TRUE(WriteSessionFileTo(*Plugin, Dir / "meas1.ses"));
  OfflineSession offline;
  InitOfflineSession(offline, *Plugin);
  Dialogs->Push(Answer::Confirmed(Dir / "meas1"));
  Dialogs->Push(Answer::Confirmed(Dir / "nothing"));
  Dialogs->Push(Answer::Cancelled());
  EXPECT_TRUE(LoadSessionFile(*Plugin, offline));
  EXPECT_TRUE(offline.Record.Loaded);
  EXPECT_EQ(offline.SessionLine, Dir / "meas1.ses");
  EXPECT_TRUE(LoadSessionFile(*Plugin, offline));
  EXPECT_EQ(offline.SessionLine, Dir / "meas1.ses");
  EXPECT_FALSE(LoadSessionFile(*Plugin, offline));
  const auto seen = Dialogs->Seen();
  EXPECT_EQ(seen[0].Title, "Load Session");
  EXPECT_EQ(seen[0].Kind, plat::FileDialogKind::Open);
  EXPECT_EQ(seen[0].PanelTemplate, 118);
  const auto modal = Host.CallsOf(HostModalDialog);
  ASSERT_EQ(modal.size(), 6u);
  EXPECT_EQ(modal[5].A, 1);
}
