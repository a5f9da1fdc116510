// Helpers of the files tests: a scratch folder per test, whole-file reads, little-endian field
// reads, and a recording host callback for tests that need a plug-in object.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "host/Abi.h"

namespace testsupport {

// A fresh, empty folder for one test, removed afterwards.
class ScratchDir {
 public:
  ScratchDir() {
    // The folder name comes from the running test, so the object must be built inside a test or
    // its fixture, where this pointer is not null.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    // Parameterized tests have slashes in their names, which would otherwise become nested
    // folders: "A/B_x/0" turns into "A_B_x_0".
    for (char& c : name)
      if (c == '/') c = '_';
    // The process id keeps test processes running in parallel apart. Two objects in the same test
    // get the same path, and the second would empty the first one's folder.
    Path = std::filesystem::temp_directory_path() / ("quellin_files_" + name + "_" + std::to_string(getpid()));
    std::filesystem::remove_all(Path);
    std::filesystem::create_directories(Path);
  }
  ~ScratchDir() { std::filesystem::remove_all(Path); }
  std::string operator/(const std::string& leaf) const { return (Path / leaf).string(); }
  std::string Str() const { return Path.string(); }
  std::filesystem::path Path;
};

// A file that cannot be opened gives an empty vector, just as an empty file does; Exists tells the
// two apart.
inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// Copies the bytes because file offsets need not be aligned for T, such as the double at 52. A
// field that reaches past the end reads as zero, so check the size as well when zero is the
// expected value.
template <class T>
T At(const std::vector<uint8_t>& b, std::size_t offset) {
  T v{};
  if (offset + sizeof(T) <= b.size()) std::memcpy(&v, b.data() + offset, sizeof(T));
  return v;
}

inline bool Exists(const std::string& path) { return std::filesystem::exists(path); }

// A host that answers the queries the files code makes and records every call.
struct FakeHost {
  struct Call {
    int32_t Opcode;
    intptr_t A;
    intptr_t B;
  };
  int32_t SampleType = 1;
  int32_t BlockLength = 512;
  int32_t SampleRate = 48000;
  std::string ProductName;  // empty: the host reports none
  std::mutex Mutex;
  std::vector<Call> Calls;

  // The callback gets no pointer to its host, so it finds it here; one host can be current at a
  // time.
  static FakeHost*& Current() {
    static FakeHost* host = nullptr;
    return host;
  }
  static int32_t Callback(ZREffect*, int32_t opcode, intptr_t a, intptr_t b) {
    FakeHost* h = Current();
    if (!h) return 0;
    std::lock_guard<std::mutex> lock(h->Mutex);
    h->Calls.push_back({opcode, a, b});
    switch (opcode) {
      case HostGetSampleType: return h->SampleType;
      case HostGetProductName: {
        if (h->ProductName.empty() || a <= 0 || !b) return 0;
        // The capacity in a includes the terminator: with a = 4, "Studio" is stored as "Stu" plus
        // a zero, and 3 is returned.
        const size_t n = std::min(h->ProductName.size(), static_cast<size_t>(a) - 1);
        std::memcpy(reinterpret_cast<char*>(b), h->ProductName.data(), n);
        reinterpret_cast<char*>(b)[n] = 0;
        return static_cast<int32_t>(n);
      }
      case HostGetStreamValue: return a == 0 ? h->BlockLength : h->SampleRate;
      case HostGetPinFormat:
        if (b) reinterpret_cast<PinFormat*>(b)->BlockLength = h->BlockLength;
        return 1;
      default: return 0;
    }
  }
  std::vector<Call> CallsOf(int32_t opcode) {
    std::lock_guard<std::mutex> lock(Mutex);
    std::vector<Call> out;
    for (const auto& c : Calls)
      if (c.Opcode == opcode) out.push_back(c);
    return out;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(Mutex);
    Calls.clear();
  }
  FakeHost() { Current() = this; }
  // Later callbacks then answer 0 and record nothing.
  ~FakeHost() { Current() = nullptr; }
};

}  // namespace testsupport
