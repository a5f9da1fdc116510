// The maximum-length sequence: its start, its period and two-valued autocorrelation for every
// order, and its playback in an identification run.
#include <gtest/gtest.h>

#include <fftw3.h>

#include <cmath>
#include <vector>

#include "dsp/Mls.h"

namespace {

TEST(Mls, OrderFiveStartsAsTabulatedAndRepeatsAfter31) {
  dsp::MlsGenerator g;
  dsp::InitMlsRegister(g, 5);
  const int start[] = {-1, -1, -1, +1, +1, -1, +1, +1, +1, -1};
  std::vector<int> seq;
  for (int i = 0; i < 62; ++i) seq.push_back(dsp::NextMlsSample(g));
  for (int i = 0; i < 10; ++i) EXPECT_EQ(seq[i], start[i]) << i;
  for (int i = 0; i < 31; ++i) EXPECT_EQ(seq[i + 31], seq[i]);
}

// Every order gives a sequence of period 2^m - 1 whose circular autocorrelation is L at lag 0 and
// -1 at every other lag (which also rules out any shorter period). Checked with a plain FFTW
// transform of length L.
TEST(Mls, EveryOrderHasFullPeriodAndTwoValuedAutocorrelation) {
  for (int m = dsp::kMinMlsOrder; m <= dsp::kMaxMlsOrder; ++m) {
    const int L = dsp::MlsLength(m);
    ASSERT_EQ(L, (1 << m) - 1);
    dsp::MlsGenerator g;
    dsp::InitMlsRegister(g, m);
    double* x = fftw_alloc_real(L);
    fftw_complex* X = fftw_alloc_complex(L / 2 + 1);
    int ones = 0;
    for (int i = 0; i < L; ++i) {
      const int v = dsp::NextMlsSample(g);
      if (i == 0) {
        EXPECT_EQ(v, -1) << "m=" << m;
      }
      ASSERT_TRUE(v == 1 || v == -1);
      x[i] = v;
      ones += v == 1;
    }
    EXPECT_EQ(ones, (L + 1) / 2) << "m=" << m;  // all -1 is the state the register never reaches
    bool repeats = true;
    for (int i = 0; i < L && repeats; ++i) repeats = dsp::NextMlsSample(g) == x[i];
    EXPECT_TRUE(repeats) << "m=" << m;

    fftw_plan fwd = fftw_plan_dft_r2c_1d(L, x, X, FFTW_ESTIMATE);
    fftw_plan inv = fftw_plan_dft_c2r_1d(L, X, x, FFTW_ESTIMATE);
    fftw_execute(fwd);
    for (int k = 0; k <= L / 2; ++k) {
      X[k][0] = X[k][0] * X[k][0] + X[k][1] * X[k][1];
      X[k][1] = 0;
    }
    fftw_execute(inv);
    double worst = 0;
    for (int lag = 1; lag < L; ++lag) worst = std::fmax(worst, std::fabs(x[lag] / L + 1.0));
    EXPECT_NEAR(x[0] / L, double(L), 1e-6 * L) << "m=" << m;
    EXPECT_LT(worst, 1e-6) << "m=" << m;
    fftw_destroy_plan(fwd);
    fftw_destroy_plan(inv);
    fftw_free(x);
    fftw_free(X);
  }
}

TEST(Mls, ReleasedOrInvalidGeneratorIsSilent) {
  dsp::MlsGenerator g;
  EXPECT_EQ(dsp::NextMlsSample(g), 0);
  dsp::InitMlsRegister(g, 21);
  EXPECT_EQ(g.Order, 0);
  EXPECT_EQ(dsp::NextMlsSample(g), 0);
  dsp::InitMlsRegister(g, 4);
  EXPECT_EQ(dsp::NextMlsSample(g), 0);
  dsp::InitMlsRegister(g, 10);
  dsp::NextMlsSample(g);
  dsp::InitMlsRegister(g, 10);  // back to all +1
  EXPECT_EQ(g.MlsRegister, 0u);
  dsp::ReleaseMlsRegister(g);
  EXPECT_EQ(dsp::NextMlsSample(g), 0);
  EXPECT_EQ(dsp::MlsLength(4), 0);
}

TEST(Mls, StimulusLengthKeepsToSixtySeconds) {
  EXPECT_EQ(dsp::MlsStimulusLength(18, 3, 48000), 3 * 262143);
  EXPECT_EQ(dsp::MlsStimulusLength(20, 3, 48000), 2880000);
  EXPECT_EQ(dsp::MlsStimulusLength(20, 1, 48000), 1048575);
  EXPECT_EQ(dsp::MlsStimulusLength(10, 3, 0), 3 * 1023);
}

// In a run: silence first (whole blocks at once or sample by sample), then exactly
// StimulusLength samples of the sequence times A, one register run across periods, then zeros.
TEST(Mls, IdentificationPlaysSilenceThenExactlyTheStimulus) {
  const int L = 31, stimulus = 2 * L, silence = 70, block = 32;
  const double A = 1000.0;
  dsp::MlsGenerator g, ref;
  dsp::InitMlsRegister(g, 5);
  dsp::InitMlsRegister(ref, 5);
  int countdown = silence, position = 0;
  std::vector<double> out;
  for (int b = 0; b < 8; ++b) {
    double buf[block];
    dsp::MlsIdentificationBlock(buf, block, g, countdown, position, stimulus, A);
    out.insert(out.end(), buf, buf + block);
  }
  EXPECT_EQ(countdown, 0);
  for (int i = 0; i < int(out.size()); ++i) {
    double want = 0.0;
    if (i >= silence && i < silence + stimulus) want = dsp::NextMlsSample(ref) * A;
    ASSERT_EQ(out[i], want) << i;
  }
  // Long after the end the position stays put and the output stays zero.
  for (int i = 0; i < 1000; ++i)
    EXPECT_EQ(dsp::NextMlsIdentificationSample(g, countdown, position, stimulus, A), 0.0);
  EXPECT_EQ(position, stimulus + 1);
}

}  // namespace
