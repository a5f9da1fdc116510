// Sample-file conversions and the raw and WAV writers.
#include "files/SampleFile.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "dsp/Saturate.h"
#include "files/ByteIo.h"
#include "files/WavClass.h"

namespace {

// Entries must stay in type order, because SampleFileTypeOf finds type t at index t - 1.
constexpr SampleFileTypeInfo Types[SampleFileTypeCount] = {
    {1, "Wave Files 16bit (*.wav)", "*.wav", ".wav", 2},
    {2, "Integer 8bit Files (*.i08)", "*.i08", ".i08", 1},
    {3, "Integer 16bit Files (*.i16)", "*.i16", ".i16", 2},
    {4, "Integer 32bit Files (*.i32)", "*.i32", ".i32", 4},
    {5, "Float 32bit Files (*.f32)", "*.f32", ".f32", 4},
    {6, "Float 64bit Files (*.f64)", "*.f64", ".f64", 8},
};

// Frames converted and written per chunk, so that huge recordings need no second full copy.
constexpr std::size_t ChunkFrames = 16384;

// Signed words are cast to the unsigned type of the same width, which keeps their bits: -1 goes
// out as 0xFF in 8 bits.
void PutWord(LeBuffer& out, int type, double v) {
  switch (type) {
    case SampleFileInt8: out.U8(static_cast<uint8_t>(ToInt8(v))); break;
    case SampleFileInt16: out.U16(static_cast<uint16_t>(ToInt16(v))); break;
    case SampleFileInt32: out.I32(ToInt32(v)); break;
    case SampleFileFloat32: out.F32(static_cast<float>(v)); break;
    default: out.F64(v); break;
  }
}

bool WriteRaw(const std::string& path, int type, const double* const* channels, int count,
              std::size_t length, double scale) {
  OutFile file;
  if (!file.Open(path)) return false;
  // The pointers are checked only once the file is open, which is why a missing channel leaves an
  // empty file here but none in WriteWav.
  for (int c = 0; c < count; ++c) {
    if (channels == nullptr || channels[c] == nullptr) {
      file.Close();  // left on disk empty: nothing of it counts as written
      return false;
    }
  }
  LeBuffer chunk;
  chunk.Bytes.reserve(std::min(length, ChunkFrames) * count * SampleFileTypeOf(type).Width);
  for (std::size_t start = 0; start < length; start += ChunkFrames) {
    const std::size_t end = std::min(length, start + ChunkFrames);
    chunk.Clear();
    // One unscaled channel of doubles needs neither interleaving nor conversion, so the whole
    // chunk is passed on at once.
    if (type == SampleFileFloat64 && count == 1 && scale == 1.0) {
      PutDoubles(chunk, channels[0] + start, end - start);
    } else {
      for (std::size_t n = start; n < end; ++n)
        for (int c = 0; c < count; ++c) PutWord(chunk, type, channels[c][n] * scale);
    }
    // A failed write only ends the loop; whether the file is kept or discarded depends on what
    // Close returns.
    if (!file.Write(chunk)) break;
  }
  if (!file.Close()) {
    file.Discard();
    return false;
  }
  return true;
}

bool WriteWav(WavClass& wav, const std::string& path, const double* const* channels, int count,
              std::size_t length, int sampleRate, int hostSampleType) {
  // The format holds the channel count in 16 bits, where 65536 would wrap to 0.
  if (count < 1 || count > 0xFFFF) return false;
  for (int c = 0; c < count; ++c)
    if (channels == nullptr || channels[c] == nullptr) return false;
  WavFormat format;
  format.Channels = static_cast<uint16_t>(count);
  // A negative rate becomes 0; cast directly, it would turn into a huge unsigned number.
  format.SampleRate = static_cast<uint32_t>(std::max(sampleRate, 0));
  format.BitsPerSample = 16;
  if (wav.Open(path, 1, format) != 0 || !wav.IsOpen) return false;
  std::vector<int16_t> words;
  words.reserve(std::min(length, ChunkFrames) * count);
  for (std::size_t start = 0; start < length; start += ChunkFrames) {
    const std::size_t end = std::min(length, start + ChunkFrames);
    words.clear();
    for (std::size_t n = start; n < end; ++n)
      for (int c = 0; c < count; ++c) words.push_back(ToWavSample(channels[c][n], hostSampleType));
    // This count hides the parameter of the same name and means words of all channels, not frames:
    // a full chunk of 2 channels is 16384 * 2 = 32768. The written total is compared in the same
    // unit.
    const int64_t count = static_cast<int64_t>(words.size());
    int64_t written = 0;
    // WAV words are little-endian, so on such a host the array already has the file's byte order;
    // other hosts go through LeBuffer.
    if constexpr (std::endian::native == std::endian::little) {
      written = wav.Write(words.data(), count);
    } else {
      LeBuffer le;
      for (int16_t w : words) le.U16(static_cast<uint16_t>(w));
      written = wav.Write(le.Bytes.data(), count);
    }
    // A short write leaves a file that does not hold the signal: it is not kept.
    if (written != count) {
      wav.Discard();
      return false;
    }
  }
  return wav.Close();
}

}  // namespace

const SampleFileTypeInfo& SampleFileTypeOf(int type) {
  // Checked before indexing, so an unknown type can't read outside the table.
  if (type < 1 || type > SampleFileTypeCount) return Types[SampleFileFloat64 - 1];
  return Types[type - 1];
}

std::string SampleFileTypeList() {
  std::string list;
  for (const auto& t : Types) {
    list += t.Label;
    // The NULs are part of the string's length; read as a plain C string, the list would end after
    // the first label.
    list += '\0';
    list += t.Pattern;
    list += '\0';
  }
  list += '\0';
  return list;
}

int8_t ToInt8(double v) { return dsp::SaturateTruncate<int8_t>(v); }
int16_t ToInt16(double v) { return dsp::SaturateTruncate<int16_t>(v); }
int32_t ToInt32(double v) { return dsp::SaturateTruncate<int32_t>(v); }

int16_t ToWavSample(double v, int hostSampleType) {
  // The shift rounds down where ToInt16 truncates toward zero: 196608.0 gives 3, but -1.0 gives
  // -1, not 0.
  if (hostSampleType == 2) return static_cast<int16_t>(ToInt32(v) >> 16);
  return ToInt16(v);
}

bool WriteSampleFile(WavClass& wav, const std::string& path, int type,
                     const double* const* channels, int channelCount, std::size_t length,
                     double scale, int sampleRate, int hostSampleType) {
  if (channelCount < 1) return false;
  if (type == SampleFileWav16)
    return WriteWav(wav, path, channels, channelCount, length, sampleRate, hostSampleType);
  // Passing the table's Type instead of the raw argument turns an unknown type such as 0 into 6,
  // so the word width, PutWord and the unconverted path in WriteRaw all agree on 64-bit floats.
  return WriteRaw(path, SampleFileTypeOf(type).Type, channels, channelCount, length, scale);
}
