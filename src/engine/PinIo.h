// Conversion between the host's pin sample words and the doubles the processing routine works on.
// Values stay in the host's integer scale whatever the word type; only the word changes.
#pragma once

#include <cstdint>

struct PinFormat;

namespace engine {

// The sample word a pin's format bits select, tested in the order 0x02, 0x04, 0x08, 0x20, 0x40 (the
// first bit that is set wins). Unknown: none of those bits is set.
enum class PinWord { Unknown, Float64, Int32, Int16, Float32 };

PinWord PinWordOf(int32_t format);
int PinWordBytes(PinWord word);

// Converts count samples of the pin into dst. A pin whose word is unknown delivers silence (zeros),
// so that a channel never shows what the channel before it left in a shared work array.
void ReadPinSamples(const PinFormat& pin, double* dst, int count);

// Writes count doubles into the pin's words. Integer words are truncated toward zero and saturate at
// the limits of the word; NaN becomes 0. A pin whose word is unknown is left untouched.
void WritePinSamples(PinFormat& pin, const double* src, int count);

// Sets count samples of the pin, from sample index first on, to zero in its own word size
// (nothing for an unknown word).
void ClearPinSamples(PinFormat& pin, int first, int count);

}  // namespace engine
