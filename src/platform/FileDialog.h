// The open and save file dialogs: a request (title, type list, preselected type, initial name,
// flags, an optional panel from a dialog template, and hooks for opening, type change and
// confirmation) and a result (confirmed or cancelled, the name, the chosen type and the panel's
// final states). Who answers a dialog is a provider: the scripted provider lets tests and the
// headless host play the user; without a provider every dialog is cancelled.
//
// A dialog is modal and runs on the calling thread (the save thread shows its own dialogs).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace plat {

enum class FileDialogKind { Open, Save };

enum FileDialogFlags : uint32_t {
  FileDialogExplorer = 0x01,
  FileDialogHideReadOnly = 0x02,
  FileDialogNoChangeDir = 0x04,
  FileDialogOverwritePrompt = 0x08,
  FileDialogEnableHook = 0x10,
  FileDialogEnableTemplate = 0x20,
};

struct FileDialogType {
  std::string Label;    // "Float 64bit Files (*.f64)"
  std::string Pattern;  // "*.f64"
};

// Splits a "label\0pattern\0label\0pattern\0\0" list into its entries.
std::vector<FileDialogType> ParseFileTypeList(const std::string& list);

// One control of the panel, made from the dialog template, with its live state.
struct FileDialogControl {
  int Id = 0;
  std::string ClassName;
  std::string Text;
  int X = 0, Y = 0, Width = 0, Height = 0;
  bool Visible = true;
  bool Enabled = true;
  bool Checked = false;
};

class FileDialogPanel {
 public:
  int TemplateId = 0;  // 0: no panel
  int Width = 0, Height = 0;
  std::vector<FileDialogControl> Controls;

  FileDialogControl* Find(int id);
  const FileDialogControl* Find(int id) const;
  void Check(int id, bool checked);
  void Enable(int id, bool enabled);
  void Show(int id, bool visible);
  bool IsChecked(int id) const;
  bool IsEnabled(int id) const;
  bool IsVisible(int id) const;
};

struct FileDialogRequest {
  FileDialogKind Kind = FileDialogKind::Save;
  std::string Title;
  std::vector<FileDialogType> Types;
  int TypeIndex = 1;          // preselected type, 1-based
  std::string InitialName;    // text of the name field
  std::string InitialFolder;  // empty: the default folder
  uint32_t Flags = 0;
  // The panel below the standard controls, made by the caller from its dialog template
  // (TemplateId 0: no panel).
  FileDialogPanel Panel;
  intptr_t Owner = 0;         // the owning window's handle value
  // Hooks: the panel is open (states set here are what the user sees first), the user picked
  // another type, the user confirmed a name (before the dialog closes).
  std::function<void(FileDialogPanel&, int typeIndex)> OnOpen;
  std::function<void(FileDialogPanel&, int typeIndex)> OnTypeChange;
  std::function<void(FileDialogPanel&, const std::string& name, int typeIndex)> OnConfirm;
  // Asked before a confirmation takes effect: false refuses it and the dialog stays open.
  std::function<bool(const FileDialogPanel&, const std::string& name, int typeIndex)> MayConfirm;
};

struct FileDialogResult {
  bool Confirmed = false;
  std::string Name;
  int TypeIndex = 1;
  FileDialogPanel Panel;
};

// An open dialog as its user acts on it.
class FileDialogSession {
 public:
  explicit FileDialogSession(const FileDialogRequest& request);
  const FileDialogRequest& Request() const { return Req; }
  const FileDialogPanel& Panel() const { return Result.Panel; }
  int TypeIndex() const { return Result.TypeIndex; }
  // Picks type 1..count in the type list and runs the type-change hook; false when out of range.
  bool SelectType(int index);
  // Clicks a check box of the panel: toggles it when it is visible and enabled; false otherwise.
  bool Click(int controlId);
  // Confirms the name (runs the confirmation hook) or cancels; the first call ends the dialog.
  // False when the request's MayConfirm refused the name: the dialog goes on.
  bool Confirm(const std::string& name);
  void Cancel();
  bool Ended() const { return Done; }
  FileDialogResult TakeResult() { return std::move(Result); }

 private:
  const FileDialogRequest& Req;
  FileDialogResult Result;
  bool Done = false;
};

class FileDialogProvider {
 public:
  virtual ~FileDialogProvider() = default;
  // Plays the user of one dialog; a dialog not ended by the provider counts as cancelled.
  virtual void Run(FileDialogSession& session) = 0;
};

// Installs the provider that answers every dialog from now on (null: every dialog is cancelled)
// and returns the previous one.
std::shared_ptr<FileDialogProvider> SetFileDialogProvider(std::shared_ptr<FileDialogProvider> p);

// Runs one modal dialog: copies the request's panel, runs the opening hook, lets the provider
// act, and returns what the user chose.
FileDialogResult ShowFileDialog(const FileDialogRequest& request);

// One scripted user answer: the steps in order, then confirm with the name, or cancel.
struct ScriptedAnswer {
  struct Step {
    enum Kind { SelectType, Click } What;
    int Value;  // type index or control id
  };
  std::vector<Step> Steps;
  bool Confirm = true;
  std::string Name;

  static ScriptedAnswer Cancelled() {
    ScriptedAnswer a;
    a.Confirm = false;
    return a;
  }
  static ScriptedAnswer Confirmed(std::string name, std::vector<Step> steps = {}) {
    ScriptedAnswer a;
    a.Name = std::move(name);
    a.Steps = std::move(steps);
    return a;
  }
};

// What a scripted dialog was asked and how it ended (hooks are not kept).
struct SeenFileDialog {
  FileDialogKind Kind;
  std::string Title;
  std::vector<FileDialogType> Types;
  int TypeIndex;
  std::string InitialName;
  uint32_t Flags;
  int PanelTemplate;
  std::string InitialFolder;
  FileDialogPanel PanelAtOpen;  // the panel as the user first saw it
  FileDialogResult Result;
};

// Answers dialogs from a queue of scripted answers, in order; with an empty queue it cancels.
// Thread-safe: dialogs may be shown from the save thread while a test waits on another.
class ScriptedFileDialogs : public FileDialogProvider {
 public:
  void Push(ScriptedAnswer answer);
  void Run(FileDialogSession& session) override;
  std::vector<SeenFileDialog> Seen() const;
  std::size_t Pending() const;

 private:
  mutable std::mutex Mutex;
  std::deque<ScriptedAnswer> Answers;
  std::vector<SeenFileDialog> Log;
};

}  // namespace plat
