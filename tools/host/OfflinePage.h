// The plug-in's "Offline" page worked as a user works it, on the window the plug-in gives the
// host: its tab clicked, its buttons and boxes clicked and typed into where they are, its file
// dialogs answered by the scripted user, and what it shows read from its windows.
#pragma once

#include "WindowHost.h"

#include "platform/FileDialog.h"
#include "platform/Platform.h"

#include <string>

namespace quellin::host {

class OfflinePageUser {
 public:
  // The five evaluation boxes of the page.
  enum class Box { IoLatency, InitialSilence, IrLength, Repetitions, AverageFactor };

  OfflinePageUser(WindowHost& host, plat::ScriptedFileDialogs& user);

  // Clicks the window's "Offline" tab.
  void Show();
  // "Load Session", its dialog answered with `path`. True when the page took the session (its
  // report field shows a report it did not show before).
  bool Load(const std::string& path);
  // Clicks the box, types `text` and commits it with Enter; returns what the box shows then.
  // Throws Failure when the page has no such box there.
  std::string Type(Box box, const std::string& text);
  // What the box shows.
  std::string Shown(Box box);
  // "Set path IR" (while "Autosave" is checked): the page's results go to `path` as 64-bit floats.
  void SetIrPath(const std::string& path);
  // The start button: the page computes, and with "Autosave" saves, before the click returns.
  void Start();
  // "Export", then the list's row (0 the recorded inputs, 1 the stimulus); the dialog is answered
  // with `path` and the sample-file type (1 to 6); `separate` keeps the inputs in one file each.
  void Export(int row, const std::string& path, int type, bool separate);
  // The text of the page's report field.
  std::string Report();

  // "IR Length" and the others as the page labels them.
  static const char* BoxName(Box box);

 private:
  // A click that opens the dialog titled `title`, answered so; throws Failure when the click
  // opened no such dialog.
  void Answer(plat::ScriptedAnswer answer, int x, int y, const char* title);
  // A click at a point of the page (page coordinates), as the user makes it.
  void Click(int x, int y);
  // The innermost shown window under a point of the page, or null.
  plat::Wnd WindowAt(int x, int y);

  WindowHost& Host;
  plat::ScriptedFileDialogs& User;
  plat::Wnd Top = nullptr;
};

}  // namespace quellin::host
