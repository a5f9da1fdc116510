// Explicit-width little-endian fields and checked file output shared by every binary writer.
#pragma once

#include "system/UserFolders.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Appends little-endian fields to a byte buffer, whatever the machine's byte order.
class LeBuffer {
 public:
  void U8(uint8_t v) { Bytes.push_back(v); }
  void U16(uint16_t v) {
    U8(static_cast<uint8_t>(v));
    U8(static_cast<uint8_t>(v >> 8));
  }
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) U8(static_cast<uint8_t>(v >> (8 * i)));
  }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void U64(uint64_t v) {
    for (int i = 0; i < 8; ++i) U8(static_cast<uint8_t>(v >> (8 * i)));
  }
  void F64(double v) { U64(std::bit_cast<uint64_t>(v)); }
  void F32(float v) { U32(std::bit_cast<uint32_t>(v)); }
  void Raw(const void* data, std::size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    Bytes.insert(Bytes.end(), p, p + size);
  }
  void Clear() { Bytes.clear(); }

  std::vector<uint8_t> Bytes;
};

inline uint16_t LoadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t LoadU32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline int32_t LoadI32(const uint8_t* p) { return static_cast<int32_t>(LoadU32(p)); }
inline uint64_t LoadU64(const uint8_t* p) {
  return uint64_t(LoadU32(p)) | (uint64_t(LoadU32(p + 4)) << 32);
}
inline double LoadF64(const uint8_t* p) { return std::bit_cast<double>(LoadU64(p)); }

// Appends `count` doubles as little-endian words.
inline void PutDoubles(LeBuffer& out, const double* v, std::size_t count) {
  if constexpr (std::endian::native == std::endian::little) {
    out.Raw(v, count * sizeof(double));
  } else {
    for (std::size_t i = 0; i < count; ++i) out.F64(v[i]);
  }
}

// A file opened for binary writing that remembers whether every byte reached the disk. A writer
// that fails (short write, full disk, failed close) leaves Failed() set; Discard() then removes
// what was partly written so that nothing half-written is left behind as if it were complete.
//
// A regular file (or a name not yet taken) is written under a temporary name in the same folder
// and only renamed over the target by a successful Close(): a save that fails part of the way
// leaves the previous file at that path as it was, instead of destroying it. Anything else the
// path names (a device, a pipe, a symbolic link) is written in place, as an ordinary open would.
class OutFile {
 public:
  OutFile() = default;
  OutFile(const OutFile&) = delete;
  OutFile& operator=(const OutFile&) = delete;
  // A file never closed does not replace its target.
  ~OutFile() { Discard(); }

  bool Open(const std::string& path) {
    Discard();
    // The plug-in's default folder is made by the first file saved into it.
    sys::MakeDataFolderFor(path);
    Path = path;
    Temp.clear();
    Bad = false;
    Committed = false;
    InPlace = false;
    OpenTemporary();
    if (!File) {
      File = std::fopen(path.c_str(), "wb");
      InPlace = File != nullptr;
    }
    Bad = File == nullptr;
    return File != nullptr;
  }
  bool IsOpen() const { return File != nullptr; }
  bool Write(const void* data, std::size_t size) {
    if (!File || Bad) return false;
    if (size != 0 && std::fwrite(data, 1, size, File) != size) Bad = true;
    return !Bad;
  }
  bool Write(const LeBuffer& buffer) { return Write(buffer.Bytes.data(), buffer.Bytes.size()); }
  bool Seek(long offset) {
    if (!File || Bad) return false;
    if (std::fseek(File, offset, SEEK_SET) != 0) Bad = true;
    return !Bad;
  }
  // Closes the file and, when it was written under a temporary name, puts it in place; true when
  // every write, the close and the rename succeeded. A failed temporary file is removed at once.
  bool Close() {
    if (!File) return false;
    if (std::fflush(File) != 0) Bad = true;
    if (std::fclose(File) != 0) Bad = true;
    File = nullptr;
    if (!Temp.empty()) {
      if (!Bad && std::rename(Temp.c_str(), Path.c_str()) != 0) Bad = true;
      if (Bad) ::unlink(Temp.c_str());
      Temp.clear();
    }
    Committed = !Bad;
    return !Bad;
  }
  bool Failed() const { return Bad; }
  // Gives up on the file: a temporary file is removed and the target keeps what it held before;
  // a file written in place is removed when it is a regular file (never a device or anything
  // else the path happened to name). A file put in place by a successful Close() stays.
  void Discard() {
    if (File) std::fclose(File);
    File = nullptr;
    if (!Temp.empty()) {
      ::unlink(Temp.c_str());
      Temp.clear();
      return;
    }
    if (!InPlace || Committed) return;
    InPlace = false;
    struct stat st;
    if (::lstat(Path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) std::remove(Path.c_str());
  }

 private:
  // Creates "<folder>.<name>.part-<pid>-<n>" beside the target when the target is a regular file
  // or does not exist yet; the new file takes the target's permission bits (or the process's
  // default ones for a new file). Leaves File null when that is not possible.
  void OpenTemporary() {
    struct stat target;
    const bool exists = ::lstat(Path.c_str(), &target) == 0;
    if (exists && !S_ISREG(target.st_mode)) return;
    // A file this process may not write keeps that protection: no rename around it.
    if (exists && ::access(Path.c_str(), W_OK) != 0) return;
    if (!exists && errno != ENOENT) return;
    const std::size_t slash = Path.find_last_of('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : Path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? Path : Path.substr(slash + 1);
    if (name.empty()) return;
    static std::atomic<unsigned> counter{0};
    const std::string temp = folder + "." + name + ".part-" + std::to_string(::getpid()) + "-" +
                             std::to_string(counter.fetch_add(1));
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return;
    if (exists) (void)::fchmod(fd, target.st_mode & 07777);
    File = ::fdopen(fd, "wb");
    if (!File) {
      ::close(fd);
      ::unlink(temp.c_str());
      return;
    }
    Temp = temp;
  }

  std::FILE* File = nullptr;
  std::string Path;
  std::string Temp;  // the temporary name while the file is written under one
  bool Bad = false;
  bool Committed = false;  // put in place by a successful Close()
  bool InPlace = false;    // opened under the target's own name
};
