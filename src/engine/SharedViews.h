// Arrays the audio thread keeps writing while other threads show them: the calibration scopes and
// the live copy of the impulse responses. Scalars (levels, progress, counters) are atomics in the
// plug-in object already; these helpers make the array exchanges race-free as well.
//
// Scopes: every element is stored and loaded through std::atomic_ref (relaxed). A reader may get a
// trace that mixes two consecutive blocks, never a torn value.
// Impulse responses: during a run the audio thread owns ImpulseResponse (the estimation rewrites it
// in place). After each evaluated period it copies it into the channel's display copy between two
// increments of a sequence counter (odd while writing); readers copy and retry until they saw an
// even, unchanged counter. Once the run is complete (RunComplete, acquire) or processing has
// stopped, ImpulseResponse itself may be read directly.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine {

// Relaxed element access for arrays shared with the audio thread.
inline void StoreShared(double* a, std::size_t i, double v) {
  std::atomic_ref<double>(a[i]).store(v, std::memory_order_relaxed);
}
inline double LoadShared(const double* a, std::size_t i) {
  return std::atomic_ref<double>(const_cast<double&>(a[i])).load(std::memory_order_relaxed);
}

// Copies min(count, scope.size()) scope values into out (window thread); returns the count copied.
inline std::size_t ReadScope(const std::vector<double>& scope, double* out, std::size_t count) {
  const std::size_t n = count < scope.size() ? count : scope.size();
  for (std::size_t i = 0; i < n; ++i) out[i] = LoadShared(scope.data(), i);
  return n;
}

// The writer side of the display copy (audio thread): Begin makes the counter odd, End even again.
// The elements in between are stored with release order, so none of them can be seen before the
// odd counter; readers load them with acquire order, so the second look at the counter comes after
// all of them. No standalone fences: the thread sanitizer models these orders exactly.
inline void BeginPublish(std::atomic<uint32_t>& sequence) {
  sequence.fetch_add(1, std::memory_order_relaxed);
}
inline void PublishValue(double* a, std::size_t i, double v) {
  std::atomic_ref<double>(a[i]).store(v, std::memory_order_release);
}
inline void EndPublish(std::atomic<uint32_t>& sequence) {
  sequence.fetch_add(1, std::memory_order_release);
}

// Copies a consistent snapshot of a display copy into out (min(count, display.size()) values).
// Returns false when no consistent copy was obtained within the given tries (the audio thread kept
// rewriting it); out then holds the last attempt.
inline bool ReadPublished(const std::atomic<uint32_t>& sequence, const std::vector<double>& display,
                          double* out, std::size_t count, int tries = 64) {
  const std::size_t n = count < display.size() ? count : display.size();
  for (int t = 0; t < tries; ++t) {
    const uint32_t before = sequence.load(std::memory_order_acquire);
    if (before & 1u) continue;
    for (std::size_t i = 0; i < n; ++i)
      out[i] = std::atomic_ref<double>(const_cast<double&>(display[i]))
                   .load(std::memory_order_acquire);
    if (sequence.load(std::memory_order_relaxed) == before) return true;
  }
  return false;
}

}  // namespace engine
