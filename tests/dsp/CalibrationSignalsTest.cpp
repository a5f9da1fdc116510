// Calibration signals: the uniform generator against a 64-bit reference, the pink-noise rows of a
// fresh generator, the row counts and the pure tone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "dsp/CalibrationSignals.h"

namespace {

// Lehmer's generator computed directly in 64 bits.
struct Lehmer {
  int64_t state;
  double Next() {
    state = state * 16807 % 2147483647;
    return state / 2147483647.0;
  }
};

TEST(Uniform, SchrageMatchesDirectModularProduct) {
  int32_t state = dsp::kUniformSeed;
  Lehmer ref{dsp::kUniformSeed};
  EXPECT_DOUBLE_EQ(dsp::NextUniform(state), 2074924992 / 2147483647.0);
  ref.Next();
  for (int i = 0; i < 100000; ++i) {
    const double u = dsp::NextUniform(state);
    ASSERT_EQ(u, ref.Next()) << i;
    ASSERT_GT(u, 0.0);
    ASSERT_LT(u, 1.0);
  }
}

// The minimal standard's published check: from state 1, the 10000th state is 1043618065.
TEST(Uniform, PublishedCheckValue) {
  int32_t state = 1;
  for (int i = 0; i < 10000; ++i) dsp::NextUniform(state);
  EXPECT_EQ(state, 1043618065);
}

TEST(PinkNoise, RowCounts) {
  const std::pair<int, int> cases[] = {{44100, 11}, {48000, 11}, {96000, 12}, {192000, 13},
                                       {40, 1},     {20, 1},     {0, 1},      {-5, 1},
                                       {30, 1}};  // 30 div 20 = 1 row of log2(1) = 0: kept at 1
  for (auto [fs, rows] : cases) EXPECT_EQ(dsp::PinkNoiseRowCount(fs), rows) << fs;
}

// A fresh generator: the initial values and countdowns take the uniform numbers in the order
// value 0, countdown 0, value 1, ...; the first output is the mean of the initial values; row i
// then draws a new value at step j exactly when (countdown_i - j) is a multiple of 2^i, rows in
// order within a step.
TEST(PinkNoise, FreshGeneratorFollowsTheRowSchedule) {
  const int R = dsp::PinkNoiseRowCount(48000);
  int32_t state = dsp::kUniformSeed;
  dsp::PinkNoiseRows rows;
  dsp::InitPinkNoiseRows(rows, R, state);
  ASSERT_EQ(rows.Count, R);

  Lehmer ref{dsp::kUniformSeed};
  std::vector<double> value(R);
  std::vector<int64_t> countdown(R);
  for (int i = 0; i < R; ++i) {
    value[i] = ref.Next() - 0.5;
    countdown[i] = static_cast<int64_t>(ref.Next() * double(1 << i));
    EXPECT_EQ(rows.Value[i], value[i]);
    EXPECT_EQ(rows.Countdown[i], countdown[i]);
  }
  EXPECT_EQ(countdown[0], 0);

  for (int64_t j = 1; j <= 5000; ++j) {
    double mean = 0;
    for (int i = 0; i < R; ++i) mean += value[i];
    mean /= R;
    const double got = dsp::NextPinkNoiseSample(rows, state);
    ASSERT_NEAR(got, mean, 1e-15) << j;
    ASSERT_GT(got, -0.5);
    ASSERT_LT(got, 0.5);
    for (int i = 0; i < R; ++i) {
      const int64_t p = int64_t(1) << i;
      if (((countdown[i] - j) % p + p) % p == 0) value[i] = ref.Next() - 0.5;
    }
  }
}

TEST(PinkNoise, ReleasedRowsAreSilent) {
  int32_t state = 1;
  dsp::PinkNoiseRows rows;
  EXPECT_EQ(dsp::NextPinkNoiseSample(rows, state), 0.0);
  dsp::InitPinkNoiseRows(rows, 3, state);
  dsp::ReleasePinkNoiseRows(rows);
  EXPECT_EQ(dsp::NextPinkNoiseSample(rows, state), 0.0);
}

TEST(PureTone, FollowsTheSineFromPhaseZero) {
  const double A = 32768.0;
  EXPECT_EQ(dsp::PureToneSample(0, 440.0, 48000, A), 0.0);
  for (int64_t q : {int64_t(1), int64_t(27), int64_t(109), int64_t(48000), int64_t(4800000000LL)})
    EXPECT_NEAR(dsp::PureToneSample(q, 440.0, 48000, A),
                A * std::sin(2 * 3.14159265358979323846 * 440.0 * double(q) / 48000), 1e-6 * A);
  // A quarter period of 1 kHz at 48 kHz is 12 samples.
  EXPECT_NEAR(dsp::PureToneSample(12, 1000.0, 48000, A), A, 1e-9);
  EXPECT_EQ(dsp::PureToneSample(5, 440.0, 0, A), 0.0);
}

}  // namespace
