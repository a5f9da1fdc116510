// Bounded reads of regular files, and replacement through unpredictable temporary names.
#include "PrivateFiles.h"

#include "HostRuntime.h"
#include "Options.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace quellin::host {

namespace fs = std::filesystem;

// Type and size are taken from the open descriptor, not from the path, so they belong to the very
// file that is read even if the path is replaced meanwhile. When the outcome is Missing,
// NotRegular or too large by its stated size, *bytes is left untouched.
ReadOutcome ReadRegularFile(const std::string& path, std::size_t maxBytes, std::vector<uint8_t>* bytes,
                            std::string* why) {
  // O_NONBLOCK: opening a FIFO does not wait for a writer (the file is refused below).
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *why = std::strerror(errno);
    return errno == ENOENT ? ReadOutcome::Missing : ReadOutcome::Failed;
  }
  struct stat st {};
  ReadOutcome outcome = ReadOutcome::Read;
  if (fstat(fd, &st) != 0) {
    *why = std::strerror(errno);
    outcome = ReadOutcome::Failed;
  } else if (!S_ISREG(st.st_mode)) {
    *why = S_ISDIR(st.st_mode) ? "is a folder, not a file" : "is not a regular file";
    outcome = ReadOutcome::NotRegular;
  } else if (static_cast<uint64_t>(st.st_size) > maxBytes) {
    *why = "is too large (" + std::to_string(st.st_size) + " bytes, at most " + std::to_string(maxBytes) + ")";
    outcome = ReadOutcome::TooLarge;
  } else {
    // Read to its end, but never beyond the bound: a file that grows meanwhile is too large.
    bytes->assign(static_cast<std::size_t>(st.st_size), 0);
    std::size_t got = 0;
    // The size from fstat is only a first guess; the loop ends at end of file, on an error or once
    // the bound is passed.
    for (;;) {
      if (got == bytes->size()) {
        if (bytes->size() > maxBytes) break;
        // Growth stops at maxBytes + 1, and that one extra byte tells a file of exactly the bound
        // from a larger one. With maxBytes 10, a 10-byte file gets an 11-byte buffer, the next
        // read returns 0 and the file is accepted; an 11th byte would fill the buffer and end the
        // loop as too large.
        bytes->resize(std::min(maxBytes + 1, bytes->size() + 4096));
      }
      const ssize_t r = read(fd, bytes->data() + got, bytes->size() - got);
      // A signal can interrupt read before it delivers anything; that is no failure, so the call
      // is repeated.
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) {
        *why = std::strerror(errno);
        outcome = ReadOutcome::Failed;
        break;
      }
      if (r == 0) break;
      got += static_cast<std::size_t>(r);
    }
    if (outcome == ReadOutcome::Read && got > maxBytes) {
      *why = "is too large (more than " + std::to_string(maxBytes) + " bytes)";
      outcome = ReadOutcome::TooLarge;
    }
    // Drops the unused tail of the buffer. After a failed read this leaves the part read so far,
    // so callers must go by the outcome.
    bytes->resize(std::min(got, maxBytes));
  }
  close(fd);
  return outcome;
}

void RequireRegularFile(const std::string& option, const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0)
    throw UsageError(option + ": cannot read " + path + ": " + std::strerror(errno));
  if (S_ISDIR(st.st_mode)) throw UsageError(option + ": " + path + " is a folder, not a file");
  if (!S_ISREG(st.st_mode)) throw UsageError(option + ": " + path + " is not a regular file");
}

fs::path FinalTarget(const fs::path& path) {
  fs::path p = path;
  // The hop limit ends a cycle of links, in which case the path reached so far is returned, still
  // a link.
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code ec;
    // A path that does not exist is not a symlink either, so the name of a file yet to be made
    // comes back unchanged.
    if (!fs::is_symlink(fs::symlink_status(p, ec))) return p;
    const fs::path to = fs::read_symlink(p, ec);
    if (ec) return p;
    // A relative link counts from the folder holding it: /a/b/link pointing to ../c gives
    // /a/b/../c, which is not normalised.
    p = to.is_absolute() ? to : p.parent_path() / to;
  }
  return p;
}

namespace {

// write may take fewer bytes than offered, so the pointer and the remaining size advance by what
// was taken until nothing is left.
bool WriteAll(int fd, const uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t w = write(fd, data, size);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    data += w;
    size -= static_cast<std::size_t>(w);
  }
  return true;
}

}  // namespace

void ReplaceFile(const std::string& given, const std::vector<uint8_t>& bytes, const std::string& what) {
  // Links are resolved first because rename would otherwise replace the link itself.
  const fs::path path = FinalTarget(fs::path(given));
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  // The temporary file shares the target's folder because rename cannot move a file across file
  // systems.
  std::string temporary = (folder / ("." + path.filename().string() + ".quellin-XXXXXX")).string();
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) throw Failure("cannot write " + what + " " + given + ": " + std::strerror(errno));
  // The umask can only be read by setting it, so it is put back at once. mkostemp creates the file
  // for its owner alone; with a umask of 022 the fchmod makes it 0644.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  bool ok = WriteAll(fd, bytes.data(), bytes.size()) && fsync(fd) == 0;
  // Kept now because close and unlink below may overwrite errno. A close error counts only when
  // nothing failed earlier, so the first reason is the one reported.
  int err = errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && std::rename(temporary.c_str(), path.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    unlink(temporary.c_str());
    throw Failure("cannot write " + what + " " + given + ": " + std::strerror(err));
  }
}

void RequireWritablePath(const std::string& option, const std::string& path) {
  std::error_code ec;
  // Made absolute so that even a bare file name has a parent folder to check.
  const fs::path target = FinalTarget(fs::absolute(fs::path(path), ec));
  if (fs::is_directory(target, ec)) throw UsageError(option + ": " + path + " is a folder");
  const fs::path folder = target.parent_path();
  if (!fs::is_directory(folder, ec)) throw UsageError(option + ": the folder " + folder.string() + " does not exist");
  // A file made and removed again: what permissions alone do not tell (a read-only file system).
  std::string probe = (folder / ".quellin-probe-XXXXXX").string();
  const int fd = mkostemp(probe.data(), O_CLOEXEC);
  if (fd < 0) throw UsageError(option + ": cannot write into " + folder.string() + ": " + std::strerror(errno));
  close(fd);
  unlink(probe.c_str());
}

}  // namespace quellin::host
