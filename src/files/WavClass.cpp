// WavClass: header at open, sample words appended, RIFF and data sizes patched at close.
#include "files/WavClass.h"

#include <limits>

// Streams samples whose total is not known in advance: DataBytes adds up what Write is given, and
// Close turns it into the size fields. Calls run Open, any number of Writes, then Close or
// Discard. Opening again while a file is open closes that one first.
int WavClass::Open(const std::string& path, int mode, const WavFormat& format) {
  if (IsOpen) Close();
  DataBytes = 0;
  if (mode != 1 || format.Channels == 0 || format.BitsPerSample < 8) return -1;
  Format = format;
  Format.FormatTag = 1;
  // Derived here whatever the caller filled in: 2 channels of 16 bits at 48000 Hz give 4 bytes and
  // a rate of 192000.
  Format.BlockAlign = static_cast<uint16_t>(Format.Channels * (Format.BitsPerSample / 8));
  Format.ByteRate = Format.SampleRate * Format.BlockAlign;
  if (!File.Open(path)) return -1;

  LeBuffer h;
  h.Raw("RIFF", 4);
  h.U32(0);
  h.Raw("WAVE", 4);
  h.Raw("fmt ", 4);
  h.U32(16);
  h.U16(Format.FormatTag);
  h.U16(Format.Channels);
  h.U32(Format.SampleRate);
  h.U32(Format.ByteRate);
  h.U16(Format.BlockAlign);
  h.U16(Format.BitsPerSample);
  h.Raw("data", 4);
  h.U32(0);
  File.Write(h);
  // The size of one channel's sample, so a stereo frame counts as 2 in Write.
  BytesPerSample = Format.BlockAlign / Format.Channels;
  IsOpen = true;
  return 0;
}

int64_t WavClass::Write(const void* samples, int64_t count) {
  if (!IsOpen || count <= 0) return 0;
  const uint64_t bytes = static_cast<uint64_t>(count) * static_cast<uint64_t>(BytesPerSample);
  const bool ok = File.Write(samples, bytes);
  DataBytes += bytes;
  return ok ? count : 0;
}

void WavClass::Discard() {
  IsOpen = false;
  File.Discard();
}

bool WavClass::Close() {
  if (!IsOpen) return false;
  IsOpen = false;
  // The RIFF size field has 32 bits: a larger file cannot be described and is not kept.
  if (DataBytes + 36 > std::numeric_limits<uint32_t>::max()) {
    File.Discard();
    return false;
  }
  if (DataBytes != 0) {
    LeBuffer size;
    size.U32(static_cast<uint32_t>(DataBytes));
    // Offset 40 holds the data size, offset 4 the RIFF size, which leaves out its own first 8
    // bytes: 1000 data bytes give 1000 and 1036.
    File.Seek(40);
    File.Write(size);
    size.Clear();
    size.U32(static_cast<uint32_t>(DataBytes + 36));
    File.Seek(4);
    File.Write(size);
  }
  if (!File.Close()) {
    File.Discard();
    return false;
  }
  return true;
}
