// Arrays the audio thread keeps writing while other threads show them: the calibration scopes and
// the live copy of the impulse responses. Scalars (levels, progress, counters) are atomics in the
// plug-in object already; these helpers make the array exchanges race-free as well.
//
// Scopes: each trace is a ring, so a block costs only its own samples however long the trace is.
// A state word next to the array holds the write place (where the oldest value sits) and how many
// of the newest values are real; the older rest reads as zero, which is how an unconnected pin
// empties its trace at no cost. Elements are stored and loaded through std::atomic_ref (relaxed)
// and the state word is published with release order after them. A reader may get a trace that
// mixes two consecutive blocks, never a torn value.
// Impulse responses: during a run the estimation worker owns ImpulseResponse (the estimation
// rewrites it in place). After each evaluated period it copies it into the channel's display copy
// between two increments of a sequence counter (odd while writing); readers copy and retry until
// they saw an even, unchanged counter. Once the run is complete (RunComplete, acquire) or
// processing has stopped (the worker joined), ImpulseResponse itself may be read directly.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace shared {

// Relaxed element access for arrays shared with the audio thread.
inline void StoreShared(double* a, std::size_t i, double v) {
  std::atomic_ref<double>(a[i]).store(v, std::memory_order_relaxed);
}
inline double LoadShared(const double* a, std::size_t i) {
  return std::atomic_ref<double>(const_cast<double&>(a[i])).load(std::memory_order_relaxed);
}

// The scope state word: the write place in the low 32 bits, the count of real values above them.
// A word that does not fit the array (a trace just made anew with another length) counts as
// "write at 0, every value real": the new array is all zeros, so it reads the same.
struct ScopePlace {
  std::size_t Write = 0;
  std::size_t Valid = 0;
};
inline ScopePlace UnpackScope(uint64_t word, std::size_t length) {
  ScopePlace p{static_cast<std::size_t>(word & 0xFFFFFFFFu), static_cast<std::size_t>(word >> 32)};
  if (p.Write >= length) p.Write = 0;
  if (p.Valid > length) p.Valid = length;
  return p;
}
inline uint64_t PackScope(std::size_t write, std::size_t valid) {
  return (static_cast<uint64_t>(valid) << 32) | static_cast<uint64_t>(write);
}

// Appends x * scale to the trace (audio thread, the only writer); a block at least as long as the
// trace replaces it by the block's tail.
inline void WriteScope(std::vector<double>& scope, std::atomic<uint64_t>& state, const double* x,
                       std::size_t count, double scale) {
  const std::size_t length = scope.size();
  if (length == 0 || count == 0) return;
  double* s = scope.data();
  ScopePlace p = UnpackScope(state.load(std::memory_order_relaxed), length);
  if (count >= length) {
    const double* tail = x + (count - length);
    for (std::size_t i = 0; i < length; ++i) StoreShared(s, i, tail[i] * scale);
    p.Write = 0;
    p.Valid = length;
  } else {
    const std::size_t first = count < length - p.Write ? count : length - p.Write;
    for (std::size_t i = 0; i < first; ++i) StoreShared(s, p.Write + i, x[i] * scale);
    for (std::size_t i = first; i < count; ++i) StoreShared(s, i - first, x[i] * scale);
    p.Write = count < length - p.Write ? p.Write + count : count - first;
    p.Valid = p.Valid + count < length ? p.Valid + count : length;
  }
  state.store(PackScope(p.Write, p.Valid), std::memory_order_release);
}

// Empties the trace: it reads as zeros until new blocks arrive.
inline void ClearScope(std::atomic<uint64_t>& state) {
  state.store(PackScope(0, 0), std::memory_order_release);
}

// Copies the first min(count, scope.size()) values of the trace, oldest first, into out (window
// thread); returns the count copied.
inline std::size_t ReadScope(const std::vector<double>& scope, const std::atomic<uint64_t>& state,
                             double* out, std::size_t count) {
  const std::size_t length = scope.size();
  const std::size_t n = count < length ? count : length;
  if (n == 0) return 0;
  const ScopePlace p = UnpackScope(state.load(std::memory_order_acquire), length);
  const double* s = scope.data();
  const std::size_t hidden = length - p.Valid;  // older than anything written: zeros
  for (std::size_t i = 0; i < n; ++i) {
    if (i < hidden) {
      out[i] = 0.0;
      continue;
    }
    std::size_t at = p.Write + i;
    if (at >= length) at -= length;
    out[i] = LoadShared(s, at);
  }
  return n;
}

// The writer side of the display copy (the one writing thread): Begin makes the counter odd, End
// even again.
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
// Returns false when no consistent copy was obtained within the given tries (the writer kept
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

}  // namespace shared
