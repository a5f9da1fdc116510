// What the offline page works on, apart from its widgets: the loaded session, the results of its
// evaluation, the page's save and export options, its WAV writer and the texts it shows. The
// page owns one; the operations of the session store, the report, the export and the offline
// computation act on it, so they run and are tested without a window.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "dsp/Offline.h"
#include "files/ImpulseResponseFiles.h"
#include "files/SessionFormat.h"
#include "files/WavClass.h"
#include "plugin/PlugIn.h"
#include "system/Parallel.h"

struct OfflineSession {
  SessionRecord Record;
  // The result channels of the last computation (one response per channel) and whether they exist.
  std::vector<std::vector<double>> Results;
  bool ResultsPresent = false;

  // Save options of the page.
  bool Autosave = true;
  bool SeparateFiles = true;
  int FirstIndex = 0;
  SaveImpulseResponseOptions IrOptions;
  std::string IrPath;  // "<dir><base>_offline<ext>" of the plug-in's IR path

  // Export.
  int ExportFileType = 6;
  bool ExportSeparateChannels = true;
  WavClass Wav;

  // Texts the page shows.
  std::string Report;      // the session report, at most 1023 characters
  std::string IrNameLine;  // where the impulse responses go
  std::string SessionLine; // the loaded file's path

  // The threads the computation shares its work out on, kept from one evaluation to the next
  // (started by the first) and joined with the session.
  sys::WorkerPool Workers;
};

// Prepares the page's data before any load: the record's settings copied from the plug-in
// (channel count 0, block length 1024), the IR path made from IrPath, the IR name line.
void InitOfflineSession(OfflineSession& session, const PlugIn& plugin);

// Loads a session file into the record. On success the session line shows the path, the results
// are released, the report and the IR name line are rebuilt. On any failure nothing changes.
SessionLoadResult LoadSessionPath(OfflineSession& session, const std::string& path);

// The "Load Session" dialog, then LoadSessionPath (".ses" appended when no extension was typed).
// Returns true when the dialog was confirmed with a name; `result` receives what the load did.
bool LoadSessionFile(PlugIn& plugin, OfflineSession& session, SessionLoadResult* result = nullptr,
                     std::string* path = nullptr);

// Why a file was not loaded, for the page's report field: its name, then "not a session file",
// "damaged" or "too short" with what was found.
std::string LoadFailureText(SessionLoadResult result, const std::string& path);

// Rebuilds the report text and the IR name line from the record.
void UpdateSessionReport(OfflineSession& session);

// The "Export Session" dialog and the export of the recorded inputs (which = 0) or the played
// stimulus (which = 1). Returns true when a non-empty name was confirmed; `outcome` lists the
// files written and the files that failed.
bool ExportSessionSignals(PlugIn& plugin, OfflineSession& session, int which,
                          IrSaveOutcome* outcome = nullptr);

// The offline computation's view of a loaded record; `inputs` receives the channel pointers the
// view refers to, so it must outlive the view.
dsp::OfflineRecording OfflineRecordingOf(const SessionRecord& record, bool bandPass,
                                         std::vector<const double*>& inputs);

// Runs the offline identification on the loaded record with the plug-in's "Filter IR by BP",
// keeps the result channels, copies them into the record's impulse responses and marks the
// record computed. `progress` gets percent values. False when nothing is loaded or the record's
// transform length cannot be used.
bool RunOfflineIdentification(const PlugIn& plugin, OfflineSession& session,
                              const std::function<void(double)>& progress = {});

// Saves the result channels to the page's IR path with the page's options.
bool SaveOfflineImpulseResponses(const PlugIn& plugin, OfflineSession& session,
                                 IrSaveOutcome* outcome = nullptr);

// What one of the page's save steps did. A failed save also shows "Save failed: <files>" in the
// IR name line, where the user looks for the files.
enum class OfflineSaveResult {
  NotSaved,  // nothing to do, the path was only set, or the dialog was cancelled
  Saved,     // every file written
  Failed,    // asked to save, but not every file could be written
};

// The page's "Save IR" button: nothing before a session is loaded. The IR dialog ("Set Path IR"
// with autosave, else "Save Impulse Response"; the "Save Session" box disabled) sets the page's
// IR path, then the name line is rebuilt; without autosave, a confirmed dialog and existing
// results are saved at once.
OfflineSaveResult OfflineSaveIrClicked(PlugIn& plugin, OfflineSession& session,
                                       IrSaveOutcome* outcome = nullptr);

// The save at the end of an offline identification: with autosave straight to the page's IR path;
// without, after the "Save Impulse Response" dialog (session box disabled, name line rebuilt),
// unless it was cancelled.
OfflineSaveResult SaveOfflineResultsAfterRun(PlugIn& plugin, OfflineSession& session,
                                             IrSaveOutcome* outcome = nullptr);
