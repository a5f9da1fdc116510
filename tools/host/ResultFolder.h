// The folder a measurement's results go to, written whole or not at all. The plug-in saves into a
// private folder beside the target (on the same file system); once that folder has been checked
// it is renamed to the target in one step, so the target never holds a half-written or mixed
// session. A target that already holds files is refused unless the user asked to replace it; a
// replaced folder is swapped out in the same step and removed only after the new one is in place.
#pragma once

#include <string>

namespace quellin::host {

class ResultFolder {
 public:
  // Checks the target (absent, an empty folder, or with `replace` any folder; a link is followed
  // to what it names, which becomes the target), makes its parent
  // folders and the private folder, and proves that a file can be written there. Throws
  // UsageError with the reason when the target cannot be used.
  ResultFolder(const std::string& target, bool replace);
  // Removes the private folder unless it was published or kept.
  ~ResultFolder();
  ResultFolder(const ResultFolder&) = delete;
  ResultFolder& operator=(const ResultFolder&) = delete;

  const std::string& Target() const { return Target_; }
  const std::string& Private() const { return Private_; }

  // Renames the private folder to the target. False with a reason when the target was taken in
  // the meantime (another run's results are there); the private folder is then kept, and named
  // in the reason, so that this run's results are not lost.
  bool Publish(std::string* error);

  // True when the target holds files now (a run with `replace` would swap them out).
  bool TargetHoldsFiles() const;
  // Keeps the private folder instead of publishing it (a failed run that must not replace the
  // results already in the target) and gives its path.
  std::string KeepPrivate();

 private:
  std::string Target_, Private_;
  bool Replace_ = false;
  bool Keep_ = false;
};

// The longest path the plug-in can be given for its folder (it keeps paths in 261 characters).
size_t LongestFolderPath();

}  // namespace quellin::host
