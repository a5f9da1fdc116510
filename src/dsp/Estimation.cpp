// Impulse-response estimation from one period and the per-period step of a real-time run.
#include "dsp/Estimation.h"

#include <algorithm>
#include <cstring>

#include "dsp/BandLimitFilter.h"
#include "dsp/Mls.h"
#include "dsp/SpectralKernels.h"

namespace dsp {

namespace {

bool IsPowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

// Spectra come in two layouts: packed (bin 0, then the (re, im) pairs of bins 1 .. n/2-1 from
// element 1, then bin n/2) and a plan's bins (n/2 + 1 interleaved (re, im) pairs). Either way the
// inner bins are one run of pairs, which the kernels work on; the real bins 0 and n/2 are done
// here.
struct Spectrum {
  const double* Inner;  // bin 1 as a (re, im) pair, followed by bins 2 .. n/2-1
  double Dc;            // bin 0
  double Nyquist;       // bin n/2
};
Spectrum Packed(const double* p, int n) { return {p + 1, p[0], p[n - 1]}; }
Spectrum Bins(const double* b, int n) { return {b + 2, b[0], b[n]}; }

// The regularised inverse of the stimulus spectrum x, written as bins: the DC and fs/2 bins add
// eps to the signed value, the others to the squared magnitude. inv may be where x is read from.
void RegularisedInverse(const Spectrum& x, int n, double* inv) {
  const int half = n / 2;
  kernels::Active().RegularisedInverse(x.Inner, kRegularisation, inv + 2, half - 1);
  inv[0] = 1.0 / (x.Dc + kRegularisation);
  inv[1] = 0.0;
  inv[2 * half] = 1.0 / (x.Nyquist + kRegularisation);
  inv[2 * half + 1] = 0.0;
}

// Runs pass(first, count) over the inner pairs 0 .. pairs-1 of a spectrum of n = 2(pairs + 1)
// points. With `clear` (an array of n + 2 doubles as bins that the pass reads for the last time)
// it is cleared behind the pass block by block, while its values are still in the cache, sparing
// a pass over it later; the results are the same either way.
template <class Pass>
void OverInnerPairs(int pairs, double* clear, const Pass& pass) {
  if (!clear) {
    pass(0, pairs);
    return;
  }
  constexpr int kBlock = 1024;  // pairs: 16 KiB of the cleared array
  for (int first = 0; first < pairs; first += kBlock) {
    const int count = std::min(kBlock, pairs - first);
    pass(first, count);
    std::memset(clear + 2 + 2 * first, 0, sizeof(double) * 2 * static_cast<std::size_t>(count));
  }
  clear[0] = clear[1] = clear[2 * pairs + 2] = clear[2 * pairs + 3] = 0.0;
}

// bins := y times s (bin by bin, s as bins), times 1/n (exact: n is a power of two). bins may be
// where y or s is read from. With clearS (s itself, not bins) s is cleared on the way.
void MultiplyBins(const Spectrum& y, const double* s, int n, double* bins,
                  double* clearS = nullptr) {
  const int half = n / 2;
  const double scale = 1.0 / n;
  const double s0 = s[0], sh = s[2 * half];
  const kernels::Table& k = kernels::Active();
  OverInnerPairs(half - 1, clearS, [&](int first, int count) {
    k.Mul(y.Inner + 2 * first, s + 2 + 2 * first, bins + 2 + 2 * first, count, scale);
  });
  bins[0] = y.Dc * s0 * scale;
  bins[1] = 0.0;
  bins[2 * half] = y.Nyquist * sh * scale;
  bins[2 * half + 1] = 0.0;
}

// bins := y times the regularised inverse of x, times 1/n, in one pass: bit for bit
// MultiplyBins(y, inverse of x). bins may be where y or x is read from. With clearX (the bins
// array x is read from, not bins) x is cleared on the way.
void DivideBins(const Spectrum& y, const Spectrum& x, int n, double* bins,
                double* clearX = nullptr) {
  const int half = n / 2;
  const double scale = 1.0 / n;
  const double x0 = 1.0 / (x.Dc + kRegularisation), xh = 1.0 / (x.Nyquist + kRegularisation);
  const kernels::Table& k = kernels::Active();
  OverInnerPairs(half - 1, clearX, [&](int first, int count) {
    k.Divide(y.Inner + 2 * first, x.Inner + 2 * first, kRegularisation, bins + 2 + 2 * first,
             count, scale);
  });
  bins[0] = y.Dc * x0 * scale;
  bins[1] = 0.0;
  bins[2 * half] = y.Nyquist * xh * scale;
  bins[2 * half + 1] = 0.0;
}

// IR[0 .. irLen-1] from the sweep estimate y times s, replacing the response for the first two
// periods, then a*IR + (1-a)*y*s.
void Store(const double* y, double* IR, int irLen, int count, double a, double s) {
  if (irLen < 1) return;
  const kernels::Table& k = kernels::Active();
  if (count < 2)
    k.Scale(y, s, IR, irLen);
  else
    k.Blend(y, s, a, 1.0 - a, IR, irLen);
}

// Checks shared by both entry points; returns false when nothing may be done.
bool Ready(int method, const double* Y, const double* X, int n, const double* IR, int irLen,
           FftPlan& planN, double* W, const double* H, FftPlan& plan2N, bool filter) {
  if (method != kSpectralDivision) return false;
  if (!Y || !X || !IsPowerOfTwo(n) || n < 2) return false;
  if (irLen > 0 && !IR) return false;
  if (!planN.Valid() || planN.Length() != n) return false;
  if (filter && (!W || !H || !plan2N.Valid() || plan2N.Length() != 2 * n || n < 8)) return false;
  return true;
}

int ClampIrLength(int irLen, int n) { return irLen < 0 ? 0 : (irLen > n ? n : irLen); }

// The band-limiting filter is a linear convolution of the n-sample estimate with n/4 + 1 taps,
// of which the samples n/8 .. n/8 + irLen - 1 are kept. Those only read the estimate from n/8
// before to n/8 after them; so with the estimate's samples from irLen + n/8 on set to zero, a
// circular convolution over m points gives them exactly as long as what would wrap around is
// zero: irLen + n/8 <= m - n/8. At n points that is half the work of the 2n-point convolution;
// responses of up to n/4 samples fit in n/2 points, half of that again.
int ShortFilterLength(int irLen, int n, const FilterPlan& plan) {
  if (n < 8) return 0;
  if (irLen + n / 4 <= n / 2 && plan.PlanHalf.Valid() && plan.HHalf) return n / 2;
  if (irLen + n / 4 <= n) return n;
  return 0;
}

// The filter's n-point spectrum as bins: the even bins of its 2n-point packed spectrum H (the
// taps fit in n points).
void ShortFilterBins(const double* H, int n, double* hn) {
  const int half = n / 2;
  hn[0] = H[0];
  hn[1] = 0.0;
  for (int j = 1; j < half; ++j) {
    hn[2 * j] = H[4 * j - 1];
    hn[2 * j + 1] = H[4 * j];
  }
  hn[2 * half] = H[2 * n - 1];
  hn[2 * half + 1] = 0.0;
}

// Its n/2-point spectrum from the n-point one: every second bin (the taps fit in n/2 points).
void HalfFilterBins(const double* hn, int n, double* hh) {
  for (int j = 0; j <= n / 4; ++j) {
    hh[2 * j] = hn[4 * j];
    hh[2 * j + 1] = hn[4 * j + 1];
  }
}

void FilterSpectraFromH(FilterPlan& plan) {
  if (!plan.H) return;
  ShortFilterBins(plan.H.get(), plan.N, plan.HN.get());
  if (plan.HHalf) HalfFilterBins(plan.HN.get(), plan.N, plan.HHalf.get());
}

// y[0 .. m-1] (the estimate, in an array of at least m + 2 doubles) := its circular convolution
// over m points with the filter of spectrum hm, in place; the estimate from `keep` up to
// `clearTo` (at least m) is cleared first.
void ShortFilter(FftPlan& planM, const double* hm, int keep, int clearTo, double* y) {
  const int m = planM.Length();
  std::memset(y + keep, 0, sizeof(double) * static_cast<std::size_t>(clearTo - keep));
  planM.ForwardInPlace(y);
  MultiplyBins(Bins(y, m), hm, m, y);
  planM.InverseInPlace(y);
}

// One channel's sweep estimate from its period y (n + 2 doubles, transformed in place) and the
// output's spectrum x as bins, or its regularised inverse (inverted): the product, the inverse
// transform and the band-limiting over filterLength points (0: over 2n, with filter). Returns
// where the estimate's irLen samples to be stored lie (in y, or in plan2N's array), or null when
// nothing is estimated. plan's transforms run on y itself and its filter spectra are only read;
// the 2n transform (plan2N) works in its own array. clearX (x itself) is cleared in the product's
// pass when it estimates. `dirty` gets how many bytes from the start of y are left to clear: over
// n/2 points the filter clears the rest beforehand, while it is still in the cache from the
// inverse transform.
const double* ChannelEstimate(int irLen, int filterLength, bool filter, const double* x, bool inverted,
                              double* clearX, double* y, FilterPlan& plan, FftPlan& plan2N,
                              std::size_t& dirty) {
  const int n = plan.N;
  const std::size_t bytes = sizeof(double) * static_cast<std::size_t>(n);
  dirty = bytes + 2 * sizeof(double);
  // Only the band-limiting over 2n points needs the 2n plan and spectrum. No response is written
  // here: the estimate's own array stands for it in the checks.
  if (!Ready(kSpectralDivision, y, x, n, y, irLen, plan.PlanN, plan2N.RealBuffer(), plan.H.get(),
             plan2N, filter && filterLength == 0))
    return nullptr;
  plan.PlanN.ForwardInPlace(y);
  if (inverted)
    MultiplyBins(Bins(y, n), x, n, y, clearX);
  else
    DivideBins(Bins(y, n), Bins(x, n), n, y, clearX);
  plan.PlanN.InverseInPlace(y);
  if (filterLength == n / 2) {
    ShortFilter(plan.PlanHalf, plan.HHalf.get(), irLen + n / 8, n + 2, y);
    dirty = sizeof(double) * (static_cast<std::size_t>(n / 2) + 2);
    return y + n / 8;
  }
  if (filterLength == n) {
    ShortFilter(plan.PlanN, plan.HN.get(), irLen + n / 8, n, y);
    return y + n / 8;
  }
  if (filter) {
    // The filter's 2n-point signal is the 2n plan's own real array.
    double* w = plan2N.RealBuffer();
    std::memcpy(w, y, bytes);
    BandLimitInWork(w, n, plan.H.get(), plan2N);
    return w + n / 8;
  }
  return y;
}

// The estimate, then the response stored from it as periodsDone says. Returns whether it
// estimated (and so cleared clearX).
bool EstimateChannel(const PeriodSettings& settings, int irLen, int filterLength, bool filter,
                     const double* x, bool inverted, double* clearX, double* y, double* ir,
                     int periodsDone, FilterPlan& plan, FftPlan& plan2N, std::size_t& dirty) {
  dirty = sizeof(double) * (static_cast<std::size_t>(plan.N) + 2);
  const double* estimate =
      ir ? ChannelEstimate(irLen, filterLength, filter, x, inverted, clearX, y, plan, plan2N, dirty) : nullptr;
  if (!estimate) return false;
  Store(estimate, ir, irLen, periodsDone, settings.AverageFactor, settings.FullScale);
  return true;
}

}  // namespace

// The lengths ShortFilterLength has no shorter convolution for.
bool NeedsDoubleLength(int n, int irLen, bool mls, bool filter) {
  return mls || (filter && (n < 8 || irLen + n / 4 > n));
}

namespace {

// Which of its plans a FilterPlan of n points has, with or without the 2n one and the filter.
struct PlansOf {
  bool N, Half, Double;
  PlansOf(int n, bool doubleLength, bool filter) : N(filter), Half(filter && n >= 8), Double(doubleLength) {}
};

bool PlannableLength(int n) { return n >= 2 && IsPowerOfTwo(n) && n <= (1 << (kMaxFftOrder - 1)); }

}  // namespace

std::vector<FftSize> FilterPlan::Sizes(int n, bool doubleLength, bool filter) {
  std::vector<FftSize> sizes;
  if (!PlannableLength(n) || (!filter && !doubleLength)) return sizes;
  const int order = FftOrder(n);
  const PlansOf plans(n, doubleLength, filter);
  if (plans.N) sizes.push_back({order, FftLayout::InPlace});
  if (plans.Double) sizes.push_back({order + 1, FftLayout::OutOfPlace});
  if (plans.Half) sizes.push_back({order - 1, FftLayout::InPlace});
  return sizes;
}

bool FilterPlan::Make(int n, PlanEffort effort, bool doubleLength, bool filter, bool spectra) {
  Release();
  if (!PlannableLength(n)) return false;
  const int order = FftOrder(n);
  const PlansOf plans(n, doubleLength, filter);
  if (plans.N) PlanN = FftPlan(order, effort, FftLayout::InPlace);
  if (plans.Double) Plan2N = FftPlan(order + 1, effort);
  const bool half = plans.Half;
  if (half) PlanHalf = FftPlan(order - 1, effort, FftLayout::InPlace);
  if ((filter && !PlanN.Valid()) || (doubleLength && !Plan2N.Valid()) || (!filter && !doubleLength) ||
      (half && !PlanHalf.Valid())) {
    Release();
    return false;
  }
  N = n;
  if (filter && spectra && !AllocateSpectra()) {
    Release();
    return false;
  }
  return true;
}

bool FilterPlan::AllocateSpectra() {
  if (!Valid() || !PlanN.Valid()) return false;
  const std::size_t n = static_cast<std::size_t>(N);
  HN = AllocateDoubles(n + 2);
  if (Plan2N.Valid()) H = AllocateDoubles(2 * n);
  if (PlanHalf.Valid()) HHalf = AllocateDoubles(n / 2 + 2);
  HNReady = false;
  return HN && (!Plan2N.Valid() || H) && (!PlanHalf.Valid() || HHalf);
}

bool FilterPlan::MakeMls(int order) {
  Mls.Release();
  return Valid() && MlsLength(order) == N - 1 && Mls.Make(order);
}

void FilterPlan::DesignFilter(int fs, double f1, double f2) {
  if (!Valid() || !HN) return;
  // The taps fit in n points: their n-point spectrum is made from them, on the n plan's array.
  const std::size_t n = static_cast<std::size_t>(N);
  double* taps = PlanN.RealBuffer();
  std::memset(taps, 0, sizeof(double) * (n + 2));
  BandLimitTaps(N, fs, f1, f2, taps);
  if (H) {
    std::memset(H.get(), 0, sizeof(double) * 2 * n);
    std::memcpy(H.get(), taps, sizeof(double) * static_cast<std::size_t>(BandLimitTapCount(N)));
    Plan2N.Forward(H.get());
  }
  PlanN.ForwardInPlace(taps);
  std::memcpy(HN.get(), taps, sizeof(double) * (n + 2));
  if (HHalf) HalfFilterBins(HN.get(), N, HHalf.get());
  HNReady = true;
}

void FilterPlan::CopyFilter(const FilterPlan& other) {
  if (!Valid() || other.N != N) return;
  auto copy = [](const AlignedDoubles& from, AlignedDoubles& to, std::size_t count) {
    if (from && to) std::memcpy(to.get(), from.get(), sizeof(double) * count);
  };
  const std::size_t n = static_cast<std::size_t>(N);
  copy(other.H, H, 2 * n);
  copy(other.HN, HN, n + 2);
  copy(other.HHalf, HHalf, n / 2 + 2);
  HNReady = other.HNReady;
}

void FilterPlan::Release() {
  Mls.Release();
  PlanN.Release();
  PlanHalf.Release();
  Plan2N.Release();
  H.reset();
  HN.reset();
  HHalf.reset();
  HNReady = false;
  N = 0;
}

void EstimateImpulseResponse(int method, double* Y, double* X, int n, double* IR, int irLen,
                             int count, double a, double s, FftPlan& planN, double* W,
                             const double* H, FftPlan& plan2N, int skipFilter,
                             bool filterIrByBandPass) {
  const bool filter = skipFilter == 0 && filterIrByBandPass;
  if (!Ready(method, Y, X, n, IR, irLen, planN, W, H, plan2N, filter)) return;
  irLen = ClampIrLength(irLen, n);
  double* bins = planN.Bins();
  RegularisedInverse(Packed(X, n), n, bins);
  MultiplyBins(Packed(Y, n), bins, n, bins);
  planN.InverseFromBins(Y);
  if (filter) {
    std::memcpy(W, Y, sizeof(double) * static_cast<std::size_t>(n));
    BandLimitInWork(W, n, H, plan2N);
    std::memcpy(Y, W + n / 8, sizeof(double) * static_cast<std::size_t>(n));
  }
  Store(Y, IR, irLen, count, a, s);
}

void EstimateMlsPeriod(const double* x, const double* const* ys, double* const* impulseResponses,
                       int channels, int irLen, double s, FilterPlan& plan) {
  // The period is correlated over its own L samples, not over the L + 1 points of the plans:
  // only then does the sequence's two-valued autocorrelation make the estimate exact, and the
  // division by the played amplitude makes it the same at every output gain.
  MlsCorrelator& mls = plan.Mls;
  const bool tables = plan.Valid() && mls.Valid() && mls.Length() == plan.N - 1;
  MlsCorrelator::Played played;
  if (tables) played = mls.AnalysePlayed(x, plan.Plan2N);
  for (int c = 0; c < channels; ++c) {
    double* ir = impulseResponses ? impulseResponses[c] : nullptr;
    const double* y = ys ? ys[c] : nullptr;
    if (!ir || !y) continue;
    if (tables)
      mls.Estimate(played, y, ir, irLen, s, plan.Plan2N);
    else if (irLen > 0)
      std::memset(ir, 0, sizeof(double) * static_cast<std::size_t>(irLen));
  }
}

PeriodSettings PeriodSettingsOf(const MeasurementSettings& m, bool singleSweep, bool filterIrByBandPass,
                                double fullScale, int irLength) {
  PeriodSettings s;
  s.Signal = m.Signal;
  s.MlsPeriod = EvaluatedMlsPeriod(m.StimulusLength, m.MlsLength);
  s.SingleSweep = singleSweep;
  s.SweepDomain = m.SweepDomain;
  s.FilterIrByBandPass = filterIrByBandPass;
  s.AverageFactor = m.AverageFactor;
  s.FullScale = fullScale;
  s.IrLength = irLength;
  return s;
}

bool IsPeriodEvaluated(const PeriodSettings& settings, int periodsDone) {
  if (settings.Signal == 1) return !settings.SingleSweep || periodsDone == 0;
  if (settings.Signal == 0) return periodsDone == settings.MlsPeriod;
  return false;
}

namespace {

// Copies the source's samples of a period into a zeroed period buffer.
void FillFrom(const double* from, int length, int n, double* to) {
  if (from && to && length > 0)
    std::memcpy(to, from, sizeof(double) * static_cast<std::size_t>(std::min(length, n)));
}

// The MLS step of a period given by its source: a whole period is correlated where it lies; a
// shorter one (the end of a recording) is filled into the zeroed buffers, channel by channel
// through periodBuffers[c], and the buffers are left zeroed again.
void EstimateMlsFromSource(const PeriodSource& source, double* outputPeriod, double* const* periodBuffers,
                           double* const* impulseResponses, int channels, int irLen, double s, FilterPlan& plan) {
  const int n = plan.N;
  if (source.Length >= n - 1) {
    EstimateMlsPeriod(source.Output, source.Inputs, impulseResponses, channels, irLen, s, plan);
    return;
  }
  const std::size_t bytes = sizeof(double) * static_cast<std::size_t>(n);
  FillFrom(source.Output, source.Length, n, outputPeriod);
  for (int c = 0; c < channels; ++c) {
    double* y = periodBuffers ? periodBuffers[c] : nullptr;
    if (!y) continue;
    FillFrom(source.Inputs ? source.Inputs[c] : nullptr, source.Length, n, y);
    double* const ir = impulseResponses ? impulseResponses[c] : nullptr;
    EstimateMlsPeriod(outputPeriod, &y, &ir, 1, irLen, s, plan);
    std::memset(y, 0, bytes);
  }
  std::memset(outputPeriod, 0, bytes);
}

}  // namespace

void SweepStimulusInverse(FilterPlan& plan, double* x) {
  if (!plan.Valid() || !plan.PlanN.Valid() || !x) return;
  plan.PlanN.ForwardInPlace(x);
  RegularisedInverse(Bins(x, plan.N), plan.N, x);
}

const double* SweepChannelEstimate(const PeriodSettings& settings, const double* inverse, double* y,
                                   int periodsDone, FilterPlan& plan, FftPlan& plan2N) {
  const int n = plan.N;
  if (!plan.Valid() || !y || !IsPeriodEvaluated(settings, periodsDone)) return nullptr;
  const int irLen = ClampIrLength(settings.IrLength, n);
  const bool filter = settings.SweepDomain != 1 && settings.FilterIrByBandPass;
  const int filterLength = filter ? ShortFilterLength(irLen, n, plan) : 0;
  if (filterLength > 0 && !plan.HNReady) return nullptr;
  std::size_t dirty = 0;
  return ChannelEstimate(irLen, filterLength, filter, inverse, true, nullptr, y, plan, plan2N, dirty);
}

void StoreSweepEstimate(const PeriodSettings& settings, const double* estimate, double* impulseResponse,
                        int periodsDone, int n) {
  if (!estimate || !impulseResponse) return;
  Store(estimate, impulseResponse, ClampIrLength(settings.IrLength, n), periodsDone, settings.AverageFactor,
        settings.FullScale);
}

void EvaluatePeriod(const PeriodSettings& settings, double* outputPeriod,
                    double* const* periodBuffers, double* const* impulseResponses, int channels,
                    int& periodsDone, FilterPlan& plan, const PeriodSource* source) {
  const int n = plan.N;
  const std::size_t bytes = sizeof(double) * static_cast<std::size_t>(n);
  if (IsPeriodEvaluated(settings, periodsDone) && plan.Valid() && outputPeriod) {
    const int irLen = ClampIrLength(settings.IrLength, n);
    if (settings.Signal == 0 && source) {
      EstimateMlsFromSource(*source, outputPeriod, periodBuffers, impulseResponses, channels, irLen,
                            settings.FullScale, plan);
      ++periodsDone;
      return;
    }
    if (settings.Signal == 0) {
      EstimateMlsPeriod(outputPeriod, periodBuffers, impulseResponses, channels, irLen,
                        settings.FullScale, plan);
      std::memset(outputPeriod, 0, bytes);
      for (int c = 0; c < channels; ++c)
        if (periodBuffers && periodBuffers[c]) std::memset(periodBuffers[c], 0, bytes);
      ++periodsDone;
      return;
    }
    // The sweep's spectral division from here on.
    const bool filter = settings.SweepDomain != 1 && settings.FilterIrByBandPass;
    // Every period is transformed where it lies, in place in its buffer (n + 2 doubles, room for
    // the bins): the step then touches no memory but the periods' own, the filter's spectrum
    // and the responses, which is what long transforms are bound by.
    // The output spectrum is made once per period and shared by every channel. With several
    // channels, the sweep's regularised inverse is too, so each channel only multiplies; with
    // one, the inverse is formed in the same pass as the product, sparing a pass over x.
    double* x = outputPeriod;
    if (source) FillFrom(source->Output, source->Length, n, x);
    plan.PlanN.ForwardInPlace(x);
    const bool invertOnce = channels > 1;
    if (invertOnce) RegularisedInverse(Bins(x, n), n, x);
    const int filterLength = filter ? ShortFilterLength(irLen, n, plan) : 0;
    if (filterLength > 0 && !plan.HNReady) FilterSpectraFromH(plan);
    // The last channel estimated clears x in its product's pass.
    int lastEstimated = -1;
    for (int c = 0; c < channels; ++c)
      if (periodBuffers && periodBuffers[c] && impulseResponses && impulseResponses[c])
        lastEstimated = c;
    bool xCleared = false;
    for (int c = 0; c < channels; ++c) {
      double* y = periodBuffers ? periodBuffers[c] : nullptr;
      double* ir = impulseResponses ? impulseResponses[c] : nullptr;
      if (!y) continue;
      if (source) FillFrom(source->Inputs ? source->Inputs[c] : nullptr, source->Length, n, y);
      std::size_t dirty = 0;
      if (EstimateChannel(settings, irLen, filterLength, filter, x, invertOnce,
                          c == lastEstimated ? x : nullptr, y, ir, periodsDone, plan, plan.Plan2N, dirty))
        xCleared = xCleared || c == lastEstimated;
      std::memset(y, 0, dirty);
    }
    if (!xCleared) std::memset(x, 0, bytes + 2 * sizeof(double));
  } else if (outputPeriod && n > 0) {
    std::memset(outputPeriod, 0, bytes);
  }
  ++periodsDone;
}

}  // namespace dsp
