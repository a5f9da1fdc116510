// Cost of the impulse-response estimation against the bare FFTW transforms it has to do, on the
// best plans FFTW makes on this machine.
//
// BM_EvaluatedPeriod runs one evaluated sweep period for one channel (the output spectrum, the
// channel's spectrum, the division, the inverse, with or without the band-limiting filter, the
// scaling into the impulse response) twice, on the plug-in's plans from measured wisdom and on
// estimated plans (the plans of a run that has no wisdom), and, in the same iterations, exactly the
// FFTW executions that step needs on bare FFTW_MEASURE plans: r2c n for the output, r2c n and c2r
// n for the channel, plus r2c m and c2r m when band-limited, m the length the filter runs over
// (n up to an IR length of 3n/4, n/2 up to n/4; the IR length here is min(n/2, 65536), so m is n
// up to 2^17 and n/2 from 2^18). The counters compare them:
// - "ratio": the measured-plan step over those transforms run back to back on one set of planned
//   arrays, as hot in the cache as they can be, out of place or in place, whichever is faster in
//   this run (the strictest baseline);
// - "ratio_own": over the same transforms run out of place between arrays of their own, one per
//   buffer the step reads or writes, filled from the same copies right before, as the step's own
//   buffers are. The difference between the two is where the data sit, not work;
// - "speedup": the estimated-plan step over the measured-plan step;
// - "moved": how far the two steps' impulse responses differ, relative to the peak.
// The sizes the wisdom file lacks are measured before the benchmarks start (BenchWisdom.h).
//
// BM_MlsPeriod runs one evaluated MLS period for one channel (the played period's analysis, the
// scatter, the Hadamard transform and the reads into the impulse response) and, in the same
// iterations, the transforms each way of computing the correlation would need, on plans made
// with the same planner flag:
// - "ratio": over the transforms of length L + 1 of the earlier, inexact estimate (r2c for the
//   output, r2c and c2r for the channel); the goal is at most 1;
// - "ratio_measured": the same, with those transforms on plans measured for up to a second
//   each, the fastest the earlier estimate could have been;
// - "ratio_length_L": the same three transforms at length L (a prime length at orders 17, 19),
//   over the L + 1 ones: the cost of the exact correlation as a transform of length L;
// - "ratio_padded": the same three at 2(L + 1) (zero-padded correlation), over the L + 1 ones.
//
// BM_PlannerFlag compares planner efforts for one r2c/c2r pair of length n: the time to make both
// plans ("plan_ms": from no wisdom, except for "measure, from wisdom", which reads the wisdom
// file first) and the time to execute them (the benchmark's own time).
#include <benchmark/benchmark.h>

#include <fftw3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "BenchWisdom.h"
#include "dsp/BandLimitFilter.h"
#include "dsp/Estimation.h"
#include "dsp/Fft.h"
#include "dsp/Mls.h"
#include "dsp/Sweep.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// Bare FFTW plans of one length on their own aligned arrays: out of place as the offline and
// MLS code use them, or in place (one array of n + 2 doubles) as the sweep's step does.
struct BarePair {
  int n = 0;
  double* real = nullptr;
  fftw_complex* bins = nullptr;
  fftw_plan fwd = nullptr, inv = nullptr;
  BarePair(int length, unsigned flags, bool inPlace = false) : n(length) {
    real = fftw_alloc_real(static_cast<size_t>(n) + (inPlace ? 2 : 0));
    bins = inPlace ? reinterpret_cast<fftw_complex*>(real)
                   : fftw_alloc_complex(static_cast<size_t>(n / 2 + 1));
    fwd = fftw_plan_dft_r2c_1d(n, real, bins, flags);
    inv = fftw_plan_dft_c2r_1d(n, bins, real, flags);
  }
  ~BarePair() {
    fftw_destroy_plan(fwd);
    fftw_destroy_plan(inv);
    if (reinterpret_cast<double*>(bins) != real) fftw_free(bins);
    fftw_free(real);
  }
  BarePair(const BarePair&) = delete;
  BarePair& operator=(const BarePair&) = delete;
  bool Valid() const { return fwd && inv; }
  void Load(const double* src) { std::memcpy(real, src, sizeof(double) * static_cast<size_t>(n)); }
};

// The executions of one period on hot bare pairs of lengths n and m (m only when filtering): the
// first pair holds a period, the second is fed from it. Returns the seconds taken.
double BareStep(BarePair& pn, BarePair* pm, const double* period) {
  pn.Load(period);
  if (pm) pm->Load(period);
  const auto t0 = Clock::now();
  fftw_execute(pn.fwd);  // output spectrum
  fftw_execute(pn.fwd);  // channel spectrum
  fftw_execute(pn.inv);  // back to time
  if (pm) {
    fftw_execute(pm->fwd);
    fftw_execute(pm->inv);
  }
  const auto t1 = Clock::now();
  benchmark::DoNotOptimize(pn.real[0]);
  if (pm) benchmark::DoNotOptimize(pm->real[0]);
  benchmark::ClobberMemory();
  return Seconds(t0, t1);
}

void BM_EvaluatedPeriod(benchmark::State& state) {
  const int order = static_cast<int>(state.range(0));
  const bool filter = state.range(1) != 0;
  const int n = 1 << order;
  const int fs = 48000;
  const int irLen = std::min(n / 2, 65536);
  const int m = irLen + n / 4 <= n / 2 ? n / 2 : n;  // the filter's length

  // Estimated plans as a run without wisdom makes them: with wisdom in memory FFTW would use it
  // for them too.
  dsp::FilterPlan plan, estimated;
  fftw_forget_wisdom();
  const bool madeEstimated = estimated.Make(n, dsp::PlanEffort::Estimate);
  sys::ImportWisdomFile(sys::WisdomFilePath(), nullptr);
  if (!plan.Make(n) || !madeEstimated) {
    state.SkipWithError("no plan");
    return;
  }
  if (!plan.Measured()) {
    state.SkipWithError("no measured wisdom for this size");
    return;
  }
  plan.DesignFilter(fs, 10.0, 0.5 * fs);
  estimated.DesignFilter(fs, 10.0, 0.5 * fs);

  // A logarithmic sweep and a recording of it through a short echo.
  dsp::SweepParams sweep;
  sweep.SampleRate = fs;
  sweep.Duration = static_cast<double>(n) / fs;
  sweep.Amplitude = 16384.0;
  dsp::AlignedDoubles stimulus = dsp::AllocateDoubles(n), recording = dsp::AllocateDoubles(n);
  std::mt19937 gen(1);
  std::normal_distribution<double> noise(0.0, 1.0);
  for (int p = 0; p < n; ++p) stimulus[p] = dsp::NextTimeDomainSweepSample(p, sweep);
  for (int p = 0; p < n; ++p)
    recording[p] = 0.5 * stimulus[p] + 0.25 * stimulus[(p + n - 37) % n] + noise(gen);

  // The step's period buffers have room for the bins.
  dsp::AlignedDoubles output = dsp::AllocateDoubles(n + 2), input = dsp::AllocateDoubles(n + 2);
  dsp::AlignedDoubles ir = dsp::AllocateDoubles(irLen), irEstimated = dsp::AllocateDoubles(irLen);
  double* inputs[1] = {input.get()};
  double* irs[1] = {ir.get()};
  double* irsEstimated[1] = {irEstimated.get()};
  dsp::PeriodSettings settings;
  settings.Signal = 1;
  settings.FilterIrByBandPass = filter;
  settings.IrLength = irLen;

  // From wisdom: no measuring.
  BarePair outN(n, FFTW_MEASURE), outM(m, FFTW_MEASURE);
  BarePair inN(n, FFTW_MEASURE, true), inM(m, FFTW_MEASURE, true);
  if (!outN.Valid() || !outM.Valid() || !inN.Valid() || !inM.Valid()) {
    state.SkipWithError("no bare plan");
    return;
  }
  // The arrays of the second baseline: the output and input periods, the output spectrum, the
  // channel's bins and its time signal, and the filter's.
  dsp::AlignedDoubles ownOut = dsp::AllocateDoubles(n), ownIn = dsp::AllocateDoubles(n);
  dsp::AlignedDoubles ownX = dsp::AllocateDoubles(n + 2), ownBins = dsp::AllocateDoubles(n + 2);
  dsp::AlignedDoubles ownTime = dsp::AllocateDoubles(n);
  dsp::AlignedDoubles ownFilterBins = dsp::AllocateDoubles(m + 2), ownFiltered = dsp::AllocateDoubles(m);
  auto complexOf = [](dsp::AlignedDoubles& a) { return reinterpret_cast<fftw_complex*>(a.get()); };

  double ours = 0.0, bareOut = 0.0, bareIn = 0.0, own = 0.0, slow = 0.0;
  int periodsDone = 0, periodsDoneEstimated = 0;
  for (auto _ : state) {
    std::memcpy(output.get(), stimulus.get(), sizeof(double) * n);
    std::memcpy(input.get(), recording.get(), sizeof(double) * n);
    const auto t0 = Clock::now();
    dsp::EvaluatePeriod(settings, output.get(), inputs, irs, 1, periodsDone, plan);
    const auto t1 = Clock::now();
    benchmark::DoNotOptimize(ir[irLen - 1]);

    std::memcpy(output.get(), stimulus.get(), sizeof(double) * n);
    std::memcpy(input.get(), recording.get(), sizeof(double) * n);
    const auto t6 = Clock::now();
    dsp::EvaluatePeriod(settings, output.get(), inputs, irsEstimated, 1, periodsDoneEstimated,
                        estimated);
    const auto t7 = Clock::now();
    benchmark::DoNotOptimize(irEstimated[irLen - 1]);

    std::memcpy(ownOut.get(), stimulus.get(), sizeof(double) * n);
    std::memcpy(ownIn.get(), recording.get(), sizeof(double) * n);
    const auto t4 = Clock::now();
    fftw_execute_dft_r2c(outN.fwd, ownOut.get(), complexOf(ownX));
    fftw_execute_dft_r2c(outN.fwd, ownIn.get(), complexOf(ownBins));
    fftw_execute_dft_c2r(outN.inv, complexOf(ownBins), ownTime.get());
    if (filter) {
      fftw_execute_dft_r2c(outM.fwd, ownTime.get(), complexOf(ownFilterBins));
      fftw_execute_dft_c2r(outM.inv, complexOf(ownFilterBins), ownFiltered.get());
    }
    const auto t5 = Clock::now();
    benchmark::DoNotOptimize(ownTime[0]);
    benchmark::DoNotOptimize(ownFiltered[0]);
    benchmark::ClobberMemory();

    bareOut += BareStep(outN, filter ? &outM : nullptr, stimulus.get());
    bareIn += BareStep(inN, filter ? &inM : nullptr, stimulus.get());

    ours += Seconds(t0, t1);
    own += Seconds(t4, t5);
    slow += Seconds(t6, t7);
    state.SetIterationTime(Seconds(t0, t1));
  }
  double peak = 0.0, moved = 0.0;
  for (int i = 0; i < irLen; ++i) {
    peak = std::max(peak, std::fabs(irEstimated[i]));
    moved = std::max(moved, std::fabs(ir[i] - irEstimated[i]));
  }
  const double bare = std::min(bareOut, bareIn);
  state.counters["ratio"] = bare > 0.0 ? ours / bare : 0.0;
  state.counters["ratio_own"] = own > 0.0 ? ours / own : 0.0;
  state.counters["speedup"] = ours > 0.0 ? slow / ours : 0.0;
  state.counters["moved"] = peak > 0.0 ? moved / peak : 0.0;
  state.counters["bare_ms"] =
      benchmark::Counter(bare * 1e3 / static_cast<double>(state.iterations()));
  state.SetLabel(std::string(filter ? "band-limited over " : "unfiltered, bare ") +
                 (filter ? std::to_string(m) + " points, bare " : "") +
                 (bareIn < bareOut ? "in place" : "out of place"));
}

void PeriodArgs(benchmark::internal::Benchmark* b) {
  for (int order = 14; order <= 20; ++order)
    for (int filter : {0, 1}) b->Args({order, filter});
}
BENCHMARK(BM_EvaluatedPeriod)->Apply(PeriodArgs)->UseManualTime()->Unit(benchmark::kMillisecond);

// Bare FFTW r2c/c2r plans of any length on their own arrays: the three transforms of a
// correlation (output forward, channel forward, channel back).
struct BareCorrelation {
  BarePair pair;
  explicit BareCorrelation(int n, unsigned flags = FFTW_ESTIMATE) : pair(n, flags) {}
  double Run(const double* x, int L) {
    std::memset(pair.real, 0, sizeof(double) * static_cast<size_t>(pair.n));
    std::memcpy(pair.real, x, sizeof(double) * static_cast<size_t>(L));
    const auto t0 = Clock::now();
    fftw_execute(pair.fwd);
    fftw_execute(pair.fwd);
    fftw_execute(pair.inv);
    const auto t1 = Clock::now();
    benchmark::DoNotOptimize(pair.real[0]);
    benchmark::ClobberMemory();
    return Seconds(t0, t1);
  }
};

void BM_MlsPeriod(benchmark::State& state) {
  const int order = static_cast<int>(state.range(0));
  const int L = (1 << order) - 1, n = L + 1;
  const int irLen = std::min(n / 2, 65536);
  dsp::FilterPlan plan;
  if (!plan.Make(n) || !plan.MakeMls(order)) {
    state.SkipWithError("no plan");
    return;
  }
  // The played period and its recording through a short echo with noise.
  dsp::MlsGenerator g;
  dsp::InitMlsRegister(g, order);
  dsp::AlignedDoubles stimulus = dsp::AllocateDoubles(n), recording = dsp::AllocateDoubles(n);
  for (int p = 0; p < L; ++p) stimulus[p] = 16384.0 * dsp::NextMlsSample(g);
  std::mt19937 gen(1);
  std::normal_distribution<double> noise(0.0, 1.0);
  for (int p = 0; p < L; ++p)
    recording[p] = 0.5 * stimulus[p] + 0.25 * stimulus[(p + L - 37) % L] + noise(gen);

  dsp::AlignedDoubles output = dsp::AllocateDoubles(n), input = dsp::AllocateDoubles(n);
  dsp::AlignedDoubles ir = dsp::AllocateDoubles(irLen);
  double* inputs[1] = {input.get()};
  double* irs[1] = {ir.get()};
  dsp::PeriodSettings settings;
  settings.Signal = 0;
  settings.MlsPeriod = 0;
  settings.IrLength = irLen;

  BareCorrelation inexact(n), lengthL(L), padded(2 * n);
  fftw_set_timelimit(1.0);
  BareCorrelation measured(n, FFTW_MEASURE);
  fftw_set_timelimit(FFTW_NO_TIMELIMIT);
  double ours = 0.0, old = 0.0, oldMeasured = 0.0, atL = 0.0, pad = 0.0;
  for (auto _ : state) {
    std::memcpy(output.get(), stimulus.get(), sizeof(double) * n);
    std::memcpy(input.get(), recording.get(), sizeof(double) * n);
    int periodsDone = 0;
    const auto t0 = Clock::now();
    dsp::EvaluatePeriod(settings, output.get(), inputs, irs, 1, periodsDone, plan);
    const auto t1 = Clock::now();
    benchmark::DoNotOptimize(ir[irLen - 1]);
    ours += Seconds(t0, t1);
    old += inexact.Run(stimulus.get(), L);
    oldMeasured += measured.Run(stimulus.get(), L);
    atL += lengthL.Run(stimulus.get(), L);
    pad += padded.Run(stimulus.get(), L);
    state.SetIterationTime(Seconds(t0, t1));
  }
  state.counters["ratio"] = old > 0.0 ? ours / old : 0.0;
  state.counters["ratio_measured"] = oldMeasured > 0.0 ? ours / oldMeasured : 0.0;
  state.counters["ratio_length_L"] = old > 0.0 ? atL / old : 0.0;
  state.counters["ratio_padded"] = old > 0.0 ? pad / old : 0.0;
  state.counters["old_ms"] = benchmark::Counter(old * 1e3 / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_MlsPeriod)->DenseRange(14, 20)->UseManualTime()->Unit(benchmark::kMillisecond);

// Planner efforts compared: 0 estimate, 1 measure, 2 and 3 measure within a time limit of 20 and
// 100 ms per plan, 4 measure from the wisdom file.
void BM_PlannerFlag(benchmark::State& state) {
  const int n = 1 << state.range(0);
  const int effort = static_cast<int>(state.range(1));
  const unsigned flags = effort == 0 ? FFTW_ESTIMATE : FFTW_MEASURE;
  fftw_forget_wisdom();
  if (effort == 4 && !sys::ImportWisdomFile(sys::WisdomFilePath(), nullptr)) {
    state.SkipWithError("no wisdom file");
    return;
  }
  fftw_set_timelimit(effort == 2 ? 0.02 : effort == 3 ? 0.1 : FFTW_NO_TIMELIMIT);
  const auto t0 = Clock::now();
  BarePair pair(n, flags);
  const auto t1 = Clock::now();
  fftw_set_timelimit(FFTW_NO_TIMELIMIT);
  for (int i = 0; i < n; ++i) pair.real[i] = std::sin(0.001 * i);
  for (auto _ : state) {
    fftw_execute(pair.fwd);
    fftw_execute(pair.inv);
    for (int i = 0; i < n; ++i) pair.real[i] *= 1.0 / n;  // keep the values bounded
    benchmark::ClobberMemory();
  }
  state.counters["plan_ms"] = Seconds(t0, t1) * 1e3;
  const char* names[] = {"estimate", "measure", "measure, 20 ms limit", "measure, 100 ms limit",
                         "measure, from wisdom"};
  state.SetLabel(names[effort]);
}

void PlannerArgs(benchmark::internal::Benchmark* b) {
  // A full measuring search at 2^21 points takes minutes; 2^20 already shows its cost.
  for (int order : {14, 15, 16, 18, 20, 21})
    for (int effort : {0, 1, 2, 3, 4})
      if (order < 21 || effort != 1) b->Args({order, effort});
}
BENCHMARK(BM_PlannerFlag)->Apply(PlannerArgs)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench::EnsureMeasuredWisdom(13, 21);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
