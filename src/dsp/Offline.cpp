// Offline identification over a stored recording.
#include "dsp/Offline.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <system_error>
#include <thread>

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

namespace {

// How many threads share a sweep recording's channels: two at most (the transforms of long
// periods are bound by the memory's speed: a third and fourth thread were measured to slow the
// others down more than they add), each with at least two channels, so that each shares one
// regularised inverse among its channels as the whole run does and every response comes out to
// the last bit as one thread would make it. An MLS recording stays on one thread (its
// correlation tables are large, and its one evaluated period is quick).
int OfflineThreads(const OfflineRecording& rec, int channels) {
  if (rec.Kind == 0 || channels < 4 || std::thread::hardware_concurrency() < 2) return 1;
  return 2;
}

// One thread's share: channels [first, first + count) of every period, on plans of its own.
struct OfflineShare {
  int First = 0, Count = 0;
  FilterPlan Plan;
  AlignedDoubles Output;                // the output period (the step clears it)
  std::vector<AlignedDoubles> Periods;  // the channels' periods
  std::vector<double*> PeriodPointers, Responses;
};

}  // namespace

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

  // The plans are made here, on the calling thread (the planner takes its lock); each share
  // runs the step of a real-time run on its own: the output spectrum and, for the sweep, its
  // regularised inverse once for its channels, the transforms on the plans' own arrays.
  const int threads = OfflineThreads(rec, channels);
  std::vector<OfflineShare> shares(static_cast<std::size_t>(threads));
  bool measured = true;
  for (int t = 0; t < threads; ++t) {
    OfflineShare& share = shares[static_cast<std::size_t>(t)];
    share.First = channels * t / threads;
    share.Count = channels * (t + 1) / threads - share.First;
    if (!share.Plan.Make(n)) return false;
    if (mls && !share.Plan.MakeMls(FftOrder(n))) return false;
    share.Plan.DesignFilter(rec.SampleRate, rec.SweepLowFrequency, rec.SweepHighFrequency);
    measured = measured && share.Plan.Measured();
    // Room for the bins: the step transforms the periods in place.
    share.Output = AllocateDoubles(static_cast<std::size_t>(n) + 2);
    for (int c = share.First; c < share.First + share.Count; ++c) {
      share.Periods.push_back(AllocateDoubles(static_cast<std::size_t>(n) + 2));
      share.PeriodPointers.push_back(share.Periods.back().get());
      share.Responses.push_back(irs[static_cast<std::size_t>(c)].data());
    }
  }
  PeriodSettings settings;
  settings.Signal = rec.Kind;
  settings.MlsRepetitions = rec.MlsRepetitions;
  settings.SweepDomain = rec.SweepDomain;
  settings.FilterIrByBandPass = rec.FilterIrByBandPass;
  settings.AverageFactor = rec.AverageFactor;
  settings.FullScale = OfflineFullScale(rec.HostSampleType);
  settings.IrLength = irLen;

  const long long start = OfflineStart(rec);
  const long long avail = static_cast<long long>(rec.InputLength) - start;
  const double count = std::ceil(static_cast<double>(avail) / static_cast<double>(period));
  const long long periodCount = count > 0 ? static_cast<long long>(count) : 0;

  // Every period of one share; the calling thread's share reports the progress.
  auto evaluate = [&](OfflineShare& share, bool report) {
    for (long long i = 0; i < periodCount; ++i) {
      // The count of periods before this one; an MLS recording only evaluates one period, with
      // index 0 or 1.
      int done = static_cast<int>(std::min<long long>(i, 1 << 30));
      if (IsPeriodEvaluated(settings, done)) {
        const long long len = i == periodCount - 1 ? avail - i * period : period;
        const long long from = start + i * period;
        CutPeriod(rec.Output, rec.OutputLength, from, len, share.Output.get(), n);
        for (int k = 0; k < share.Count; ++k)
          CutPeriod(rec.Inputs ? rec.Inputs[share.First + k] : nullptr, rec.InputLength, from, len,
                    share.PeriodPointers[static_cast<std::size_t>(k)], n);
        EvaluatePeriod(settings, share.Output.get(), share.PeriodPointers.data(), share.Responses.data(),
                       share.Count, done, share.Plan);
      }
      if (report && progress) progress(std::min(static_cast<double>(i) * 100.0 / count, 100.0));
    }
  };
  // Joined on every way out, a throwing progress report included.
  struct Helpers : std::vector<std::thread> {
    ~Helpers() {
      for (std::thread& h : *this)
        if (h.joinable()) h.join();
    }
  } helpers;
  std::vector<OfflineShare*> here;  // shares no thread could be started for
  for (int t = 1; t < threads; ++t) {
    try {
      helpers.emplace_back(evaluate, std::ref(shares[static_cast<std::size_t>(t)]), false);
    } catch (const std::system_error&) {
      here.push_back(&shares[static_cast<std::size_t>(t)]);
    }
  }
  evaluate(shares[0], true);
  for (OfflineShare* share : here) evaluate(*share, false);
  for (std::thread& h : helpers) h.join();
  // Sizes evaluated on estimated plans are measured while the user looks at the result.
  if (!measured) StartBackgroundMeasuring(kBackgroundMeasureDelay);
  return true;
}

}  // namespace dsp
