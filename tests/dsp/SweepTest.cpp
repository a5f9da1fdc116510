// The sine sweeps: the chirp's instantaneous frequency, the magnitude law, fades and sizes of the
// frequency-domain sweep, and the playback of R repetitions.
#include <gtest/gtest.h>

#include <fftw3.h>

#include <cmath>
#include <complex>
#include <vector>

#include "Reference.h"
#include "dsp/Fft.h"
#include "dsp/Sweep.h"

namespace {

using ref::kPi;

dsp::SweepParams Params(int law, int N, int fs, double f1, double f2, double A) {
  dsp::SweepParams p;
  p.Law = law;
  p.SampleRate = fs;
  p.LowFrequency = f1;
  p.HighFrequency = f2;
  p.Duration = static_cast<double>(N) / fs;
  p.Amplitude = A;
  return p;
}

// The frequency a chirp from f1 to f2 over T has at time t, by its definition.
double InstantaneousFrequency(const dsp::SweepParams& p, double t) {
  const double T = p.Duration, f1 = p.LowFrequency, f2 = p.HighFrequency;
  if (p.Law == dsp::kLinearSweep) return f1 + (f2 - f1) * t / T;
  return f1 * std::pow(f2 / f1, t / T);
}

// Mean of the instantaneous frequency over [a, b] by Simpson's rule.
double MeanFrequency(const dsp::SweepParams& p, double a, double b) {
  const int m = 32;
  const double h = (b - a) / m;
  double sum = InstantaneousFrequency(p, a) + InstantaneousFrequency(p, b);
  for (int i = 1; i < m; ++i) sum += (i % 2 ? 4.0 : 2.0) * InstantaneousFrequency(p, a + i * h);
  return sum * h / 3.0 / (b - a);
}

// Between two successive zero crossings the phase advances by pi, so the mean frequency over that
// half cycle is 1/(2*(tb - ta)); checked against the definition of a linear and an exponential
// chirp wherever the chirp is slow enough for the crossings to be placed by interpolation.
TEST(TimeDomainSweep, InstantaneousFrequencyFollowsTheLaw) {
  const struct {
    int law, N, fs;
    double f1, f2;
  } cases[] = {{dsp::kLogarithmicSweep, 16384, 48000, 10.0, 24000.0},
               {dsp::kLogarithmicSweep, 65536, 44100, 50.0, 5000.0},
               {dsp::kLinearSweep, 32768, 48000, 100.0, 2000.0},
               {dsp::kLinearSweep, 16384, 48000, 10.0, 24000.0}};
  for (const auto& c : cases) {
    const auto p = Params(c.law, c.N, c.fs, c.f1, c.f2, 1.0);
    std::vector<double> s(c.N);
    for (int i = 0; i < c.N; ++i) s[i] = dsp::NextTimeDomainSweepSample(i, p);
    EXPECT_EQ(s[0], 0.0);  // every repetition starts at phase 0
    std::vector<double> crossings;
    for (int i = 0; i + 1 < c.N; ++i)
      if ((s[i] < 0) != (s[i + 1] < 0) && s[i] != 0.0)
        crossings.push_back((i + s[i] / (s[i] - s[i + 1])) / c.fs);
    int checked = 0;
    for (size_t j = 1; j < crossings.size(); ++j) {
      const double ta = crossings[j - 1], tb = crossings[j];
      if (InstantaneousFrequency(p, tb) > c.fs / 32.0) break;
      const double want = MeanFrequency(p, ta, tb);
      ASSERT_NEAR(0.5 / (tb - ta), want, 1e-3 * want) << c.law << " " << c.f1 << " t=" << ta;
      ++checked;
    }
    EXPECT_GT(checked, 20);
  }
}

// With equal limits the logarithmic chirp is silent and the linear one a steady tone at f1.
TEST(TimeDomainSweep, EqualLimits) {
  const double A = 1000.0;
  const auto lg = Params(dsp::kLogarithmicSweep, 1024, 48000, 440.0, 440.0, A);
  const auto ln = Params(dsp::kLinearSweep, 1024, 48000, 440.0, 440.0, A);
  for (int i = 0; i < 1024; i += 7) {
    EXPECT_EQ(dsp::NextTimeDomainSweepSample(i, lg), 0.0);
    EXPECT_NEAR(dsp::NextTimeDomainSweepSample(i, ln), A * std::sin(2 * kPi * 440.0 * i / 48000),
                1e-9 * A);
  }
  EXPECT_EQ(dsp::NextTimeDomainSweepSample(5, Params(dsp::kLinearSweep, 1024, 0, 10, 20, A)), 0.0);
}

TEST(Sweep, NextPowerOfTwo) {
  const std::pair<int, int> cases[] = {{-3, 1},      {0, 1},        {1, 1},
                                       {2, 2},       {3, 4},        {32, 32},
                                       {33, 64},     {16383, 16384}, {1048576, 1048576},
                                       {1048577, 2097152}};
  for (auto [a, want] : cases) EXPECT_EQ(dsp::NextPowerOfTwo(a), want) << a;
}

// The sizes of the frequency-domain sweep: the reference bin, the 20 Hz bin, the rotation and the
// fade lengths.
TEST(FrequencyDomainSweep, Figures) {
  const auto lg = dsp::SweepFigures(16384, 48000, dsp::kLogarithmicSweep);
  EXPECT_EQ(lg.Kref, 420);
  EXPECT_EQ(lg.Klo, 6);
  EXPECT_EQ(lg.Rotation, 819);
  EXPECT_EQ(lg.FadeIn, 8192);
  EXPECT_EQ(lg.FadeOut, 163);
  EXPECT_EQ(dsp::SweepFigures(16384, 48000, dsp::kLinearSweep).FadeIn, 819);
  const auto small = dsp::SweepFigures(32, 48000, dsp::kLogarithmicSweep);
  EXPECT_EQ(small.FadeOut, 0);
  EXPECT_EQ(small.FadeIn, 16);
  EXPECT_EQ(small.Klo, 1);  // 20 Hz falls below bin 1
  EXPECT_EQ(dsp::SweepFigures(32, 48000, dsp::kLinearSweep).FadeIn, 1);
  // kref never passes bin N/2.
  for (int N : {32, 1024, 1048576})
    for (int fs : {1, 8000, 48000, 192000})
      EXPECT_LE(dsp::SweepFigures(N, fs, dsp::kLogarithmicSweep).Kref, N / 2) << N << " " << fs;
}

// |DFT| of a buffer, bins 0 .. N/2, by a plain FFTW transform.
std::vector<double> Magnitudes(const std::vector<double>& x) {
  const int N = static_cast<int>(x.size());
  std::vector<double> in = x;
  std::vector<std::complex<double>> out(N / 2 + 1);
  fftw_plan plan = fftw_plan_dft_r2c_1d(N, in.data(), reinterpret_cast<fftw_complex*>(out.data()),
                                        FFTW_ESTIMATE);
  fftw_execute(plan);
  fftw_destroy_plan(plan);
  std::vector<double> m(N / 2 + 1);
  for (int k = 0; k <= N / 2; ++k) m[k] = std::abs(out[k]);
  return m;
}

std::vector<double> Synthesise(int N, int law, int fs, double A, bool fade) {
  dsp::FftPlan plan(dsp::FftOrder(N));
  std::vector<double> buf(N, 5.0);
  EXPECT_TRUE(dsp::MakeFrequencyDomainSweep(buf.data(), N, law, fs, A, fade, &plan));
  return buf;
}

// Without fades the sweep's spectrum has exactly the prescribed magnitude: logarithmic
// sqrt(N/2)*A at the reference bin 420, falling as 1/sqrt(k) (3 dB per octave) above the 20 Hz
// bin 6 and flat below it; linear sqrt(N/2)*A everywhere. Bin N/2 keeps only a cosine share.
TEST(FrequencyDomainSweep, MagnitudeLaw) {
  const int N = 16384, fs = 48000, h = N / 2;
  const double A = 8000.0, top = std::sqrt(N / 2.0) * A;
  const auto lg = Magnitudes(Synthesise(N, dsp::kLogarithmicSweep, fs, A, false));
  EXPECT_NEAR(lg[420], top, 1e-9 * top);
  for (int k = 6; k < h; ++k) ASSERT_NEAR(lg[k], top * std::sqrt(420.0 / k), 1e-9 * top) << k;
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(lg[k], lg[6], 1e-9 * top) << k;
  EXPECT_LE(lg[h], top * std::sqrt(420.0 / h) * (1 + 1e-9));
  EXPECT_NEAR(20 * std::log10(lg[2000] / lg[1000]), -3.0103, 1e-6);

  const auto ln = Magnitudes(Synthesise(N, dsp::kLinearSweep, fs, A, false));
  for (int k = 0; k < h; ++k) ASSERT_NEAR(ln[k], top, 1e-9 * top) << k;
}

// Sample position where the energy of the bins k0-w .. k0+w of x peaks.
int BandPeak(const std::vector<double>& x, int k0, int w) {
  const int N = static_cast<int>(x.size());
  std::vector<double> in = x;
  std::vector<std::complex<double>> bins(N / 2 + 1);
  auto* c = reinterpret_cast<fftw_complex*>(bins.data());
  fftw_plan fwd = fftw_plan_dft_r2c_1d(N, in.data(), c, FFTW_ESTIMATE);
  fftw_execute(fwd);
  fftw_destroy_plan(fwd);
  // An analytic band: only positive frequencies, so |signal| is the envelope.
  std::vector<std::complex<double>> full(N), out(N);
  for (int k = k0 - w; k <= k0 + w; ++k) full[k] = bins[k];
  fftw_plan inv = fftw_plan_dft_1d(N, reinterpret_cast<fftw_complex*>(full.data()),
                                   reinterpret_cast<fftw_complex*>(out.data()), FFTW_BACKWARD,
                                   FFTW_ESTIMATE);
  fftw_execute(inv);
  fftw_destroy_plan(inv);
  int best = 0;
  for (int i = 1; i < N; ++i)
    if (std::abs(out[i]) > std::abs(out[best])) best = i;
  return best;
}

// The group delay puts each frequency at its place in time: the linear sweep runs from DC at the
// start to fs/2 at the end (bin k near sample 2k); the logarithmic one also rises steadily.
TEST(FrequencyDomainSweep, FrequenciesArriveInOrder) {
  const int N = 16384, fs = 48000;
  const auto ln = Synthesise(N, dsp::kLinearSweep, fs, 1.0, false);
  for (int k0 : {1024, 2048, 4096, 6144}) EXPECT_NEAR(BandPeak(ln, k0, 32), 2 * k0, N / 128) << k0;
  const auto lg = Synthesise(N, dsp::kLogarithmicSweep, fs, 1.0, true);
  int last = -1;
  for (int k0 : {40, 160, 640, 2560, 7000}) {
    const int at = BandPeak(lg, k0, 8);
    EXPECT_GT(at, last) << k0;
    last = at;
  }
}

// The fades: the faded sweep is the unfaded one times a ramp from 0 rising by 1/nIn for nIn
// samples and, over the last nOut samples, falling by 1/nOut to 0; at N = 32 there is no fade-out
// and the linear sweep's fade-in is only its first sample set to 0.
TEST(FrequencyDomainSweep, Fades) {
  const struct {
    int N, law, nIn, nOut;
  } cases[] = {{16384, dsp::kLogarithmicSweep, 8192, 163},
               {16384, dsp::kLinearSweep, 819, 163},
               {32, dsp::kLogarithmicSweep, 16, 0},
               {32, dsp::kLinearSweep, 1, 0}};
  for (const auto& c : cases) {
    const auto plain = Synthesise(c.N, c.law, 48000, 1000.0, false);
    const auto faded = Synthesise(c.N, c.law, 48000, 1000.0, true);
    for (int i = 0; i < c.N; ++i) {
      double w = 1.0;
      if (i < c.nIn) w = static_cast<double>(i) / c.nIn;
      if (i >= c.N - c.nOut) w = static_cast<double>(c.N - 1 - i) / c.nOut;
      ASSERT_NEAR(faded[i], plain[i] * w, 1e-9 * 1000.0) << c.N << " " << c.law << " " << i;
    }
    EXPECT_EQ(faded[0], 0.0);
  }
}

// Without the length-N plan the buffer is left zeroed; with a sample rate below 1 it is untouched.
TEST(FrequencyDomainSweep, NeedsThePlanAndARate) {
  std::vector<double> buf(64, 5.0);
  dsp::FftPlan wrong(5);
  EXPECT_FALSE(dsp::MakeFrequencyDomainSweep(buf.data(), 64, 1, 48000, 1.0, true, nullptr));
  EXPECT_EQ(buf, std::vector<double>(64, 0.0));
  buf.assign(64, 5.0);
  EXPECT_FALSE(dsp::MakeFrequencyDomainSweep(buf.data(), 64, 1, 48000, 1.0, true, &wrong));
  EXPECT_EQ(buf, std::vector<double>(64, 0.0));
  buf.assign(64, 5.0);
  dsp::FftPlan plan(6);
  EXPECT_FALSE(dsp::MakeFrequencyDomainSweep(buf.data(), 64, 1, 0, 1.0, true, &plan));
  EXPECT_EQ(buf, std::vector<double>(64, 5.0));
}

// Playback: after the silence, R repetitions of N samples back to back, each restarting the
// chirp, then zeros for as long as the host goes on.
TEST(SweepPlayback, SilenceThenExactlyRRepetitions) {
  const int N = 32, R = 3, silence = 45, block = 16;
  const auto p = Params(dsp::kLogarithmicSweep, N, 48000, 100.0, 20000.0, 1000.0);
  std::vector<double> buffer(N);
  for (int i = 0; i < N; ++i) buffer[i] = i + 1.0;
  const double* sources[] = {nullptr, buffer.data()};
  for (const double* source : sources) {
    int countdown = silence, pos = 0, rep = 0;
    std::vector<double> out;
    for (int b = 0; b < 12; ++b) {
      double buf[block];
      dsp::SweepIdentificationBlock(buf, block, countdown, pos, rep, N, R, source, p);
      out.insert(out.end(), buf, buf + block);
    }
    for (int i = 0; i < int(out.size()); ++i) {
      double want = 0.0;
      if (i >= silence && i < silence + R * N) {
        const int q = (i - silence) % N;
        want = source ? buffer[q] : dsp::NextTimeDomainSweepSample(q, p);
      }
      ASSERT_EQ(out[i], want) << i;
    }
    EXPECT_EQ(rep, R);
    EXPECT_EQ(dsp::NextSweepSample(pos, rep, N, R, source, p), 0.0);
  }
}

}  // namespace
