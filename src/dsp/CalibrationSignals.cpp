// Calibration signals: pure tone, Park-Miller uniform numbers and pink noise from held rows.
#include "dsp/CalibrationSignals.h"

#include <cmath>

namespace dsp {

// Computes test signals one sample at a time: a sine from its sample index alone, and noise from
// rows and a generator state that the caller holds. The rows must be filled before noise is drawn,
// as an empty set yields 0; filling and drawing both advance the generator, so equal starting
// states repeat the sequence.
double PureToneSample(int64_t q, double f, int fs, double amplitude) {
  if (fs < 1) return 0.0;
  return amplitude * std::sin((6.283185307179586 * f) * static_cast<double>(q) / fs);
}

double NextUniform(int32_t& state) {
  // Schrage's method: 16807 * state mod (2^31 - 1) without overflowing 32 bits.
  int32_t next = 16807 * (state % 127773) - 2836 * (state / 127773);
  // State 127773 gives -2836 here and becomes 2147480811. A state of 0 would stay 0.
  if (next < 0) next += 2147483647;
  state = next;
  return state / 2147483647.0;
}

int PinkNoiseRowCount(int fs) {
  if (fs <= 20) return 1;
  const int rows = static_cast<int>(std::log10(static_cast<double>(fs / 20)) / std::log10(2.0));
  if (rows < 1) return 1;
  return rows > kMaxPinkNoiseRows ? kMaxPinkNoiseRows : rows;
}

void InitPinkNoiseRows(PinkNoiseRows& rows, int rowCount, int32_t& uniformState) {
  ReleasePinkNoiseRows(rows);
  if (rowCount < 1) rowCount = 1;
  if (rowCount > kMaxPinkNoiseRows) rowCount = kMaxPinkNoiseRows;
  for (int i = 0; i < rowCount; ++i) {
    rows.Value[i] = NextUniform(uniformState) - 0.5;
    // A random start in 0 .. 2^i - 1 staggers the rows' redraws.
    rows.Countdown[i] = static_cast<int>(NextUniform(uniformState) * static_cast<double>(1LL << i));
  }
  rows.Count = rowCount;
}

void ReleasePinkNoiseRows(PinkNoiseRows& rows) {
  rows.Count = 0;
  for (int i = 0; i < kMaxPinkNoiseRows; ++i) {
    rows.Value[i] = 0.0;
    rows.Countdown[i] = 0;
  }
}

double NextPinkNoiseSample(PinkNoiseRows& rows, int32_t& uniformState) {
  if (rows.Count < 1) return 0.0;
  double sum = 0.0;
  for (int i = 0; i < rows.Count; ++i) {
    const int period = 1 << i;
    sum += rows.Value[i];
    int c = rows.Countdown[i] - 1;
    if (c > period - 1) c -= period;
    if (c < 0) c += period;
    rows.Countdown[i] = c;
    // Row i redraws once in 2^i calls (row 2 counts 3, 2, 1, 0); the new value enters the sum from
    // the next sample on.
    if (c == 0) rows.Value[i] = NextUniform(uniformState) - 0.5;
  }
  return sum / rows.Count;
}

}  // namespace dsp
