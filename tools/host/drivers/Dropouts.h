// Dropouts of an audio stream, as the drivers count them.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace quellin::hostdrivers {

// Moments a stream went wrong: JACK's xruns (the recording lost or repeated samples there), or, on
// the loopback, processing calls that took longer than their block (a sound card would have
// dropped samples; the loopback only waits). Positions are in samples since Start, up to
// DropoutLog::Kept of them: enough that a busy stream's dropouts before a run (while it is set up)
// leave the positions of those in the run, which are what says whether the run was hit.
struct Dropouts {
  int64_t Count = 0;
  std::vector<int64_t> At;
  bool LostSamples = false;
};

// A fixed record of dropouts that an audio or notification thread fills without allocating.
class DropoutLog {
 public:
  void Note(int64_t at) {
    const int64_t n = Count_.fetch_add(1, std::memory_order_acq_rel);
    if (n < Kept) At_[static_cast<size_t>(n)].store(at, std::memory_order_release);
  }
  Dropouts Read(bool lostSamples) const {
    Dropouts d;
    d.LostSamples = lostSamples;
    d.Count = Count_.load(std::memory_order_acquire);
    for (int64_t i = 0; i < std::min(d.Count, Kept); ++i)
      d.At.push_back(At_[static_cast<size_t>(i)].load(std::memory_order_acquire));
    return d;
  }
  static constexpr int64_t Kept = 4096;

 private:
  std::atomic<int64_t> Count_{0};
  std::array<std::atomic<int64_t>, Kept> At_{};
};

}  // namespace quellin::hostdrivers
