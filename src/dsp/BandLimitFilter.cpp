// The band-limiting filter: design as a 2n-point spectrum, application by fast convolution.
#include "dsp/BandLimitFilter.h"

#include <cstring>

#include "dsp/Fir.h"
#include "dsp/SpectralKernels.h"

namespace dsp {

int BandLimitTapCount(int n) { return n / 4 + 1; }

void BandLimitTaps(int n, int fs, double f1, double f2, double* taps) {
  if (!taps || n < 2 || fs < 1) return;
  const double rate = static_cast<double>(fs);
  if (0.5 * rate > f2)
    FirGenBandPass(f1 / rate, f2 / rate, taps, BandLimitTapCount(n));
  else
    FirGenHighPass(f1 / rate, taps, BandLimitTapCount(n));
}

void DesignBandLimitFilter(int n, int fs, double f1, double f2, double* H, FftPlan& plan2n) {
  if (!H || n < 2 || !plan2n.Valid() || plan2n.Length() != 2 * n) return;
  std::memset(H, 0, sizeof(double) * 2 * static_cast<std::size_t>(n));
  BandLimitTaps(n, fs, f1, f2, H);
  plan2n.Forward(H);
}

void BandLimitInWork(double* W, int n, const double* H, FftPlan& plan2n) {
  std::memset(W + n, 0, sizeof(double) * static_cast<std::size_t>(n));
  plan2n.ForwardToBins(W);
  // W := W times H bin by bin (H packed, W in the plan's bins), with the inverse's 1/(2n) folded
  // in: a power of two, so the scaling is exact wherever it is applied.
  double* b = plan2n.Bins();
  const int len = 2 * n;
  const double scale = 1.0 / len;
  b[0] = b[0] * H[0] * scale;
  b[1] = 0.0;
  kernels::Active().Mul(b + 2, H + 1, b + 2, n - 1, scale);
  b[2 * n] = b[2 * n] * H[len - 1] * scale;
  b[2 * n + 1] = 0.0;
  plan2n.InverseFromBins(W);
}

void ApplyBandLimitFilter(double* Y, int n, double* W, const double* H, FftPlan& plan2n) {
  if (!Y || !W || !H || n < 8 || !plan2n.Valid() || plan2n.Length() != 2 * n) return;
  std::memcpy(W, Y, sizeof(double) * static_cast<std::size_t>(n));
  BandLimitInWork(W, n, H, plan2n);
  // The taps' delay is n/8 samples; the tail beyond n comes from the zero padding, so nothing
  // wraps around.
  std::memcpy(Y, W + n / 8, sizeof(double) * static_cast<std::size_t>(n));
}

}  // namespace dsp
