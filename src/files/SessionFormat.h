// The session file layout: the 16-byte key, the 100-byte header and the signal blocks, with the
// writer of the header and a loader that checks every field and count before it allocates.
// Nothing here depends on the plug-in object, so the loader can be exercised on its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "dsp/MeasurementSettings.h"
#include "files/ByteIo.h"

inline constexpr char SessionFileKey[] = "QUELLIN_SES";
inline constexpr char SessionFolderKey[] = "QUELLIN_SES_NUM";
inline constexpr std::size_t SessionKeyBytes = 16;
inline constexpr std::size_t SessionHeaderBytes = 116;  // key included
inline constexpr int SessionMaxChannels = 8;

// The header: the measurement's settings and the counts of the signals that follow (the file
// order of the fields, offsets 16 to 115, is PutSessionHeader's).
struct SessionHeader : dsp::MeasurementSettings {
  int32_t InputChannels = 1;
  int32_t InputLength = 0;   // Ni
  int32_t OutputLength = 0;  // No
};

// Appends the 16-byte key (NUL-padded) and the header fields.
void PutSessionHeader(LeBuffer& out, const char* key, const SessionHeader& header);

// The byte size of a session file with this header: 116 + 8 (C Ni + No + C R + C + 1).
uint64_t SessionFileBytes(const SessionHeader& header);

// The offline page's copy of a loaded session.
struct SessionRecord : dsp::MeasurementSettings {
  SessionRecord() { IrLength = 8192; }
  int Channels = 0;
  int MaxIrLength = 8192;
  int MaxRepetitions = 3;
  // A single sweep recorded with the room's answer after it (found at load: the recording goes on
  // beyond the initial silence, latency and stimulus of its header), deconvolved as one period.
  bool SingleSweep = false;
  int InputLength = 0;
  int OutputLength = 0;
  std::vector<std::vector<double>> Inputs;            // C arrays of Ni, or none
  std::vector<double> Output;                         // No, or none
  std::vector<std::vector<double>> ImpulseResponses;  // C arrays of IrLength, zeroed at load
  bool Loaded = false;
  bool Computed = false;
};

// A record with the measurement settings of a header; the channel count, the signal lengths and
// the signals stay as a fresh record has them, the largest IR length too.
SessionRecord SessionRecordOf(const SessionHeader& header);

// The largest IR length an offline evaluation of the record allows: half the transform length
// (sweep length, or MLS length + 1), at most 65536.
int SessionMaxIrLength(int stimulusKind, int sweepLength, int mlsLength);

// Where the bytes of a session come from: a file or memory.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual uint64_t Remaining() const = 0;
  // Reads exactly `size` bytes; false on a short read or a read error.
  virtual bool Read(void* dest, std::size_t size) = 0;
};

class MemorySource : public ByteSource {
 public:
  MemorySource(const uint8_t* data, std::size_t size) : Data(data), Size(size) {}
  uint64_t Remaining() const override { return Size - Pos; }
  bool Read(void* dest, std::size_t size) override;

 private:
  const uint8_t* Data;
  std::size_t Size;
  std::size_t Pos = 0;
};

class FileSource : public ByteSource {
 public:
  // Opens `path` for binary reading; Ok() tells whether it worked.
  explicit FileSource(const std::string& path);
  ~FileSource() override;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;
  bool Ok() const { return File != nullptr; }
  uint64_t Remaining() const override { return Size - Pos; }
  bool Read(void* dest, std::size_t size) override;

 private:
  std::FILE* File = nullptr;
  uint64_t Size = 0;
  uint64_t Pos = 0;
};

enum class SessionLoadResult {
  Loaded,
  WrongKey,     // not a session file (a session folder's info file included)
  BadHeader,    // a field no session can hold
  BadSize,      // the counts do not match the bytes of the file
  ReadFailed,   // the file ended early or could not be read
};

// Reads a whole session from `source`. On success `record` is replaced (signals read, impulse
// responses zeroed at the IR length, max IR length computed, loaded set, computed cleared);
// on any failure `record` is left exactly as it was.
SessionLoadResult ReadSession(ByteSource& source, SessionRecord& record);
