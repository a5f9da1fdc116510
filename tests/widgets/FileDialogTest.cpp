// Tests of the file dialog on screen, on the headless backend, driven by injected input from
// the provider's hook once the dialog is up: what it lists, typing a name, changing the type,
// ticking a panel box, confirming, a refused confirmation, folders, Escape, and the owner.
#include "widgets/FileDialogWnd.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "DialogRequests.h"
#include "WidgetTestSupport.h"
#include "resources/Resources.h"

namespace widgets {
namespace {

using namespace plat;
namespace fs = std::filesystem;

class FileDialogTest : public testing::HeadlessFixture {
 protected:
  void SetUp() override {
    HeadlessFixture::SetUp();
    Folder = fs::temp_directory_path() / ("quellin-dialog-" + std::to_string(::getpid()));
    fs::remove_all(Folder);
    fs::create_directories(Folder / "sub");
    fs::create_directories(Folder / "alpha");
    for (const char* f : {"b.f64", "a.F64", "c.wav", "notes.txt"}) std::ofstream(Folder / f) << "x";
    std::ofstream(Folder / "sub" / "inner.f64") << "x";
    Provider = std::make_shared<InteractiveFileDialogs>();
    Previous = SetFileDialogProvider(Provider);
  }
  void TearDown() override {
    SetFileDialogProvider(Previous);
    Provider.reset();
    fs::remove_all(Folder);
    HeadlessFixture::TearDown();
  }
  // The IR save request of the plug-in: two types, the two-box panel of template 101, hooks
  // that disable "Normalize IR" for type 1.
  FileDialogRequest IrRequest() {
    FileDialogRequest r = testing::IrSaveRequest(Folder.string(), ToValue(Top));
    r.OnTypeChange = [](FileDialogPanel& p, int type) { p.Enable(1001, type != 1); };
    return r;
  }
  static Point Centre(Wnd w) {
    const Rect r = GetClientRect(w);
    return {r.Width() / 2, r.Height() / 2};
  }
  static void ClickCentre(Wnd w) {
    headless::Advance(1000);
    const Point p = Centre(w);
    headless::Click(w, p.x, p.y);
  }

  fs::path Folder;
  std::shared_ptr<InteractiveFileDialogs> Provider;
  std::shared_ptr<FileDialogProvider> Previous;
};

// The dialog lists "..", the folders, then the files of the chosen type (case ignored), each
// group in name order; changing the type lists that type's files.
TEST_F(FileDialogTest, ListsFoldersFirstAndFiltersByType) {
  std::vector<std::string> seen, afterType;
  std::string title;
  Provider->SetOnShown([&](FileDialogWnd& d) {
    for (const auto& e : d.Entries()) seen.push_back(e.Name);
    char text[128];
    GetWindowText(d.GetWnd(), text, sizeof text);
    title = text;
    d.TypeChosen(0);
    for (const auto& e : d.Entries()) afterType.push_back(e.Name);
    d.CancelDialog();
  });
  const FileDialogResult r = ShowFileDialog(IrRequest());
  EXPECT_FALSE(r.Confirmed);
  EXPECT_EQ(title, "Save Impulse Response");
  EXPECT_EQ(seen, (std::vector<std::string>{"..", "alpha", "sub", "a.F64", "b.f64"}));
  EXPECT_EQ(afterType, (std::vector<std::string>{"..", "alpha", "sub", "c.wav"}));
  EXPECT_TRUE(MatchesDialogPattern("x.f64", "*.wav;*.f64"));
  EXPECT_TRUE(MatchesDialogPattern("noext", "*.*"));
  EXPECT_FALSE(MatchesDialogPattern("x.f640", "*.f64"));
}

// One whole session by input: type a name, pick the other type in the type list, tick "Save
// Session", press OK. The owner is disabled while the dialog is up and enabled afterwards.
TEST_F(FileDialogTest, WholeSessionByInput) {
  bool ownerDisabled = false;
  Provider->SetOnShown([&](FileDialogWnd& d) {
    ownerDisabled = !IsEnabled(Top);
    EXPECT_EQ(GetFocus(), d.NameEdit());
    headless::Type("room1");
    // The type list: open it and click its first row.
    ClickCentre(d.TypeList()->GetWnd());
    ASSERT_TRUE(IsVisible(d.TypeList()->List()->GetWnd()));
    headless::MouseMove(d.TypeList()->List()->GetWnd(), 20, 5);
    headless::Click(d.TypeList()->List()->GetWnd(), 20, 5);
    EXPECT_EQ(d.Session().TypeIndex(), 1);
    EXPECT_FALSE(IsEnabled(d.PanelControl(1001)));  // the type-change hook ran
    headless::Click(d.PanelControl(1002), 5, 5);
    EXPECT_EQ(SendMessage(d.PanelControl(1002), MsgButtonGetCheck, 0, 0), 1);
    ClickCentre(d.OkButton());
  });
  const FileDialogResult r = ShowFileDialog(IrRequest());
  EXPECT_TRUE(ownerDisabled);
  EXPECT_TRUE(IsEnabled(Top));
  ASSERT_TRUE(r.Confirmed);
  EXPECT_EQ(r.Name, (Folder / "room1").string());
  EXPECT_EQ(r.TypeIndex, 1);
  EXPECT_TRUE(r.Panel.IsChecked(1002));
  EXPECT_FALSE(r.Panel.IsChecked(1001));
}

// Double click on a folder opens it; ".." goes back up; Enter on a typed folder name opens it;
// Enter on a file name confirms it with its full path.
TEST_F(FileDialogTest, FoldersOpenAndEnterConfirms) {
  std::vector<std::string> inSub;
  std::string backUp;
  Provider->SetOnShown([&](FileDialogWnd& d) {
    DialogEntryList* list = d.EntryList();
    const int subRow = 2;  // "..", "alpha", "sub"
    ASSERT_EQ(d.Entries()[subRow].Name, "sub");
    headless::DoubleClick(list->GetWnd(), 20, subRow * FileDialogWnd::kRowHeight + 5);
    for (const auto& e : d.Entries()) inSub.push_back(e.Name);
    headless::Advance(1000);
    headless::DoubleClick(list->GetWnd(), 20, 5);  // ".."
    backUp = d.Folder();
    SetFocus(d.NameEdit());
    headless::Type("sub");
    headless::Key(KeyReturn);
    EXPECT_EQ(d.Folder(), (Folder / "sub").string() + "/");
    headless::Type("inner.f64");
    headless::Key(KeyReturn);
    // A typed name of an existing file is asked about first.
    EXPECT_TRUE(d.Asking());
    if (d.Asking()) ClickCentre(d.YesButton());
    if (!d.Ended()) d.CancelDialog();
  });
  const FileDialogResult r = ShowFileDialog(IrRequest());
  EXPECT_EQ(inSub, (std::vector<std::string>{"..", "inner.f64"}));
  EXPECT_EQ(backUp, Folder.string() + "/");
  ASSERT_TRUE(r.Confirmed);
  EXPECT_EQ(r.Name, (Folder / "sub" / "inner.f64").string());
}

// A confirmation the request refuses keeps the dialog open; Escape then cancels it.
TEST_F(FileDialogTest, RefusedConfirmationKeepsTheDialogOpen) {
  int asked = 0;
  bool openAfterRefusal = false;
  FileDialogRequest req = IrRequest();
  req.MayConfirm = [&](const FileDialogPanel&, const std::string&, int) {
    ++asked;
    return false;
  };
  Provider->SetOnShown([&](FileDialogWnd& d) {
    headless::Type("x");
    headless::Key(KeyReturn);
    openAfterRefusal = !d.Ended() && IsVisible(d.GetWnd());
    headless::Key(KeyEscape);
  });
  const FileDialogResult r = ShowFileDialog(req);
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(openAfterRefusal);
  EXPECT_FALSE(r.Confirmed);
}

// Enter confirms and Escape cancels whichever control has the focus: the name field after a type
// was picked in the type list, a panel box just ticked, the Cancel button (where Enter cancels).
TEST_F(FileDialogTest, EnterAndEscapeFromEveryControl) {
  enum Where { AfterTypePick, PanelBox, CancelButton };
  struct Case {
    const char* name;
    Where where;
    int key;
    bool confirmed;
  } cases[] = {
      {"type picked, Enter", AfterTypePick, KeyReturn, true},
      {"type picked, Escape", AfterTypePick, KeyEscape, false},
      {"panel box, Enter", PanelBox, KeyReturn, true},
      {"panel box, Escape", PanelBox, KeyEscape, false},
      {"Cancel, Enter", CancelButton, KeyReturn, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool endedByKey = false;
    Provider->SetOnShown([&](FileDialogWnd& d) {
      headless::Type("room2");
      if (c.where == AfterTypePick) {
        ClickCentre(d.TypeList()->GetWnd());
        headless::MouseMove(d.TypeList()->List()->GetWnd(), 20, 5);
        headless::Click(d.TypeList()->List()->GetWnd(), 20, 5);
        EXPECT_EQ(d.Session().TypeIndex(), 1);
      } else if (c.where == PanelBox) {
        ClickCentre(d.PanelControl(1002));
        EXPECT_EQ(GetFocus(), d.PanelControl(1002));
      } else {
        SetFocus(d.CancelButton());
      }
      headless::Key(c.key);
      endedByKey = d.Ended();
      if (!d.Ended()) d.CancelDialog();
    });
    const FileDialogResult r = ShowFileDialog(IrRequest());
    EXPECT_TRUE(endedByKey);
    EXPECT_EQ(r.Confirmed, c.confirmed);
    if (c.confirmed) {
      EXPECT_EQ(r.Name, (Folder / "room2").string());
    }
  }
}

// The plug-in's type list of six types opens under the mouse inside the dialog and its last row
// is picked by a click; the export panel's check box is wide enough for its whole text.
TEST_F(FileDialogTest, SixTypesPickedByMouseAndPanelTextWhole) {
  FileDialogRequest req = IrRequest();
  req.Types = testing::SixSampleFileTypes();
  req.TypeIndex = 1;
  req.Panel.TemplateId = 9;
  req.Panel.Width = 248;
  req.Panel.Height = 12;
  req.Panel.Controls = {{1002, "BUTTON", "Save Channels to different files", 130, 0, 112, 12}};
  req.OnTypeChange = {};
  int boxWidth = 0;
  float textWidth = 0;
  Provider->SetOnShown([&](FileDialogWnd& d) {
    ClickCentre(d.TypeList()->GetWnd());
    const Wnd list = d.TypeList()->List()->GetWnd();
    ASSERT_TRUE(IsVisible(list));
    const Rect lr = GetWindowRect(list), dr = GetWindowRect(d.GetWnd());
    const Point inside = ScreenToClient(d.GetWnd(), {lr.left, lr.top});
    EXPECT_GE(inside.y, 0);
    EXPECT_LE(inside.y + lr.Height(), GetClientRect(d.GetWnd()).Height()) << "the list is cut by the dialog";
    (void)dr;
    const int row = d.TypeList()->List()->GetRowHeight();
    headless::MouseMove(list, 20, 5 * row + row / 2);
    headless::Click(list, 20, 5 * row + row / 2);
    EXPECT_EQ(d.Session().TypeIndex(), 6);
    EXPECT_FALSE(IsVisible(list));
    boxWidth = GetClientRect(d.PanelControl(1002)).Width();
    Surface scratch(4, 4);
    Canvas c(scratch);
    textWidth = c.MeasureString("Save Channels to different files", Font::Points("Arial", 9)).width;
    d.CancelDialog();
  });
  ShowFileDialog(req);
  EXPECT_GE(boxWidth, static_cast<int>(textWidth) + 13 + 4);
}

// Every folder the dialog opens starts at its top, with ".." in view, however far the last one
// was scrolled.
TEST_F(FileDialogTest, EachFolderStartsAtItsTop) {
  for (int i = 0; i < 40; ++i) std::ofstream(Folder / ("many" + std::to_string(100 + i) + ".f64")) << "x";
  int scrolled = -1, inSub = -1;
  std::string first;
  Provider->SetOnShown([&](FileDialogWnd& d) {
    for (int i = 0; i < 10; ++i) headless::Wheel(d.EntryList()->GetWnd(), 20, 20, -WheelDelta);
    scrolled = d.EntryList()->GetScrollY();
    d.OpenFolder((Folder / "sub").string());
    inSub = d.EntryList()->GetScrollY();
    first = d.Entries().empty() ? "" : d.Entries()[0].Name;
    d.CancelDialog();
  });
  ShowFileDialog(IrRequest());
  EXPECT_GT(scrolled, 0);
  EXPECT_EQ(inSub, 0);
  EXPECT_EQ(first, "..");
}

// A save dialog asks "<name> already exists. Replace it?" before it confirms an existing file the
// user typed; Yes confirms it, No (also Enter, where the focus starts) keeps the dialog open. A
// file picked from the list, a new name and an open dialog are confirmed without a question.
TEST_F(FileDialogTest, ReplacingAnExistingFileIsAsked) {
  enum How { Typed, Picked };
  struct Case {
    const char* Name;
    How Way;
    FileDialogKind Kind;
    bool Asks;
    int Answer;  // key or 0: the Yes button
    bool Confirmed;
  };
  const Case cases[] = {
      {"b.f64", Typed, FileDialogKind::Save, true, 0, true},
      {"b.f64", Typed, FileDialogKind::Save, true, KeyReturn, false},
      {"b.f64", Typed, FileDialogKind::Save, true, 'N', false},
      {"b.f64", Picked, FileDialogKind::Save, false, 0, true},
      {"new.f64", Typed, FileDialogKind::Save, false, 0, true},
      {"b.f64", Typed, FileDialogKind::Open, false, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.Name << (c.Way == Picked ? " picked" : " typed") << " answer " << c.Answer);
    bool asked = false, openAfterNo = false;
    std::string question;
    Provider->SetOnShown([&](FileDialogWnd& d) {
      if (c.Way == Picked) {
        int row = 0;
        while (row < static_cast<int>(d.Entries().size()) && d.Entries()[row].Name != c.Name) ++row;
        ASSERT_LT(row, static_cast<int>(d.Entries().size()));
        headless::Click(d.EntryList()->GetWnd(), 20, row * FileDialogWnd::kRowHeight + 5);
      } else {
        headless::Type(c.Name);
      }
      ClickCentre(d.OkButton());
      asked = d.Asking();
      question = d.QuestionText();
      if (d.Asking()) {
        if (c.Answer == 0) ClickCentre(d.YesButton());
        else headless::Key(c.Answer, c.Answer == 'N' ? 'n' : 0);
      }
      openAfterNo = !d.Ended() && !d.Asking();
      if (!d.Ended()) d.CancelDialog();
    });
    FileDialogRequest req = IrRequest();
    req.Kind = c.Kind;
    const FileDialogResult r = ShowFileDialog(req);
    EXPECT_EQ(c.Asks, asked);
    if (c.Asks) {
      EXPECT_EQ("b.f64 already exists. Replace it?", question);
    }
    EXPECT_EQ(c.Confirmed, r.Confirmed);
    if (c.Confirmed) {
      EXPECT_EQ((Folder / c.Name).string(), r.Name);
    } else {
      EXPECT_TRUE(openAfterNo) << "the dialog closed after No";
    }
  }
}

// A dialog asked for from another thread (the save thread) runs on the window thread while the
// asking thread waits for its answer.
TEST_F(FileDialogTest, DialogFromAnotherThreadRunsOnTheWindowThread) {
  bool onWindowThread = false;
  Provider->SetOnShown([&](FileDialogWnd&) {
    onWindowThread = OnWindowThread();
    headless::Type("from-thread");
    headless::Key(KeyReturn);
  });
  std::atomic<bool> done{false};
  FileDialogResult result;
  const FileDialogRequest request = IrRequest();
  std::thread saver([&] {
    result = ShowFileDialog(request);
    done = true;
  });
  for (int i = 0; i < 5000 && !done; ++i)
    if (!PumpOne()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  saver.join();
  EXPECT_TRUE(onWindowThread);
  ASSERT_TRUE(result.Confirmed);
  EXPECT_EQ(result.Name, (Folder / "from-thread").string());
}

// The provider's last holder may be another thread (the save thread, back from its dialog after
// the window that installed the provider closed): its hidden window still goes on the window
// thread, where windows are destroyed.
TEST_F(FileDialogTest, ReleasedOnAnotherThreadItsWindowGoesOnTheWindowThread) {
  const char* relayClass = "ZR_FILEDIALOGRELAY_Quellin";
  SetFileDialogProvider(Previous);
  std::thread holder([p = std::move(Provider)]() mutable { p.reset(); });
  holder.join();
  EXPECT_FALSE(UnregisterWindowClass(relayClass)) << "its window was destroyed on the other thread";
  PumpUntilIdle();
  EXPECT_TRUE(UnregisterWindowClass(relayClass));
}

}  // namespace
}  // namespace widgets
