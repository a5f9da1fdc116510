// The per-bin loops of the estimation: plain, AVX2 and AVX-512 versions of the same arithmetic.
//
// This file is compiled with floating-point contraction off, so that no variant fuses a multiply
// into an add: the variants must agree to the last bit.
#include "dsp/SpectralKernels.h"

#include <immintrin.h>

#include <cstdint>

namespace dsp::kernels {

namespace {

// ---- Plain versions: the reference arithmetic, one pair at a time. ----

void MulPlain(const double* a, const double* b, double* out, int pairs, double scale) {
  // Both inputs of a pair are read before either output is stored, which is what lets out be a or
  // b. With a = 1+2i, b = 3+4i and scale 0.5 the result is ((3-8)*0.5, (4+6)*0.5) = -2.5+5i.
  for (int k = 0; k < pairs; ++k) {
    const double aR = a[2 * k], aI = a[2 * k + 1], bR = b[2 * k], bI = b[2 * k + 1];
    out[2 * k] = (aR * bR - aI * bI) * scale;
    out[2 * k + 1] = (aR * bI + aI * bR) * scale;
  }
}

void MulConjPlain(const double* a, const double* b, double* out, int pairs, double scale) {
  // It is a that is conjugated, not b, so the argument order matters: a = 1+2i and b = 3+4i give
  // (3+8, 4-6) = 11-2i, while swapping them would give 11+2i.
  for (int k = 0; k < pairs; ++k) {
    const double aR = a[2 * k], aI = a[2 * k + 1], bR = b[2 * k], bI = b[2 * k + 1];
    out[2 * k] = (aR * bR + aI * bI) * scale;
    out[2 * k + 1] = (aR * bI - aI * bR) * scale;
  }
}

void InversePlain(const double* x, double eps, double* out, int pairs) {
  for (int k = 0; k < pairs; ++k) {
    const double re = x[2 * k], im = x[2 * k + 1];
    // The order of the two additions is part of the contract: floating-point addition is not
    // associative, so every vector version adds eps to re*re first as well. A positive eps keeps d
    // above zero, so a bin of exactly zero yields 0 and not NaN.
    const double d = (re * re + eps) + im * im;
    out[2 * k] = re / d;
    out[2 * k + 1] = -im / d;
  }
}

void DividePlain(const double* y, const double* x, double eps, double* out, int pairs,
                 double scale) {
  for (int k = 0; k < pairs; ++k) {
    const double re = x[2 * k], im = x[2 * k + 1];
    const double d = (re * re + eps) + im * im;
    // The inverse is formed first and then multiplied by y. Dividing y*conj(x) by d would save
    // work but round differently from RegularisedInverse followed by Mul.
    const double iR = re / d, iI = -im / d;
    const double yR = y[2 * k], yI = y[2 * k + 1];
    out[2 * k] = (yR * iR - yI * iI) * scale;
    out[2 * k + 1] = (yR * iI + yI * iR) * scale;
  }
}

void ScalePlain(const double* src, double val, double* dst, int len) {
  for (int i = 0; i < len; ++i) dst[i] = src[i] * val;
}

void BlendPlain(const double* src, double val, double keep, double take, double* dst, int len) {
  // The three multiplications stay separate because folding val*take into one factor would change
  // the rounding. With dst 2, src 12, val 0.5, keep 0.75 and take 0.25 the result is 1.5 + 1.5 =
  // 3.
  for (int i = 0; i < len; ++i) dst[i] = dst[i] * keep + (src[i] * val) * take;
}

// ---- AVX2: two pairs per register. ----

__attribute__((target("avx2"))) void MulAvx2(const double* a, const double* b, double* out,
                                             int pairs, double scale) {
  const __m256d s = _mm256_set1_pd(scale);
  int k = 0;
  // k counts complex pairs, so array offsets are 2*k. With 5 pairs the loop handles pairs 0 to 3
  // and the plain version gets the last one. The unaligned loads and stores put no alignment
  // demand on the caller.
  for (; k + 2 <= pairs; k += 2) {
    const __m256d va = _mm256_loadu_pd(a + 2 * k), vb = _mm256_loadu_pd(b + 2 * k);
    const __m256d p1 = _mm256_mul_pd(va, _mm256_movedup_pd(vb));  // aR*bR, aI*bR
    // Swapping a's parts and repeating bI gives aI*bI, aR*bI. The addsub below subtracts in even
    // lanes and adds in odd ones, which yields aR*bR - aI*bI and aI*bR + aR*bI; the swapped order
    // of that last sum does not affect its rounding.
    const __m256d p2 = _mm256_mul_pd(_mm256_permute_pd(va, 0x5), _mm256_permute_pd(vb, 0xF));
    _mm256_storeu_pd(out + 2 * k, _mm256_mul_pd(_mm256_addsub_pd(p1, p2), s));
  }
  MulPlain(a + 2 * k, b + 2 * k, out + 2 * k, pairs - k, scale);
}

__attribute__((target("avx2"))) void MulConjAvx2(const double* a, const double* b, double* out,
                                                 int pairs, double scale) {
  const __m256d s = _mm256_set1_pd(scale);
  // Minus zero has only the sign bit set, so an XOR with it flips the sign exactly.
  const __m256d negate = _mm256_set1_pd(-0.0);
  int k = 0;
  for (; k + 2 <= pairs; k += 2) {
    const __m256d va = _mm256_loadu_pd(a + 2 * k), vb = _mm256_loadu_pd(b + 2 * k);
    const __m256d p1 = _mm256_mul_pd(_mm256_movedup_pd(va), vb);  // aR*bR, aR*bI
    // Lanes hold aI*bI, aI*bR. The conjugate product needs the opposite sign pattern to the one
    // addsub offers, so p2 is negated first; p1 - (-p2) rounds exactly like p1 + p2.
    const __m256d p2 = _mm256_mul_pd(_mm256_permute_pd(va, 0xF), _mm256_permute_pd(vb, 0x5));
    // Even lanes p1 + p2, odd lanes p1 - p2.
    const __m256d r = _mm256_addsub_pd(p1, _mm256_xor_pd(p2, negate));
    _mm256_storeu_pd(out + 2 * k, _mm256_mul_pd(r, s));
  }
  MulConjPlain(a + 2 * k, b + 2 * k, out + 2 * k, pairs - k, scale);
}

__attribute__((target("avx2"))) void InverseAvx2(const double* x, double eps, double* out,
                                                 int pairs) {
  const __m256d e = _mm256_set1_pd(eps);
  // Only the odd lanes, the imaginary parts, carry a sign bit. Flipping it matches the plain -im
  // even for im = 0, where 0 - im would give +0 instead of -0.
  const __m256d negateIm = _mm256_setr_pd(0.0, -0.0, 0.0, -0.0);
  int k = 0;
  for (; k + 2 <= pairs; k += 2) {
    const __m256d v = _mm256_loadu_pd(x + 2 * k);
    const __m256d sq = _mm256_mul_pd(v, v);
    // Even lanes: (re*re + eps) + im*im, then copied to the odd lanes.
    const __m256d d = _mm256_add_pd(_mm256_add_pd(sq, e), _mm256_permute_pd(sq, 0x5));
    // The odd lanes of d hold (im*im + eps) + re*re, which may round differently, so they are
    // overwritten with the even ones before dividing and both parts share one denominator.
    _mm256_storeu_pd(out + 2 * k, _mm256_div_pd(_mm256_xor_pd(v, negateIm), _mm256_movedup_pd(d)));
  }
  InversePlain(x + 2 * k, eps, out + 2 * k, pairs - k);
}

__attribute__((target("avx2"))) void DivideAvx2(const double* y, const double* x, double eps,
                                                double* out, int pairs, double scale) {
  const __m256d s = _mm256_set1_pd(scale);
  const __m256d e = _mm256_set1_pd(eps);
  const __m256d negateIm = _mm256_setr_pd(0.0, -0.0, 0.0, -0.0);
  int k = 0;
  for (; k + 2 <= pairs; k += 2) {
    const __m256d v = _mm256_loadu_pd(x + 2 * k);
    const __m256d sq = _mm256_mul_pd(v, v);
    const __m256d d = _mm256_add_pd(_mm256_add_pd(sq, e), _mm256_permute_pd(sq, 0x5));
    // The inverse stays in a register and both x and y are loaded before the store, so out may
    // overlie either input completely. The multiplication that follows repeats the lane pattern of
    // MulAvx2.
    const __m256d inv = _mm256_div_pd(_mm256_xor_pd(v, negateIm), _mm256_movedup_pd(d));
    const __m256d vy = _mm256_loadu_pd(y + 2 * k);
    const __m256d p1 = _mm256_mul_pd(vy, _mm256_movedup_pd(inv));
    const __m256d p2 = _mm256_mul_pd(_mm256_permute_pd(vy, 0x5), _mm256_permute_pd(inv, 0xF));
    _mm256_storeu_pd(out + 2 * k, _mm256_mul_pd(_mm256_addsub_pd(p1, p2), s));
  }
  DividePlain(y + 2 * k, x + 2 * k, eps, out + 2 * k, pairs - k, scale);
}

__attribute__((target("avx2"))) void ScaleAvx2(const double* src, double val, double* dst,
                                               int len) {
  const __m256d v = _mm256_set1_pd(val);
  int i = 0;
  // Lengths here count doubles, not pairs: a len of 10 takes two vector steps and leaves 2 values
  // to the plain version.
  for (; i + 4 <= len; i += 4)
    _mm256_storeu_pd(dst + i, _mm256_mul_pd(_mm256_loadu_pd(src + i), v));
  ScalePlain(src + i, val, dst + i, len - i);
}

__attribute__((target("avx2"))) void BlendAvx2(const double* src, double val, double keep,
                                               double take, double* dst, int len) {
  const __m256d v = _mm256_set1_pd(val), kp = _mm256_set1_pd(keep), tk = _mm256_set1_pd(take);
  int i = 0;
  for (; i + 4 <= len; i += 4) {
    const __m256d kept = _mm256_mul_pd(_mm256_loadu_pd(dst + i), kp);
    // Multiplied by val first and by take second, as in BlendPlain, to round the same way.
    const __m256d taken = _mm256_mul_pd(_mm256_mul_pd(_mm256_loadu_pd(src + i), v), tk);
    _mm256_storeu_pd(dst + i, _mm256_add_pd(kept, taken));
  }
  BlendPlain(src + i, val, keep, take, dst + i, len - i);
}

// ---- AVX-512: four pairs per register. ----

#define QUELLIN_AVX512 __attribute__((target("avx512f")))

// In-pair lane moves, written with a full mask over a defined source: the unmasked forms start
// from an undefined register, which this compiler mistakes for a use of an uninitialised value.
QUELLIN_AVX512 inline __m512d SwapPairs(__m512d v) {
  // The first 0xFF writes every lane; the last argument picks the source within each pair, one bit
  // per lane. 0x55 has the even bits set, so even lanes take the odd value and odd lanes the even
  // one.
  return _mm512_mask_permute_pd(v, 0xFF, v, 0x55);
}
QUELLIN_AVX512 inline __m512d EvenLanes(__m512d v) { return _mm512_mask_movedup_pd(v, 0xFF, v); }
QUELLIN_AVX512 inline __m512d OddLanes(__m512d v) {
  // With every selector bit set, both lanes of a pair take the odd value, the imaginary part.
  return _mm512_mask_permute_pd(v, 0xFF, v, 0xFF);
}

QUELLIN_AVX512 void MulAvx512(const double* a, const double* b, double* out, int pairs,
                              double scale) {
  const __m512d s = _mm512_set1_pd(scale);
  int k = 0;
  for (; k + 4 <= pairs; k += 4) {
    const __m512d va = _mm512_loadu_pd(a + 2 * k), vb = _mm512_loadu_pd(b + 2 * k);
    // AVX-512 has no addsub instruction, so the sum is computed in every lane and the mask 0x55
    // then replaces lanes 0, 2, 4 and 6 with the difference.
    const __m512d p1 = _mm512_mul_pd(va, EvenLanes(vb));
    const __m512d p2 = _mm512_mul_pd(SwapPairs(va), OddLanes(vb));
    // Even lanes p1 - p2, odd lanes p1 + p2.
    const __m512d r = _mm512_mask_sub_pd(_mm512_add_pd(p1, p2), 0x55, p1, p2);
    _mm512_storeu_pd(out + 2 * k, _mm512_mul_pd(r, s));
  }
  // Up to 3 pairs remain and cascade down: of 7 pairs, 4 are done here, 2 in the AVX2 loop and 1
  // in the plain one.
  MulAvx2(a + 2 * k, b + 2 * k, out + 2 * k, pairs - k, scale);
}

QUELLIN_AVX512 void MulConjAvx512(const double* a, const double* b, double* out, int pairs,
                                  double scale) {
  const __m512d s = _mm512_set1_pd(scale);
  int k = 0;
  for (; k + 4 <= pairs; k += 4) {
    const __m512d va = _mm512_loadu_pd(a + 2 * k), vb = _mm512_loadu_pd(b + 2 * k);
    // No negation of p2 is needed as in MulConjAvx2, since a mask can choose which lanes subtract;
    // 0xAA selects the odd ones.
    const __m512d p1 = _mm512_mul_pd(EvenLanes(va), vb);
    const __m512d p2 = _mm512_mul_pd(OddLanes(va), SwapPairs(vb));
    // Even lanes p1 + p2, odd lanes p1 - p2.
    const __m512d r = _mm512_mask_sub_pd(_mm512_add_pd(p1, p2), 0xAA, p1, p2);
    _mm512_storeu_pd(out + 2 * k, _mm512_mul_pd(r, s));
  }
  MulConjAvx2(a + 2 * k, b + 2 * k, out + 2 * k, pairs - k, scale);
}

QUELLIN_AVX512 void InverseAvx512(const double* x, double eps, double* out, int pairs) {
  const __m512d e = _mm512_set1_pd(eps);
  // INT64_MIN is the bit pattern of -0.0. The arguments run from the highest lane down, so the
  // sign bits land in the odd lanes. The XOR is done on integers because the floating-point form
  // needs AVX512DQ, while these functions are built for AVX512F alone.
  const __m512i negateIm = _mm512_set_epi64(INT64_MIN, 0, INT64_MIN, 0, INT64_MIN, 0, INT64_MIN, 0);
  int k = 0;
  for (; k + 4 <= pairs; k += 4) {
    const __m512d v = _mm512_loadu_pd(x + 2 * k);
    const __m512d sq = _mm512_mul_pd(v, v);
    // Only the even lanes have the additions in the reference order; EvenLanes(d) below discards
    // the others.
    const __m512d d = _mm512_add_pd(_mm512_add_pd(sq, e), SwapPairs(sq));
    const __m512d num = _mm512_castsi512_pd(_mm512_xor_si512(_mm512_castpd_si512(v), negateIm));
    _mm512_storeu_pd(out + 2 * k, _mm512_div_pd(num, EvenLanes(d)));
  }
  InverseAvx2(x + 2 * k, eps, out + 2 * k, pairs - k);
}

QUELLIN_AVX512 void DivideAvx512(const double* y, const double* x, double eps, double* out,
                                 int pairs, double scale) {
  const __m512d s = _mm512_set1_pd(scale);
  const __m512d e = _mm512_set1_pd(eps);
  const __m512i negateIm = _mm512_set_epi64(INT64_MIN, 0, INT64_MIN, 0, INT64_MIN, 0, INT64_MIN, 0);
  int k = 0;
  for (; k + 4 <= pairs; k += 4) {
    const __m512d v = _mm512_loadu_pd(x + 2 * k);
    const __m512d sq = _mm512_mul_pd(v, v);
    const __m512d d = _mm512_add_pd(_mm512_add_pd(sq, e), SwapPairs(sq));
    const __m512d num = _mm512_castsi512_pd(_mm512_xor_si512(_mm512_castpd_si512(v), negateIm));
    // Kept as a separate rounded step, so that the product below sees the very values
    // InverseAvx512 would have stored.
    const __m512d inv = _mm512_div_pd(num, EvenLanes(d));
    const __m512d vy = _mm512_loadu_pd(y + 2 * k);
    const __m512d p1 = _mm512_mul_pd(vy, EvenLanes(inv));
    const __m512d p2 = _mm512_mul_pd(SwapPairs(vy), OddLanes(inv));
    const __m512d r = _mm512_mask_sub_pd(_mm512_add_pd(p1, p2), 0x55, p1, p2);
    _mm512_storeu_pd(out + 2 * k, _mm512_mul_pd(r, s));
  }
  DivideAvx2(y + 2 * k, x + 2 * k, eps, out + 2 * k, pairs - k, scale);
}

QUELLIN_AVX512 void ScaleAvx512(const double* src, double val, double* dst, int len) {
  const __m512d v = _mm512_set1_pd(val);
  int i = 0;
  for (; i + 8 <= len; i += 8)
    _mm512_storeu_pd(dst + i, _mm512_mul_pd(_mm512_loadu_pd(src + i), v));
  ScaleAvx2(src + i, val, dst + i, len - i);
}

QUELLIN_AVX512 void BlendAvx512(const double* src, double val, double keep, double take,
                                double* dst, int len) {
  const __m512d v = _mm512_set1_pd(val), kp = _mm512_set1_pd(keep), tk = _mm512_set1_pd(take);
  int i = 0;
  // Eight doubles per step; up to 7 remain for BlendAvx2, which passes its own last 3 at most to
  // BlendPlain.
  for (; i + 8 <= len; i += 8) {
    const __m512d kept = _mm512_mul_pd(_mm512_loadu_pd(dst + i), kp);
    const __m512d taken = _mm512_mul_pd(_mm512_mul_pd(_mm512_loadu_pd(src + i), v), tk);
    _mm512_storeu_pd(dst + i, _mm512_add_pd(kept, taken));
  }
  BlendAvx2(src + i, val, keep, take, dst + i, len - i);
}

#undef QUELLIN_AVX512

// The initialisers are positional and must follow the field order of Table. Mul and MulConj have
// the same signature, as the compiler would not notice if they were exchanged.
const Table kPlain{"plain",     MulPlain,   MulConjPlain, InversePlain,
                   DividePlain, ScalePlain, BlendPlain};
const Table kAvx2{"avx2",     MulAvx2,   MulConjAvx2, InverseAvx2,
                  DivideAvx2, ScaleAvx2, BlendAvx2};
const Table kAvx512{"avx512",     MulAvx512,   MulConjAvx512, InverseAvx512,
                    DivideAvx512, ScaleAvx512, BlendAvx512};

// The variants this processor runs, the plain one first; found once, at load time, so that the
// audio thread never meets a first-use guard.
struct Variants {
  // The plain table is preset, so the list has a valid entry on every processor.
  const Table* List[3] = {&kPlain, nullptr, nullptr};
  int Count = 1;
  Variants() {
    // Fills the data that __builtin_cpu_supports reads; this constructor runs during static
    // initialisation and cannot count on it having been done already.
    __builtin_cpu_init();
    // The AVX-512 variant also calls the AVX2 one for its tails.
    if (__builtin_cpu_supports("avx2")) {
      // Entries are appended from narrow to wide, an order Active relies on when it takes the last
      // one.
      List[Count++] = &kAvx2;
      if (__builtin_cpu_supports("avx512f")) List[Count++] = &kAvx512;
    }
  }
};

// Built by a constructor at load time, so Active and Variant may be called only after this file's
// static initialisation, not from static initialisers elsewhere.
const Variants kVariants;

}  // namespace

const Table& Active() { return *kVariants.List[kVariants.Count - 1]; }

int VariantCount() { return kVariants.Count; }

const Table& Variant(int index) {
  // An index out of range gives the plain table, so the returned reference is valid for any
  // argument.
  if (index < 0 || index >= kVariants.Count) return kPlain;
  return *kVariants.List[index];
}

}  // namespace dsp::kernels
