// The exact MLS estimate: tables of the sequence's permutations, the fast Hadamard transform and
// the zero-padded correlation for played periods of any other form.
#include "dsp/MlsCorrelation.h"

#include <algorithm>
#include <cstring>

#include "dsp/Mls.h"
#include "dsp/SpectralKernels.h"

namespace dsp {

namespace {

constexpr uint32_t kNoPosition = 0xFFFFFFFFu;

// Two levels (strides h and 2h) of butterflies in one pass over `size` values. The passes are
// additions only, in the same order at any vector width, so every variant gives the same bits.
inline __attribute__((always_inline)) void Radix4Body(double* a, int size, int h) {
  for (int base = 0; base < size; base += 4 * h) {
    double* __restrict p0 = a + base;
    double* __restrict p1 = p0 + h;
    double* __restrict p2 = p1 + h;
    double* __restrict p3 = p2 + h;
    for (int j = 0; j < h; ++j) {
      const double s01 = p0[j] + p1[j], d01 = p0[j] - p1[j];
      const double s23 = p2[j] + p3[j], d23 = p2[j] - p3[j];
      p0[j] = s01 + s23;
      p1[j] = d01 + d23;
      p2[j] = s01 - s23;
      p3[j] = d01 - d23;
    }
  }
}

inline __attribute__((always_inline)) void Radix2Body(double* a, int size, int h) {
  for (int base = 0; base < size; base += 2 * h) {
    double* __restrict p0 = a + base;
    double* __restrict p1 = p0 + h;
    for (int j = 0; j < h; ++j) {
      const double u = p0[j], v = p1[j];
      p0[j] = u + v;
      p1[j] = u - v;
    }
  }
}

// x[j] == gain * p[j] over count samples, without a branch per sample.
inline __attribute__((always_inline)) bool SameScaledBody(const double* x, const double* p,
                                                          double gain, int count) {
  bool same = true;
  for (int j = 0; j < count; ++j) same &= x[j] == gain * p[j];
  return same;
}

// Each kernel is one inline body compiled twice, plain and for AVX2, and picked once at load
// time (as the spectral kernels are). No ifunc: its resolver runs while the dynamic loader
// relocates the program, before a sanitizer's runtime is up, and the thread sanitizer's
// instrumented resolver crashes there.
void Radix4Plain(double* a, int size, int h) { Radix4Body(a, size, h); }
void Radix2Plain(double* a, int size, int h) { Radix2Body(a, size, h); }
bool SameScaledPlain(const double* x, const double* p, double gain, int count) {
  return SameScaledBody(x, p, gain, count);
}
__attribute__((target("avx2"))) void Radix4Avx2(double* a, int size, int h) {
  Radix4Body(a, size, h);
}
__attribute__((target("avx2"))) void Radix2Avx2(double* a, int size, int h) {
  Radix2Body(a, size, h);
}
__attribute__((target("avx2"))) bool SameScaledAvx2(const double* x, const double* p,
                                                    double gain, int count) {
  return SameScaledBody(x, p, gain, count);
}

struct HadamardKernels {
  void (*Radix4)(double*, int, int) = Radix4Plain;
  void (*Radix2)(double*, int, int) = Radix2Plain;
  bool (*SameScaled)(const double*, const double*, double, int) = SameScaledPlain;
  HadamardKernels() {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) {
      Radix4 = Radix4Avx2;
      Radix2 = Radix2Avx2;
      SameScaled = SameScaledAvx2;
    }
  }
};

const HadamardKernels kHadamard;

void HadamardRadix4(double* a, int size, int h) { kHadamard.Radix4(a, size, h); }
void HadamardRadix2(double* a, int size, int h) { kHadamard.Radix2(a, size, h); }
bool SameScaled(const double* x, const double* p, double gain, int count) {
  return kHadamard.SameScaled(x, p, gain, count);
}

// The levels from `first` up to `last` - 1 over `size` values, two at a time.
void HadamardLevels(double* a, int size, int first, int last) {
  int level = first;
  for (; level + 1 < last; level += 2) HadamardRadix4(a, size, 1 << level);
  if (level < last) HadamardRadix2(a, size, 1 << level);
}

}  // namespace

void HadamardTransform(double* a, int order) {
  if (order <= 0) return;
  // The low levels run block by block while a block stays in the first-level cache, the high
  // levels over the whole array, two levels per walk.
  constexpr int kBlockLevels = 11;
  const int size = 1 << order;
  const int inner = std::min(order, kBlockLevels);
  for (int base = 0; base < size; base += 1 << inner)
    HadamardLevels(a + base, 1 << inner, 0, inner);
  HadamardLevels(a, size, inner, order);
}

bool MlsCorrelator::Make(int order) {
  Release();
  const int L = MlsLength(order);
  if (L < 1) return false;
  const uint32_t mask = (1u << order) - 1u;
  reference_ = AllocateDoubles(static_cast<std::size_t>(L));
  MlsGenerator g;
  InitMlsRegister(g, order);
  int negatives = 0;
  for (int j = 0; j < L; ++j) {
    reference_[j] = NextMlsSample(g);
    negatives += reference_[j] < 0;
  }
  ReleaseMlsRegister(g);
  // A linear recurrence gives (L + 1) / 2 ones; its complement (the other sign) one fewer.
  polarity_ = negatives == (L + 1) / 2 ? 1 : -1;
  const uint32_t flip = polarity_ > 0 ? 0u : mask;
  auto bit = [&](long long j) -> uint32_t {
    const double v = reference_[static_cast<std::size_t>(j % L)];
    return (v < 0 ? 1u : 0u) ^ (flip & 1u);
  };

  scatter_ = std::make_unique<uint32_t[]>(static_cast<std::size_t>(L));
  position_ = std::make_unique<uint32_t[]>(static_cast<std::size_t>(mask) + 1);
  std::fill_n(position_.get(), static_cast<std::size_t>(mask) + 1, kNoPosition);
  uint32_t window = 0;
  for (int q = 0; q < order; ++q) window |= bit(q) << q;
  for (int i = 0; i < L; ++i) {
    // Every nonzero window once: otherwise the taps are not those of a maximal sequence.
    if (window == 0 || position_[window ^ flip] != kNoPosition) {
      Release();
      return false;
    }
    scatter_[i] = window;
    position_[window ^ flip] = static_cast<uint32_t>(i);
    window = (window >> 1) | (bit(static_cast<long long>(i) + order) << (order - 1));
  }

  // b[i + t] is linear in the state of sample i; its coefficients are the bits t samples after
  // the positions whose states are the unit vectors.
  gather_ = std::make_unique<uint32_t[]>(static_cast<std::size_t>(L));
  std::fill_n(gather_.get(), static_cast<std::size_t>(L), 0u);
  for (int q = 0; q < order; ++q) {
    const long long unit = position_[(1u << q) ^ flip];
    for (int t = 0; t < L; ++t) gather_[t] |= bit(unit + t) << q;
  }

  // Written whole by AnalysePlayed before Estimate reads it, and only for a played period that is
  // no scaled rotation of the sequence: a run that plays the sequence never touches it.
  spectrum_ = AllocateDoublesUnset(2 * (static_cast<std::size_t>(L) + 1) + 2);
  order_ = order;
  length_ = L;
  return true;
}

void MlsCorrelator::Release() {
  order_ = 0;
  length_ = 0;
  polarity_ = 1;
  reference_.reset();
  scatter_.reset();
  gather_.reset();
  position_.reset();
  spectrum_.reset();
}

MlsCorrelator::Played MlsCorrelator::AnalysePlayed(const double* x, FftPlan& plan2) {
  Played played;
  const int L = length_;
  if (!Valid() || !x) return played;
  // A rotation is known by its first m signs; the whole period must then match it exactly.
  const uint32_t mask = (1u << order_) - 1u;
  uint32_t signs = 0;
  for (int q = 0; q < order_; ++q) signs |= (x[q] < 0.0 ? 1u : 0u) << q;
  for (uint32_t window : {signs, signs ^ mask}) {
    const uint32_t shift = position_[window];
    if (shift == kNoPosition) continue;
    const double gain = x[0] * reference_[shift];
    const int head = L - static_cast<int>(shift);
    if (gain != 0.0 && SameScaled(x, reference_.get() + shift, gain, head) &&
        SameScaled(x + head, reference_.get(), gain, L - head)) {
      played.Form = Played::Rotation;
      played.Gain = gain;
      played.Shift = static_cast<int>(shift);
      return played;
    }
  }
  bool silent = true;
  for (int j = 0; j < L; ++j) silent &= x[j] == 0.0;
  if (silent) return played;

  played.Form = Played::General;
  double power = 0.0, sum = 0.0;
  for (int j = 0; j < L; ++j) {
    power += x[j] * x[j];
    sum += x[j];
  }
  played.Power = power / L;
  played.Sum = sum;
  const int M = 2 * (L + 1);
  if (!plan2.Valid() || plan2.Length() != M) {
    played.Form = Played::Silent;
    return played;
  }
  double* real = plan2.RealBuffer();
  std::memcpy(real, x, sizeof(double) * static_cast<std::size_t>(L));
  std::memset(real + L, 0, sizeof(double) * static_cast<std::size_t>(M - L));
  plan2.ForwardToBins(real, spectrum_.get());
  return played;
}

void MlsCorrelator::Estimate(const Played& played, const double* y, double* IR, int irLen,
                             double s, FftPlan& plan2) {
  const int L = length_;
  irLen = std::clamp(irLen, 0, L);
  if (!IR || irLen == 0) return;
  const int M = 2 * (L + 1);
  if (played.Form == Played::Silent || !y || !Valid() || !plan2.Valid() || plan2.Length() != M) {
    std::memset(IR, 0, sizeof(double) * static_cast<std::size_t>(irLen));
    return;
  }
  double* z = plan2.RealBuffer();
  if (played.Form == Played::Rotation) {
    // z[state of i] := y[i]; state 0 never occurs. Its transform at the lag state of t is
    // polarity times the correlation of y with the sequence at lag t, at state 0 the sum of y.
    z[0] = 0.0;
    const uint32_t* scatter = scatter_.get();
    for (int i = 0; i < L; ++i) z[scatter[i]] = y[i];
    HadamardTransform(z, order_);
    const double sum = z[0];
    const double scale = s * polarity_ / (played.Gain * (L + 1.0));
    const uint32_t* gather = gather_.get();
    int t = played.Shift;  // the lag state of shift - k for response sample k
    for (int k = 0; k < irLen; ++k) {
      IR[k] = (z[gather[t]] - sum) * scale;
      if (--t < 0) t = L - 1;
    }
    return;
  }

  // The linear correlation r of y with x over 2(L + 1) points; lag k of the circular one over L
  // is r[k] + r[k - L], and the sum over all lags is the product of the sums.
  std::memcpy(z, y, sizeof(double) * static_cast<std::size_t>(L));
  std::memset(z + L, 0, sizeof(double) * static_cast<std::size_t>(M - L));
  plan2.ForwardToBins(z);
  double* bins = plan2.Bins();
  const double* x = spectrum_.get();
  const int half = M / 2;
  const double inverse = 1.0 / M;
  kernels::Active().MulConj(x + 2, bins + 2, bins + 2, half - 1, inverse);
  bins[0] = x[0] * bins[0] * inverse;
  bins[1] = 0.0;
  bins[2 * half] = x[2 * half] * bins[2 * half] * inverse;
  bins[2 * half + 1] = 0.0;
  plan2.InverseFromBins(z);
  double sumY = 0.0;
  for (int i = 0; i < L; ++i) sumY += y[i];
  const double offset = sumY * played.Sum;
  const double scale = s / (played.Power * (L + 1.0));
  IR[0] = (z[0] + offset) * scale;
  for (int k = 1; k < irLen; ++k) IR[k] = (z[k] + z[M + k - L] + offset) * scale;
}

}  // namespace dsp
