// Window-method FIR designs: the taps of the closed form, unit gain at the pass-band centre, and
// the arguments the design refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "Reference.h"
#include "dsp/Fir.h"

namespace {

using ref::Gain;

// Band edges are fractions of the sample rate. For high-pass rows hi is only a placeholder:
// neither the design call nor the reference formula uses it.
struct Case {
  double lo, hi;
  bool highPass;
  int len;
};

TEST(Fir, TapsAreTheNormalisedWindowedIdealResponse) {
  const Case cases[] = {{0.1, 0.3, false, 33}, {0.01, 0.2, false, 4097}, {0.05, 0.45, false, 9},
                        {0.2, 0.5, true, 17},  {10.0 / 48000, 0.5, true, 4097}};
  for (const Case& c : cases) {
    std::vector<double> taps(c.len);
    if (c.highPass)
      dsp::FirGenHighPass(c.lo, taps.data(), c.len);
    else
      dsp::FirGenBandPass(c.lo, c.hi, taps.data(), c.len);
    // The frequency where gain must be 1: for a band of 0.1 to 0.3 it is 0.2, while a high-pass is
    // normalised at 0.5, half the sample rate.
    const double centre = c.highPass ? 0.5 : 0.5 * (c.lo + c.hi);
    EXPECT_NEAR(Gain(taps, centre), 1.0, 1e-12) << c.lo << " " << c.len;
    const auto raw = ref::WindowedIdeal(c.lo, c.hi, c.highPass, c.len);
    const double scale = 1.0 / Gain(raw, centre);
    // The Hann factor 0.5 - 0.5*cos(2*pi*k/(len - 1)) vanishes at k = 0 and k = len - 1, so exact
    // zeros are expected whatever the scale.
    EXPECT_EQ(taps.front(), 0.0);
    EXPECT_EQ(taps.back(), 0.0);
    for (int k = 0; k < c.len; ++k) {
      EXPECT_NEAR(taps[k], raw[k] * scale, 1e-14);
      EXPECT_DOUBLE_EQ(taps[k], taps[c.len - 1 - k]);  // linear phase
    }
  }
}

TEST(Fir, PassesTheBandAndStopsOutside) {
  std::vector<double> bp(257), hp(257);
  dsp::FirGenBandPass(0.1, 0.3, bp.data(), 257);
  dsp::FirGenHighPass(0.1, hp.data(), 257);
  // Each probe lies at least 0.05 from a band edge, well clear of the transition that 257 windowed
  // taps leave.
  EXPECT_NEAR(Gain(bp, 0.15), 1.0, 1e-3);
  EXPECT_LT(Gain(bp, 0.02), 1e-3);
  EXPECT_LT(Gain(bp, 0.4), 1e-3);
  EXPECT_NEAR(Gain(hp, 0.3), 1.0, 1e-3);
  EXPECT_LT(Gain(hp, 0.02), 1e-3);
}

TEST(Fir, RefusedDesignsLeaveTheTaps) {
  // As long as the longest refused length, so a design that wrongly went ahead would change the
  // marker rather than overrun it.
  const std::vector<double> marker(17, 7.0);
  struct Refused {
    double lo, hi;
    bool highPass;
    int len;
  } cases[] = {{0.1, 0.3, false, 4},  {0.3, 0.3, false, 17}, {0.3, 0.1, false, 17},
               {0.0, 0.3, false, 17}, {0.1, 0.5, false, 17}, {0.5, 0.0, true, 17},
               {0.0, 0.0, true, 17},  {-0.1, 0.0, true, 17}, {0.1, 0.0, true, 16},
               {NAN, 0.3, false, 17}, {NAN, 0.0, true, 17}};
  // NaN compares false with everything, so those rows catch a range check that only looks for
  // values that are too small or too large.
  for (const auto& c : cases) {
    auto taps = marker;
    if (c.highPass)
      dsp::FirGenHighPass(c.lo, taps.data(), c.len);
    else
      dsp::FirGenBandPass(c.lo, c.hi, taps.data(), c.len);
    EXPECT_EQ(taps, marker) << c.lo << " " << c.hi << " " << c.len;
  }
  dsp::FirGenBandPass(0.1, 0.3, nullptr, 17);  // must not crash
}

}  // namespace
