// Conversions between the host's double samples and the sample words of its pins.
#include "PinWords.h"

#include <cmath>
#include <cstring>

namespace quellin::hostdrivers {

// Maps each pin word to its size, format bits and name, and converts blocks of doubles to and from
// it. No conversion rescales: values stay in the host's scale, and only the integer words round
// and limit them, through Saturate. Counts are in samples, so a buffer needs count times
// PinWordBytes bytes.
size_t PinWordBytes(PinWord word) {
  switch (word) {
    case PinWord::Float64: return 8;
    case PinWord::Float32: return 4;
    case PinWord::Int32: return 4;
    case PinWord::Int16: return 2;
  }
  return 8;
}

// Float64 is the one word handed out without PinFormatValid.
int32_t PinWordFormatBits(PinWord word) {
  switch (word) {
    case PinWord::Float64: return PinFloat64;
    case PinWord::Float32: return PinFormatValid | PinFloat32;
    case PinWord::Int32: return PinFormatValid | PinInt32;
    case PinWord::Int16: return PinFormatValid | PinInt16;
  }
  return PinFloat64;
}

bool PinWordFromFormatBits(int32_t bits, PinWord* word) {
  // The first match wins and other bits are ignored: a record with both PinInt32 and PinFloat32
  // set reads as Int32. When nothing matches, *word is left untouched.
  if (bits & PinFloat64) *word = PinWord::Float64;
  else if (bits & PinInt32) *word = PinWord::Int32;
  else if (bits & PinInt16) *word = PinWord::Int16;
  else if (bits & PinFloat32) *word = PinWord::Float32;
  else if (bits & PinFloat64B) *word = PinWord::Float64;
  else return false;
  return true;
}

bool ParsePinWord(std::string_view text, PinWord* word) {
  if (text == "f64") *word = PinWord::Float64;
  else if (text == "f32") *word = PinWord::Float32;
  else if (text == "i32") *word = PinWord::Int32;
  else if (text == "i16") *word = PinWord::Int16;
  else return false;
  return true;
}

const char* PinWordName(PinWord word) {
  switch (word) {
    case PinWord::Float64: return "f64";
    case PinWord::Float32: return "f32";
    case PinWord::Int32: return "i32";
    case PinWord::Int16: return "i16";
  }
  return "f64";
}

double FullScaleForSampleType(int sampleType) { return sampleType == 2 ? 2147483392.0 : 32768.0; }

namespace {
template <typename Int>
Int Saturate(double v) {
  // For int16_t this gives lo = -32768 and hi = 32767; a double holds the 32-bit limits exactly
  // too.
  constexpr double lo = static_cast<double>(INT64_C(-1) << (sizeof(Int) * 8 - 1));
  constexpr double hi = -lo - 1.0;
  // NaN would fail both limit tests below and reach the cast, which is undefined for it.
  if (!(v == v)) return 0;  // NaN
  // Follows the current rounding mode; by default ties go to the even neighbour, so 2.5 becomes 2
  // and 3.5 becomes 4.
  double r = std::nearbyint(v);
  // Limits are tested before the cast because converting an out-of-range double to an integer is
  // undefined. For Int16, 40000 becomes 32767.
  if (r <= lo) return static_cast<Int>(lo);
  if (r >= hi) return static_cast<Int>(hi);
  return static_cast<Int>(r);
}
}  // namespace

void WriteWords(PinWord word, const double* values, size_t count, void* samples) {
  switch (word) {
    case PinWord::Float64:
      std::memcpy(samples, values, count * sizeof(double));
      break;
    case PinWord::Float32: {
      auto* out = static_cast<float*>(samples);
      // Narrowed without limiting, so values beyond full scale pass through. A float keeps 24
      // significant bits: 16777217 is stored as 16777216.
      for (size_t i = 0; i < count; ++i) out[i] = static_cast<float>(values[i]);
      break;
    }
    case PinWord::Int32: {
      auto* out = static_cast<int32_t*>(samples);
      for (size_t i = 0; i < count; ++i) out[i] = Saturate<int32_t>(values[i]);
      break;
    }
    case PinWord::Int16: {
      auto* out = static_cast<int16_t*>(samples);
      for (size_t i = 0; i < count; ++i) out[i] = Saturate<int16_t>(values[i]);
      break;
    }
  }
}

void ReadWords(PinWord word, const void* samples, size_t count, double* values) {
  switch (word) {
    case PinWord::Float64:
      std::memcpy(values, samples, count * sizeof(double));
      break;
    case PinWord::Float32: {
      const auto* in = static_cast<const float*>(samples);
      for (size_t i = 0; i < count; ++i) values[i] = in[i];
      break;
    }
    case PinWord::Int32: {
      const auto* in = static_cast<const int32_t*>(samples);
      // A double holds every 32-bit integer exactly, so reading loses nothing.
      for (size_t i = 0; i < count; ++i) values[i] = in[i];
      break;
    }
    case PinWord::Int16: {
      const auto* in = static_cast<const int16_t*>(samples);
      for (size_t i = 0; i < count; ++i) values[i] = in[i];
      break;
    }
  }
}

}  // namespace quellin::hostdrivers
