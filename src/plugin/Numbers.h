// Limits of the settings and the conversions between seconds and sample counts that every setter
// shares. The conversions never divide by a rate below 1 and never turn an infinite or NaN value
// into an integer.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

constexpr int32_t kMaxSampleRate = 192000;
constexpr int32_t kMaxInitialSilence = 1048576;
constexpr int32_t kMaxIoLatency = 1048576;
constexpr int32_t kMaxSweepLength = 1048576;
constexpr int32_t kMaxIrLengthLimit = 65536;
constexpr int32_t kMaxSignalSeconds = 60;
// Largest sample count a length in seconds may give (a forced length skips the 60 s limit).
constexpr int32_t kMaxSampleCount = 1 << 30;
// Longest scope: 5 s at the highest rate, with room to spare.
constexpr int32_t kMaxScopeLength = 1 << 22;

// Clamps to lo .. hi, applying the upper bound first so that lo wins when the range is empty.
inline double ClampDouble(double x, double lo, double hi) { return std::max(lo, std::min(x, hi)); }
inline int32_t ClampInt(int32_t x, int32_t lo, int32_t hi) { return std::max(lo, std::min(x, hi)); }

// ceil(seconds * fs) limited to 0 .. limit. A count that went through seconds and back lands on
// itself: the product is lowered by a millionth of a sample before rounding up, so rounding noise
// of the division does not add a sample.
inline int32_t SecondsToSamples(double seconds, int32_t fs, int32_t limit) {
  const double v = seconds * static_cast<double>(fs);
  if (!(v > 0.0)) return 0;  // also NaN
  const double c = std::ceil(v - 1e-6);
  if (!(c < static_cast<double>(limit))) return limit;
  return c > 0.0 ? static_cast<int32_t>(c) : 0;
}

// samples / fs, 0 when fs is below 1.
inline double SamplesToSeconds(int64_t samples, int32_t fs) {
  return fs < 1 ? 0.0 : static_cast<double>(samples) / static_cast<double>(fs);
}

// min(20, floor(60*fs/N)); 0 when the rate is below 1.
inline int32_t MaxRepetitionsForRate(int32_t fs, int32_t n) {
  if (fs < 1 || n < 1) return 0;
  const double r = std::floor(60.0 * fs / n);
  return r >= 20.0 ? 20 : static_cast<int32_t>(r);
}

// The MLS periods an identification plays for its repetitions: one repetition plays a period
// ahead of the evaluated one, so that the room is in its steady state when that one starts
// (dsp::EvaluatedMlsPeriod).
inline int32_t MlsPeriodsPlayed(int32_t repetitions) { return repetitions == 1 ? 2 : repetitions; }

// The sum of the host's latencies, held to the latency setter's range.
inline int32_t LatencySum(int32_t in, int32_t out) {
  const int64_t s = static_cast<int64_t>(in) + out;
  return static_cast<int32_t>(std::clamp<int64_t>(s, 0, kMaxIoLatency));
}
