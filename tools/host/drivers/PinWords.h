// Sample words of the host's pins: which format bits a pin carries, how a block of samples in the
// host's integer scale is written into a pin and read back out of one.
#pragma once

#include "host/Abi.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quellin::hostdrivers {

enum class PinWord { Float64, Float32, Int32, Int16 };

// Bytes per sample word.
size_t PinWordBytes(PinWord word);

// Format bits of a pin record that carries this word, as the host hands them to the plug-in
// (the integer and 32-bit float words come with the 0x01 bit that the "Pin Type" parameter asks for).
int32_t PinWordFormatBits(PinWord word);

// The word a pin record's format bits select, in the order the plug-in tests them; false when none.
bool PinWordFromFormatBits(int32_t bits, PinWord* word);

// "f64", "f32", "i32", "i16".
bool ParsePinWord(std::string_view text, PinWord* word);
const char* PinWordName(PinWord word);

// Full scale of the host's integer scale: 32768, or 2147483392 for 32-bit integer samples (type 2).
double FullScaleForSampleType(int sampleType);

// Stores count values into a pin buffer of the given word. Integer words round to nearest and
// saturate at the limits of the word, as a converter does.
void WriteWords(PinWord word, const double* values, size_t count, void* samples);

// Reads count words of a pin buffer as doubles.
void ReadWords(PinWord word, const void* samples, size_t count, double* values);

}  // namespace quellin::hostdrivers
