// The conversion of a sample to a signed integer word that the processing routine's integer pins
// and the integer sample files share: truncation toward zero, saturation at the limits of the
// word instead of keeping only its low bits, and 0 for NaN. Allocates nothing and calls nothing.
#pragma once

#include <limits>

namespace dsp {

template <typename Int>
constexpr Int SaturateTruncate(double v) {
  constexpr double lo = static_cast<double>(std::numeric_limits<Int>::min());
  constexpr double hi = static_cast<double>(std::numeric_limits<Int>::max());
  if (!(v == v)) return 0;
  if (v <= lo) return std::numeric_limits<Int>::min();
  if (v >= hi) return std::numeric_limits<Int>::max();
  return static_cast<Int>(v);  // the conversion truncates toward zero
}

}  // namespace dsp
