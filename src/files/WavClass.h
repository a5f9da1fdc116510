// The 16-bit PCM WAV writer: a 44-byte header written at open, the sizes patched at close.
#pragma once

#include <cstdint>
#include <string>

#include "files/ByteIo.h"

// The body of the "fmt " chunk, in file order.
struct WavFormat {
  uint16_t FormatTag = 1;
  uint16_t Channels = 1;
  uint32_t SampleRate = 48000;
  uint32_t ByteRate = 0;
  uint16_t BlockAlign = 0;
  uint16_t BitsPerSample = 16;
};

class WavClass {
 public:
  // Mode 1 opens `path` for binary writing and writes the header with both sizes 0. Returns 0, or
  // -1 when the file could not be created (or the mode is not 1, or the format is unusable).
  int Open(const std::string& path, int mode, const WavFormat& format);
  // Writes `count` sample words of BytesPerSample bytes each and returns how many were written:
  // `count`, or 0 when there is no open file or the write failed (the file then cannot close as
  // written).
  int64_t Write(const void* samples, int64_t count);
  // Patches the two sizes (when data was written) and closes the file. Returns true when every
  // byte reached the disk; a failed or oversized file is removed and counts as not written.
  bool Close();
  // Gives up on the open file: it is removed and counts as not written.
  void Discard();

  bool IsOpen = false;
  int BytesPerSample = 0;
  uint64_t DataBytes = 0;
  WavFormat Format;

 private:
  OutFile File;
};
