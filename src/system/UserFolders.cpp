// The XDG data and cache folders of the plug-in.
#include "system/UserFolders.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace sys {

// Finds the plug-in's own data folder from the environment and makes it on demand, with an empty
// string standing for no usable folder.
std::string UserFolder(const char* variable, const char* fallbackUnderHome) {
  const char* xdg = std::getenv(variable);
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/quellin";
  const char* home = std::getenv("HOME");
  if (!home || home[0] != '/') return std::string();
  return std::string(home) + "/" + fallbackUnderHome + "/quellin";
}

std::string UserDataFolder() { return UserFolder("XDG_DATA_HOME", ".local/share"); }

bool MakeDataFolderFor(const std::string& path) {
  const std::string folder = UserDataFolder();
  // The slash is part of the comparison, so a sibling such as quellin2 does not count as inside.
  if (folder.empty() || path.compare(0, folder.size() + 1, folder + "/") != 0) return true;
  std::error_code ec;
  if (std::filesystem::is_directory(folder, ec)) return true;
  std::filesystem::create_directories(folder, ec);
  // The folder is tested again instead of ec, so one that another process made meanwhile also
  // counts.
  return std::filesystem::is_directory(folder, ec);
}

}  // namespace sys
