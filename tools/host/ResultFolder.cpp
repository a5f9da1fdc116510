// The private folder of a measurement and its publication under the target's name.
#include "ResultFolder.h"

#include "HostRuntime.h"
#include "Options.h"
#include "PrivateFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace quellin::host {

namespace fs = std::filesystem;

namespace {

// The plug-in keeps paths in 261 characters; the longest name it makes in the folder is this one.
constexpr size_t PathRoom = 260;
constexpr const char* LongestName = "/input_ch1000007.f64";

bool IsEmptyFolder(const std::string& path) {
  std::error_code ec;
  return fs::is_empty(path, ec) && !ec;
}

}  // namespace

size_t LongestFolderPath() { return PathRoom - std::strlen(LongestName); }

ResultFolder::ResultFolder(const std::string& given, bool replace) : Replace_(replace) {
  std::error_code ec;
  fs::path target = fs::absolute(fs::path(given), ec).lexically_normal();
  std::string text = target.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  if (text == "/") throw UsageError("--out: the file system's root cannot be a session folder");
  // A link is followed: the results go where it points (said as that path), and the link stays.
  if (fs::is_symlink(fs::symlink_status(text, ec))) {
    text = fs::absolute(FinalTarget(text), ec).lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    if (text == "/") throw UsageError("--out: " + given + " leads to the file system's root, which cannot be a session folder");
  }
  Target_ = text;
  const fs::path parent = fs::path(Target_).parent_path();
  const std::string name = fs::path(Target_).filename().string();

  if (fs::exists(fs::symlink_status(Target_, ec))) {
    if (!fs::is_directory(Target_, ec)) throw UsageError("--out: " + Target_ + " is not a folder");
    if (!replace && !IsEmptyFolder(Target_))
      throw UsageError("--out: " + Target_ + " is not empty (give --replace to replace what is in it)");
  }
  fs::create_directories(parent, ec);
  if (ec) throw UsageError("--out: cannot create the folder " + parent.string() + ": " + ec.message());

  // Hidden, beside the target, named after it and this process, unique.
  std::string pattern = (parent / ("." + name + ".quellin-" + std::to_string(getpid()) + "-XXXXXX")).string();
  if (pattern.size() > LongestFolderPath())
    throw UsageError("--out: the folder's path is too long for the plug-in (at most " +
                     std::to_string(LongestFolderPath() - (pattern.size() - Target_.size())) + " characters)");
  if (!mkdtemp(pattern.data()))
    throw UsageError("--out: cannot create a folder beside " + Target_ + ": " + std::strerror(errno));
  Private_ = pattern;
  // mkdtemp keeps the folder to its owner; the published folder gets what a new folder gets.
  const mode_t mask = umask(0);
  umask(mask);
  chmod(Private_.c_str(), 0777 & ~mask);

  const std::string probe = Private_ + "/.probe";
  std::FILE* f = std::fopen(probe.c_str(), "wb");
  const bool opened = f != nullptr;
  const bool wrote = opened && std::fputc('q', f) != EOF;
  const bool closed = opened && std::fclose(f) == 0;
  std::remove(probe.c_str());
  if (!opened || !wrote || !closed) {
    const std::string reason = std::strerror(errno);
    fs::remove_all(Private_, ec);
    Private_.clear();
    throw UsageError("--out: cannot write beside " + Target_ + ": " + reason);
  }
}

ResultFolder::~ResultFolder() {
  if (Keep_ || Private_.empty()) return;
  std::error_code ec;
  fs::remove_all(Private_, ec);
}

bool ResultFolder::TargetHoldsFiles() const {
  std::error_code ec;
  return fs::is_directory(fs::symlink_status(Target_, ec)) && !IsEmptyFolder(Target_);
}

std::string ResultFolder::KeepPrivate() {
  Keep_ = true;
  return Private_;
}

bool ResultFolder::Publish(std::string* error) {
  std::error_code ec;
  const bool exists = fs::exists(fs::symlink_status(Target_, ec));
  if (exists && Replace_ && fs::is_directory(fs::symlink_status(Target_, ec))) {
    // One step swaps the two folders: the target is never missing and never mixed. The old
    // contents, now under the private name, go after that.
    if (renameat2(AT_FDCWD, Private_.c_str(), AT_FDCWD, Target_.c_str(), RENAME_EXCHANGE) == 0) {
      fs::remove_all(Private_, ec);
      Private_.clear();
      return true;
    }
  } else if (std::rename(Private_.c_str(), Target_.c_str()) == 0) {
    // rename() takes the place of an empty folder, never of one that holds files.
    Private_.clear();
    return true;
  }
  const std::string reason = std::strerror(errno);
  Keep_ = true;
  if (errno == ENOTEMPTY || errno == EEXIST || errno == ENOTDIR)
    *error = Target_ + " was taken by another run while this one measured; this run's results are kept in " +
             Private_;
  else
    *error = "cannot rename " + Private_ + " to " + Target_ + " (" + reason + "); this run's results are kept there";
  return false;
}

}  // namespace quellin::host
