// Offline identification over a stored recording.
#include "dsp/Offline.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/BandLimitFilter.h"
#include "dsp/Estimation.h"
#include "dsp/Fft.h"
#include "dsp/FftWisdom.h"

namespace dsp {

namespace {

// dst[0 .. n-1] := src[from .. from+len-1] with every sample outside [0, size) and beyond len
// taken as zero.
void CutPeriod(const double* src, long long size, long long from, long long len, double* dst,
               int n) {
  std::memset(dst, 0, sizeof(double) * static_cast<std::size_t>(n));
  if (src == nullptr) return;
  const long long lo = std::max(from, 0LL);
  const long long hi = std::min({from + len, size, from + static_cast<long long>(n)});
  if (hi > lo)
    std::memcpy(dst + (lo - from), src + lo, sizeof(double) * static_cast<std::size_t>(hi - lo));
}

}  // namespace

double OfflineFullScale(int hostSampleType) {
  return hostSampleType == 2 ? 2147483520.0 : 32768.0;
}

long long OfflineStart(const OfflineRecording& rec) {
  const long long latency = rec.IoLatency;
  const long long offset = latency >= rec.BlockLength ? latency - rec.BlockLength : latency;
  return offset + rec.InitialSilence;
}

bool ComputeOfflineImpulseResponses(const OfflineRecording& rec,
                                    std::vector<std::vector<double>>& irs,
                                    const std::function<void(double)>& progress) {
  const bool mls = rec.Kind == 0;
  const long long period = mls ? rec.MlsLength : rec.SweepLength;
  const long long nLong = mls ? static_cast<long long>(rec.MlsLength) + 1 : rec.SweepLength;
  const int irLen = std::max(rec.IrLength, 0);
  const int channels = std::max(rec.Channels, 0);

  irs.assign(static_cast<std::size_t>(channels),
             std::vector<double>(static_cast<std::size_t>(irLen), 0.0));
  if (period < 1 || nLong < 2 || (nLong & (nLong - 1)) != 0 || nLong > (1LL << (kMaxFftOrder - 1)))
    return false;
  const int n = static_cast<int>(nLong);

  FilterPlan plan;
  if (!plan.Make(n)) return false;
  if (mls && !plan.MakeMls(FftOrder(n))) return false;
  DesignBandLimitFilter(n, rec.SampleRate, rec.SweepLowFrequency, rec.SweepHighFrequency,
                        plan.H.get(), plan.Plan2N);
  AlignedDoubles yp = AllocateDoubles(static_cast<std::size_t>(n));
  AlignedDoubles xp = AllocateDoubles(static_cast<std::size_t>(n));
  AlignedDoubles xc = AllocateDoubles(static_cast<std::size_t>(n));

  const long long start = OfflineStart(rec);
  const long long avail = static_cast<long long>(rec.InputLength) - start;
  const double periods = std::ceil(static_cast<double>(avail) / static_cast<double>(period));
  const long long count = periods > 0 ? static_cast<long long>(periods) : 0;
  const int mlsCount = rec.MlsRepetitions == 1 ? 0 : 1;
  const double s = OfflineFullScale(rec.HostSampleType);

  for (long long i = 0; i < count; ++i) {
    const long long len = i == count - 1 ? avail - i * period : period;
    const long long from = start + i * period;
    const bool evaluated = rec.Kind == 1 || (mls && i == mlsCount);
    if (evaluated && mls) {
      CutPeriod(rec.Output, rec.OutputLength, from, len, xp.get(), n);
      std::vector<const double*> ys(static_cast<std::size_t>(channels));
      std::vector<double*> outs(static_cast<std::size_t>(channels));
      std::vector<AlignedDoubles> periods;
      for (int c = 0; c < channels; ++c) {
        periods.push_back(AllocateDoubles(static_cast<std::size_t>(n)));
        CutPeriod(rec.Inputs ? rec.Inputs[c] : nullptr, rec.InputLength, from, len,
                  periods.back().get(), n);
        ys[static_cast<std::size_t>(c)] = periods.back().get();
        outs[static_cast<std::size_t>(c)] = irs[static_cast<std::size_t>(c)].data();
      }
      EstimateMlsPeriod(xp.get(), ys.data(), outs.data(), channels, irLen, s, plan);
    } else if (evaluated) {
      CutPeriod(rec.Output, rec.OutputLength, from, len, xp.get(), n);
      plan.PlanN.Forward(xp.get());
      for (int c = 0; c < channels; ++c) {
        const double* input = rec.Inputs ? rec.Inputs[c] : nullptr;
        CutPeriod(input, rec.InputLength, from, len, yp.get(), n);
        plan.PlanN.Forward(yp.get());
        std::memcpy(xc.get(), xp.get(), sizeof(double) * static_cast<std::size_t>(n));
        EstimateImpulseResponse(kSpectralDivision, yp.get(), xc.get(), n, irs[c].data(), irLen,
                                static_cast<int>(std::min<long long>(i, 1 << 30)),
                                rec.AverageFactor, s, plan.PlanN, plan.W.get(), plan.H.get(),
                                plan.Plan2N, rec.SweepDomain, rec.FilterIrByBandPass);
      }
    }
    if (progress) progress(std::min(static_cast<double>(i) * 100.0 / periods, 100.0));
  }
  // Sizes evaluated on estimated plans are measured while the user looks at the result.
  if (!plan.Measured()) StartBackgroundMeasuring(kBackgroundMeasureDelay);
  return true;
}

}  // namespace dsp
