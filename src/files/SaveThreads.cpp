// The save thread of a real-time run: arming, waiting for completion, and the two ways of saving.
#include "files/SaveThreads.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include "files/ImpulseResponseFiles.h"
#include "files/SessionStore.h"
#include "files/WavClass.h"
#include "plugin/PlugIn.h"

namespace {

// How often a waiting save thread looks at the run's completion and at cancellation.
constexpr std::chrono::milliseconds PollInterval{2};

// The path lines show at most this much of a list of failed files.
constexpr std::size_t FailureTextRoom = 1023;

std::string FailedList(const IrSaveOutcome& outcome, const std::string& fallback) {
  if (outcome.Failed.empty()) return fallback;
  std::string list;
  for (const auto& name : outcome.Failed) {
    if (!list.empty()) list += ", ";
    list += name;
  }
  return list;
}

// Stores the failure texts for the page and shows them when a window exists; an empty text means
// that part saved completely (or was not asked for) and clears an earlier failure.
// A null line leaves that line of the page as it is.
void Report(PlugIn& p, const std::string& ir, const std::string& session) {
  {
    std::lock_guard<std::mutex> lock(p.Saving.SaveReportLock);
    p.Saving.SaveReportIr = ir;
    p.Saving.SaveReportSession = session;
  }
  if (!ir.empty() || !session.empty())
    p.ShowSaveLines(ir.empty() ? nullptr : ir.c_str(), session.empty() ? nullptr : session.c_str());
}

// The same for one of the two lines, leaving the other line's text as it is.
void ReportIr(PlugIn& p, const std::string& ir) {
  {
    std::lock_guard<std::mutex> lock(p.Saving.SaveReportLock);
    p.Saving.SaveReportIr = ir;
  }
  if (!ir.empty()) p.ShowSaveLines(ir.c_str(), nullptr);
}

void ReportSession(PlugIn& p, const std::string& session) {
  {
    std::lock_guard<std::mutex> lock(p.Saving.SaveReportLock);
    p.Saving.SaveReportSession = session;
  }
  if (!session.empty()) p.ShowSaveLines(nullptr, session.c_str());
}

void Finish(PlugIn& p) {
  p.Saving.SaveDone = 1;
  p.NotifyHost(ParamSaveDone);
}

int Channels(const PlugIn& p) { return std::clamp<int>(p.Settings.InputChannels, 1, kMaxInputChannels); }

void ShowIrNameLine(PlugIn& p, const std::string& irPath) {
  if (!p.HasView()) return;
  const std::string line =
      FormatImpulseResponseNames(irPath, p.Save.SeparateFiles != 0, p.Save.FirstIndex, Channels(p));
  p.ShowSaveLines(line.c_str(), nullptr);
}

// The IR dialog on the save's own copy of the IR path; a path the dialog changed becomes the
// plug-in's IR path too.
bool AskIrPath(PlugIn& p, SaveImpulseResponseOptions& options, std::string& irPath, bool setPathOnly,
               bool sessionBoxEnabled) {
  const std::string before = irPath;
  const bool confirmed = ShowSaveImpulseResponseDialog(p, options, irPath, setPathOnly, sessionBoxEnabled);
  if (irPath != before) p.Save.Paths.SetIr(irPath);
  return confirmed;
}

// Writes the plug-in's impulse responses to `path` with the page's options; empty when every
// file was written, else the failure text.
std::string WritePlugInImpulseResponses(PlugIn& p, const std::string& path) {
  WavClass wav;
  IrSaveOutcome outcome;
  const bool ok = SaveImpulseResponses(
      wav, PlugInIrSaveRequest(p, path, p.Save.NormaliseIr != 0, p.Save.SeparateFiles != 0, p.Save.FirstIndex),
      &outcome);
  if (ok && outcome.Failed.empty()) return std::string();
  return SaveFailureText(FailedList(outcome, path));
}

}  // namespace

std::string SaveFailureText(const std::string& what) {
  std::string text = "Save failed: " + what;
  if (text.size() > FailureTextRoom) text.resize(FailureTextRoom);
  return text;
}

void SaveResultsThread(PlugIn& p) {
  if (p.Saving.SaveBusy != 0) return;
  p.Saving.SaveBusy = 1;
  const bool autosave = p.Save.Autosave != 0;
  // The paths of this save, taken once: what the dialogs choose goes into this copy.
  SavePaths paths = p.Save.Paths.Now();
  std::string irFailure, sessionFailure;

  // Impulse responses.
  bool writeIr = autosave;
  if (!autosave) {
    SaveImpulseResponseOptions options;
    options.Normalise = p.Save.NormaliseIr;
    options.SaveSession = p.Save.SaveSession;
    writeIr = AskIrPath(p, options, paths.Ir, false, true);
    p.Save.NormaliseIr = options.Normalise;
    p.Save.SaveSession = options.SaveSession;
    if (writeIr) ShowIrNameLine(p, paths.Ir);
  }
  if (writeIr) irFailure = WritePlugInImpulseResponses(p, paths.Ir);

  // Session: with autosave always; otherwise only when the save-session option is set and the
  // user confirmed a name.
  bool writeSession = autosave;
  if (!autosave && p.Save.SaveSession != 0) writeSession = ShowSaveSessionDialog(p, paths.Session, false);
  if (writeSession && !WriteSessionFileTo(p, paths.Session)) sessionFailure = SaveFailureText(paths.Session);

  Report(p, irFailure, sessionFailure);
  Finish(p);
}

void ExternalSaveThread(PlugIn& p) {
  if (p.Saving.ExternalSaveBusy != 0) return;
  p.Saving.ExternalSaveBusy = 1;
  p.ShowSaveLines(ExternalSaveText, ExternalSaveText);

  const int mode = p.Save.ExternalSaveMode;
  const std::string folder = p.Save.Paths.Now().ExternalFolder;  // this save's one copy
  std::string irFailure, sessionFailure;
  if (mode == 2 || mode == 4) {
    // Without a folder there is no place to write to (and never the file system's root).
    const std::string path = folder + "/IR.f64";
    IrSaveOutcome outcome;
    bool ok = false;
    if (!folder.empty()) {
      WavClass wav;
      ok = SaveImpulseResponses(wav, PlugInIrSaveRequest(p, path, false, true, p.Save.FirstIndex),
                                &outcome);
    }
    if (!ok || !outcome.Failed.empty()) irFailure = SaveFailureText(FailedList(outcome, path));
  }
  if ((mode == 3 || mode == 4) && !WriteSessionFolderTo(p, folder))
    sessionFailure = SaveFailureText(folder.empty() ? std::string("no session folder") : folder);

  Report(p, irFailure, sessionFailure);
  Finish(p);
}

void ArmSaveThread(PlugIn& p) {
  if (p.Saving.SaveThread.joinable()) p.JoinSaveThread();
  p.Saving.SaveThread = std::thread([&p] {
    int complete = 0;
    while ((complete = p.Saving.RunComplete.load(std::memory_order_acquire)) == 0) {
      if (p.Saving.SaveCancel.load(std::memory_order_acquire)) return;
      std::this_thread::sleep_for(PollInterval);
    }
    // A run that completed before the cancellation is still saved.
    if (complete == 1) SaveResultsThread(p);
    else ExternalSaveThread(p);
  });
}

bool RealTimeSaveIrClicked(PlugIn& p) {
  const bool autosave = p.Save.Autosave != 0;
  SaveImpulseResponseOptions options;
  options.Normalise = p.Save.NormaliseIr;
  options.SaveSession = p.Save.SaveSession;
  std::string irPath = p.Save.Paths.Now().Ir;
  const bool confirmed = AskIrPath(p, options, irPath, autosave, false);
  p.Save.NormaliseIr = options.Normalise;
  ShowIrNameLine(p, irPath);
  if (autosave || !confirmed) return false;
  const std::string failure = WritePlugInImpulseResponses(p, irPath);
  ReportIr(p, failure);
  return failure.empty();
}

bool RealTimeSaveSessionClicked(PlugIn& p) {
  const bool autosave = p.Save.Autosave != 0;
  std::string sessionPath = p.Save.Paths.Now().Session;
  if (!ShowSaveSessionDialog(p, sessionPath, autosave) || autosave) return false;
  const bool ok = WriteSessionFileTo(p, sessionPath);
  ReportSession(p, ok ? std::string() : SaveFailureText(sessionPath));
  return ok;
}
