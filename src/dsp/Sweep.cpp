// The sine sweep: closed-form chirp, frequency-domain synthesis and playback of R repetitions.
#include "dsp/Sweep.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace dsp {

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 6.283185307179586;

// n & (n - 1) clears the lowest set bit: 8 & 7 is 0, but 12 & 11 is 8. The test n > 0 keeps out 0,
// which would pass otherwise.
bool IsPowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }
}  // namespace

double NextTimeDomainSweepSample(int p, const SweepParams& sweep) {
  const double T = sweep.Duration;
  const double f1 = sweep.LowFrequency;
  const double f2 = sweep.HighFrequency;
  // Written as !(T > 0.0) so that a NaN duration is turned away too.
  if (sweep.SampleRate < 1 || !(T > 0.0)) return 0.0;
  const double t = static_cast<double>(p) / sweep.SampleRate;
  double s;
  if (sweep.Law == kLinearSweep) {
    // The phase is the integral of 2*pi*(f1 + (f2-f1)*t/T), so the momentary frequency moves from
    // f1 at t = 0 to f2 at t = T.
    s = std::sin(kTwoPi * f1 * t + (kTwoPi * (f2 - f1) / T) * (t * t / 2.0));
  } else {
    // Equal frequencies would make ln zero, and it is a divisor below.
    if (f1 == f2 || !(f1 > 0.0) || !(f2 > 0.0)) return 0.0;
    const double ln = std::log(f2 / f1);
    const double K = ((T + T) * kPi * f1) / ln;
    const double Lc = T / ln;
    // K/Lc is 2*pi*f1, so the momentary frequency is f1*exp(t/Lc), reaching f2 at t = T.
    s = std::sin((std::exp(t / Lc) - 1.0) * K);
  }
  if (!std::isfinite(s)) return 0.0;
  return sweep.Amplitude * s;
}

int NextPowerOfTwo(int a) {
  int p = 1;
  while (p < a && p < (1 << 30)) p <<= 1;
  // The 2^30 limit in the loop stops the shift before it could overflow an int.
  return p;
}

FrequencyDomainSweepFigures SweepFigures(int N, int fs, int law) {
  FrequencyDomainSweepFigures f;
  if (N < 4 || fs < 1) return f;
  const int h = N / 2;
  if (law != kLinearSweep) {
    const double t0 = 1.0 / N;
    const double v = 0.5 * fs;
    const double aref = std::pow(10.0, 0.85 * std::log10(v / t0));
    // As t0 is 1/N, this comes to aref/fs. For N = 65536 and fs = 48000 it gives bin 1367, about 1
    // kHz, and the line below gives Klo = 27.
    f.Kref = static_cast<int>(std::floor((aref * t0 / fs) * N));
    f.Klo = static_cast<int>(std::floor((20.0 / fs) * N));
    // Short sweeps round down to bin 0 (N = 1024 at 48000 Hz gives 0.43), and the magnitude
    // recurrence divides by k.
    if (f.Klo == 0) f.Klo = 1;
    // Low sample rates put the 20 Hz bin above fs/2; the magnitude arrays end at bin h.
    f.Kref = std::clamp(f.Kref, 1, h);
    f.Klo = std::min(f.Klo, h);
    f.Rotation = N / 20;
    f.FadeIn = static_cast<int>(std::floor(N * 0.5));
  } else {
    f.FadeIn = static_cast<int>(std::floor(N * 0.05));
  }
  f.FadeOut = static_cast<int>(std::floor(N * 0.01));
  return f;
}

bool MakeFrequencyDomainSweep(double* sweepBuffer, int N, int law, int fs, double amplitude,
                              bool fade, FftPlan* plan) {
  if (!sweepBuffer || N < 1 || fs < 1) return false;
  std::fill(sweepBuffer, sweepBuffer + N, 0.0);
  if (N < 4 || !IsPowerOfTwo(N) || !plan || !plan->Valid() || plan->Length() != N) return false;

  const int h = N / 2;
  const double df = static_cast<double>(fs) / N;
  const double T = static_cast<double>(N) / fs;
  const FrequencyDomainSweepFigures fig = SweepFigures(N, fs, law);
  std::vector<double> M(h + 1), Ph(h + 1), S(N), W(N);

  // Magnitude.
  const double top = std::sqrt(static_cast<double>(N / 2)) * amplitude;
  if (law == kLinearSweep) {
    std::fill(M.begin(), M.end(), top);
  } else {
    // The steps multiply out to M[k] = top*sqrt(kref/k), a fall of 3 dB per octave: half of top at
    // 4*kref. Below klo the magnitude is held level.
    const int kref = fig.Kref, klo = fig.Klo;
    M[kref] = top;
    for (int k = kref + 1; k <= h; ++k)
      M[k] = M[k - 1] / std::sqrt(static_cast<double>(k) / (k - 1));
    for (int k = kref - 1; k >= klo; --k)
      M[k] = std::sqrt(static_cast<double>(k + 1) / k) * M[k + 1];
    for (int k = 0; k <= klo - 1; ++k) M[k] = M[klo];
  }

  // Group delay and phase.
  const double ln2 = std::log(2.0);
  Ph[0] = -kTwoPi * df * 0.0;
  if (law == kLinearSweep) {
    // Group delay is the negative slope of the phase, so the phase is the running sum of
    // -2*pi*df*tau. Here tau grows in proportion to k and reaches T at bin h.
    for (int k = 1; k <= h; ++k) {
      const double tau = (static_cast<double>(k) / (N / 2)) * T;
      Ph[k] = Ph[k - 1] - kTwoPi * df * tau;
    }
  } else {
    const double t0 = 1.0 / N;
    const double v = 0.5 * fs;
    // Kd is the time spent per octave. With K0 the delay is 0 at the frequency t0 and T at fs/2.
    const double Kd = T / (std::log(v / t0) / ln2);
    const double K0 = 0.0 - (std::log(t0) / ln2) * Kd;
    for (int k = 1; k <= h; ++k) {
      const double tau = (std::log((static_cast<double>(k) / N) * fs) / ln2) * Kd + K0;
      Ph[k] = Ph[k - 1] - kTwoPi * df * tau;
    }
  }

  // Packed spectrum.
  S[0] = M[0];
  if (law == kLinearSweep) {
    // Bin k lies at S[2k-1] (real) and S[2k] (imaginary), and bin h has a real part only. For N =
    // 8 that is S[7]; S[8] would be past the end, hence the test.
    for (int k = 1; k <= h; ++k) {
      S[2 * k - 1] = std::cos(Ph[k]) * M[k];
      if (k != h) S[2 * k] = std::sin(Ph[k]) * M[k];
    }
  } else {
    for (int k = 1; k <= h - 1; ++k) {
      // Takes off a share of the final phase proportional to k, so the corrected phase would come
      // to 0 at bin h. A linear phase term only shifts the sweep in time.
      const double Q = Ph[k] - (static_cast<double>(k) / (N / 2)) * Ph[h];
      S[2 * k - 1] = std::cos(Q) * M[k];
      S[2 * k] = std::sin(Q) * M[k];
    }
    S[N - 1] = std::cos(Ph[h] - (static_cast<double>(h) / N) * fs * Ph[h]) * M[h];
  }

  plan->Inverse(S.data(), sweepBuffer);

  // Moves the first N/20 samples to the end of the buffer. This must come before the fade, whose
  // window belongs to the final sample positions.
  if (law != kLinearSweep && fig.Rotation > 0)
    std::rotate(sweepBuffer, sweepBuffer + fig.Rotation, sweepBuffer + N);

  if (fade) {
    std::fill(W.begin(), W.end(), 1.0);
    const int nIn = fig.FadeIn, nOut = fig.FadeOut;
    W[0] = 0.0;
    for (int i = 1; i <= nIn - 1; ++i) W[i] = W[i - 1] + 1.0 / nIn;
    // Counts down from the 1.0 left by the fill. For N = 1024, nOut is 10, so W[1014] is 0.9 and
    // W[1023] is 0 apart from rounding.
    for (int i = N - nOut; i <= N - 1; ++i) W[i] = W[i - 1] - 1.0 / nOut;
    for (int i = 0; i < N; ++i) sweepBuffer[i] *= W[i];
  }
  return true;
}

double NextSweepSample(int& p, int& r, int N, int R, const double* buffer,
                       const SweepParams& sweep) {
  if (!(p < N || r < R)) return 0.0;
  // The wrap happens on the call after a repetition's last sample. With N = 4 and R = 2 the fifth
  // call sets r = 1 and p = 0; the ninth sets r = 2 and leaves p at N, so later calls stop at the
  // first test.
  if (p >= N) {
    ++r;
    if (r < R) p = 0;
  }
  if (r >= R) return 0.0;
  const double sample = buffer ? buffer[p] : NextTimeDomainSweepSample(p, sweep);
  ++p;
  return sample;
}

void SweepIdentificationBlock(double* out, int count, int& silenceCountdown, int& p, int& r, int N,
                              int R, const double* buffer, const SweepParams& sweep) {
  if (!out || count < 1) return;
  // With blocks of 64 and a countdown of 100, the first block is silent here and leaves 36; the
  // second takes the loop below, with 36 zeros and then 28 sweep samples. The play position does
  // not move during silence.
  if (silenceCountdown >= count) {
    for (int i = 0; i < count; ++i) out[i] = 0.0;
    silenceCountdown -= count;
    return;
  }
  for (int i = 0; i < count; ++i) {
    if (silenceCountdown > 0) {
      --silenceCountdown;
      out[i] = 0.0;
    } else {
      out[i] = NextSweepSample(p, r, N, R, buffer, sweep);
    }
  }
}

}  // namespace dsp
