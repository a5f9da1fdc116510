// Calibration signals: the pure tone, the Park-Miller uniform generator and the pink noise made of
// rows of held random values, row i refreshed every 2^i samples.
// Gain: tone peak A; pink noise NextPinkNoiseSample in (-0.5, 0.5), played as 2*A times it.
#pragma once

#include <cstdint>

namespace dsp {

// A * sin((2*pi*f) * q / fs), 2*pi = 6.283185307179586; 0 when fs is below 1.
double PureToneSample(int64_t q, double f, int fs, double amplitude);

// Seed of the uniform generator when the plug-in object is made.
constexpr int32_t kUniformSeed = 123456;

// Park-Miller minimal standard generator by Schrage's method; returns state / 2147483647.0.
double NextUniform(int32_t& state);

constexpr int kMaxPinkNoiseRows = 30;

// R = trunc(log10(fs div 20)/log10(2)) for fs above 20, else 1; never below 1 (for fs of 21 to
// 39 the formula gives 0 rows, which would divide the output by zero).
int PinkNoiseRowCount(int fs);

struct PinkNoiseRows {
  int Count = 0;                         // R; 0 while released
  double Value[kMaxPinkNoiseRows] = {};  // held value of each row
  int Countdown[kMaxPinkNoiseRows] = {}; // samples to the row's next change
};

// For i = 0 .. R-1 in order: value = NextUniform - 0.5, then countdown = trunc(NextUniform * 2^i).
// rowCount is limited to 1 .. kMaxPinkNoiseRows.
void InitPinkNoiseRows(PinkNoiseRows& rows, int rowCount, int32_t& uniformState);
void ReleasePinkNoiseRows(PinkNoiseRows& rows);

// Mean over the rows of one row step (0 while released).
double NextPinkNoiseSample(PinkNoiseRows& rows, int32_t& uniformState);

}  // namespace dsp
