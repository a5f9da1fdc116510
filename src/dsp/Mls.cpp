// The maximum-length sequence generator and its playback in an identification run.
#include "dsp/Mls.h"

#include <bit>
#include <climits>
#include <initializer_list>
#include <cstdint>

namespace dsp {

namespace {

// Feedback cells of each order, as bit masks (bit i: cell i).
constexpr uint32_t Cells(std::initializer_list<int> cells) {
  uint32_t mask = 0;
  for (int c : cells) mask |= 1u << c;
  return mask;
}

constexpr uint32_t kTaps[kMaxMlsOrder + 1] = {
    0, 0, 0, 0, 0,
    Cells({2, 4}),             // 5
    Cells({4, 5}),             // 6
    Cells({3, 6}),             // 7
    Cells({3, 4, 5, 7}),       // 8
    Cells({4, 8}),             // 9
    Cells({6, 9}),             // 10
    Cells({8, 10}),            // 11
    Cells({5, 7, 10, 11}),     // 12
    Cells({8, 9, 11, 12}),     // 13
    Cells({3, 7, 12, 13}),     // 14
    Cells({13, 14}),           // 15
    Cells({3, 12, 14, 15}),    // 16
    Cells({13, 16}),           // 17
    Cells({10, 17}),           // 18
    Cells({13, 16, 17, 18}),   // 19
    Cells({16, 19}),           // 20
};

bool ValidOrder(int order) { return order >= kMinMlsOrder && order <= kMaxMlsOrder; }

}  // namespace

uint32_t MlsTapMask(int order) { return ValidOrder(order) ? kTaps[order] : 0u; }

void InitMlsRegister(MlsGenerator& g, int order) {
  ReleaseMlsRegister(g);
  if (!ValidOrder(order)) return;
  g.Order = order;
  g.MlsRegister = 0;  // every cell +1
  g.MlsTaps = kTaps[order];
}

void ReleaseMlsRegister(MlsGenerator& g) {
  g.Order = 0;
  g.MlsRegister = 0;
  g.MlsTaps = 0;
}

int NextMlsSample(MlsGenerator& g) {
  if (!ValidOrder(g.Order)) return 0;
  // The product of the feedback cells is -1 when an odd number of them hold -1; the new value is
  // its negation, so -1 (bit set) when that number is even.
  const uint32_t newBit = (std::popcount(g.MlsRegister & g.MlsTaps) & 1u) ^ 1u;
  const uint32_t mask = (1u << g.Order) - 1u;
  g.MlsRegister = ((g.MlsRegister << 1) | newBit) & mask;
  return newBit ? -1 : 1;
}

int MlsLength(int order) { return ValidOrder(order) ? (1 << order) - 1 : 0; }

int MlsStimulusLength(int order, int repetitions, int fs) {
  const long long total = static_cast<long long>(MlsLength(order)) * (repetitions > 0 ? repetitions : 0);
  long long limit = total;
  if (fs >= 1) limit = 60LL * fs;
  const long long length = total < limit ? total : limit;
  return length > INT_MAX ? INT_MAX : static_cast<int>(length);
}

double NextMlsIdentificationSample(MlsGenerator& g, int& silenceCountdown, int& stimulusPosition,
                                   int stimulusLength, double amplitude) {
  if (silenceCountdown > 0) {
    --silenceCountdown;
    return 0.0;
  }
  // The position stops one past the end, so it never overflows however long the host streams.
  if (stimulusPosition <= stimulusLength) ++stimulusPosition;
  if (stimulusPosition <= stimulusLength) return NextMlsSample(g) * amplitude;
  return 0.0;
}

void MlsIdentificationBlock(double* out, int count, MlsGenerator& g, int& silenceCountdown,
                            int& stimulusPosition, int stimulusLength, double amplitude) {
  if (!out || count < 1) return;
  if (silenceCountdown >= count) {
    for (int i = 0; i < count; ++i) out[i] = 0.0;
    silenceCountdown -= count;
    return;
  }
  for (int i = 0; i < count; ++i)
    out[i] = NextMlsIdentificationSample(g, silenceCountdown, stimulusPosition, stimulusLength,
                                         amplitude);
}

}  // namespace dsp
