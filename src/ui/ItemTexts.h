// The texts of the pages' choice lists that depend on the sample rate: "MLS Order" items show the
// order and the sequence's duration, "Length" items the sweep length and its duration, each in
// seconds from one second up and in milliseconds below; "Index IRs Name" items the range of file
// indices they start.
#pragma once

#include <cstdint>
#include <string>

namespace ui {

// "%d (%.1fs)" or "%d (%.1fms)"; a non-positive rate gives a duration of 0.
std::string DurationItemText(int64_t shown, double samples, int32_t sampleRate);
std::string MlsOrderItemText(int order, int32_t sampleRate);
std::string SweepLengthItemText(int length, int32_t sampleRate);
// "%d-%d": first index and first index + 7.
std::string IndexItemText(int firstIndex);

constexpr int kMlsOrderFirst = 5, kMlsOrderLast = 20;
constexpr int kSweepLengthFirst = 32, kSweepLengthLast = 1048576;

}  // namespace ui
