// The offline identification over a stored recording: it recovers a known system, matches the
// real-time per-period evaluation cut at the same places, and follows the start offset, period
// count, short last period, MLS period choice, full-scale and progress rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "dsp/BandLimitFilter.h"
#include "dsp/Estimation.h"
#include "dsp/Mls.h"
#include "dsp/Offline.h"
#include "dsp/Sweep.h"
#include "system/Parallel.h"

namespace {

// A recording as a real-time run leaves it: the output stored IoLatency samples late, the inputs
// as received through a system of the given delay (beyond the IO latency) and gain.
struct Recording {
  std::vector<double> Output;
  std::vector<std::vector<double>> Inputs;
  std::vector<const double*> InputPtrs;
  dsp::OfflineRecording Rec;

  void Finish() {
    InputPtrs.clear();
    for (auto& in : Inputs) InputPtrs.push_back(in.data());
    Rec.Output = Output.data();
    Rec.OutputLength = static_cast<int>(Output.size());
    Rec.Inputs = InputPtrs.data();
    Rec.Channels = static_cast<int>(Inputs.size());
    Rec.InputLength = static_cast<int>(Inputs.empty() ? 0 : Inputs[0].size());
  }
};

std::vector<double> SweepStimulus(int N, int R, int fs, double amplitude) {
  dsp::SweepParams p;
  p.SampleRate = fs;
  p.LowFrequency = 10.0;
  p.HighFrequency = fs / 2.0;
  p.Duration = static_cast<double>(N) / fs;
  p.Amplitude = amplitude;
  std::vector<double> s;
  for (int r = 0; r < R; ++r)
    for (int i = 0; i < N; ++i) s.push_back(dsp::NextTimeDomainSweepSample(i, p));
  return s;
}

std::vector<double> MlsStimulus(int order, int R, double amplitude) {
  dsp::MlsGenerator g;
  dsp::InitMlsRegister(g, order);
  std::vector<double> s;
  for (int i = 0; i < R * dsp::MlsLength(order); ++i)
    s.push_back(dsp::NextMlsSample(g) * amplitude);
  return s;
}

// Channel c responds with gains[c] after delays[c] samples.
Recording Record(const std::vector<double>& stimulus, int silence, int latency,
                 const std::vector<int>& delays, const std::vector<double>& gains) {
  Recording r;
  const int total = silence + latency + static_cast<int>(stimulus.size());
  std::vector<double> played(total, 0.0);
  std::copy(stimulus.begin(), stimulus.end(), played.begin() + silence);
  r.Output.assign(total, 0.0);
  std::copy(played.begin(), played.end() - latency, r.Output.begin() + latency);
  for (std::size_t c = 0; c < delays.size(); ++c) {
    std::vector<double> in(total, 0.0);
    for (int k = 0; k < total; ++k) {
      const int src = k - latency - delays[c];
      if (src >= 0) in[k] = gains[c] * played[src];
    }
    r.Inputs.push_back(std::move(in));
  }
  r.Finish();
  r.Rec.SampleRate = 48000;
  r.Rec.InitialSilence = silence;
  r.Rec.IoLatency = latency;
  r.Rec.BlockLength = 1024;
  r.Rec.HostSampleType = 1;
  r.Rec.AverageFactor = 1.0;
  r.Rec.SweepLowFrequency = 10.0;
  r.Rec.SweepHighFrequency = 24000.0;
  return r;
}

Recording SweepRecording(int N, int R, int silence, int latency, const std::vector<int>& delays,
                         const std::vector<double>& gains) {
  Recording r = Record(SweepStimulus(N, R, 48000, 10000.0), silence, latency, delays, gains);
  r.Rec.Signal = 1;
  r.Rec.SweepLength = N;
  r.Rec.IrLength = N / 2;
  return r;
}

Recording MlsRecording(int order, int R, int silence, int latency, int delay, double gain) {
  Recording r = Record(MlsStimulus(order, R, 8000.0), silence, latency, {delay}, {gain});
  r.Rec.Signal = 0;
  r.Rec.MlsLength = dsp::MlsLength(order);
  r.Rec.MlsRepetitions = R;
  r.Rec.StimulusLength = R * r.Rec.MlsLength;
  r.Rec.IrLength = (r.Rec.MlsLength + 1) / 2;
  return r;
}

std::vector<std::vector<double>> Compute(const dsp::OfflineRecording& rec,
                                         std::vector<double>* progress = nullptr) {
  std::vector<std::vector<double>> irs;
  // Four workers whatever the machine has, so that the shares are tested on every machine.
  EXPECT_TRUE(dsp::ComputeOfflineImpulseResponses(rec, irs, [&](double p) {
    if (progress) progress->push_back(p);
  }, sys::SharedWorkOnThreads(4)));
  return irs;
}

double MaxAbs(const std::vector<double>& v) {
  double m = 0;
  for (double x : v) m = std::max(m, std::abs(x));
  return m;
}

double MaxAbsDiff(const std::vector<double>& a, const std::vector<double>& b) {
  double m = 0;
  for (std::size_t i = 0; i < a.size(); ++i) m = std::max(m, std::abs(a[i] - b[i]));
  return m;
}

std::size_t PeakIndex(const std::vector<double>& v) {
  return static_cast<std::size_t>(
      std::max_element(v.begin(), v.end(),
                       [](double a, double b) { return std::abs(a) < std::abs(b); }) -
      v.begin());
}

}  // namespace

// A sweep recording of a two-channel system gives each channel's delay and gain in the host's
// integer scale (a unit path peaks at the full scale 32768).
TEST(OfflineIdentification, SweepRecoversKnownSystem) {
  Recording r = SweepRecording(4096, 3, 1000, 300, {5, 40}, {0.5, -0.25});
  r.Rec.FilterIrByBandPass = false;
  const auto irs = Compute(r.Rec);
  ASSERT_EQ(irs.size(), 2u);
  ASSERT_EQ(irs[0].size(), 2048u);
  EXPECT_EQ(PeakIndex(irs[0]), 5u);
  EXPECT_EQ(PeakIndex(irs[1]), 40u);
  EXPECT_NEAR(irs[0][5], 0.5 * 32768.0, 0.5 * 32768.0 * 1e-3);
  EXPECT_NEAR(irs[1][40], -0.25 * 32768.0, 0.25 * 32768.0 * 1e-3);
  // Away from the peak the response is small (the first periods are circular repetitions).
  std::vector<double> rest = irs[0];
  rest[5] = 0.0;
  EXPECT_LT(MaxAbs(rest), 1e-3 * 32768.0);
}

// The real-time evaluation of a recording: periods of P cut from silence + latency, the last one
// short, through the step of a run with every channel at once (band-limited, with the
// recording's average factor and IR length).
std::vector<std::vector<double>> RealTimeEvaluation(const Recording& r, int kind) {
  dsp::PeriodSettings settings;
  settings.Signal = kind;
  settings.MlsPeriod = dsp::EvaluatedMlsPeriod(r.Rec.StimulusLength, r.Rec.MlsLength);
  settings.SweepDomain = 0;
  settings.FilterIrByBandPass = true;
  settings.AverageFactor = r.Rec.AverageFactor;
  settings.FullScale = 32768.0;
  settings.IrLength = r.Rec.IrLength;
  const int P = kind == 1 ? r.Rec.SweepLength : r.Rec.MlsLength;
  const int n = kind == 1 ? P : P + 1;
  dsp::FilterPlan plan;
  EXPECT_TRUE(plan.Make(n));
  if (kind == 0) {
    EXPECT_TRUE(plan.MakeMls(dsp::FftOrder(n)));
  }
  plan.DesignFilter(r.Rec.SampleRate, r.Rec.SweepLowFrequency, r.Rec.SweepHighFrequency);
  const int channels = static_cast<int>(r.Inputs.size());
  std::vector<std::vector<double>> buffers(channels, std::vector<double>(n + 2, 0.0));
  std::vector<std::vector<double>> irs(channels, std::vector<double>(r.Rec.IrLength, 0.0));
  std::vector<double> outPeriod(n + 2, 0.0);
  std::vector<double*> bufPtrs, irPtrs;
  for (int c = 0; c < channels; ++c) {
    bufPtrs.push_back(buffers[c].data());
    irPtrs.push_back(irs[c].data());
  }
  int done = 0;
  const int total = r.Rec.InputLength;
  for (int s = r.Rec.InitialSilence + r.Rec.IoLatency; s < total; s += P) {
    const int m = std::min(P, total - s);
    for (int c = 0; c < channels; ++c) std::copy_n(r.Inputs[c].begin() + s, m, buffers[c].begin());
    std::copy_n(r.Output.begin() + s, m, outPeriod.begin());
    dsp::EvaluatePeriod(settings, outPeriod.data(), bufPtrs.data(), irPtrs.data(), channels, done, plan);
  }
  return irs;
}

// With a latency below the block length the offline cut is the real-time cut: the same periods,
// counts and estimation step give the same responses as the per-period evaluation of a run.
TEST(OfflineIdentification, MatchesRealTimePeriodEvaluation) {
  for (int kind : {1, 0}) {
    SCOPED_TRACE(kind);
    Recording r = kind == 1 ? SweepRecording(2048, 3, 700, 200, {3, 9}, {0.7, 0.3})
                            : MlsRecording(11, 3, 700, 200, 3, 0.7);
    r.Rec.AverageFactor = 0.6;
    r.Rec.IrLength = 512;
    r.Rec.FilterIrByBandPass = true;
    const auto offline = Compute(r.Rec);
    const auto irs = RealTimeEvaluation(r, kind);
    ASSERT_EQ(offline.size(), irs.size());
    for (std::size_t c = 0; c < irs.size(); ++c) {
      ASSERT_GT(MaxAbs(irs[c]), 0.0);
      EXPECT_LE(MaxAbsDiff(offline[c], irs[c]), 1e-9 * MaxAbs(irs[c]));
    }
  }
}

// A sweep recording of R periods of N samples after a silence of 700 and a latency of 200,
// channel c delayed by 3 + 7c samples with gain 0.8 - 0.1c. The computation shares out only
// recordings long enough to pay for the threads: periods of 8192 samples with two channels of two
// computed periods, of 16384 with one channel.
Recording ManyChannelRecording(int channels, int R, int N = 2048) {
  std::vector<int> delays;
  std::vector<double> gains;
  for (int c = 0; c < channels; ++c) {
    delays.push_back(3 + 7 * c);
    gains.push_back(0.8 - 0.1 * c);
  }
  return SweepRecording(N, R, 700, 200, delays, gains);
}

// Sweep recordings are evaluated by several threads, which share each period's stimulus inverse
// and take the channel periods one at a time, over batches of up to four periods, storing each
// channel's periods in order: every response is still the very one the run's step gives with all
// channels at once, to the last bit, with one channel, fewer channels than threads, uneven counts
// and several batches (seven periods, six of them computed), and the progress is reported once
// per period in order.
TEST(OfflineIdentification, ChannelsSharedOutGiveTheSameBits) {
  sys::WorkerPool pool(4);
  // Responses band-limited over n/2, n and 2n points (the last needs the plan of length 2n).
  constexpr int N = 16384;
  for (int irLen : {N / 4, N / 2, N * 25 / 32})
  for (int periods : {3, 7})
  for (int channels : {1, 2, 3, 4, 5, 8}) {
    SCOPED_TRACE(testing::Message() << channels << " channels, " << periods << " periods, IR length "
                                    << irLen);
    Recording r = ManyChannelRecording(channels, periods, N);
    // A little of a second signal in the output, so that no two periods' stimuli are the same.
    for (std::size_t k = 0; k < r.Output.size(); ++k) r.Output[k] += 0.5 * std::sin(0.001 * k);
    r.Rec.AverageFactor = 0.6;
    r.Rec.IrLength = irLen;
    r.Rec.FilterIrByBandPass = true;
    std::vector<double> progress;
    const auto offline = Compute(r.Rec, &progress);
    const auto irs = RealTimeEvaluation(r, 1);
    ASSERT_EQ(offline.size(), irs.size());
    for (int c = 0; c < channels; ++c) {
      ASSERT_GT(MaxAbs(irs[c]), 0.0);
      EXPECT_EQ(offline[c], irs[c]) << "channel " << c;
    }
    std::vector<double> expected;
    for (int i = 0; i < periods; ++i) expected.push_back(i * 100.0 / periods);
    EXPECT_EQ(progress, expected);

    // Shares run one after the other on the calling thread, as when no thread can be started;
    // the work is shared out all the same.
    int shares = 0;
    dsp::SharedWork oneByOne{4, [&](int count, const std::function<void(int)>& share) {
                               shares = count;
                               for (int t = 0; t < count; ++t) share(t);
                             }};
    std::vector<std::vector<double>> alone;
    ASSERT_TRUE(dsp::ComputeOfflineImpulseResponses(r.Rec, alone, {}, oneByOne));
    EXPECT_EQ(alone, irs);
    EXPECT_GE(shares, 2);

    // On threads kept over computations, as the offline page runs it.
    std::vector<std::vector<double>> pooled;
    ASSERT_TRUE(dsp::ComputeOfflineImpulseResponses(r.Rec, pooled, {}, pool.Work()));
    EXPECT_EQ(pooled, irs);
  }
}

// The band-limiting filter of one computation is kept for the next of the same length, rate and
// band, and only for that: in a row of computations that each change one of them (and one that
// goes back to an earlier design), every response is still the one of a filter designed for it.
TEST(OfflineIdentification, KeptFilterServesOnlyItsOwnDesign) {
  struct Case {
    int n, fs;
    double low, high;
  };
  const Case cases[] = {{2048, 48000, 10.0, 24000.0}, {2048, 48000, 10.0, 24000.0},
                        {2048, 48000, 200.0, 24000.0}, {2048, 48000, 200.0, 9000.0},
                        {2048, 44100, 200.0, 9000.0},  {4096, 44100, 200.0, 9000.0},
                        {2048, 48000, 10.0, 24000.0}};
  sys::WorkerPool pool(4);
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.n << " points, " << k.fs << " Hz, " << k.low << " to " << k.high);
    Recording r = SweepRecording(k.n, 3, 700, 200, {3, 10}, {0.8, 0.7});
    r.Rec.SampleRate = k.fs;
    r.Rec.SweepLowFrequency = k.low;
    r.Rec.SweepHighFrequency = k.high;
    r.Rec.AverageFactor = 0.6;
    r.Rec.IrLength = k.n / 4;
    r.Rec.FilterIrByBandPass = true;
    const auto irs = RealTimeEvaluation(r, 1);
    ASSERT_GT(MaxAbs(irs[0]), 0.0);
    std::vector<std::vector<double>> one, shared;
    ASSERT_TRUE(dsp::ComputeOfflineImpulseResponses(r.Rec, one, {}));
    EXPECT_EQ(one, irs);
    ASSERT_TRUE(dsp::ComputeOfflineImpulseResponses(r.Rec, shared, {}, pool.Work()));
    EXPECT_EQ(shared, irs);
  }
}

// Only the result is kept, so the periods whose estimates it drops are not computed: the first,
// which the second replaces, and with an average factor of 1 every one after the second. The
// responses are still the run's to the last bit, and the samples no longer read (here NaNs, which
// would spread through any estimate) change nothing.
TEST(OfflineIdentification, PeriodsTheResultDropsAreNotComputed) {
  for (double a : {0.6, 1.0})
  for (int channels : {1, 4}) {
    SCOPED_TRACE(testing::Message() << channels << " channels, average factor " << a);
    const int P = 8192, start = 700 + 200;
    Recording r = ManyChannelRecording(channels, 4, P);
    r.Rec.AverageFactor = a;
    r.Rec.IrLength = 512;
    r.Rec.FilterIrByBandPass = true;
    const auto irs = RealTimeEvaluation(r, 1);
    ASSERT_GT(MaxAbs(irs[0]), 0.0);
    EXPECT_EQ(Compute(r.Rec), irs);

    for (auto& in : r.Inputs)
      for (int k = start; k < r.Rec.InputLength; ++k) {
        const int period = (k - start) / P;
        if (period == 0 || (a == 1.0 && period >= 2)) in[k] = std::nan("");
      }
    EXPECT_EQ(Compute(r.Rec), irs);
  }
}

// The first period starts at latency + silence when the latency is below the block length, and
// one block earlier (latency - b + silence) when it is at least one block.
TEST(OfflineIdentification, StartOffset) {
  struct Case {
    int latency, block, silence;
    long long start;
  } cases[] = {
      {1023, 1024, 500, 1523}, {1024, 1024, 500, 500}, {3000, 1024, 0, 1976},
      {0, 1024, 24000, 24000}, {1024, 2048, 10, 1034}, {5, 0, 7, 12},
  };
  for (const auto& c : cases) {
    dsp::OfflineRecording rec;
    rec.IoLatency = c.latency;
    rec.BlockLength = c.block;
    rec.InitialSilence = c.silence;
    EXPECT_EQ(dsp::OfflineStart(rec), c.start) << c.latency << " " << c.block;
  }
}

// K = ceil((total - start) / P) periods, each reported as min(i*100/K, 100) percent; a start
// at or beyond the end analyses nothing and leaves every response zero.
TEST(OfflineIdentification, PeriodCountAndProgress) {
  Recording r = SweepRecording(1024, 3, 100, 50, {2}, {1.0});
  std::vector<double> progress;
  Compute(r.Rec, &progress);
  EXPECT_EQ(progress, (std::vector<double>{0.0, 100.0 / 3.0, 200.0 / 3.0}));

  r.Rec.InitialSilence = 100 + 2 * 1024 + 1;  // 1023 samples left: one short period
  progress.clear();
  Compute(r.Rec, &progress);
  EXPECT_EQ(progress, std::vector<double>{0.0});

  for (int silence : {r.Rec.InputLength - 50, r.Rec.InputLength + 5000}) {
    r.Rec.InitialSilence = silence;
    progress.clear();
    const auto irs = Compute(r.Rec, &progress);
    EXPECT_TRUE(progress.empty());
    ASSERT_EQ(irs.size(), 1u);
    EXPECT_EQ(MaxAbs(irs[0]), 0.0);
  }
}

// A short last period is evaluated with its missing samples as zeros when it is the recording's
// only period: samples the arrays hold beyond the recording's length are never read.
TEST(OfflineIdentification, ShortOnlyPeriodIsZeroFilled) {
  Recording full = SweepRecording(1024, 1, 100, 0, {4}, {0.8});
  Recording cut = full;
  Recording zeroed = full;
  const int keep = full.Rec.InputLength - 300;
  for (int k = keep; k < full.Rec.InputLength; ++k) {
    zeroed.Inputs[0][k] = 0.0;
    zeroed.Output[k] = 0.0;
  }
  cut.Finish();
  zeroed.Finish();
  cut.Rec.InputLength = keep;
  cut.Rec.OutputLength = keep;
  const auto a = Compute(cut.Rec);
  const auto b = Compute(zeroed.Rec);
  const auto c = Compute(full.Rec);
  EXPECT_GT(MaxAbs(a[0]), 0.0);
  EXPECT_EQ(a, b);
  EXPECT_GT(MaxAbsDiff(a[0], c[0]), 0.0);  // the cut really changed the period
}

// After whole periods a short last one is left out: it holds only a fragment of the sweep, and
// its estimate would replace the response (after one whole period) or spoil the average. With a
// latency of a block or more every recording ends in one, since the cut starts a block early.
TEST(OfflineIdentification, ShortLastPeriodAfterWholeOnesIsLeftOut) {
  for (int R : {1, 3}) {
    SCOPED_TRACE(testing::Message() << R << " sweep periods");
    const int P = 4096;
    Recording r = SweepRecording(P, R, 1000, 1500, {5}, {0.5});  // the cut starts at 1476
    r.Rec.AverageFactor = 0.5;
    r.Rec.FilterIrByBandPass = false;
    std::vector<double> progress;
    const auto irs = Compute(r.Rec, &progress);
    EXPECT_EQ(progress.size(), static_cast<std::size_t>(R + 1));  // the short period is counted

    Recording whole = r;
    whole.Finish();
    whole.Rec.InputLength = whole.Rec.OutputLength = 1476 + R * P;
    EXPECT_EQ(irs, Compute(whole.Rec));
    // Whole periods of a repeated sweep give the system itself (a single period cut a block
    // early lacks the top of the sweep and gives no more than the fragment's band).
    if (R == 3) {
      EXPECT_EQ(PeakIndex(irs[0]), 5u);
      EXPECT_NEAR(irs[0][5], 0.5 * 32768.0, 0.5 * 32768.0 * 1e-3);
    }
  }
}

// Silence recordings, and MLS recordings with three repetitions but less than two periods of
// data, give all-zero responses; with three repetitions only the second period is used.
TEST(OfflineIdentification, MlsPeriodChoiceAndSilence) {
  Recording silence = SweepRecording(1024, 3, 100, 0, {4}, {0.8});
  silence.Rec.Signal = 4;
  silence.Rec.MlsLength = 1023;
  EXPECT_EQ(MaxAbs(Compute(silence.Rec)[0]), 0.0);

  Recording shortMls = MlsRecording(10, 3, 100, 0, 3, 1.0);
  shortMls.Rec.InputLength = 100 + 1023;  // exactly one period
  EXPECT_EQ(MaxAbs(Compute(shortMls.Rec)[0]), 0.0);

  // Three repetitions: damage the first and third periods, the result does not change.
  Recording clean = MlsRecording(10, 3, 100, 0, 3, 1.0);
  Recording damaged = clean;
  for (int k = 100; k < 100 + 1023; ++k) damaged.Inputs[0][k] = 1e4 * std::sin(k * 0.37);
  for (int k = 100 + 2046; k < damaged.Rec.InputLength; ++k) damaged.Inputs[0][k] = -5e3;
  damaged.Finish();
  const auto a = Compute(clean.Rec)[0];
  EXPECT_EQ(a, Compute(damaged.Rec)[0]);
  EXPECT_EQ(PeakIndex(a), 3u);
  EXPECT_GT(a[3], 0.0);

  // One repetition: only the first period is used.
  Recording one = MlsRecording(10, 1, 100, 0, 7, 1.0);
  Recording tail = one;
  tail.Inputs[0].back() = 123.0;  // inside the first (only) period
  tail.Finish();
  const auto b = Compute(one.Rec)[0];
  EXPECT_EQ(PeakIndex(b), 7u);
  EXPECT_NE(b, Compute(tail.Rec)[0]);
}

// A 32-bit host's recording is evaluated with the offline full scale 2147483520 (not the
// real-time 2147483392): the sweep and the MLS estimates both scale with it.
TEST(OfflineIdentification, FullScaleOfThirtyTwoBitHosts) {
  EXPECT_EQ(dsp::OfflineFullScale(2), 2147483520.0);
  EXPECT_EQ(dsp::OfflineFullScale(1), 32768.0);
  EXPECT_EQ(dsp::OfflineFullScale(0), 32768.0);
  Recording sweep = SweepRecording(1024, 2, 0, 0, {1}, {0.5});
  const auto a = Compute(sweep.Rec)[0];
  sweep.Rec.HostSampleType = 2;
  const auto b = Compute(sweep.Rec)[0];
  const std::size_t k = PeakIndex(a);
  EXPECT_NEAR(b[k] / a[k], 2147483520.0 / 32768.0, 1e-9 * 2147483520.0 / 32768.0);

  Recording mls = MlsRecording(9, 1, 0, 0, 1, 0.5);
  const auto c = Compute(mls.Rec)[0];
  mls.Rec.HostSampleType = 2;
  const auto d = Compute(mls.Rec)[0];
  const std::size_t j = PeakIndex(c);
  EXPECT_NEAR(d[j] / c[j], 2147483520.0 / 32768.0, 1e-9 * 2147483520.0 / 32768.0);
}

// A transform length that is not a power of two, or missing arrays, are refused or read as zeros
// instead of being read past their end.
TEST(OfflineIdentification, UnusableInputs) {
  dsp::OfflineRecording rec;
  rec.Signal = 1;
  rec.SweepLength = 1000;
  rec.Channels = 2;
  rec.IrLength = 16;
  std::vector<std::vector<double>> irs;
  EXPECT_FALSE(dsp::ComputeOfflineImpulseResponses(rec, irs, {}));
  EXPECT_EQ(irs, std::vector<std::vector<double>>(2, std::vector<double>(16, 0.0)));
  rec.SweepLength = 1024;
  rec.InputLength = 5000;  // no arrays at all
  EXPECT_TRUE(dsp::ComputeOfflineImpulseResponses(rec, irs, {}));
  EXPECT_EQ(irs, std::vector<std::vector<double>>(2, std::vector<double>(16, 0.0)));
}
