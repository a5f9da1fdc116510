// The per-bin loops: the plain version against complex arithmetic written out, and every vector
// variant this processor runs against the plain one, to the last bit, on lengths that leave
// tails and with the output over the input.
#include <gtest/gtest.h>

#include <complex>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "dsp/SpectralKernels.h"

namespace {

using cd = std::complex<double>;
namespace k = dsp::kernels;

// A fixed seed repeats the same values on each run, so a mismatch can be reproduced; callers give
// the two operands different seeds.
std::vector<double> Random(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> d(-3.0, 3.0);
  std::vector<double> v(n);
  for (auto& x : v) x = d(gen);
  return v;
}

// Comparing bytes is stricter than ==: it tells -0.0 from 0.0 and accepts a NaN only with the same
// bits. The empty case returns early because data() may then be null, which memcmp must not be
// given.
bool SameBits(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.size() != b.size()) return false;
  return a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// Bins are interleaved real and imaginary parts, and the count is in bins, not doubles. MulConj
// conjugates its first argument: for a = 1+2i, b = 3+4i and scale 0.25, Mul gives -1.25+2.5i and
// MulConj gives 2.75-0.5i. Divide takes the numerator first.
TEST(SpectralKernels, PlainFollowsComplexArithmetic) {
  const k::Table& plain = k::Variant(0);
  const int pairs = 9;
  const auto a = Random(2 * pairs, 1), b = Random(2 * pairs, 2);
  std::vector<double> mul(2 * pairs), conj(2 * pairs), inv(2 * pairs), div(2 * pairs);
  plain.Mul(a.data(), b.data(), mul.data(), pairs, 0.25);
  plain.MulConj(a.data(), b.data(), conj.data(), pairs, 0.25);
  plain.RegularisedInverse(a.data(), 1e-12, inv.data(), pairs);
  plain.Divide(b.data(), a.data(), 1e-12, div.data(), pairs, 0.25);
  for (int i = 0; i < pairs; ++i) {
    const cd ca(a[2 * i], a[2 * i + 1]), cb(b[2 * i], b[2 * i + 1]);
    const cd m = ca * cb * 0.25, c = cb * std::conj(ca) * 0.25, r = 1.0 / ca, q = cb / ca * 0.25;
    EXPECT_NEAR(mul[2 * i], m.real(), 1e-14);
    EXPECT_NEAR(mul[2 * i + 1], m.imag(), 1e-14);
    EXPECT_NEAR(conj[2 * i], c.real(), 1e-14);
    EXPECT_NEAR(conj[2 * i + 1], c.imag(), 1e-14);
    // Looser than for the products because eps shifts the result away from the exact reciprocal,
    // by roughly eps/|a|^3: about 1e-9 when |a| is 0.1.
    EXPECT_NEAR(inv[2 * i], r.real(), 1e-9);
    EXPECT_NEAR(inv[2 * i + 1], r.imag(), 1e-9);
    EXPECT_NEAR(div[2 * i], q.real(), 1e-9);
    EXPECT_NEAR(div[2 * i + 1], q.imag(), 1e-9);
  }
  // A zero bin: the regularisation keeps the inverse finite (0 / eps).
  const double zero[2] = {0.0, 0.0};
  // Starts nonzero so that a kernel that wrote nothing would fail.
  double out[2] = {7.0, 7.0};
  plain.RegularisedInverse(zero, 1e-12, out, 1);
  EXPECT_EQ(out[0], 0.0);
  EXPECT_EQ(out[1], 0.0);
}

TEST(SpectralKernels, EveryVariantMatchesThePlainOneBitForBit) {
  const k::Table& plain = k::Variant(0);
  // The loop below starts at 1, so with a count of 1 it compares nothing; the printed count shows
  // how much was really covered.
  std::printf("kernel variants: %d, active %s\n", k::VariantCount(), k::Active().Name);
  for (int v = 1; v < k::VariantCount(); ++v) {
    const k::Table& t = k::Variant(v);
    // With four bins to a vector, 4, 8 and 64 leave no tail, 5, 13 and 101 leave one bin, and 7
    // leaves three; 0 must touch nothing.
    for (int pairs : {0, 1, 2, 3, 4, 5, 7, 8, 13, 64, 101}) {
      const auto a = Random(2 * pairs, 10 + pairs), b = Random(2 * pairs, 20 + pairs);
      // One third is not exact in binary, so applying the scale at a different point in the
      // product can change the last bit. A power of two would hide that.
      const double scale = 1.0 / 3.0, eps = 1e-3;  // eps large enough to change the rounding
      std::vector<double> want(2 * pairs), got(2 * pairs);

      plain.Mul(a.data(), b.data(), want.data(), pairs, scale);
      t.Mul(a.data(), b.data(), got.data(), pairs, scale);
      EXPECT_TRUE(SameBits(got, want)) << t.Name << " Mul " << pairs;
      got = b;  // output over the second input, as the filter step uses it
      t.Mul(a.data(), got.data(), got.data(), pairs, scale);
      EXPECT_TRUE(SameBits(got, want)) << t.Name << " Mul in place " << pairs;

      plain.MulConj(a.data(), b.data(), want.data(), pairs, scale);
      got = b;
      t.MulConj(a.data(), got.data(), got.data(), pairs, scale);
      EXPECT_TRUE(SameBits(got, want)) << t.Name << " MulConj " << pairs;

      plain.RegularisedInverse(a.data(), eps, want.data(), pairs);
      // Running over its own input requires both parts of a bin to be read before either is
      // written, since each result depends on both.
      got = a;
      t.RegularisedInverse(got.data(), eps, got.data(), pairs);
      EXPECT_TRUE(SameBits(got, want)) << t.Name << " RegularisedInverse " << pairs;

      // The fused division against the plain inverse followed by the plain product, with the
      // output over either input.
      std::vector<double> inv(2 * pairs);
      plain.RegularisedInverse(a.data(), eps, inv.data(), pairs);
      // From here want holds the two-step result, so Divide must round exactly as the inverse
      // followed by the product, not merely come close.
      plain.Mul(b.data(), inv.data(), want.data(), pairs, scale);
      for (int over = 0; over < 2; ++over) {
        got = over == 0 ? b : a;
        // Whichever input got was filled from is read through got itself, making it both source
        // and destination.
        const double* y = over == 0 ? got.data() : b.data();
        const double* x = over == 0 ? a.data() : got.data();
        t.Divide(y, x, eps, got.data(), pairs, scale);
        EXPECT_TRUE(SameBits(got, want)) << t.Name << " Divide " << pairs << " over " << over;
      }
      got.assign(2 * pairs, 0.0);
      plain.Divide(b.data(), a.data(), eps, got.data(), pairs, scale);
      EXPECT_TRUE(SameBits(got, want)) << "plain Divide " << pairs;

      // Scale and Blend count doubles, not bins, and an odd length always leaves a tail, down to a
      // single double when pairs is 0.
      const int len = 2 * pairs + 1;
      const auto src = Random(len, 30 + pairs), dst = Random(len, 40 + pairs);
      std::vector<double> w(len), g(len);
      plain.Scale(src.data(), 32768.0 / 7, w.data(), len);
      t.Scale(src.data(), 32768.0 / 7, g.data(), len);
      EXPECT_TRUE(SameBits(g, w)) << t.Name << " Scale " << len;
      // Both outputs start from the same contents, so whatever Blend takes from the destination is
      // equal on both sides.
      w = dst;
      g = dst;
      plain.Blend(src.data(), 1.7, 0.3, 0.7, w.data(), len);
      t.Blend(src.data(), 1.7, 0.3, 0.7, g.data(), len);
      EXPECT_TRUE(SameBits(g, w)) << t.Name << " Blend " << len;
    }
  }
}

}  // namespace
