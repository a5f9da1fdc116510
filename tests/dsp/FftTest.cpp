// The packed real FFT and the packed spectrum products, checked against a direct DFT.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "dsp/Fft.h"
#include "dsp/Vector.h"

namespace {

using cd = std::complex<double>;
constexpr double kPi = 3.14159265358979323846;

std::vector<cd> DirectDft(const std::vector<double>& x) {
  const size_t n = x.size();
  std::vector<cd> X(n / 2 + 1);
  for (size_t k = 0; k <= n / 2; ++k) {
    cd sum = 0;
    for (size_t t = 0; t < n; ++t) sum += x[t] * std::polar(1.0, -2.0 * kPi * double(k * t % n) / n);
    X[k] = sum;
  }
  return X;
}

// The packed layout written out by hand from the bins.
std::vector<double> Pack(const std::vector<cd>& X, size_t n) {
  std::vector<double> p(n);
  p[0] = X[0].real();
  for (size_t k = 1; k < n / 2; ++k) {
    p[2 * k - 1] = X[k].real();
    p[2 * k] = X[k].imag();
  }
  if (n > 1) p[n - 1] = X[n / 2].real();
  return p;
}

std::vector<double> Random(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> d(-1.0, 1.0);
  std::vector<double> v(n);
  for (auto& x : v) x = d(gen);
  return v;
}

constexpr dsp::FftLayout kLayouts[] = {dsp::FftLayout::OutOfPlace, dsp::FftLayout::InPlace};

// Forward transforms give the unscaled DFT in the packed layout, for aligned arrays and for
// arrays one double off the alignment FFTW planned for, with either layout.
TEST(Fft, ForwardMatchesDirectDftInPackedLayout) {
  for (dsp::FftLayout layout : kLayouts)
  for (int order : {0, 1, 2, 3, 4, 5, 7, 10}) {
    SCOPED_TRACE(static_cast<int>(layout));
    const size_t n = size_t(1) << order;
    dsp::FftPlan plan(order, dsp::PlanEffort::Best, layout);
    ASSERT_TRUE(plan.Valid());
    EXPECT_EQ(plan.Length(), int(n));
    const auto x = Random(n, 7 + order);
    const auto want = Pack(DirectDft(x), n);
    for (size_t offset : {0, 1}) {
      std::vector<double> buf(n + 1);
      std::copy(x.begin(), x.end(), buf.begin() + offset);
      plan.Forward(buf.data() + offset);
      for (size_t i = 0; i < n; ++i)
        EXPECT_NEAR(buf[i + offset], want[i], 1e-12 * n) << "n=" << n << " i=" << i;
    }
  }
}

// The inverse transform of a packed spectrum is the inverse DFT times 1/n, out of place and in
// place, and the imaginary parts of bins 0 and n/2 play no part, with either layout.
TEST(Fft, InverseIsScaledInverseDft) {
  for (dsp::FftLayout layout : kLayouts)
  for (int order : {1, 2, 3, 6, 9}) {
    SCOPED_TRACE(static_cast<int>(layout));
    const size_t n = size_t(1) << order;
    dsp::FftPlan plan(order, dsp::PlanEffort::Best, layout);
    const auto p = Random(n, 100 + order);
    std::vector<cd> X(n / 2 + 1);
    X[0] = p[0];
    for (size_t k = 1; k < n / 2; ++k) X[k] = cd(p[2 * k - 1], p[2 * k]);
    X[n / 2] = p[n - 1];
    std::vector<double> want(n);
    for (size_t t = 0; t < n; ++t) {
      cd sum = 0;
      for (size_t k = 0; k < n; ++k) {
        const cd bin = k <= n / 2 ? X[k] : std::conj(X[n - k]);
        sum += bin * std::polar(1.0, 2.0 * kPi * double(k * t % n) / n);
      }
      want[t] = sum.real() / n;
    }
    std::vector<double> out(n + 1, 99.0);
    plan.Inverse(p.data(), out.data() + 1);
    std::vector<double> inPlace = p;
    plan.Inverse(inPlace.data());
    for (size_t t = 0; t < n; ++t) {
      EXPECT_NEAR(out[t + 1], want[t], 1e-13 * n);
      EXPECT_NEAR(inPlace[t], want[t], 1e-13 * n);
    }
    EXPECT_EQ(out[0], 99.0);
  }
}

// The transforms within a caller's array of n + 2 doubles give the DFT's bins and back n times
// the signal: on the array itself (aligned) and through the plan's arrays (one double off), for
// both layouts, and for an in-place plan made again from a released one's, which must run on
// the arrays it is given, not on those it was first made on.
TEST(Fft, TransformsWithinACallersArray) {
  const int order = 9;
  const size_t n = size_t(1) << order;
  const auto x = Random(n, 5);
  const auto want = DirectDft(x);
  for (dsp::FftLayout layout : kLayouts) {
    // The first plan is parked and taken again; what was its memory is taken meanwhile, so the
    // second plan's arrays are elsewhere, and whatever runs on the old arrays finds noise there.
    { dsp::FftPlan first(order, dsp::PlanEffort::Best, layout); }
    std::vector<dsp::AlignedDoubles> taken;
    for (int i = 0; i < 2; ++i) {
      taken.push_back(dsp::AllocateDoubles(n + 2));
      std::fill_n(taken.back().get(), n + 2, 1e300);
    }
    dsp::FftPlan plan(order, dsp::PlanEffort::Best, layout);
    for (size_t offset : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "layout " << static_cast<int>(layout) << ", offset " << offset);
      std::vector<double> buf(n + 3, 0.0);
      double* data = buf.data() + offset;
      std::copy(x.begin(), x.end(), data);
      plan.ForwardInPlace(data);
      for (size_t k = 0; k <= n / 2; ++k) {
        EXPECT_NEAR(data[2 * k], want[k].real(), 1e-12 * n) << k;
        EXPECT_NEAR(data[2 * k + 1], want[k].imag(), 1e-12 * n) << k;
      }
      plan.InverseInPlace(data);
      for (size_t t = 0; t < n; ++t) EXPECT_NEAR(data[t], x[t] * n, 1e-12 * n) << t;
    }
  }
}

TEST(Fft, OrderAndPlanLimits) {
  EXPECT_EQ(dsp::FftOrder(1), 0);
  EXPECT_EQ(dsp::FftOrder(16384), 14);
  EXPECT_EQ(dsp::FftOrder(1 << 20), 20);
  EXPECT_EQ(dsp::FftOrder(0), -1);
  EXPECT_FALSE(dsp::FftPlan(-1).Valid());
  EXPECT_FALSE(dsp::FftPlan(dsp::kMaxFftOrder + 1).Valid());
  dsp::FftPlan moved(dsp::FftPlan(4));
  EXPECT_EQ(moved.Length(), 16);
}

// Refused arguments leave the output as it was.
TEST(VectorHelpers, RefuseNullAndEmptyAndComputeOtherwise) {
  std::vector<double> a{1, -2, 3}, b{4, 5, -6};
  const auto keep = b;
  dsp::MulC(a.data(), 2.0, b.data(), 0);
  dsp::MulC(2.0, nullptr, 3);
  dsp::Sqr(nullptr, 3);
  dsp::Zero(b.data(), 0);
  EXPECT_EQ(b, keep);
  double sum = 42;
  dsp::Sum(a.data(), 0, &sum);
  EXPECT_EQ(sum, 42);

  dsp::Sum(a.data(), 3, &sum);
  EXPECT_EQ(sum, 2.0);
  auto c = a;
  dsp::Sqr(c.data(), 3);
  EXPECT_EQ(c, (std::vector<double>{1, 4, 9}));
  dsp::MulC(0.5, c.data(), 3);
  dsp::MulC(c.data(), -2.0, b.data(), 3);
  EXPECT_EQ(b, (std::vector<double>{-1, -4, -9}));
  dsp::Zero(b.data(), 2);
  EXPECT_EQ(b, (std::vector<double>{0, 0, -9}));
}

}  // namespace
