// The maximum-length sequence: a shift register of m cells (m = 5 .. 20) with product feedback on
// values +1 and -1. The register is held as bits (bit i set: cell i holds -1), the feedback cells
// as a bit mask. From the all-+1 register the sequence starts with -1 and repeats after 2^m - 1
// samples.
// Gain: values +1 and -1 (the caller scales by the output amplitude). Length: 2^m - 1 per period.
#pragma once

#include <cstdint>

namespace dsp {

constexpr int kMinMlsOrder = 5;
constexpr int kMaxMlsOrder = 20;

struct MlsGenerator {
  int Order = 0;             // m; 0 while released
  uint32_t MlsRegister = 0;  // bit i set: cell i holds -1
  uint32_t MlsTaps = 0;      // bit i set: cell i feeds back
};

// Feedback cells of order m as a bit mask (0 for an order outside 5 .. 20).
uint32_t MlsTapMask(int order);

// Sets every cell to +1 and the feedback flags of order m. An order outside 5 .. 20 leaves the
// generator released.
void InitMlsRegister(MlsGenerator& g, int order);
void ReleaseMlsRegister(MlsGenerator& g);

// Advances the register one step and returns the new value, +1 or -1 (0 while released).
int NextMlsSample(MlsGenerator& g);

// L = 2^m - 1 (0 for an order outside 5 .. 20).
int MlsLength(int order);

// Stimulus samples of an MLS run: repetitions * L, cut to 60 seconds when fs is at least 1.
int MlsStimulusLength(int order, int repetitions, int fs);

// One output sample of an identification run: 0 while silenceCountdown is above 0 (which then
// falls by 1); afterwards stimulusPosition is incremented first and the sample is
// NextMlsSample * amplitude while stimulusPosition does not exceed stimulusLength, else 0.
double NextMlsIdentificationSample(MlsGenerator& g, int& silenceCountdown, int& stimulusPosition,
                                   int stimulusLength, double amplitude);

// One block of an identification run: all zeros when silenceCountdown covers the whole block
// (it then falls by count), else sample by sample as above.
void MlsIdentificationBlock(double* out, int count, MlsGenerator& g, int& silenceCountdown,
                            int& stimulusPosition, int stimulusLength, double amplitude);

}  // namespace dsp
