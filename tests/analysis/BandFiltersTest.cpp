// The band filters: the class 1 tolerance mask of octave and third-octave filters at the common
// rates, the bands each rate allows, and zero phase (the band signal of an impulse is centred on
// the impulse).
#include "analysis/BandFilters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using analysis::BandFilterBank;
using analysis::BandKind;

constexpr double kInf = std::numeric_limits<double>::infinity();

// Relative attenuation limits of a class 1 octave filter at the normalised frequencies G^x
// (G = 10^0.3), the same on both sides of the centre. Fractional-octave filters take the same
// limits at frequencies moved towards the centre: 1 + (G^(1/2b) - 1) / (G^(1/2) - 1) (Omega - 1).
struct MaskPoint {
  double Exponent;  // of G for an octave filter
  double MinDb, MaxDb;
};
constexpr MaskPoint kMask[] = {
    {0.0, -0.4, 0.4},   {0.125, -0.4, 0.5}, {0.25, -0.4, 0.7}, {0.375, -0.4, 1.4}, {0.5, -0.4, 5.3},
    {1.0, 16.6, kInf},  {2.0, 40.5, kInf},  {3.0, 60.0, kInf}, {4.0, 70.0, kInf},
};

double MaskFrequencyRatio(double exponent, int b) {
  const double G = std::pow(10.0, 0.3);
  const double octave = std::pow(G, exponent);
  return 1.0 + (std::pow(G, 1.0 / (2.0 * b)) - 1.0) / (std::sqrt(G) - 1.0) * (octave - 1.0);
}

// Every band of both kinds at 44.1, 48 and 96 kHz stays inside the mask on both sides, as far as
// the mask's frequencies lie below half the rate.
TEST(BandFilters, MeetClassOneMask) {
  for (double rate : {44100.0, 48000.0, 96000.0})
    for (BandKind kind : {BandKind::Octave, BandKind::Third}) {
      const BandFilterBank bank(kind, rate);
      const int b = kind == BandKind::Octave ? 1 : 3;
      for (size_t i = 0; i < bank.Bands().size(); ++i) {
        const double fm = bank.Bands()[i].Centre;
        for (const MaskPoint& p : kMask)
          for (int side : {1, -1}) {
            const double ratio = MaskFrequencyRatio(p.Exponent, b);
            const double f = side > 0 ? fm * ratio : fm / ratio;
            if (f >= rate / 2.0) continue;
            const double attenuation = -10.0 * std::log10(bank.ZeroPhaseGain(i, f));
            EXPECT_GE(attenuation, p.MinDb) << rate << " Hz, band " << bank.Bands()[i].Nominal << ", at " << f;
            EXPECT_LE(attenuation, p.MaxDb) << rate << " Hz, band " << bank.Bands()[i].Nominal << ", at " << f;
          }
        // The nominal band edges are 3 dB down.
        EXPECT_NEAR(-10.0 * std::log10(bank.ZeroPhaseGain(i, bank.Bands()[i].Upper)), 3.0, 0.1);
      }
    }
}

// The rate decides the top band: its upper edge must lie below half the rate.
TEST(BandFilters, BandsTheRateAllows) {
  struct Case {
    BandKind Kind;
    double Rate;
    size_t Count;
    double First, Last;
  };
  const Case cases[] = {
      {BandKind::Octave, 48000, 10, 31.5, 16000}, {BandKind::Octave, 44100, 9, 31.5, 8000},
      {BandKind::Third, 48000, 30, 25, 20000},    {BandKind::Third, 44100, 29, 25, 16000},
      {BandKind::Octave, 8000, 7, 31.5, 2000},
  };
  for (const Case& c : cases) {
    const auto bands = analysis::BandsFor(c.Kind, c.Rate);
    ASSERT_EQ(bands.size(), c.Count) << c.Rate;
    EXPECT_EQ(bands.front().Nominal, c.First);
    EXPECT_EQ(bands.back().Nominal, c.Last);
  }
  EXPECT_NEAR(analysis::BandsFor(BandKind::Octave, 48000)[5].Centre, 1000.0, 1e-9);
  EXPECT_EQ(analysis::BandName(3150), "3.15k");
  EXPECT_EQ(analysis::BandName(31.5), "31.5");
}

// Filtered forward and backward, an impulse in the middle of the signal gives band signals that
// peak at the impulse and are mirror images about it; a tone at the centre frequency passes at
// gain 1.
TEST(BandFilters, ZeroPhaseAndUnitGainAtTheCentre) {
  const double rate = 48000;
  BandFilterBank bank(BandKind::Octave, rate);
  const long n = 96000, at = 48000;
  std::vector<double> impulse(static_cast<size_t>(n), 0.0);
  impulse[static_cast<size_t>(at)] = 1.0;
  const auto bands = bank.Apply(impulse.data(), n);
  for (size_t b = 0; b < bands.size(); ++b) {
    const auto& y = bands[b];
    long peak = 0;
    for (long i = 0; i < n; ++i)
      if (std::fabs(y[static_cast<size_t>(i)]) > std::fabs(y[static_cast<size_t>(peak)])) peak = i;
    EXPECT_EQ(peak, at) << bank.Bands()[b].Nominal;
    for (long k = 1; k < 2000; k += 97)
      EXPECT_NEAR(y[static_cast<size_t>(at - k)], y[static_cast<size_t>(at + k)], 1e-9 * std::fabs(y[static_cast<size_t>(at)]));
  }
  for (size_t b : {size_t{2}, size_t{7}}) {
    const double f = bank.Bands()[b].Centre;
    std::vector<double> tone(static_cast<size_t>(n));
    for (long i = 0; i < n; ++i) tone[static_cast<size_t>(i)] = std::sin(2.0 * M_PI * f * i / rate);
    const auto y = bank.Apply(tone.data(), n)[b];
    double in = 0, out = 0;
    for (long i = n / 4; i < 3 * n / 4; ++i) in += tone[static_cast<size_t>(i)] * tone[static_cast<size_t>(i)], out += y[static_cast<size_t>(i)] * y[static_cast<size_t>(i)];
    EXPECT_NEAR(out / in, 1.0, 0.01) << f;
  }
}

}  // namespace
