// Band definitions, the Butterworth band-pass design and zero-phase filtering of all bands at
// once (the bands run side by side in vectors of four, which keeps every core's lanes busy).
#include "analysis/BandFilters.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <memory>

namespace analysis {

namespace {

constexpr double kPi = 3.14159265358979323846;
using Complex = std::complex<double>;

// The nominal names of the base-ten bands, from 25 Hz up in thirds of an octave.
constexpr double kNominal[] = {25,   31.5, 40,   50,   63,   80,   100,  125,   160,   200,   250,
                               315,  400,  500,  630,  800,  1000, 1250, 1600,  2000,  2500,  3150,
                               4000, 5000, 6300, 8000, 10000, 12500, 16000, 20000};

}  // namespace

std::vector<Band> BandsFor(BandKind kind, double sampleRate) {
  const int b = kind == BandKind::Octave ? 1 : 3;
  std::vector<Band> bands;
  const double edge = std::pow(10.0, 0.3 / (2.0 * b));
  // Third-octave index x = -16 (25 Hz) .. 13 (20 kHz); octaves take every third from 31.5 Hz.
  for (int x = -16; x <= 13; ++x) {
    if (kind == BandKind::Octave && (x + 15) % 3 != 0) continue;
    if (kind == BandKind::Octave && x > 12) continue;
    Band band;
    band.Nominal = kNominal[x + 16];
    band.Centre = 1000.0 * std::pow(10.0, 0.1 * x);
    band.Lower = band.Centre / edge;
    band.Upper = band.Centre * edge;
    if (band.Upper < sampleRate / 2.0) bands.push_back(band);
  }
  return bands;
}

std::string BandName(double nominal) {
  char text[32];
  if (nominal >= 1000.0) std::snprintf(text, sizeof text, "%gk", nominal / 1000.0);
  else std::snprintf(text, sizeof text, "%g", nominal);
  return text;
}

BandFilterBank::BandFilterBank(BandKind kind, double sampleRate) : Rate_(sampleRate), Bands_(BandsFor(kind, sampleRate)) {
  const double widen = std::pow(std::sqrt(2.0) - 1.0, -1.0 / 6.0);
  const double c = 2.0 * Rate_;
  double slowest = 0.0;  // the largest pole radius of the bank
  for (const Band& band : Bands_) {
    // Prewarped edges: the analog band-pass has exactly the digital edges' shape there.
    const double w1 = c * std::tan(kPi * band.Lower / Rate_), w2 = c * std::tan(kPi * band.Upper / Rate_);
    const double w0 = std::sqrt(w1 * w2), bw = widen * (w2 - w1);
    // Third-order Butterworth low-pass poles, each turned into two band-pass poles, then mapped
    // by the bilinear transform.
    std::vector<Complex> complexPoles, realPoles;
    for (int k = 0; k < 3; ++k) {
      const Complex pb = std::polar(1.0, kPi * (2.0 * k + 4.0) / 6.0) * bw;
      const Complex root = std::sqrt(pb * pb - 4.0 * w0 * w0);
      for (const Complex s : {(pb + root) / 2.0, (pb - root) / 2.0}) {
        const Complex z = (c + s) / (c - s);
        if (std::fabs(z.imag()) < 1e-9 * std::abs(z)) realPoles.push_back(z.real());
        else if (z.imag() > 0) complexPoles.push_back(z);  // its conjugate comes from the conjugate pole
      }
    }
    // Each biquad: zeros at z = 1 and z = -1, and a pole with its conjugate or two real poles.
    std::vector<Biquad> sections;
    auto add = [&](double a1, double a2, double radius) {
      Biquad q;
      q.B0 = 1.0, q.B1 = 0.0, q.B2 = -1.0, q.A1 = a1, q.A2 = a2;
      sections.push_back(q);
      slowest = std::max(slowest, radius);
    };
    for (const Complex& z : complexPoles) add(-2.0 * z.real(), std::norm(z), std::abs(z));
    std::sort(realPoles.begin(), realPoles.end(), [](const Complex& a, const Complex& b) { return a.real() < b.real(); });
    for (size_t i = 0; i + 1 < realPoles.size(); i += 2) {
      const double r1 = realPoles[i].real(), r2 = realPoles[i + 1].real();
      add(-(r1 + r2), r1 * r2, std::max(std::fabs(r1), std::fabs(r2)));
    }
    // Gain 1 at the digital image of the analog centre, shared evenly among the sections.
    const double centre = std::atan(w0 / c) * 2.0;  // radians per sample
    const Complex zc = std::polar(1.0, -centre);
    double gain = 1.0;
    for (const Biquad& q : sections)
      gain *= std::abs((q.B0 + q.B1 * zc + q.B2 * zc * zc) / (1.0 + q.A1 * zc + q.A2 * zc * zc));
    const double share = std::pow(gain, -1.0 / static_cast<double>(sections.size()));
    for (Biquad& q : sections) q.B0 *= share, q.B1 *= share, q.B2 *= share;
    Sections_.push_back(sections);
  }
  if (slowest > 0.0 && slowest < 1.0) Tail_ = static_cast<long>(std::ceil(std::log(1e-3) / std::log(slowest)));
}

double BandFilterBank::ZeroPhaseGain(size_t band, double frequency) const {
  const Complex z = std::polar(1.0, -2.0 * kPi * frequency / Rate_);
  double power = 1.0;
  for (const Biquad& q : Sections_[band])
    power *= std::norm((q.B0 + q.B1 * z + q.B2 * z * z) / (1.0 + q.A1 * z + q.A2 * z * z));
  return power * power;
}

namespace {

// Four bands side by side.
typedef double Lanes __attribute__((vector_size(32)));

// Arrays of lanes are allocated through these types: a vector type itself, as a template
// argument, loses its alignment, which the wider instructions need.
struct alignas(32) LaneSection {
  Lanes B0, B2, A1, A2;  // b1 is 0 in every band-pass section
};
struct alignas(32) LaneBox {
  Lanes V;
};

// The passes run every group of four bands for each sample, so that the groups' recursions
// overlap (transposed direct form II). They are built twice, for processors with AVX2 and FMA
// (where a group is one instruction wide) and for the rest; the loader picks one. Not under the
// thread sanitizer: the loader runs the picking code before the sanitizer's runtime is set up,
// and the instrumented picker crashes every program that links it.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define QUELLIN_LANE_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define QUELLIN_LANE_CLONES
#endif

// One pass over `count` samples of every group: forward from x (n samples, then zeros) into
// data[i * groups + g], or backward over data in place.
QUELLIN_LANE_CLONES
void RunPass(const LaneSection* sections, size_t groups, size_t perGroup, long count, const double* x, long n,
             LaneBox* data, bool backward) {
  std::vector<LaneBox> s1(groups * perGroup), s2(groups * perGroup);
  for (long step = 0; step < count; ++step) {
    const long i = backward ? count - 1 - step : step;
    const double sample = !backward && i < n ? x[i] : 0.0;
    for (size_t g = 0; g < groups; ++g) {
      LaneBox& slot = data[static_cast<size_t>(i) * groups + g];
      Lanes v = backward ? slot.V : Lanes{sample, sample, sample, sample};
      for (size_t k = g * perGroup; k < (g + 1) * perGroup; ++k) {
        const LaneSection& q = sections[k];
        const Lanes y = q.B0 * v + s1[k].V;
        s1[k].V = s2[k].V - q.A1 * y;
        s2[k].V = q.B2 * v - q.A2 * y;
        v = y;
      }
      slot.V = v;
    }
  }
}

}  // namespace

struct BandFilterBank::Work {
  std::unique_ptr<LaneBox[]> Lanes;
  size_t Size = 0;
};

BandFilterBank::~BandFilterBank() = default;
BandFilterBank::BandFilterBank(BandFilterBank&&) noexcept = default;
BandFilterBank& BandFilterBank::operator=(BandFilterBank&&) noexcept = default;

std::vector<std::vector<double>> BandFilterBank::Apply(const double* x, long n) {
  const size_t bands = Bands_.size();
  std::vector<std::vector<double>> result(bands, std::vector<double>(static_cast<size_t>(std::max(0L, n)), 0.0));
  if (bands == 0 || n <= 0) return result;
  const size_t groups = (bands + 3) / 4;
  const size_t perBand = Sections_.front().size();
  // Sections of group g, section k at g * perBand + k; a lane without a band passes nothing.
  std::vector<LaneSection> sections(groups * perBand);
  for (size_t b = 0; b < groups * 4; ++b)
    for (size_t k = 0; k < perBand; ++k) {
      LaneSection& q = sections[(b / 4) * perBand + k];
      const Biquad f = b < bands ? Sections_[b][k] : Biquad{0, 0, 0, 0, 0};
      q.B0[b % 4] = f.B0, q.B2[b % 4] = f.B2, q.A1[b % 4] = f.A1, q.A2[b % 4] = f.A2;
    }
  // Forward over the input and the tail it rings into, then backward over that in place (each
  // sample is read before its place is written).
  const long total = n + Tail_;
  // Every element is written by the forward pass before it is read.
  if (!Work_) Work_ = std::make_unique<Work>();
  const size_t size = static_cast<size_t>(total) * groups;
  if (Work_->Size < size) Work_->Lanes.reset(new LaneBox[size]), Work_->Size = size;
  LaneBox* work = Work_->Lanes.get();
  RunPass(sections.data(), groups, perBand, total, x, n, work, false);
  RunPass(sections.data(), groups, perBand, total, x, n, work, true);
  for (long i = 0; i < n; ++i) {
    const LaneBox* row = &work[static_cast<size_t>(i) * groups];
    for (size_t b = 0; b < bands; ++b) result[b][static_cast<size_t>(i)] = row[b / 4].V[b % 4];
  }
  return result;
}

}  // namespace analysis
