// Pin word conversion for the processing routine: reads every host word into doubles, writes doubles
// back with truncation and saturation for integer words.
#include "engine/PinIo.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "dsp/Saturate.h"
#include "host/Abi.h"

namespace engine {

// Reduces a pin's format bits to one word type and converts samples by it in both directions
// between host memory and doubles. Reading, writing and clearing each look the word up through
// PinWordOf, so they agree on a pin's layout. None of them tests Samples for null or count against
// the pin's length; ProcessBlock does that before it calls them.
PinWord PinWordOf(int32_t format) {
  if (format & PinFloat64) return PinWord::Float64;
  if (format & PinInt32) return PinWord::Int32;
  if (format & PinInt16) return PinWord::Int16;
  if (format & PinFloat32) return PinWord::Float32;
  // Tested last, this second 64-bit float bit counts only when none of the other four is set.
  if (format & PinFloat64B) return PinWord::Float64;
  return PinWord::Unknown;
}

int PinWordBytes(PinWord word) {
  switch (word) {
    case PinWord::Float64: return 8;
    case PinWord::Int32: return 4;
    case PinWord::Int16: return 2;
    case PinWord::Float32: return 4;
    case PinWord::Unknown: break;
  }
  // ClearPinSamples takes 0 as the sign that there is no word size to step by, and returns.
  return 0;
}

void ReadPinSamples(const PinFormat& pin, double* dst, int count) {
  if (count <= 0) return;
  switch (PinWordOf(pin.Format)) {
    case PinWord::Float64:
      std::memcpy(dst, pin.Samples, sizeof(double) * static_cast<size_t>(count));
      return;
    case PinWord::Int32: {
      const int32_t* s = static_cast<const int32_t*>(pin.Samples);
      // A double holds every 32-bit integer exactly, so no sample is rounded here.
      for (int k = 0; k < count; ++k) dst[k] = static_cast<double>(s[k]);
      return;
    }
    case PinWord::Int16: {
      const int16_t* s = static_cast<const int16_t*>(pin.Samples);
      for (int k = 0; k < count; ++k) dst[k] = static_cast<double>(s[k]);
      return;
    }
    case PinWord::Float32: {
      const float* s = static_cast<const float*>(pin.Samples);
      for (int k = 0; k < count; ++k) dst[k] = static_cast<double>(s[k]);
      return;
    }
    case PinWord::Unknown:
      break;
  }
  std::memset(dst, 0, sizeof(double) * static_cast<size_t>(count));
}

void WritePinSamples(PinFormat& pin, const double* src, int count) {
  if (count <= 0) return;
  switch (PinWordOf(pin.Format)) {
    case PinWord::Float64:
      std::memcpy(pin.Samples, src, sizeof(double) * static_cast<size_t>(count));
      return;
    case PinWord::Int32: {
      int32_t* d = static_cast<int32_t*>(pin.Samples);
      for (int k = 0; k < count; ++k)
        d[k] = dsp::SaturateTruncate<int32_t>(src[k]);
      return;
    }
    case PinWord::Int16: {
      int16_t* d = static_cast<int16_t*>(pin.Samples);
      // For example, 40000.0 is stored as 32767 and -1.7 as -1.
      for (int k = 0; k < count; ++k) d[k] = dsp::SaturateTruncate<int16_t>(src[k]);
      return;
    }
    case PinWord::Float32: {
      // A value too small for a normal float is written as silence, not as a subnormal.
      float* d = static_cast<float*>(pin.Samples);
      for (int k = 0; k < count; ++k) {
        const float v = static_cast<float>(src[k]);
        // The comparison is false for NaN, so a NaN reaches a float pin as it is.
        d[k] = std::fabs(v) < std::numeric_limits<float>::min() ? 0.0f : v;
      }
      return;
    }
    case PinWord::Unknown:
      return;
  }
}

void ClearPinSamples(PinFormat& pin, int first, int count) {
  const int bytes = PinWordBytes(PinWordOf(pin.Format));
  if (count <= 0 || first < 0 || bytes == 0) return;
  // The offset is in bytes: for 16-bit words, first 480 and count 32 clear 64 bytes from byte 960
  // on. Zero bytes mean silence in integer and float words alike.
  std::memset(static_cast<uint8_t*>(pin.Samples) + static_cast<size_t>(bytes) * first, 0,
              static_cast<size_t>(bytes) * static_cast<size_t>(count));
}

}  // namespace engine
