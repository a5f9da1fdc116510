// Files the host reads and writes beside the user's: inputs read only when they are regular files
// of a bounded size (a FIFO or a device would block or never end), and files replaced through a
// temporary file of an unpredictable name, made with O_EXCL (mkstemp), so that no link placed
// beside a target can have its own target overwritten.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quellin::host {

enum class ReadOutcome { Read, Missing, NotRegular, TooLarge, Failed };

// Reads the whole file at path when it is a regular file (links followed) of at most maxBytes;
// never blocks on a FIFO. *why gets the reason when the outcome is not Read.
ReadOutcome ReadRegularFile(const std::string& path, std::size_t maxBytes, std::vector<uint8_t>* bytes,
                            std::string* why);

// Throws UsageError "OPTION: PATH is not a regular file" (or does not exist) unless path names a
// regular file (links followed).
void RequireRegularFile(const std::string& option, const std::string& path);

// The file or folder a path names in the end: links followed, relative ones from their own folder
// (a dangling link gives the path it points to).
std::filesystem::path FinalTarget(const std::filesystem::path& path);

// Replaces the file at path with bytes: written into a new temporary file of the same folder (an
// unpredictable name, O_EXCL, never through a link), flushed to disk, then renamed over path, so
// that a failed write leaves the old file as it was. A path that is a link is followed: the file
// it names is replaced and the link stays. The file gets the permissions a new file gets. Throws
// Failure with the reason.
void ReplaceFile(const std::string& path, const std::vector<uint8_t>& bytes, const std::string& what);

// Checks, before any work, that a file can later be made at path: its folder exists and is
// writable, and path is no folder. Throws UsageError "OPTION: reason".
void RequireWritablePath(const std::string& option, const std::string& path);

}  // namespace quellin::host
