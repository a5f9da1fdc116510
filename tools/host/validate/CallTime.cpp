// The longest processing call of whole real-time runs at heavy settings: long sweeps and the
// longest MLS with eight channels, and the shortest blocks at the highest rate. No call may take
// more than a quarter of its block, whatever the settings: the estimation of a period runs beside
// the audio thread, which only records and cuts. The verdict goes by the calling thread's CPU
// time; the wall-clock figure is shown beside it. Under a sanitizer, and in the quick run (which
// the test suite makes, on a machine busy with other tests), the figures are shown only: a
// 64-sample block at 192000 Hz leaves 83 us, within reach of what a loaded machine adds to a call.
// For the same reason a judged setting whose longest call is over the limit is run again, up to
// kRuns times, and judged by its best run: the plug-in's own work comes back at the same point of
// every run, while what the machine charges to the thread (interrupts, a busy sibling core) falls
// on a few calls at random.
#include "Checks.h"
#include "hostlib/HeavyRuns.h"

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

struct CallTimes {
  bool Loaded = false, Done = false;
  double LongestCpu = 0.0, Longest = 0.0;
};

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
  for (int64_t b = 0; b < blocks; ++b) feed.Block(inst, run.Block);
  t.Done = StreamUntilDone(inst, feed, run.Block, 120.0);
  inst.StopProcessing();
  t.LongestCpu = feed.LongestCallCpu;
  t.Longest = feed.LongestCall;
  return t;
}

}  // namespace

void CheckCallTime(Context& ctx) {
  for (const hostlib::HeavyRun& run : hostlib::kHeavyRuns) {
    if (ctx.Opt.Quick && !InQuickRun(run)) continue;
    const bool judged = kJudged && !ctx.Opt.Quick;
    Row& row = ctx.Out->Add("call time", std::string(run.Name) +
                                             (judged ? ": longest call at most 1/4 block" : ": longest call (shown only)"));
    ++row.Count;
    const double block = static_cast<double>(run.Block) / run.Rate;
    CallTimes best;
    int runs = 0;
    bool loaded = true, done = true;
    while (runs < kRuns) {
      const CallTimes t = MeasureRun(ctx, run);
      ++runs;
      loaded = t.Loaded;
      if (!loaded) break;
      done = done && t.Done;
      if (runs == 1 || t.LongestCpu < best.LongestCpu) best = t;
      if (!judged || best.LongestCpu <= 0.25 * block) break;
    }
    if (!loaded) {
      Results::Fail(row, "LoadEffect returned null");
      continue;
    }

    char note[200];
    std::snprintf(note, sizeof note, "longest call %.3f of a block (CPU), %.3f (wall clock)%s",
                  best.LongestCpu / block, best.Longest / block,
                  runs > 1 ? (", best of " + std::to_string(runs) + " runs").c_str() : "");
    row.Note = note;
    if (!done) Results::Fail(row, std::string(run.Name) + ": the run did not finish");
    if (judged && best.LongestCpu > 0.25 * block)
      Results::Fail(row, std::string(run.Name) + ": " + note);
  }
  CollectRealTime(ctx.RealTime);
}

}  // namespace validate
