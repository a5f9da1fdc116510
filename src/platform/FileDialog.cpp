// The file dialogs' request and result handling, the provider slot and the scripted provider.
#include "platform/FileDialog.h"

#include <utility>

namespace plat {

namespace {

// Runs modal file dialogs without any user interface of its own: a request becomes a session, a
// provider acts on that session, and the session's result goes back to the caller. The session
// works on its own copy of the panel, which the hooks change and the result carries out. The
// installed provider is shared by all threads under a mutex. The scripted provider replays queued
// answers through the same session calls and logs each dialog.
std::mutex ProviderMutex;
std::shared_ptr<FileDialogProvider> CurrentProvider;

}  // namespace

// The list needs its embedded NULs, so build the string with an explicit length. For "A\0*.a\0\0",
// the label ends at 1 and the pattern at 5; the next entry would start at 6, where the NUL stops
// the loop. A last pair without its terminators is dropped.
std::vector<FileDialogType> ParseFileTypeList(const std::string& list) {
  std::vector<FileDialogType> types;
  std::size_t pos = 0;
  while (pos < list.size() && list[pos] != '\0') {
    const std::size_t labelEnd = list.find('\0', pos);
    if (labelEnd == std::string::npos) break;
    const std::size_t patternEnd = list.find('\0', labelEnd + 1);
    if (patternEnd == std::string::npos) break;
    types.push_back({list.substr(pos, labelEnd - pos),
                     list.substr(labelEnd + 1, patternEnd - labelEnd - 1)});
    pos = patternEnd + 1;
  }
  return types;
}

// With duplicate ids the first control wins. The pointer goes into Controls, so adding or removing
// controls may invalidate it.
FileDialogControl* FileDialogPanel::Find(int id) {
  for (auto& c : Controls)
    if (c.Id == id) return &c;
  return nullptr;
}

const FileDialogControl* FileDialogPanel::Find(int id) const {
  for (const auto& c : Controls)
    if (c.Id == id) return &c;
  return nullptr;
}

void FileDialogPanel::Check(int id, bool checked) {
  // An unknown id is ignored here, and the matching queries answer false for it.
  if (auto* c = Find(id)) c->Checked = checked;
}
void FileDialogPanel::Enable(int id, bool enabled) {
  if (auto* c = Find(id)) c->Enabled = enabled;
}
void FileDialogPanel::Show(int id, bool visible) {
  if (auto* c = Find(id)) c->Visible = visible;
}
bool FileDialogPanel::IsChecked(int id) const {
  const auto* c = Find(id);
  return c && c->Checked;
}
bool FileDialogPanel::IsEnabled(int id) const {
  const auto* c = Find(id);
  return c && c->Enabled;
}
bool FileDialogPanel::IsVisible(int id) const {
  const auto* c = Find(id);
  return c && c->Visible;
}

// Req is a reference, so the request must outlive the session.
FileDialogSession::FileDialogSession(const FileDialogRequest& request) : Req(request) {
  Result.Panel = request.Panel;
  const int count = static_cast<int>(request.Types.size());
  // With two types, 0 or 3 falls back to 1; an empty list also gives 1.
  Result.TypeIndex = request.TypeIndex >= 1 && request.TypeIndex <= count ? request.TypeIndex : 1;
  Result.Name = request.InitialName;
  if (Req.OnOpen) Req.OnOpen(Result.Panel, Result.TypeIndex);
}

bool FileDialogSession::SelectType(int index) {
  if (Done || index < 1 || index > static_cast<int>(Req.Types.size())) return false;
  // Picking the current type again succeeds without running the hook.
  if (index == Result.TypeIndex) return true;
  Result.TypeIndex = index;
  if (Req.OnTypeChange) Req.OnTypeChange(Result.Panel, index);
  return true;
}

bool FileDialogSession::Click(int controlId) {
  if (Done) return false;
  FileDialogControl* c = Result.Panel.Find(controlId);
  if (!c || !c->Visible || !c->Enabled) return false;
  c->Checked = !c->Checked;
  return true;
}

bool FileDialogSession::Confirm(const std::string& name) {
  if (Done) return false;
  // Asked before anything changes, so after a refusal the session can still be used or confirmed
  // again.
  if (Req.MayConfirm && !Req.MayConfirm(Result.Panel, name, Result.TypeIndex)) return false;
  // Set before OnConfirm runs, so a hook that calls back into the session cannot end it twice.
  Done = true;
  Result.Confirmed = true;
  Result.Name = name;
  if (Req.OnConfirm) Req.OnConfirm(Result.Panel, name, Result.TypeIndex);
  return true;
}

void FileDialogSession::Cancel() {
  if (Done) return;
  Done = true;
  Result.Confirmed = false;
}

std::shared_ptr<FileDialogProvider> SetFileDialogProvider(std::shared_ptr<FileDialogProvider> p) {
  std::lock_guard<std::mutex> lock(ProviderMutex);
  // After the swap, p holds the previous provider.
  std::swap(CurrentProvider, p);
  return p;
}

FileDialogResult ShowFileDialog(const FileDialogRequest& request) {
  std::shared_ptr<FileDialogProvider> provider;
  {
    std::lock_guard<std::mutex> lock(ProviderMutex);
    // The copy keeps the provider alive if another is installed meanwhile, and lets Run go on
    // without the lock.
    provider = CurrentProvider;
  }
  FileDialogSession session(request);
  if (provider) provider->Run(session);
  if (!session.Ended()) session.Cancel();
  return session.TakeResult();
}

void ScriptedFileDialogs::Push(ScriptedAnswer answer) {
  std::lock_guard<std::mutex> lock(Mutex);
  Answers.push_back(std::move(answer));
}

void ScriptedFileDialogs::Run(FileDialogSession& session) {
  const FileDialogRequest& r = session.Request();
  // Taken before the steps run, but after OnOpen has set the panel.
  SeenFileDialog seen{r.Kind,  r.Title,           r.Types,          session.TypeIndex(),
                      r.InitialName, r.Flags, r.Panel.TemplateId, r.InitialFolder, session.Panel(), {}};
  ScriptedAnswer answer = ScriptedAnswer::Cancelled();
  {
    // Held only to take the answer, so hooks run by the steps can call Push or Pending without
    // deadlock.
    std::lock_guard<std::mutex> lock(Mutex);
    if (!Answers.empty()) {
      answer = std::move(Answers.front());
      Answers.pop_front();
    }
  }
  // A step the session refuses is skipped, and the rest still run.
  for (const auto& step : answer.Steps) {
    if (step.What == ScriptedAnswer::Step::SelectType) session.SelectType(step.Value);
    else session.Click(step.Value);
  }
  if (answer.Confirm) session.Confirm(answer.Name);
  else session.Cancel();
  seen.Result.Confirmed = answer.Confirm;
  seen.Result.Name = answer.Confirm ? answer.Name : std::string();
  seen.Result.TypeIndex = session.TypeIndex();
  seen.Result.Panel = session.Panel();
  std::lock_guard<std::mutex> lock(Mutex);
  Log.push_back(std::move(seen));
}

std::vector<SeenFileDialog> ScriptedFileDialogs::Seen() const {
  std::lock_guard<std::mutex> lock(Mutex);
  return Log;
}

std::size_t ScriptedFileDialogs::Pending() const {
  std::lock_guard<std::mutex> lock(Mutex);
  return Answers.size();
}

}  // namespace plat
