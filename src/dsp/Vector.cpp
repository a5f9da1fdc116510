// Vector helpers and the bin-by-bin products of packed spectra.
#include "dsp/Vector.h"

#include <cstring>

namespace dsp {

// A packed spectrum of len elements: element 0 real, (len-1)/2 complex pairs from element 1, and
// for an even len a last real element.

void MulPack(const double* src, double* dst, int len) {
  if (!src || !dst || len < 1) return;
  dst[0] *= src[0];
  const int pairs = (len - 1) / 2;
  for (int k = 0; k < pairs; ++k) {
    const int i = 2 * k + 1;
    const double dR = dst[i], dI = dst[i + 1];
    const double sR = src[i], sI = src[i + 1];
    dst[i] = dR * sR - dI * sI;
    dst[i + 1] = dR * sI + dI * sR;
  }
  if (len % 2 == 0) dst[len - 1] *= src[len - 1];
}

void MulPackConj(const double* src, double* dst, int len) {
  if (!src || !dst || len < 1) return;
  dst[0] *= src[0];
  const int pairs = (len - 1) / 2;
  for (int k = 0; k < pairs; ++k) {
    const int i = 2 * k + 1;
    const double dR = dst[i], dI = dst[i + 1];
    const double sR = src[i], sI = src[i + 1];
    dst[i] = dR * sR + dI * sI;
    dst[i + 1] = dR * sI - dI * sR;
  }
  if (len % 2 == 0) dst[len - 1] *= src[len - 1];
}

void Mul(const double* src, double* dst, int len) {
  if (!src || !dst || len < 1) return;
  for (int i = 0; i < len; ++i) dst[i] *= src[i];
}

void Add(const double* src, double* dst, int len) {
  if (!src || !dst || len < 1) return;
  for (int i = 0; i < len; ++i) dst[i] += src[i];
}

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

void Set(double val, double* dst, int len) {
  if (!dst || len < 1) return;
  for (int i = 0; i < len; ++i) dst[i] = val;
}

void Zero(double* dst, int len) {
  if (!dst || len < 1) return;
  std::memset(dst, 0, sizeof(double) * static_cast<std::size_t>(len));
}

void Copy(const double* src, double* dst, int len) {
  if (!src || !dst || len < 1) return;
  std::memmove(dst, src, sizeof(double) * static_cast<std::size_t>(len));
}

void MinMax(const double* src, int len, double* min, double* max) {
  if (!src || !min || !max || len < 1) return;
  double lo = src[0], hi = src[0];
  for (int i = 1; i < len; ++i) {
    if (src[i] < lo) lo = src[i];
    if (src[i] > hi) hi = src[i];
  }
  *min = lo;
  *max = hi;
}

}  // namespace dsp
