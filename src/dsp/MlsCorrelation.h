// The MLS impulse-response estimate: the periodic cross-correlation over the period L of a
// recorded period y with the played period x, normalised by the played amplitude A.
//
// The sequence's autocorrelation over L is L + 1 at lag 0 and -1 at every other lag, so with
// c = the circular cross-correlation of y with x over L, the system's response is exactly
//     h = (c / A^2 + S) / (L + 1),   S = the sum of all L values of c / A^2,
// whatever the length of the response against L (apart from its time aliasing) and whatever the
// output gain. A transform of L + 1 points is not a correlation over L and would miss both.
//
// When the played period is A times a rotation of the generator's sequence (every evaluated
// period of a run whose gain stays put), the correlation is the fast Hadamard transform of the
// recorded period scattered by the sequence's state permutation, read back through the lag
// permutation: one scatter, one transform of 2^m additions per level, irLen reads. Any other
// played period (a gain change within the period, a stimulus shorter than a period, a period cut
// from the silence) is correlated over L exactly through a zero-padded transform of 2(L + 1)
// points, with A^2 the played period's mean power. A silent played period gives a zero response.
//
// Made on the window thread; estimating allocates nothing and takes no lock.
#pragma once

#include <cstdint>
#include <memory>

#include "dsp/Fft.h"

namespace dsp {

class MlsCorrelator {
 public:
  // Builds the tables for order m (5 .. 20); false (and released) otherwise.
  bool Make(int order);
  void Release();
  bool Valid() const { return length_ > 0; }
  int Order() const { return order_; }
  int Length() const { return length_; }

  // How a played period relates to the sequence: set once per period by AnalysePlayed and
  // shared by every channel of that period.
  struct Played {
    enum Kind { Silent, Rotation, General } Form = Silent;
    double Gain = 0.0;   // Rotation: x[j] = Gain * p[(j + Shift) mod L]
    int Shift = 0;
    double Power = 0.0;  // General: the mean of x^2 over L
    double Sum = 0.0;    // General: the sum of x over L
  };

  // Looks at the L samples of the played period x. For the general form it also transforms x
  // with plan2 (length 2(L + 1), whose buffers it uses as work area).
  Played AnalysePlayed(const double* x, FftPlan& plan2);

  // IR[0 .. irLen-1] := s times h for the recorded period y (L samples), irLen limited to L.
  // Uses plan2's buffers as work area; plan2 must be the one given to AnalysePlayed.
  void Estimate(const Played& played, const double* y, double* IR, int irLen, double s,
                FftPlan& plan2);

 private:
  int order_ = 0;
  int length_ = 0;
  int polarity_ = 1;                      // p[j] = polarity * (-1)^b[j], b the linear sequence
  AlignedDoubles reference_;              // p: L values +1 / -1 from the all-+1 register
  std::unique_ptr<uint32_t[]> scatter_;   // L: sample i -> its state, the window b[i .. i+m-1]
  std::unique_ptr<uint32_t[]> gather_;    // L: lag t -> the state w with b[i+t] = <w, state i>
  std::unique_ptr<uint32_t[]> position_;  // 2^m: window of sign bits of p -> its position
  AlignedDoubles spectrum_;               // 2(L + 1) + 2: the played period's spectrum
};

// The unnormalised Walsh-Hadamard transform of 2^order values in place.
void HadamardTransform(double* a, int order);

}  // namespace dsp
