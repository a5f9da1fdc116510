// Vector helpers.
#include "dsp/Vector.h"

#include <cstring>

namespace dsp {

// Plain element-by-element loops over double arrays; the output meter chains them, scaling a block
// into a scratch array, squaring it in place and summing it for the mean.
void MulC(const double* src, double val, double* dst, int len) {
  if (!src || !dst || len < 1) return;
  for (int i = 0; i < len; ++i) dst[i] = src[i] * val;
}

void MulC(double val, double* srcDst, int len) {
  if (!srcDst || len < 1) return;
  for (int i = 0; i < len; ++i) srcDst[i] *= val;
}

void Sqr(double* srcDst, int len) {
  if (!srcDst || len < 1) return;
  for (int i = 0; i < len; ++i) srcDst[i] *= srcDst[i];
}

void Sum(const double* src, int len, double* sum) {
  if (!src || !sum || len < 1) return;
  double total = 0.0;
  for (int i = 0; i < len; ++i) total += src[i];
  *sum = total;
}

void Zero(double* dst, int len) {
  if (!dst || len < 1) return;
  // An IEEE double with all bytes zero is 0.0, so a byte fill is enough.
  std::memset(dst, 0, sizeof(double) * static_cast<std::size_t>(len));
}

}  // namespace dsp
