// The background save thread of a real-time identification: armed at the start of a run, it
// waits until the processing routine marks the run complete and then saves the results, through
// the user's dialogs or silently (SaveResultsThread), or into the folder another host module named
// (ExternalSaveThread). Either way it ends with "Identification State: Done" set and the host told.
#pragma once

#include <string>

class PlugIn;

// Window thread, at the start of a run in mode 1 (after any previous save thread was joined):
// starts the run's save thread, which waits until the processing routine marks the run complete
// and then saves, or ends without saving when the run is cancelled.
void ArmSaveThread(PlugIn& plugin);

// The user's own saving: the IR dialog and the session dialog, or with "Autosave" silent writing
// to IrPath and SessionPath. Runs at most once per run (SaveBusy).
void SaveResultsThread(PlugIn& plugin);

// External save mode: 2 writes the impulse responses into ExternalSaveFolder, 3 the session folder,
// 4 both, any other mode nothing. Runs at most once per run (ExternalSaveBusy).
void ExternalSaveThread(PlugIn& plugin);

// The real-time page's "Save IR" button (the page offers it once a real-time run has started):
// the IR dialog ("Set Path IR" with autosave, else "Save Impulse Response"; the "Save Session"
// box disabled) and the IR name line rebuilt; without autosave a confirmed dialog writes the
// plug-in's impulse responses at once. True when files were written and all of them completely;
// a failure shows on the IR name line.
bool RealTimeSaveIrClicked(PlugIn& plugin);

// The page's "Save Session" button: with autosave the dialog ("Set Path Session") only sets
// SessionPath; otherwise "Save Session" and, when confirmed, the session file is written. True
// when it was written; a failure shows on the session line.
bool RealTimeSaveSessionClicked(PlugIn& plugin);

// The text both path lines of the real-time page show in external save mode.
inline constexpr char ExternalSaveText[] = "EXTERNAL SAVE MODE - KORB controled by a KoModule";

// The path-line text of a save that did not write every file ("Save failed: <files>").
std::string SaveFailureText(const std::string& what);
