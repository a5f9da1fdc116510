// Offline identification over a stored recording.
#include "dsp/Offline.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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
  plan.DesignFilter(rec.SampleRate, rec.SweepLowFrequency, rec.SweepHighFrequency);
  // The step of a real-time run does each period: the output spectrum and, for the sweep, its
  // regularised inverse once for every channel, the transforms on the plans' own arrays.
  PeriodSettings settings;
  settings.Signal = rec.Kind;
  settings.MlsRepetitions = rec.MlsRepetitions;
  settings.SweepDomain = rec.SweepDomain;
  settings.FilterIrByBandPass = rec.FilterIrByBandPass;
  settings.AverageFactor = rec.AverageFactor;
  settings.FullScale = OfflineFullScale(rec.HostSampleType);
  settings.IrLength = irLen;
  AlignedDoubles xp = AllocateDoubles(static_cast<std::size_t>(n));
  std::vector<AlignedDoubles> yp;
  std::vector<double*> periods, responses;
  for (int c = 0; c < channels; ++c) {
    yp.push_back(AllocateDoubles(static_cast<std::size_t>(n)));
    periods.push_back(yp.back().get());
    responses.push_back(irs[c].data());
  }

  const long long start = OfflineStart(rec);
  const long long avail = static_cast<long long>(rec.InputLength) - start;
  const double count = std::ceil(static_cast<double>(avail) / static_cast<double>(period));
  const long long periodCount = count > 0 ? static_cast<long long>(count) : 0;

  for (long long i = 0; i < periodCount; ++i) {
    // The count of periods before this one; an MLS recording only evaluates one period, with
    // index 0 or 1.
    int done = static_cast<int>(std::min<long long>(i, 1 << 30));
    if (IsPeriodEvaluated(settings, done)) {
      const long long len = i == periodCount - 1 ? avail - i * period : period;
      const long long from = start + i * period;
      CutPeriod(rec.Output, rec.OutputLength, from, len, xp.get(), n);
      for (int c = 0; c < channels; ++c)
        CutPeriod(rec.Inputs ? rec.Inputs[c] : nullptr, rec.InputLength, from, len, periods[c], n);
      EvaluatePeriod(settings, xp.get(), periods.data(), responses.data(), channels, done, plan);
    }
    if (progress) progress(std::min(static_cast<double>(i) * 100.0 / count, 100.0));
  }
  // Sizes evaluated on estimated plans are measured while the user looks at the result.
  if (!plan.Measured()) StartBackgroundMeasuring(kBackgroundMeasureDelay);
  return true;
}

}  // namespace dsp
