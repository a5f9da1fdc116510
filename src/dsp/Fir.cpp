// Window-method FIR designs with a Hann window, normalised to gain 1 at the pass-band centre.
#include "dsp/Fir.h"

#include <cmath>
#include <vector>

namespace dsp {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Ideal band-pass (lo > 0) or high-pass (hi == 0.5 with highPass) impulse response at distance j
// from the centre, times the Hann window value of tap k.
struct Design {
  double lo = 0.0;
  double hi = 0.0;
  bool highPass = false;
  int len = 0;

  double Tap(int k) const {
    // Taps mirror each other exactly, so the phase is exactly linear.
    if (k > len - 1 - k) k = len - 1 - k;
    const double d = 0.5 * (len - 1);
    const double j = k - d;
    double ideal;
    if (j == 0.0) {
      ideal = highPass ? 1.0 - 2.0 * lo : 2.0 * (hi - lo);
    } else if (highPass) {
      ideal = -std::sin(2.0 * kPi * lo * j) / (kPi * j);
    } else {
      ideal = (std::sin(2.0 * kPi * hi * j) - std::sin(2.0 * kPi * lo * j)) / (kPi * j);
    }
    const double w = 0.5 - 0.5 * std::cos(2.0 * kPi * k / (len - 1));
    return ideal * w;
  }
};

// Writes the taps normalised to gain 1 at `centre` (fraction of fs), the gain of linear-phase
// taps h being the zero-phase response sum h[k]*cos(2*pi*f*(k - D)). Each tap and its term of
// the gain is computed once for a tap and its mirror image (the same values, as Tap mirrors
// them), into the output, and scaled there; a refused design leaves the output as it was.
bool Write(const Design& design, double centre, double* taps) {
  const int len = design.len;
  const double d = 0.5 * (len - 1);
  const int half = (len - 1) / 2;  // taps 0 .. half are computed, the others mirror them
  std::vector<double> h(static_cast<std::size_t>(len)), term(static_cast<std::size_t>(half) + 1);
  for (int k = 0; k <= half; ++k) {
    h[k] = design.Tap(k);
    term[k] = std::cos(2.0 * kPi * centre * (k - d));
  }
  double g = 0.0;
  for (int k = 0; k < len; ++k) {
    const int mirror = k > len - 1 - k ? len - 1 - k : k;
    h[k] = h[mirror];
    g += h[k] * term[mirror];
  }
  if (!std::isfinite(g) || g == 0.0) return false;
  const double scale = 1.0 / g;
  for (int k = 0; k < len; ++k) taps[k] = h[k] * scale;
  return true;
}

bool InOpenBand(double r) { return r > 0.0 && r < 0.5; }  // false for NaN

}  // namespace

void FirGenBandPass(double rLow, double rHigh, double* taps, int len) {
  if (!taps || len < 5 || !InOpenBand(rLow) || !InOpenBand(rHigh) || !(rLow < rHigh)) return;
  Design design{rLow, rHigh, false, len};
  Write(design, 0.5 * (rLow + rHigh), taps);
}

void FirGenHighPass(double rFreq, double* taps, int len) {
  if (!taps || len < 5 || len % 2 == 0 || !InOpenBand(rFreq)) return;
  Design design{rFreq, 0.5, true, len};
  Write(design, 0.5, taps);
}

}  // namespace dsp
