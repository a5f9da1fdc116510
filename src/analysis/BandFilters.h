// Octave and one-third-octave band filters for the analysis of a response.
//
// Bands have base-ten mid-band frequencies fm = 1000 * 10^(3x / 10b) (b = 1 or 3); a band is
// kept when its upper edge fm * 10^(3 / 20b) lies below half the rate. Each filter is a
// sixth-order Butterworth band-pass (three biquads, bilinear transform with the edges prewarped)
// whose bandwidth is widened by (sqrt 2 - 1)^(-1/6), about 1.159, so that, run forward and then
// backward over the signal, it is 3 dB down at the nominal band edges. Forward-backward filtering squares the
// magnitude and cancels the phase: the band signal keeps the timing of the response, so a short
// low-frequency decay is not stretched by the filter's delay. Gain 1 (0 dB) at the centre of
// the band; the band signal has the length of the input and no delay.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace analysis {

enum class BandKind { Octave, Third };

struct Band {
  double Nominal = 0;  // the band's name: 125, 1000, 3150 ...
  double Centre = 0;   // exact mid-band frequency
  double Lower = 0, Upper = 0;
};

// The bands of a kind that the rate allows, low to high: octaves 31.5 Hz to 16 kHz, thirds
// 25 Hz to 20 kHz.
std::vector<Band> BandsFor(BandKind kind, double sampleRate);

// "125", "1k", "3.15k": the band's name as tables print it.
std::string BandName(double nominal);

// One biquad of a band filter: b0 + b1 z^-1 + b2 z^-2 over 1 + a1 z^-1 + a2 z^-2.
struct Biquad {
  double B0 = 1, B1 = 0, B2 = 0, A1 = 0, A2 = 0;
};

class BandFilterBank {
 public:
  BandFilterBank(BandKind kind, double sampleRate);
  ~BandFilterBank();
  BandFilterBank(BandFilterBank&&) noexcept;
  BandFilterBank& operator=(BandFilterBank&&) noexcept;

  const std::vector<Band>& Bands() const { return Bands_; }
  // The three biquads of band i (one pass).
  const std::vector<Biquad>& Sections(size_t band) const { return Sections_[band]; }
  // |H|^2 of band i at frequency f: the gain of forward-backward filtering (1 at the centre).
  double ZeroPhaseGain(size_t band, double frequency) const;
  // Every band's zero-phase filtered copy of x (n samples): out[band] has n samples. The work
  // array stays with the bank for the next response (one caller at a time).
  std::vector<std::vector<double>> Apply(const double* x, long n);

 private:
  struct Work;
  std::unique_ptr<Work> Work_;
  double Rate_;
  std::vector<Band> Bands_;
  std::vector<std::vector<Biquad>> Sections_;
  long Tail_ = 0;  // samples after the input over which the forward pass rings down by 60 dB
};

}  // namespace analysis
