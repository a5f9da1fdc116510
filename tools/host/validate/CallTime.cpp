// The longest processing call of whole real-time runs at heavy settings: long sweeps and the
// longest MLS with eight channels, and the shortest blocks at the highest rate. No call may take
// more than a quarter of its block, whatever the settings: the estimation of a period runs beside
// the audio thread, which only records and cuts. The verdict goes by the calling thread's CPU
// time; the wall-clock figure is shown beside it. Under a sanitizer, and in the quick run (which
// the test suite makes, on a machine busy with other tests), the figures are shown only: a
// 64-sample block at 192000 Hz leaves 83 us, within reach of what a loaded machine adds to a call.
// For the same reason a judged setting whose longest call is over the limit is run again, up to
// kRuns times, and judged by its best run: the plug-in's own work comes back at the same point of
// every run, while what the machine charges to the thread (interrupts, a busy sibling core, a
// hypervisor taking the core) falls on a few calls at random. After each run the same host calls
// the plug-in muted, back to back, for as long as the run took and at least kFloorSeconds: the
// longest of those calls over all runs of the setting is the machine's floor, and a call over the
// limit that is no longer than the floor is the machine's, not the plug-in's. A run of a few
// blocks alone would give a floor of a few calls, which a machine's random charges to one call of
// the run outdo half of the time; the floor of every run counts, as the machine is the same.
#include "Checks.h"
#include "hostlib/HeavyRuns.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

namespace validate {

namespace {

// The quick run (the one the sanitizer builds make) keeps to the rows that finish fast.
bool InQuickRun(const hostlib::HeavyRun& run) {
  return run.Length <= (1 << 16) && run.Signal == SignalSweep;
}

#if defined(QUELLIN_RTCHECK_SANITIZER)
constexpr bool kJudged = false;
#else
constexpr bool kJudged = true;
#endif

constexpr int kRuns = 3;
constexpr double kFloorSeconds = 0.25;


struct CallTimes {
  bool Loaded = false, Done = false;
  double LongestCpu = 0.0, Longest = 0.0;
  double FloorCpu = 0.0;  // the longest muted call over as long as the run took
};

// The run's longest call is within a quarter of its block, or no longer than what the machine
// gave a muted call in as much time.
bool OwnCallsWithin(const CallTimes& t, double block) {
  return t.LongestCpu <= 0.25 * block || t.LongestCpu <= t.FloorCpu;
}

// One whole run at the setting; the longest call's CPU and wall-clock time.
CallTimes MeasureRun(Context& ctx, const hostlib::HeavyRun& run) {
  CallTimes t;
  hostlib::HostConfig config;
  config.SampleRate = run.Rate;
  config.BlockLength = run.Block;
  config.InputLatency = run.Block;
  config.PinFormatBits = PinFloat64;
  config.TemplateFormatBits = PinFloat64;
  config.InputPins = run.Channels;
  hostlib::Instance inst(ctx.Library, config);
  if (!inst.Load()) return t;
  t.Loaded = true;
  inst.RegisterParameters();
  hostlib::SetUpHeavyRun(inst, run);

  BlockFeeder feed(PinFloat64, 32768.0, ctx.Opt.Seed * 7919u + static_cast<uint64_t>(&run - hostlib::kHeavyRuns));
  inst.StartProcessing();
  // The recording's length in blocks, then on until the worker has the run complete.
  const double seconds = inst.GetDouble(ParamSignalLength) + inst.GetDouble(ParamInitialSilence);
  const int64_t blocks = static_cast<int64_t>(seconds * run.Rate / run.Block) + 2;
  const auto start = std::chrono::steady_clock::now();
  for (int64_t b = 0; b < blocks; ++b) feed.Block(inst, run.Block);
  t.Done = StreamUntilDone(inst, feed, run.Block, 120.0);
  const auto took = std::chrono::steady_clock::now() - start;
  inst.StopProcessing();
  t.LongestCpu = feed.LongestCallCpu;
  t.Longest = feed.LongestCall;

  inst.SetInt(ParamMute, 1);
  BlockFeeder floor(PinFloat64, 32768.0, ctx.Opt.Seed * 7919u + 1u);
  const auto floorStart = std::chrono::steady_clock::now();
  const auto floorTime = std::max<std::chrono::steady_clock::duration>(
      took, std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(kFloorSeconds)));
  while (std::chrono::steady_clock::now() - floorStart < floorTime) floor.Block(inst, run.Block);
  t.FloorCpu = floor.LongestCallCpu;
  return t;
}

}  // namespace

void CheckCallTime(Context& ctx) {
  for (const hostlib::HeavyRun& run : hostlib::kHeavyRuns) {
    if (ctx.Opt.Quick && !InQuickRun(run)) continue;
    const bool judged = kJudged && !ctx.Opt.Quick;
    Row& row = ctx.Out->Add("call time", std::string(run.Name) +
                                             (judged ? ": longest call at most 1/4 block or the machine's floor" : ": longest call (shown only)"));
    ++row.Count;
    const double block = static_cast<double>(run.Block) / run.Rate;
    CallTimes best;
    double floorCpu = 0.0;  // the longest muted call of all runs so far
    int runs = 0;
    bool loaded = true, done = true;
    while (runs < kRuns) {
      const CallTimes t = MeasureRun(ctx, run);
      ++runs;
      loaded = t.Loaded;
      if (!loaded) break;
      done = done && t.Done;
      floorCpu = std::max(floorCpu, t.FloorCpu);
      if (runs == 1 || t.LongestCpu < best.LongestCpu) best = t;
      best.FloorCpu = floorCpu;
      if (!judged || OwnCallsWithin(best, block)) break;
    }
    if (!loaded) {
      Results::Fail(row, "LoadEffect returned null");
      continue;
    }

    char note[240];
    std::snprintf(note, sizeof note, "longest call %.3f of a block (CPU), %.3f (wall clock), machine floor %.3f%s",
                  best.LongestCpu / block, best.Longest / block, best.FloorCpu / block,
                  runs > 1 ? (", best of " + std::to_string(runs) + " runs").c_str() : "");
    row.Note = note;
    if (!done) Results::Fail(row, std::string(run.Name) + ": the run did not finish");
    if (judged && !OwnCallsWithin(best, block))
      Results::Fail(row, std::string(run.Name) + ": " + note);
  }
  CollectRealTime(ctx.RealTime);
}

}  // namespace validate
