// Texts of the rate-dependent choice lists.
#include "ui/ItemTexts.h"

#include <cstdio>

namespace ui {

// Every duration goes through DurationItemText, which divides a sample count by the rate and picks
// the unit.
std::string DurationItemText(int64_t shown, double samples, int32_t sampleRate) {
  const double seconds = sampleRate > 0 ? samples / sampleRate : 0.0;
  char text[64];
  if (seconds >= 1.0)
    std::snprintf(text, sizeof text, "%lld (%.1fs)", static_cast<long long>(shown), seconds);
  else
    std::snprintf(text, sizeof text, "%lld (%.1fms)", static_cast<long long>(shown), seconds * 1000.0);
  return text;
}

// A sequence of order n has 2^n - 1 samples: order 10 at 48000 Hz is 1023 samples, shown as "10
// (21.3ms)".
std::string MlsOrderItemText(int order, int32_t sampleRate) {
  return DurationItemText(order, static_cast<double>((int64_t{1} << order) - 1), sampleRate);
}

std::string SweepLengthItemText(int length, int32_t sampleRate) {
  return DurationItemText(length, static_cast<double>(length), sampleRate);
}

// Ranges are inclusive, so 8 gives "8-15".
std::string IndexItemText(int firstIndex) {
  char text[32];
  std::snprintf(text, sizeof text, "%d-%d", firstIndex, firstIndex + 7);
  return text;
}

}  // namespace ui
