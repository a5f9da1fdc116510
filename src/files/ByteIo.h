// Explicit-width little-endian fields and checked file output shared by every binary writer.
#pragma once

#include <sys/stat.h>

#include <bit>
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
// the partial file so that nothing half-written is left behind as if it were complete.
class OutFile {
 public:
  OutFile() = default;
  OutFile(const OutFile&) = delete;
  OutFile& operator=(const OutFile&) = delete;
  ~OutFile() {
    if (File) std::fclose(File);
  }

  bool Open(const std::string& path) {
    Path = path;
    File = std::fopen(path.c_str(), "wb");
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
  // Closes the file; true when every write and the close itself succeeded.
  bool Close() {
    if (!File) return false;
    if (std::fflush(File) != 0) Bad = true;
    if (std::fclose(File) != 0) Bad = true;
    File = nullptr;
    return !Bad;
  }
  bool Failed() const { return Bad; }
  // Closes the file and removes it when it is a regular file (never a device or anything else
  // the path happened to name).
  void Discard() {
    if (File) std::fclose(File);
    File = nullptr;
    struct stat st;
    if (!Path.empty() && ::stat(Path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
      std::remove(Path.c_str());
  }

 private:
  std::FILE* File = nullptr;
  std::string Path;
  bool Bad = false;
};
