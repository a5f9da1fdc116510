// The pin words of the processing routine: which format bit decides the word, how each word is
// read into doubles and written back (truncation toward zero, saturation, NaN), and clearing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/PinIo.h"
#include "host/Abi.h"

using namespace engine;

namespace {

PinFormat Pin(void* samples, int32_t format, int32_t count) {
  PinFormat p;
  std::memset(&p, 0, sizeof p);
  p.Samples = samples;
  p.Format = format;
  p.BlockLength = count;
  return p;
}

}  // namespace

// The first of 0x02, 0x04, 0x08, 0x20, 0x40 that is set decides the word; other bits do not.
TEST(PinIo, FirstFormatBitWins) {
  struct Case { int32_t Bits; PinWord Word; };
  for (const Case c : {Case{0x02, PinWord::Float64}, Case{0x04 | 0x01, PinWord::Int32},
                       Case{0x08 | 0x01, PinWord::Int16}, Case{0x20 | 0x01, PinWord::Float32},
                       Case{0x40, PinWord::Float64}, Case{0x04 | 0x02, PinWord::Float64},
                       Case{0x08 | 0x04, PinWord::Int32}, Case{0x20 | 0x08, PinWord::Int16},
                       Case{0x01, PinWord::Unknown}, Case{0x10 | 0x80, PinWord::Unknown}})
    EXPECT_EQ(PinWordOf(c.Bits), c.Word) << "bits " << c.Bits;
}

// Every word reads into doubles in the host's integer scale (16-bit words sign-extended).
TEST(PinIo, ReadsEveryWord) {
  int16_t i16[3] = {-32768, -1, 32767};
  int32_t i32[3] = {INT32_MIN, -7, INT32_MAX};
  float f32[3] = {-1.5f, 0.25f, 30000.5f};
  double f64[3] = {-2.5, 1e9, 3.0};
  double out[3];
  PinFormat p = Pin(i16, 0x08 | 0x01, 3);
  ReadPinSamples(p, out, 3);
  EXPECT_EQ(out[0], -32768.0); EXPECT_EQ(out[1], -1.0); EXPECT_EQ(out[2], 32767.0);
  p = Pin(i32, 0x04, 3);
  ReadPinSamples(p, out, 3);
  EXPECT_EQ(out[0], -2147483648.0); EXPECT_EQ(out[1], -7.0); EXPECT_EQ(out[2], 2147483647.0);
  p = Pin(f32, 0x20, 3);
  ReadPinSamples(p, out, 3);
  EXPECT_EQ(out[0], -1.5); EXPECT_EQ(out[1], 0.25); EXPECT_EQ(out[2], 30000.5);
  for (int32_t bits : {0x02, 0x40}) {
    p = Pin(f64, bits, 3);
    ReadPinSamples(p, out, 3);
    EXPECT_EQ(out[0], -2.5); EXPECT_EQ(out[1], 1e9); EXPECT_EQ(out[2], 3.0);
  }
}

// A word the routine does not know reads as silence, so a channel never shows what the channel
// before it left in the shared work array, and is never written.
TEST(PinIo, UnknownWordReadsSilenceAndIsNotWritten) {
  uint8_t raw[16];
  std::memset(raw, 0x5a, sizeof raw);
  double out[2] = {7.0, 8.0};
  PinFormat p = Pin(raw, 0x01, 2);
  ReadPinSamples(p, out, 2);
  EXPECT_EQ(out[0], 0.0);
  EXPECT_EQ(out[1], 0.0);
  const double src[2] = {1.0, 2.0};
  WritePinSamples(p, src, 2);
  ClearPinSamples(p, 0, 2);
  for (uint8_t b : raw) EXPECT_EQ(b, 0x5a);
}

// Integer words truncate toward zero and saturate at the word's limits instead of wrapping; NaN
// becomes 0; floats are stored as they are.
TEST(PinIo, WritesTruncateAndSaturate) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double src[8] = {1.9, -1.9, 32768.0, -40000.0, 3e9, -3e9, inf, nan};
  int16_t i16[8];
  PinFormat p = Pin(i16, 0x08 | 0x01, 8);
  WritePinSamples(p, src, 8);
  const int16_t want16[8] = {1, -1, 32767, -32768, 32767, -32768, 32767, 0};
  for (int k = 0; k < 8; ++k) EXPECT_EQ(i16[k], want16[k]) << k;
  int32_t i32[8];
  p = Pin(i32, 0x04 | 0x01, 8);
  WritePinSamples(p, src, 8);
  const int32_t want32[8] = {1, -1, 32768, -40000, INT32_MAX, INT32_MIN, INT32_MAX, 0};
  for (int k = 0; k < 8; ++k) EXPECT_EQ(i32[k], want32[k]) << k;
  float f32[2];
  p = Pin(f32, 0x20 | 0x01, 2);
  WritePinSamples(p, src, 2);
  EXPECT_EQ(f32[0], 1.9f);
  EXPECT_EQ(f32[1], -1.9f);
  double f64[2];
  p = Pin(f64, 0x40, 2);
  WritePinSamples(p, src, 2);
  EXPECT_EQ(f64[0], 1.9);
  EXPECT_EQ(f64[1], -1.9);
}

// Clearing uses the pin's own word size and touches only the asked range.
TEST(PinIo, ClearsInTheWordSize) {
  struct Case { int32_t Bits; int Bytes; };
  for (const Case c : {Case{0x02, 8}, Case{0x04, 4}, Case{0x08, 2}, Case{0x20, 4}, Case{0x40, 8}}) {
    std::vector<uint8_t> raw(8 * 8, 0xff);
    PinFormat p = Pin(raw.data(), c.Bits, 8);
    ClearPinSamples(p, 2, 3);
    for (int i = 0; i < 64; ++i) {
      const bool cleared = i >= 2 * c.Bytes && i < 5 * c.Bytes;
      ASSERT_EQ(raw[i], cleared ? 0 : 0xff) << "bits " << c.Bits << " byte " << i;
    }
  }
}

// Doubles too small for a normal float become silence on a float pin, never subnormal floats.
TEST(PinIo, FloatPinsGetNoSubnormals) {
  const double src[4] = {1e-39, -1e-42, 1.5e-38, 1e-300};
  float f32[4];
  PinFormat p = Pin(f32, 0x20 | 0x01, 4);
  WritePinSamples(p, src, 4);
  const float want[4] = {0.0f, 0.0f, 1.5e-38f, 0.0f};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(f32[k], want[k]) << k;
    EXPECT_NE(std::fpclassify(f32[k]), FP_SUBNORMAL) << k;
  }
}
