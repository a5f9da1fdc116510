// Impulse-response estimation from one period and the per-period step of a real-time run.
#include "dsp/Estimation.h"

#include <cstring>

#include "dsp/BandLimitFilter.h"

namespace dsp {

namespace {

bool IsPowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

// Two doubles in one SSE2 register: the real and imaginary part of one bin go through the same
// division, which gives exactly re/d and -im/d at the cost of one division per bin.
typedef double Pair __attribute__((vector_size(16)));

// Bin k of a packed spectrum.
struct PackedSpectrum {
  const double* p;
  int n;
  double Re(int k) const { return k == 0 ? p[0] : (k == n / 2 ? p[n - 1] : p[2 * k - 1]); }
  double Im(int k) const { return (k == 0 || k == n / 2) ? 0.0 : p[2 * k]; }
};
// Bin k of an array of n/2 + 1 (re, im) pairs, as a plan's work buffer holds them.
struct BinSpectrum {
  const double* b;
  double Re(int k) const { return b[2 * k]; }
  double Im(int k) const { return b[2 * k + 1]; }
};

// The regularised inverse of the stimulus spectrum x, written as bins: the DC and fs/2 bins add
// eps to the signed value, the others to the squared magnitude.
template <typename XSpectrum>
void RegularisedInverse(const XSpectrum& x, int n, double* inv) {
  const int half = n / 2;
  const double x0 = x.Re(0), xh = x.Re(half);
  for (int k = 1; k < half; ++k) {
    const double re = x.Re(k), im = x.Im(k);
    const double d = (re * re + kRegularisation) + im * im;
    const Pair q = Pair{re, -im} / Pair{d, d};
    inv[2 * k] = q[0];
    inv[2 * k + 1] = q[1];
  }
  inv[0] = 1.0 / (x0 + kRegularisation);
  inv[1] = 0.0;
  inv[2 * half] = 1.0 / (xh + kRegularisation);
  inv[2 * half + 1] = 0.0;
}

// bins := y times s (bin by bin, s as bins), times 1/n (exact: n is a power of two). bins may be
// where y is read from.
template <typename YSpectrum>
void MultiplyBins(const YSpectrum& y, const double* s, int n, double* bins) {
  const int half = n / 2;
  const double scale = 1.0 / n;
  const double y0 = y.Re(0), yh = y.Re(half);
  for (int k = 1; k < half; ++k) {
    const double dR = y.Re(k), dI = y.Im(k);
    const double sR = s[2 * k], sI = s[2 * k + 1];
    bins[2 * k] = (dR * sR - dI * sI) * scale;
    bins[2 * k + 1] = (dR * sI + dI * sR) * scale;
  }
  bins[0] = y0 * s[0] * scale;
  bins[1] = 0.0;
  bins[2 * half] = yh * s[2 * half] * scale;
  bins[2 * half + 1] = 0.0;
}

// bins := y times conj(x) (bin by bin; with d = x, s = y: (dR*sR + dI*sI) + i*(dR*sI - dI*sR),
// bins 0 and n/2 as reals), times 1/n. bins may be where y is read from.
template <typename YSpectrum, typename XSpectrum>
void CorrelateBins(const YSpectrum& y, const XSpectrum& x, int n, double* bins) {
  const int half = n / 2;
  const double scale = 1.0 / n;
  const double y0 = y.Re(0), yh = y.Re(half), x0 = x.Re(0), xh = x.Re(half);
  for (int k = 1; k < half; ++k) {
    const double dR = x.Re(k), dI = x.Im(k);
    const double sR = y.Re(k), sI = y.Im(k);
    bins[2 * k] = (dR * sR + dI * sI) * scale;
    bins[2 * k + 1] = (dR * sI - dI * sR) * scale;
  }
  bins[0] = x0 * y0 * scale;
  bins[1] = 0.0;
  bins[2 * half] = xh * yh * scale;
  bins[2 * half + 1] = 0.0;
}

// W[0 .. 2n-1] := the band-limited response of the time signal in W[0 .. n-1], as the linear
// convolution with the taps; the response without the taps' delay starts at W + n/8.
void FilterInW(double* W, int n, const double* H, FftPlan& plan2N) {
  std::memset(W + n, 0, sizeof(double) * static_cast<std::size_t>(n));
  plan2N.ForwardToBins(W);
  // W := W times H bin by bin (H packed, W in the plan's bins), with the inverse's 1/(2n).
  double* b = plan2N.Bins();
  const int len = 2 * n;
  const double scale = 1.0 / len;
  b[0] = b[0] * H[0] * scale;
  b[1] = 0.0;
  for (int k = 1; k < n; ++k) {
    const double dR = b[2 * k], dI = b[2 * k + 1];
    const double sR = H[2 * k - 1], sI = H[2 * k];
    b[2 * k] = (dR * sR - dI * sI) * scale;
    b[2 * k + 1] = (dR * sI + dI * sR) * scale;
  }
  b[2 * n] = b[2 * n] * H[len - 1] * scale;
  b[2 * n + 1] = 0.0;
  plan2N.InverseFromBins(W);
}

// IR[0 .. irLen-1] from the estimate y: the MLS estimate times 1/(n*s), never averaged; the sweep
// estimate times s, replacing the response for the first two periods, then a*IR + (1-a)*y*s.
void Store(int method, const double* y, int n, double* IR, int irLen, int count, double a,
           double s) {
  if (method == kCrossCorrelation) {
    const double c = 1.0 / (n * s);
    for (int i = 0; i < irLen; ++i) IR[i] = y[i] * c;
  } else if (count < 2) {
    for (int i = 0; i < irLen; ++i) IR[i] = y[i] * s;
  } else {
    const double keep = a, take = 1.0 - a;
    for (int i = 0; i < irLen; ++i) IR[i] = IR[i] * keep + (y[i] * s) * take;
  }
}

// Checks shared by both entry points; returns false when nothing may be done.
bool Ready(int method, const double* Y, const double* X, int n, const double* IR, int irLen,
           FftPlan& planN, double* W, const double* H, FftPlan& plan2N, bool filter) {
  if (method != kCrossCorrelation && method != kSpectralDivision) return false;
  if (!Y || !X || !IsPowerOfTwo(n) || n < 2) return false;
  if (irLen > 0 && !IR) return false;
  if (!planN.Valid() || planN.Length() != n) return false;
  if (filter && (!W || !H || !plan2N.Valid() || plan2N.Length() != 2 * n || n < 8)) return false;
  return true;
}

int ClampIrLength(int irLen, int n) { return irLen < 0 ? 0 : (irLen > n ? n : irLen); }

}  // namespace

bool FilterPlan::Make(int n) {
  Release();
  if (n < 2 || !IsPowerOfTwo(n) || n > (1 << (kMaxFftOrder - 1))) return false;
  const int order = FftOrder(n);
  PlanN = FftPlan(order);
  Plan2N = FftPlan(order + 1);
  X = AllocateDoubles(static_cast<std::size_t>(n) + 2);
  W = AllocateDoubles(2 * static_cast<std::size_t>(n));
  H = AllocateDoubles(2 * static_cast<std::size_t>(n));
  if (!PlanN.Valid() || !Plan2N.Valid() || !X || !W || !H) {
    Release();
    return false;
  }
  N = n;
  return true;
}

void FilterPlan::Release() {
  PlanN.Release();
  Plan2N.Release();
  X.reset();
  W.reset();
  H.reset();
  N = 0;
}

void EstimateImpulseResponse(int method, double* Y, double* X, int n, double* IR, int irLen,
                             int count, double a, double s, FftPlan& planN, double* W,
                             const double* H, FftPlan& plan2N, int skipFilter,
                             bool filterIrByBandPass) {
  const bool filter = method == kSpectralDivision && skipFilter == 0 && filterIrByBandPass;
  if (!Ready(method, Y, X, n, IR, irLen, planN, W, H, plan2N, filter)) return;
  irLen = ClampIrLength(irLen, n);
  double* bins = planN.Bins();
  if (method == kCrossCorrelation) {
    CorrelateBins(PackedSpectrum{Y, n}, PackedSpectrum{X, n}, n, bins);
  } else {
    RegularisedInverse(PackedSpectrum{X, n}, n, bins);
    MultiplyBins(PackedSpectrum{Y, n}, bins, n, bins);
  }
  planN.InverseFromBins(Y);
  if (filter) {
    std::memcpy(W, Y, sizeof(double) * static_cast<std::size_t>(n));
    FilterInW(W, n, H, plan2N);
    std::memcpy(Y, W + n / 8, sizeof(double) * static_cast<std::size_t>(n));
  }
  Store(method, Y, n, IR, irLen, count, a, s);
}

bool IsPeriodEvaluated(const PeriodSettings& settings, int periodsDone) {
  if (settings.Signal == 1) return true;
  if (settings.Signal == 0) return periodsDone == (settings.MlsRepetitions == 1 ? 0 : 1);
  return false;
}

void EvaluatePeriod(const PeriodSettings& settings, double* outputPeriod,
                    double* const* periodBuffers, double* const* impulseResponses, int channels,
                    int& periodsDone, FilterPlan& plan) {
  const int n = plan.N;
  const std::size_t bytes = sizeof(double) * static_cast<std::size_t>(n);
  if (IsPeriodEvaluated(settings, periodsDone) && plan.Valid() && outputPeriod) {
    const int method = settings.Signal == 0 ? kCrossCorrelation : kSpectralDivision;
    const bool filter = method == kSpectralDivision && settings.SweepDomain != 1 &&
                        settings.FilterIrByBandPass;
    const int irLen = ClampIrLength(settings.IrLength, n);
    // The output spectrum is made once per period and shared by every channel; for the sweep
    // its regularised inverse is too, so each channel only multiplies.
    double* x = plan.X.get();
    plan.PlanN.ForwardToBins(outputPeriod, x);
    if (method == kSpectralDivision) RegularisedInverse(BinSpectrum{x}, n, x);
    for (int c = 0; c < channels; ++c) {
      double* y = periodBuffers ? periodBuffers[c] : nullptr;
      double* ir = impulseResponses ? impulseResponses[c] : nullptr;
      if (!y) continue;
      if (ir && Ready(method, y, x, n, ir, irLen, plan.PlanN, plan.W.get(), plan.H.get(),
                      plan.Plan2N, filter)) {
        double* bins = plan.PlanN.Bins();
        plan.PlanN.ForwardToBins(y);
        std::memset(y, 0, bytes);  // while it is still in the cache
        if (method == kCrossCorrelation)
          CorrelateBins(BinSpectrum{bins}, BinSpectrum{x}, n, bins);
        else
          MultiplyBins(BinSpectrum{bins}, x, n, bins);
        const double* estimate;
        if (filter) {
          plan.PlanN.InverseFromBins(plan.W.get());
          FilterInW(plan.W.get(), n, plan.H.get(), plan.Plan2N);
          estimate = plan.W.get() + n / 8;
        } else {
          plan.PlanN.InverseFromBins(plan.PlanN.RealBuffer());
          estimate = plan.PlanN.RealBuffer();
        }
        Store(method, estimate, n, ir, irLen, periodsDone, settings.AverageFactor,
              settings.FullScale);
      } else {
        std::memset(y, 0, bytes);
      }
    }
  }
  if (outputPeriod && n > 0) std::memset(outputPeriod, 0, bytes);
  ++periodsDone;
}

}  // namespace dsp
