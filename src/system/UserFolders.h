// The user's own folders the plug-in keeps files in, by the XDG base-directory rules: its data
// (the default places of impulse responses and sessions) and its cache (the FFT wisdom). Each is
// made when something is first written there, not before.
#pragma once

#include <string>

namespace sys {

// "$<variable>/quellin" when the variable holds an absolute path, else "$HOME/<fallback>/quellin";
// empty when neither gives an absolute folder.
std::string UserFolder(const char* variable, const char* fallbackUnderHome);

// The plug-in's data folder: $XDG_DATA_HOME/quellin, else ~/.local/share/quellin (empty when
// there is no home folder).
std::string UserDataFolder();

// Makes the data folder (and the folders above it) when `path` lies inside it and it does not
// exist yet; nothing for any other path, so that a folder the user named by mistake is not made.
// True when the path's folder exists afterwards or is not the data folder's.
bool MakeDataFolderFor(const std::string& path);

}  // namespace sys
