// Offline identification over a stored recording.
#include "dsp/Offline.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <new>

#include "dsp/Estimation.h"
#include "dsp/Fft.h"

namespace dsp {

namespace {

// dst[0 .. n-1] := src[from .. from+len-1] with every sample outside [0, size) and beyond len
// taken as zero.
void CutPeriod(const double* src, long long size, long long from, long long len, double* dst,
               int n) {
  const long long lo = std::max(from, 0LL);
  const long long hi = src ? std::min({from + len, size, from + static_cast<long long>(n)}) : lo;
  if (hi <= lo) {
    std::memset(dst, 0, sizeof(double) * static_cast<std::size_t>(n));
    return;
  }
  // Only what the copy leaves is cleared.
  const std::size_t head = static_cast<std::size_t>(lo - from);
  const std::size_t count = static_cast<std::size_t>(hi - lo);
  std::memset(dst, 0, sizeof(double) * head);
  std::memcpy(dst + head, src + lo, sizeof(double) * count);
  std::memset(dst + head + count, 0, sizeof(double) * (static_cast<std::size_t>(n) - head - count));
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

// The computed periods a Run of the threads takes at most, each with a stimulus inverse of n + 2
// doubles that all threads read.
constexpr std::size_t kBatch = 4;

// How many threads a sweep recording is shared out among: up to four, as there are workers and
// channel periods in a batch, and one for each 2^14 points of the channels' computed periods
// (`periods` of n points): a thread woken for less work than that saves less than its wake-up
// and its cold caches cost (two periods of 8 channels: at most 2^10 points quickest on one
// thread, 2^11 on two, from 2^12 on four). Every period's regularised stimulus inverse is made
// once and read by all of them, as a run over several channels shares it among them (a run of
// one channel divides by the spectrum in one pass, which gives the same bits), so every response
// comes out to the last bit as one thread would make it. An MLS recording stays on one thread
// (its correlation tables are large, and its one evaluated period is quick).
int OfflineShares(const OfflineRecording& rec, int channels, std::size_t periods, int n,
                  const SharedWork& work) {
  if (rec.Signal == 0 || channels < 1 || work.Workers < 2 || !work.Run) return 1;
  constexpr double kPointsPerShare = 1 << 14;
  const double points = static_cast<double>(channels) * static_cast<double>(periods) * n;
  const int bySize = static_cast<int>(std::min(points / kPointsPerShare, 4.0));
  const int tasks = channels * static_cast<int>(std::min(periods, kBatch));
  return std::max(1, std::min({4, work.Workers, tasks, bySize}));
}

// The band-limiting filter of the last computation, kept for the next one of the same length, rate
// and band: its design (a sine and a cosine for every tap, n/4 + 1 taps) is a good part of a short
// computation, and a session evaluated again with other settings keeps all three. The spectra move
// between the park and a plan; nothing is copied.
struct ParkedFilter {
  int N = 0, Fs = 0;
  double F1 = 0.0, F2 = 0.0;
  AlignedDoubles H, HN, HHalf;  // H only when the plan it came from had the 2n plan
};
struct FilterPark {
  std::mutex Lock;
  ParkedFilter Filter;
};
FilterPark& TheFilterPark() {
  static FilterPark park;
  return park;
}

// Gives plan (made for its length without the filter's arrays) the parked filter when it was
// designed for the same rate and band and has every spectrum plan needs; else designs it in
// arrays of its own. False when they cannot be had.
bool DesignOrTakeFilter(FilterPlan& plan, int fs, double f1, double f2) {
  {
    FilterPark& park = TheFilterPark();
    std::lock_guard<std::mutex> hold(park.Lock);
    ParkedFilter& f = park.Filter;
    if (f.N == plan.N && f.Fs == fs && f.F1 == f1 && f.F2 == f2 && f.HN &&
        (f.H || !plan.Plan2N.Valid()) && static_cast<bool>(f.HHalf) == plan.PlanHalf.Valid()) {
      plan.HN = std::move(f.HN);
      plan.HHalf = std::move(f.HHalf);
      if (plan.Plan2N.Valid()) plan.H = std::move(f.H);
      plan.HNReady = true;
      f = ParkedFilter();
      return true;
    }
  }
  if (!plan.AllocateSpectra()) return false;
  plan.DesignFilter(fs, f1, f2);
  return true;
}

// Keeps plan's designed filter for the next computation (the plan is about to be released).
void ParkFilter(FilterPlan& plan, int fs, double f1, double f2) {
  if (!plan.Valid() || !plan.HNReady || !plan.HN) return;
  ParkedFilter taken;
  taken.N = plan.N;
  taken.Fs = fs;
  taken.F1 = f1;
  taken.F2 = f2;
  taken.H = std::move(plan.H);
  taken.HN = std::move(plan.HN);
  taken.HHalf = std::move(plan.HHalf);
  plan.HNReady = false;
  FilterPark& park = TheFilterPark();
  std::lock_guard<std::mutex> hold(park.Lock);
  std::swap(park.Filter, taken);  // the one parked before is freed outside the lock
}

// One thread's share: on one thread, channels [first, first + count) of every period, on plans of
// its own; on several, one thread's period buffer (and for long responses its 2n plan), with
// share 0 holding the plans and filter that all of them use.
struct OfflineShare {
  int First = 0, Count = 0;
  FilterPlan Plan;
  AlignedDoubles Output;                // the output period (the step clears it), on one thread
  std::vector<AlignedDoubles> Periods;  // the channels' periods
  std::vector<double*> PeriodPointers, Responses;
  bool Ready = false;                   // set up: plans, filter and buffers made
};

}  // namespace

bool ComputeOfflineImpulseResponses(const OfflineRecording& rec,
                                    std::vector<std::vector<double>>& irs,
                                    const std::function<void(double)>& progress,
                                    const SharedWork& work) {
  const bool mls = rec.Signal == 0;
  const bool single = !mls && rec.SingleSweep;
  const long long nLong = mls ? static_cast<long long>(rec.MlsLength) + 1
                          : single ? 2LL * rec.SweepLength
                                   : rec.SweepLength;
  // A single sweep's one period reaches from the start to the end of the recording, as far as
  // its transform goes.
  const long long period = mls ? rec.MlsLength : single ? nLong : rec.SweepLength;
  const int irLen = std::max(rec.IrLength, 0);
  const int channels = std::max(rec.Channels, 0);

  irs.assign(static_cast<std::size_t>(channels),
             std::vector<double>(static_cast<std::size_t>(irLen), 0.0));
  if (period < 1 || nLong < 2 || (nLong & (nLong - 1)) != 0 || nLong > (1LL << (kMaxFftOrder - 1)))
    return false;
  const int n = static_cast<int>(nLong);

  const PeriodSettings settings =
      PeriodSettingsOf(rec, single, rec.FilterIrByBandPass, OfflineFullScale(rec.HostSampleType), irLen);

  const long long start = OfflineStart(rec);
  const long long avail = static_cast<long long>(rec.InputLength) - start;
  const double count = single ? (avail > 0 ? 1.0 : 0.0)
                              : std::ceil(static_cast<double>(avail) / static_cast<double>(period));
  const long long periodCount = count > 0 ? static_cast<long long>(count) : 0;

  // A sweep recording's last period, when it is shorter than the others, holds only a fragment
  // of the sweep (a latency of a block or more, which starts the cut a block early, always leaves
  // one a block long): its estimate is noise that would replace or spoil the whole periods'. It is
  // used only when it is the recording's one period.
  const bool shortLast = periodCount >= 2 && avail - (periodCount - 1) * period < period;
  const long long used = !mls && shortLast ? periodCount - 1 : periodCount;
  // Only the result is kept, not the response after each period: a sweep period whose estimate
  // the result does not keep is not computed. The second period's estimate replaces the first's,
  // and with an average factor of 1 every later one is weighted by zero. The responses are the
  // same to the last bit.
  auto kept = [&](long long i) {
    if (mls) return true;
    if (i >= used) return false;
    if (i == 0) return used < 2;
    return i < 2 || settings.AverageFactor != 1.0;
  };
  auto cut = [&](const double* src, long long size, long long i, double* dst) {
    const long long len = i == periodCount - 1 ? std::min(avail - i * period, period) : period;
    CutPeriod(src, size, start + i * period, len, dst, n);
  };
  auto input = [&](int c) { return rec.Inputs ? rec.Inputs[c] : nullptr; };
  // The count of periods before period i; an MLS recording only evaluates one period, with index
  // 0 or 1.
  auto doneBefore = [](long long i) { return static_cast<int>(std::min<long long>(i, 1 << 30)); };
  auto report = [&](long long i) {
    if (progress) progress(std::min(static_cast<double>(i) * 100.0 / count, 100.0));
  };
  // The periods computed, in order.
  std::vector<long long> todo;
  for (long long i = 0; i < periodCount; ++i)
    if (IsPeriodEvaluated(settings, doneBefore(i)) && kept(i)) todo.push_back(i);

  // Each share runs the step of a real-time run on its own: the output spectrum and, for the
  // sweep, its regularised inverse once for its channels, the transforms in place in its
  // periods. The 2n plan is made only where it is needed.
  const int threads = OfflineShares(rec, channels, todo.size(), n, work);
  const bool filter = !mls && rec.FilterIrByBandPass && rec.SweepDomain != 1;
  const bool doubleLength = NeedsDoubleLength(n, irLen, mls, filter);
  std::vector<OfflineShare> shares(static_cast<std::size_t>(threads));
  // Share 0 makes the plans and designs the filter. On several threads the others make their
  // buffers (and with responses longer than 3n/4 a 2n plan each, whose array the band-limiting
  // works in) meanwhile, then run share 0's n and n/2 transforms on their own arrays (FFTW
  // allows that on several threads at once) and read its filter: one copy of the plans' tables
  // and of the filter for all.
  std::promise<bool> made, designed;
  std::shared_future<bool> planReady = made.get_future().share();
  std::shared_future<bool> filterReady = designed.get_future().share();
  bool madeSet = false;
  auto setUp = [&](OfflineShare& share, int t) {
    share.First = threads > 1 ? 0 : channels * t / threads;
    share.Count = threads > 1 ? 1 : channels * (t + 1) / threads - share.First;
    if (t == 0) {
      // The filter's spectra come from the last computation's where they can (or are designed
      // below); only a band-limited sweep reads them.
      const bool planned = share.Plan.Make(n, PlanEffort::Best, doubleLength, !mls, false) &&
                           (!mls || share.Plan.MakeMls(FftOrder(n)));
      madeSet = true;
      made.set_value(planned);
      if (!planned) return false;
      if (filter && !DesignOrTakeFilter(share.Plan, rec.SampleRate, rec.SweepLowFrequency, rec.SweepHighFrequency))
        return false;
    } else if (doubleLength && !share.Plan.Make(n, PlanEffort::Best, true, false)) {
      return false;
    }
    // Room for the bins: the step transforms the periods in place. On several threads a share
    // has no output period (the inverses are shared), and its one period buffer is cut into
    // before it is read, so it is not zeroed beforehand.
    auto periodBuffer = [&] {
      const std::size_t size = static_cast<std::size_t>(n) + 2;
      return threads > 1 ? AllocateDoublesUnset(size) : AllocateDoubles(size);
    };
    if (threads == 1) {
      share.Output = periodBuffer();
      if (!share.Output) return false;
    }
    for (int c = share.First; c < share.First + share.Count; ++c) {
      share.Periods.push_back(periodBuffer());
      if (!share.Periods.back()) return false;
      share.PeriodPointers.push_back(share.Periods.back().get());
      if (threads == 1) share.Responses.push_back(irs[static_cast<std::size_t>(c)].data());
    }
    share.Ready = true;
    return true;
  };

  // On several threads the computed periods go in batches of up to kBatch, one Run each. In a
  // batch the threads take the channel periods one at a time, period by period, on their own
  // plans and one period buffer each, reading share 0's filter and every period's stimulus
  // inverse, which the first thread to need it makes (the others wait for it). A channel's
  // periods are estimated at once by several threads, and stored into its response in order: a
  // thread waits for the channel's earlier period only to store its own. So a batch whose shares
  // run one after the other on one thread works too, and a thread the machine holds up holds up
  // no more than one channel period. What every thread holds is one period and its plans; the
  // inverses and the filter are read by all.
  const std::size_t slots = threads > 1 ? std::min(todo.size(), kBatch) : 0;
  std::vector<AlignedDoubles> inverses;
  for (std::size_t j = 0; j < slots; ++j) {
    // Cut into before it is read, so not zeroed beforehand.
    inverses.push_back(AllocateDoublesUnset(static_cast<std::size_t>(n) + 2));
    if (!inverses.back()) return false;
  }
  enum : int { kToMake, kMaking, kMade };
  std::unique_ptr<std::atomic<int>[]> inverseState(new std::atomic<int>[kBatch]);
  std::atomic<int> nextTask{0};  // channel c of the batch's period j is task j * channels + c
  // Per channel, how many of the batch's periods are stored into its response.
  std::unique_ptr<std::atomic<int>[]> stored(new std::atomic<int>[static_cast<std::size_t>(channels)]);
  // Makes the inverse of the batch's j-th period unless another thread has begun it; true when
  // it is made (by any thread).
  auto makeInverse = [&](std::size_t first, std::size_t j) {
    std::atomic<int>& state = inverseState[j];
    int expected = kToMake;
    if (!state.compare_exchange_strong(expected, kMaking, std::memory_order_acquire))
      return expected == kMade;
    cut(rec.Output, rec.OutputLength, todo[first + j], inverses[j].get());
    SweepStimulusInverse(shares[0].Plan, inverses[j].get());
    state.store(kMade, std::memory_order_release);
    state.notify_all();
    return true;
  };
  // The inverse of the batch's j-th period, made here or waited for.
  auto inverse = [&](std::size_t first, std::size_t j) {
    if (!makeInverse(first, j)) {
      std::atomic<int>& state = inverseState[j];
      for (int now = state.load(std::memory_order_acquire); now != kMade;
           now = state.load(std::memory_order_acquire))
        state.wait(now, std::memory_order_acquire);
    }
    return static_cast<const double*>(inverses[j].get());
  };
  // Every thread first makes the inverses no other thread has begun, so that they are made at
  // once by the threads running (share 0 designs the filter first when none is kept); then it
  // takes channel periods once the filter is there.
  auto estimate = [&](int t, std::size_t first) {
    OfflineShare& share = shares[static_cast<std::size_t>(t)];
    FilterPlan& plan = shares[0].Plan;
    FftPlan& plan2N = t == 0 ? plan.Plan2N : share.Plan.Plan2N;
    const std::size_t batch = std::min(todo.size() - first, kBatch);
    if (first == 0 && t > 0 && !planReady.get()) return;
    for (std::size_t j = 0; j < batch; ++j) makeInverse(first, j);
    if (first == 0 && t > 0 && !filterReady.get()) return;
    double* y = share.PeriodPointers[0];
    const int tasks = channels * static_cast<int>(batch);
    for (int k; (k = nextTask.fetch_add(1)) < tasks;) {
      const int j = k / channels, c = k % channels;
      const long long i = todo[first + static_cast<std::size_t>(j)];
      const double* inv = inverse(first, static_cast<std::size_t>(j));
      cut(input(c), rec.InputLength, i, y);
      const double* estimate = SweepChannelEstimate(settings, inv, y, doneBefore(i), plan, plan2N);
      std::atomic<int>& done = stored[static_cast<std::size_t>(c)];
      for (int now = done.load(std::memory_order_acquire); now < j; now = done.load(std::memory_order_acquire))
        done.wait(now, std::memory_order_acquire);
      StoreSweepEstimate(settings, estimate, irs[static_cast<std::size_t>(c)].data(), doneBefore(i), n);
      done.store(j + 1, std::memory_order_release);
      done.notify_all();
    }
  };
  // Every period of the one share, which reports the progress.
  auto evaluate = [&](OfflineShare& share) {
    std::size_t next = 0;
    for (long long i = 0; i < periodCount; ++i) {
      if (next < todo.size() && todo[next] == i) {
        ++next;
        cut(rec.Output, rec.OutputLength, i, share.Output.get());
        for (int k = 0; k < share.Count; ++k)
          cut(input(share.First + k), rec.InputLength, i, share.PeriodPointers[static_cast<std::size_t>(k)]);
        int done = doneBefore(i);
        EvaluatePeriod(settings, share.Output.get(), share.PeriodPointers.data(), share.Responses.data(),
                       share.Count, done, share.Plan);
      }
      report(i);
    }
  };
  // Share 0 is set up on the calling thread; a throw from it tells the others to give up before
  // it leaves. On several threads every share then takes its part of the first batch; a share
  // that could not be set up (out of memory) takes none and fails the whole computation below.
  bool ready = false;
  auto setUpShare = [&](int t) {
    OfflineShare& share = shares[static_cast<std::size_t>(t)];
    if (t == 0) {
      try {
        ready = setUp(share, 0);
      } catch (...) {
        if (!madeSet) made.set_value(false);
        designed.set_value(false);
        throw;
      }
      designed.set_value(ready);
      if (ready && threads > 1) estimate(0, 0);
      return;
    }
    try {
      if (setUp(share, t)) estimate(t, 0);
    } catch (const std::bad_alloc&) {
      share.Ready = false;
    }
  };
  auto failed = [&] {
    if (!ready) return true;
    for (const OfflineShare& share : shares)
      if (!share.Ready) return true;  // a share could not be set up: its channels are not computed
    return false;
  };
  auto newBatch = [&] {
    for (std::size_t j = 0; j < kBatch; ++j) inverseState[j].store(kToMake);
    for (int c = 0; c < channels; ++c) stored[static_cast<std::size_t>(c)].store(0);
    nextTask = 0;
  };
  auto keepFilter = [&] {
    if (filter) ParkFilter(shares[0].Plan, rec.SampleRate, rec.SweepLowFrequency, rec.SweepHighFrequency);
  };
  if (threads == 1) {
    setUpShare(0);
    if (!ready) return false;
    evaluate(shares[0]);
    keepFilter();
    return true;
  }
  newBatch();
  long long reported = 0;  // periods reported so far
  for (std::size_t first = 0; first == 0 || first < todo.size(); first += kBatch) {
    if (first == 0) {
      work.Run(threads, setUpShare);
      if (failed()) {
        for (auto& ir : irs) std::fill(ir.begin(), ir.end(), 0.0);
        return false;
      }
    } else {
      newBatch();
      work.Run(threads, [&](int t) { estimate(t, first); });
    }
    if (todo.empty()) break;
    const std::size_t last = std::min(todo.size(), first + kBatch) - 1;
    for (; reported <= todo[last]; ++reported) report(reported);
  }
  for (; reported < periodCount; ++reported) report(reported);
  keepFilter();
  return true;
}

}  // namespace dsp
