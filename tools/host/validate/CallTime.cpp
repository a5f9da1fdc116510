// The longest processing call of whole real-time runs at heavy settings: long sweeps and the
// longest MLS with eight channels, and the shortest blocks at the highest rate. No call may take
// more than a quarter of its block, whatever the settings: the estimation of a period runs beside
// the audio thread, which only records and cuts. The verdict goes by the calling thread's CPU
// time; the wall-clock figure is shown beside it. Under a sanitizer, and in the quick run (which
// the test suite makes, on a machine busy with other tests), the figures are shown only: a
// 64-sample block at 192000 Hz leaves 83 us, within reach of what a loaded machine adds to a call.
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

}  // namespace

void CheckCallTime(Context& ctx) {
  for (const hostlib::HeavyRun& run : hostlib::kHeavyRuns) {
    if (ctx.Opt.Quick && !InQuickRun(run)) continue;
    const bool judged = kJudged && !ctx.Opt.Quick;
    Row& row = ctx.Out->Add("call time", std::string(run.Name) +
                                             (judged ? ": longest call at most 1/4 block" : ": longest call (shown only)"));
    ++row.Count;
    hostlib::HostConfig config;
    config.SampleRate = run.Rate;
    config.BlockLength = run.Block;
    config.InputLatency = run.Block;
    config.PinFormatBits = PinFloat64;
    config.TemplateFormatBits = PinFloat64;
    config.InputPins = run.Channels;
    hostlib::Instance inst(ctx.Library, config);
    if (!inst.Load()) {
      Results::Fail(row, "LoadEffect returned null");
      continue;
    }
    inst.RegisterParameters();
    hostlib::SetUpHeavyRun(inst, run);

    BlockFeeder feed(PinFloat64, 32768.0, ctx.Opt.Seed * 7919u + static_cast<uint64_t>(&run - hostlib::kHeavyRuns));
    inst.StartProcessing();
    // The recording's length in blocks, then on until the worker has the run complete.
    const double seconds = inst.GetDouble(ParamSignalLength) + inst.GetDouble(ParamInitialSilence);
    const int64_t blocks = static_cast<int64_t>(seconds * run.Rate / run.Block) + 2;
    for (int64_t b = 0; b < blocks; ++b) feed.Block(inst, run.Block);
    const bool done = StreamUntilDone(inst, feed, run.Block, 120.0);
    inst.StopProcessing();

    const double block = static_cast<double>(run.Block) / run.Rate;
    char note[160];
    std::snprintf(note, sizeof note, "longest call %.3f of a block (CPU), %.3f (wall clock)",
                  feed.LongestCallCpu / block, feed.LongestCall / block);
    row.Note = note;
    if (!done) Results::Fail(row, std::string(run.Name) + ": the run did not finish");
    if (judged && feed.LongestCallCpu > 0.25 * block)
      Results::Fail(row, std::string(run.Name) + ": " + note);
  }
  CollectRealTime(ctx.RealTime);
}

}  // namespace validate
