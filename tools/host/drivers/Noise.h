// White Gaussian noise for the simulated rooms: deterministic for a seed, and free of allocation
// and system calls, so it may run on an audio thread.
#pragma once

#include <cmath>
#include <cstdint>

namespace quellin::hostdrivers {

class WhiteNoise {
 public:
  explicit WhiteNoise(uint64_t seed = 0x5eed) : State_(seed ? seed : 1) {}

  // One sample of unit variance (xorshift64* feeding Box-Muller).
  double Next() {
    if (HaveSpare_) {
      HaveSpare_ = false;
      return Spare_;
    }
    const double u1 = Uniform(), u2 = Uniform();
    const double radius = std::sqrt(-2.0 * std::log(u1));
    const double angle = 6.283185307179586 * u2;
    Spare_ = radius * std::sin(angle);
    HaveSpare_ = true;
    return radius * std::cos(angle);
  }

 private:
  double Uniform() {  // (0, 1)
    State_ ^= State_ >> 12;
    State_ ^= State_ << 25;
    State_ ^= State_ >> 27;
    const uint64_t r = State_ * 0x2545F4914F6CDD1DULL;
    return (static_cast<double>(r >> 11) + 0.5) * (1.0 / 9007199254740992.0);
  }

  uint64_t State_;
  bool HaveSpare_ = false;
  double Spare_ = 0.0;
};

}  // namespace quellin::hostdrivers
