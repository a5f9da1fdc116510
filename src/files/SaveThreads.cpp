// The save thread of a real-time run: arming, waiting for completion, and the two ways of saving.
#include "files/SaveThreads.h"

#include <algorithm>
#include <chrono>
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
    std::lock_guard<std::mutex> lock(p.SaveReportLock);
    p.SaveReportIr = ir;
    p.SaveReportSession = session;
  }
  if (p.View && (!ir.empty() || !session.empty()))
    p.View->SetSaveLines(ir.empty() ? nullptr : ir.c_str(),
                         session.empty() ? nullptr : session.c_str());
}

// The same for one of the two lines, leaving the other line's text as it is.
void ReportIr(PlugIn& p, const std::string& ir) {
  {
    std::lock_guard<std::mutex> lock(p.SaveReportLock);
    p.SaveReportIr = ir;
  }
  if (p.View && !ir.empty()) p.View->SetSaveLines(ir.c_str(), nullptr);
}

void ReportSession(PlugIn& p, const std::string& session) {
  {
    std::lock_guard<std::mutex> lock(p.SaveReportLock);
    p.SaveReportSession = session;
  }
  if (p.View && !session.empty()) p.View->SetSaveLines(nullptr, session.c_str());
}

void Finish(PlugIn& p) {
  p.SaveDone = 1;
  p.NotifyHost(ParamSaveDone);
}

int Channels(const PlugIn& p) { return std::clamp<int>(p.InputChannels, 1, kMaxInputChannels); }

void ShowIrNameLine(PlugIn& p) {
  if (!p.View) return;
  const std::string line =
      FormatImpulseResponseNames(p.IrPath, p.SeparateFiles != 0, p.FirstIndex, Channels(p));
  p.View->SetSaveLines(line.c_str(), nullptr);
}

// Writes the plug-in's impulse responses to IrPath with the page's options; empty when every
// file was written, else the failure text.
std::string WritePlugInImpulseResponses(PlugIn& p) {
  WavClass wav;
  IrSaveOutcome outcome;
  const bool ok = SaveImpulseResponses(
      wav, PlugInIrSaveRequest(p, p.IrPath, p.NormaliseIr != 0, p.SeparateFiles != 0, p.FirstIndex),
      &outcome);
  if (ok && outcome.Failed.empty()) return std::string();
  return SaveFailureText(FailedList(outcome, p.IrPath));
}

}  // namespace

std::string SaveFailureText(const std::string& what) {
  std::string text = "Save failed: " + what;
  if (text.size() > FailureTextRoom) text.resize(FailureTextRoom);
  return text;
}

void SaveResultsThread(PlugIn& p) {
  if (p.SaveBusy != 0) return;
  p.SaveBusy = 1;
  const bool autosave = p.Autosave != 0;
  std::string irFailure, sessionFailure;

  // Impulse responses.
  bool writeIr = autosave;
  if (!autosave) {
    SaveImpulseResponseOptions options;
    options.Normalise = p.NormaliseIr;
    options.SaveSession = p.SaveSession;
    writeIr = ShowSaveImpulseResponseDialog(p, options, p.IrPath, sizeof p.IrPath, false, true);
    p.NormaliseIr = options.Normalise;
    p.SaveSession = options.SaveSession;
    if (writeIr) ShowIrNameLine(p);
  }
  if (writeIr) irFailure = WritePlugInImpulseResponses(p);

  // Session: with autosave always; otherwise only when the save-session option is set and the
  // user confirmed a name.
  bool writeSession = autosave;
  if (!autosave && p.SaveSession != 0) writeSession = ShowSaveSessionDialog(p, false);
  if (writeSession && !WriteSessionFile(p)) sessionFailure = SaveFailureText(p.SessionPath);

  Report(p, irFailure, sessionFailure);
  Finish(p);
}

void ExternalSaveThread(PlugIn& p) {
  if (p.ExternalSaveBusy != 0) return;
  p.ExternalSaveBusy = 1;
  if (p.View) p.View->SetSaveLines(ExternalSaveText, ExternalSaveText);

  const int mode = p.ExternalSaveMode;
  const std::string folder = p.ExternalSaveFolder;
  std::string irFailure, sessionFailure;
  if (mode == 2 || mode == 4) {
    // Without a folder there is no place to write to (and never the file system's root).
    const std::string path = folder + "/IR.f64";
    IrSaveOutcome outcome;
    bool ok = false;
    if (!folder.empty()) {
      WavClass wav;
      ok = SaveImpulseResponses(wav, PlugInIrSaveRequest(p, path, false, true, p.FirstIndex),
                                &outcome);
    }
    if (!ok || !outcome.Failed.empty()) irFailure = SaveFailureText(FailedList(outcome, path));
  }
  if ((mode == 3 || mode == 4) && !WriteSessionFolder(p))
    sessionFailure = SaveFailureText(folder.empty() ? std::string("no session folder") : folder);

  Report(p, irFailure, sessionFailure);
  Finish(p);
}

void ArmSaveThread(PlugIn& p) {
  if (p.SaveThread.joinable()) p.JoinSaveThread();
  p.SaveThread = std::thread([&p] {
    int complete = 0;
    while ((complete = p.RunComplete.load(std::memory_order_acquire)) == 0) {
      if (p.SaveCancel.load(std::memory_order_acquire)) return;
      std::this_thread::sleep_for(PollInterval);
    }
    // A run that completed before the cancellation is still saved.
    if (complete == 1) SaveResultsThread(p);
    else ExternalSaveThread(p);
  });
}

bool RealTimeSaveIrClicked(PlugIn& p) {
  const bool autosave = p.Autosave != 0;
  SaveImpulseResponseOptions options;
  options.Normalise = p.NormaliseIr;
  options.SaveSession = p.SaveSession;
  const bool confirmed =
      ShowSaveImpulseResponseDialog(p, options, p.IrPath, sizeof p.IrPath, autosave, false);
  p.NormaliseIr = options.Normalise;
  ShowIrNameLine(p);
  if (autosave || !confirmed) return false;
  const std::string failure = WritePlugInImpulseResponses(p);
  ReportIr(p, failure);
  return failure.empty();
}

bool RealTimeSaveSessionClicked(PlugIn& p) {
  const bool autosave = p.Autosave != 0;
  if (!ShowSaveSessionDialog(p, autosave) || autosave) return false;
  const bool ok = WriteSessionFile(p);
  ReportSession(p, ok ? std::string() : SaveFailureText(p.SessionPath));
  return ok;
}
