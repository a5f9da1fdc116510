// The six sample-file types, the conversion of the plug-in's doubles into each of them, and the
// writer of a set of channels to one file (interleaved frame by frame).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class WavClass;

enum SampleFileType : int {
  SampleFileWav16 = 1,
  SampleFileInt8 = 2,
  SampleFileInt16 = 3,
  SampleFileInt32 = 4,
  SampleFileFloat32 = 5,
  SampleFileFloat64 = 6,
};

struct SampleFileTypeInfo {
  int Type;
  const char* Label;      // as shown in the dialogs' type list
  const char* Pattern;    // "*.wav"
  const char* Extension;  // ".wav"
  int Width;              // bytes per sample word
};

inline constexpr int SampleFileTypeCount = 6;

// The entry of a type 1 to 6; any other value gives the 64-bit float type.
const SampleFileTypeInfo& SampleFileTypeOf(int type);
// The dialogs' type list: each label and pattern NUL-terminated, the list ended by a second NUL.
std::string SampleFileTypeList();

// Conversions of one sample (already multiplied by the caller's scale). Integer words truncate
// toward zero and saturate at the limits of the word; NaN becomes 0.
int8_t ToInt8(double v);
int16_t ToInt16(double v);
int32_t ToInt32(double v);
// The WAV word: 16-bit host samples truncate to 16 bits; 32-bit host samples (type 2) keep the top
// 16 bits of the 32-bit word.
int16_t ToWavSample(double v, int hostSampleType);

// Writes C channels of N samples to one file of `type`: raw types with `scale` applied, the WAV
// type through `wav` at `sampleRate` with the host-sample-type conversion (scale ignored).
// Returns true only when the file was written completely. A file that cannot be created is
// skipped; a write that fails removes the partial file; a missing channel array leaves an empty
// raw file (and no WAV file).
bool WriteSampleFile(WavClass& wav, const std::string& path, int type,
                     const double* const* channels, int channelCount, std::size_t length,
                     double scale, int sampleRate, int hostSampleType);
