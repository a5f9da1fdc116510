// Writing what a real-time measurement leaves behind: the session file (settings, recordings,
// impulse responses, calibration offsets) and the session folder of the external save mode, and
// the dialog that picks the session path.
#pragma once

#include <string>

#include "files/SessionFormat.h"

class PlugIn;
struct PlugInSettings;
struct DerivedValues;
struct HostValues;

// The measurement settings of a session header, from snapshots of the plug-in's settings and
// values; channel count, block length and signal lengths stay as a fresh header has them.
SessionHeader SettingsHeader(const PlugInSettings& settings, const DerivedValues& derived,
                             const HostValues& host);

// The header of the plug-in's current session; the block length is asked from the host.
SessionHeader PlugInSessionHeader(PlugIn& plugin);

// Writes the session file to `path`. True when every byte was written; a file that failed part of
// the way is removed. Fails (writing nothing) when a channel's recording does not match the
// recorded length.
bool WriteSessionFileTo(PlugIn& plugin, const std::string& path);
// The same to the session path as it is now.
bool WriteSessionFile(PlugIn& plugin);

// Writes info.ses, output.f64 and input_ch<c + FirstIndex>.f64 into `folder`. True only when
// info.ses, output.f64 and at least one input file were written completely. Nothing is written
// when the folder is empty.
bool WriteSessionFolderTo(PlugIn& plugin, const std::string& folder);
// The same into the external save folder as it is now.
bool WriteSessionFolder(PlugIn& plugin);

// The session save dialog ("Set Path Session" when setPathOnly, else "Save Session"). A confirmed
// non-empty name (".ses" appended when no extension was typed) goes to `path`, the caller's copy,
// becomes the plug-in's session path and is shown on the real-time page's session line. True
// when a name was confirmed; a name too long for a path's room is refused (false, nothing
// changed).
bool ShowSaveSessionDialog(PlugIn& plugin, std::string& path, bool setPathOnly);

// Asks for a session file name with the session dialog (types, panel, flags) of the given kind
// and title; ".ses" is added to a name without an extension. Empty when the dialog was cancelled
// or confirmed without a name.
std::string AskSessionFileName(PlugIn& plugin, bool save, const char* title);

// The session dialogs' type list.
std::string SessionFileTypeList();
