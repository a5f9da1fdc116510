// The open and save dialogs on screen: a modal top-level window built from the system controls
// and the toolkit's widgets that plays the user side of a file dialog request. It shows the
// request's title, the folder being looked in, the folder's entries filtered by the chosen
// type's pattern (folders first, with ".." to go up; a double click or Enter opens a folder),
// the file-name field, the type list, the request's panel of check boxes placed as its template
// places them, and OK and Cancel; Enter confirms and Escape cancels. While it is up its owner's
// top-level window is disabled.
//
// InteractiveFileDialogs is the provider that answers every dialog this way. A dialog asked for
// from another thread (the save thread) runs on the window thread while the asking thread waits.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/FileDialog.h"
#include "platform/Platform.h"
#include "widgets/ComboBox.h"
#include "widgets/EditBox.h"
#include "widgets/GridWindow.h"
#include "widgets/TextLineWndGDIP.h"
#include "widgets/WidgetClass.h"

namespace widgets {

class FileDialogWnd;

// Whether a file name matches a dialog pattern ("*.f64", "*.*", "a?c", several joined by ';'),
// ignoring case as the dialogs of the reference platform do.
bool MatchesDialogPattern(const std::string& name, const std::string& pattern);

// The dialog's list of folder entries.
class DialogEntryList : public GridWindow {
 public:
  DialogEntryList(FileDialogWnd& dialog, plat::Wnd parent, const plat::Rect& r);
  int Selected() const { return Current; }
  void Select(int row);
  // A folder's entries start at its top.
  void ScrollToTop() { ScrollY = 0; }

  void OnRowClick(int x, int y) override;
  void OnLButtonDblClk(int x, int y) override;
  void OnKeyDown(intptr_t vk, intptr_t lParam) override;

 private:
  FileDialogWnd& Dialog;
  int Current = -1;
};

class FileDialogWnd {
 public:
  static constexpr int kRowHeight = 16;

  struct Entry {
    std::string Name;
    bool Folder;
  };

  FileDialogWnd(plat::FileDialogSession& session, plat::Wnd owner);
  FileDialogWnd(const FileDialogWnd&) = delete;
  FileDialogWnd& operator=(const FileDialogWnd&) = delete;
  ~FileDialogWnd();

  bool Ended() const { return Done; }
  const bool* DoneFlag() const { return &Done; }

  // What the dialog shows, for its user and for tests.
  plat::Wnd GetWnd() const { return Window; }
  plat::Wnd OwnerWindow() const { return Owner; }
  plat::Wnd NameEdit() const { return Name; }
  plat::Wnd OkButton() const { return Ok; }
  plat::Wnd CancelButton() const { return Cancel; }
  plat::Wnd PanelControl(int id) const;  // the panel's control of that id, or null
  ZRComboBox* TypeList() const { return Types.get(); }
  DialogEntryList* EntryList() const { return List.get(); }
  const std::string& Folder() const { return CurrentFolder; }
  const std::vector<Entry>& Entries() const { return Shown; }
  plat::FileDialogSession& Session() const { return Dialog; }
  // While a save dialog asks whether to replace an existing file: the question and its buttons.
  bool Asking() const { return Question != nullptr; }
  std::string QuestionText() const { return Question ? Question->GetText() : std::string(); }
  plat::Wnd YesButton() const { return Yes; }
  plat::Wnd NoButton() const { return No; }

  // The user's actions.
  void OpenFolder(const std::string& folder);
  void Activate(int row);         // a folder opens, a file is confirmed
  void EntryClicked(int row);     // a file's name goes into the name field
  void ConfirmTyped();            // OK or Enter: the typed name (a folder opens instead)
  void CancelDialog();
  void TypeChosen(int index0);    // 0-based index in the type list

  static intptr_t WindowProc(plat::Wnd wnd, uint32_t msg, intptr_t wParam, intptr_t lParam);

 private:
  template <class T>
  friend intptr_t RouteToWidget(plat::Wnd, uint32_t, intptr_t, intptr_t);
  intptr_t Dispatch(plat::Wnd wnd, uint32_t msg, intptr_t wParam, intptr_t lParam);
  void Build();
  void Fill();        // the entries of the folder for the current type
  void SyncPanel();   // the panel's controls from the session's panel
  // Confirms a path; a save dialog asks first when the path names an existing file the user did
  // not pick from the list.
  void Confirm(const std::string& path, bool picked);
  void AskReplace(const std::string& path);
  void AnswerReplace(bool replace);
  // The control reports its keys to the dialog (Enter and Escape).
  void KeyReports(plat::Wnd control);

  plat::FileDialogSession& Dialog;
  plat::Wnd Owner = nullptr;
  plat::Wnd Window = nullptr;
  plat::Wnd Name = nullptr, Ok = nullptr, Cancel = nullptr;
  std::vector<std::pair<int, plat::Wnd>> PanelControls;
  std::vector<plat::Wnd> KeyReporters;  // controls whose keys reach the dialog
  std::vector<std::unique_ptr<TextLineWndGDIP>> Captions;
  std::unique_ptr<TextLineWndGDIP> FolderLine;
  std::unique_ptr<DialogEntryList> List;
  std::unique_ptr<ZRComboBox> Types;
  std::string CurrentFolder;
  std::vector<Entry> Shown;
  std::string Picked;  // the file name put into the name field by a click in the list
  std::unique_ptr<TextLineWndGDIP> Question;
  plat::Wnd Yes = nullptr, No = nullptr;
  std::string Replacing;  // the path the question is about
  bool Done = false;
  WindowClassHold ClassHold;
};

class InteractiveFileDialogs : public plat::FileDialogProvider {
 public:
  // Made on the window thread (it keeps a hidden window there for dialogs from other threads);
  // the last holder may let it go on any thread.
  InteractiveFileDialogs();
  ~InteractiveFileDialogs() override;
  void Run(plat::FileDialogSession& session) override;

  // Called on the window thread with each dialog once it is on screen, before its modal loop
  // (a test drives the dialog from here; a dialog ended here returns at once).
  void SetOnShown(std::function<void(FileDialogWnd&)> hook) { OnShown = std::move(hook); }

  // For an owner about to go (window thread): its open dialogs end as cancelled, and a dialog
  // asked for it from now on is cancelled at once. Null: every open dialog ends, whoever owns it.
  // Each dialog's caller goes on when the loop that runs the dialog next runs.
  void CloseDialogs(plat::Wnd owner);
  // Whether a dialog of that owner (null: any dialog) is open.
  bool HasDialogs(plat::Wnd owner) const;

 private:
  static intptr_t RelayProc(plat::Wnd w, uint32_t msg, intptr_t wParam, intptr_t lParam);
  void RunHere(plat::FileDialogSession& session);
  // The owner is disabled while any of its dialogs is open: dialogs may end in another order
  // than they opened (each runs its own modal loop when the loop runs on stacks of its own).
  void Hold(plat::Wnd owner);
  void Unhold(plat::Wnd owner);

  struct OwnerHold {
    plat::Wnd Owner;
    int Dialogs;
    bool WasDisabled;  // disabled before its first dialog: stays so after the last
  };
  plat::Wnd Relay = nullptr;
  std::function<void(FileDialogWnd&)> OnShown;
  std::vector<FileDialogWnd*> Open;
  std::vector<OwnerHold> Holds;
  std::vector<plat::Wnd> Refused;
};

// Installs an InteractiveFileDialogs as the provider of every dialog and returns it.
std::shared_ptr<InteractiveFileDialogs> InstallInteractiveFileDialogs();

}  // namespace widgets
