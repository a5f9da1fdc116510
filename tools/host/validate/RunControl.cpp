// Starting and stopping at random points of a real-time run, with an audio thread of its own:
// a run stopped before its recording is full saves nothing, a run that finished saves its files
// and reports done; and unloading right after a run (while its save thread waits or saves) ends
// promptly with the save thread joined.
#include "Checks.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

namespace validate {

namespace {

namespace fs = std::filesystem;

uintmax_t SizeOf(const fs::path& p) {
  std::error_code ec;
  uintmax_t n = fs::file_size(p, ec);
  return ec ? 0 : n;
}

bool EmptyFolder(const fs::path& p) {
  std::error_code ec;
  return !fs::exists(p, ec) || fs::is_empty(p, ec);
}

// What a finished run in external save mode 4 leaves in its folder, for one channel.
std::string CheckSavedFolder(const fs::path& folder, int32_t recorded, int32_t irLength) {
  std::string bad;
  const uintmax_t rec = static_cast<uintmax_t>(recorded) * 8;
  if (SizeOf(folder / "info.ses") == 0) bad += "no info.ses; ";
  if (SizeOf(folder / "output.f64") != rec)
    bad += "output.f64 has " + std::to_string(SizeOf(folder / "output.f64")) + " bytes, not " +
           std::to_string(rec) + "; ";
  bool input = false;
  bool ir = false;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) {
    const std::string name = e.path().filename().string();
    if (name.rfind("input_ch", 0) == 0 && SizeOf(e.path()) == rec) input = true;
    if (name.rfind("IR", 0) == 0 && SizeOf(e.path()) == static_cast<uintmax_t>(irLength) * 8) ir = true;
  }
  if (!input) bad += "no full input recording; ";
  if (!ir) bad += "no impulse-response file of " + std::to_string(irLength) + " doubles; ";
  return bad;
}

}  // namespace

void CheckRunControl(Context& ctx) {
  Results& out = *ctx.Out;
  const int cycles = ctx.Opt.Quick ? 12 : 40;
  std::mt19937_64 rng = Stream(ctx.Opt, 5);

  Row& early = out.Add("run control", "stopped before the recording is full: nothing saved");
  Row& done = out.Add("run control", "finished runs save their files and report Done");
  Row& any = out.Add("run control", "start/stop at random points: no crash, clean output");
  Row& unload = out.Add("run control", "unload right after a run: save thread joined, prompt");

  ThreadBaseline baseline;
  constexpr int32_t kLength = 256;
  {
    hostlib::HostConfig config;
    config.BlockLength = kLength;
    hostlib::Instance inst(ctx.Library, config);
    if (!inst.Load()) {
      Results::Fail(any, "LoadEffect returned null");
      return;
    }
    inst.RegisterParameters();
    inst.SetInt(ParamMode, ModeRealTime);
    BlockFeeder feed(PinFloat64, 32768.0, ctx.Opt.Seed + 500);
    AudioThread audio(inst, feed, kLength);
    for (int c = 0; c < cycles; ++c) {
      const std::string name = "run" + std::to_string(c);
      const int32_t recorded = ShortRun(inst, ctx.Opt, name, c % 2 == 1);
      const uint64_t full = static_cast<uint64_t>((2 * recorded + 4 * kLength) / kLength + 1);
      // Thirds of the cycles stop while recording, after the end, and anywhere.
      const uint64_t recordingBlocks = static_cast<uint64_t>(recorded / kLength);
      const uint64_t target = c % 3 == 0 ? rng() % (recordingBlocks + 1)
                              : c % 3 == 1 ? full + rng() % (full / 2 + 1)
                                           : rng() % (full + full / 2 + 1);
      audio.Start();
      ++any.Count;
      if (!audio.WaitBlocks(target)) Results::Fail(any, "the audio thread stalled");
      const uint64_t processed = audio.Stop();  // at least the target, maybe a few more
      const fs::path folder = fs::path(ctx.Opt.WorkDir) / name;
      if (processed * kLength < static_cast<uint64_t>(recorded)) {
        // The next start joins this run's save thread, which must end without saving.
        ++early.Count;
        inst.StartProcessing();
        inst.StopProcessing();
        if (!EmptyFolder(folder))
          Results::Fail(early, "stopped after " + std::to_string(processed) + " of " +
                                   std::to_string(full) + " blocks, files were written");
        if (inst.GetInt(ParamSaveDone) != 0) Results::Fail(early, "Done reads 1 for a run stopped early");
      } else if (processed >= full) {
        ++done.Count;
        if (!WaitForDone(inst, kStallSeconds)) {
          Results::Fail(done, "run " + std::to_string(c) + ": Done never became 1");
        } else {
          std::string bad = CheckSavedFolder(folder, recorded, inst.GetInt(ParamIrLength));
          if (!bad.empty()) Results::Fail(done, "run " + std::to_string(c) + ": " + bad);
        }
      }
      // A start joins this run's save thread (saving or waiting); only then may the next run
      // name another folder, which a save still under way would otherwise use.
      inst.StartProcessing();
      inst.StopProcessing();
    }
    if (feed.BadSamples) Results::Fail(any, feed.FirstBad);
  }
  CollectRealTime(ctx.RealTime);

  // Unloading right after the run finished (the save thread is saving or about to), and while
  // a run is still recording (its save thread is waiting for a completion that never comes).
  for (int c = 0; c < (ctx.Opt.Quick ? 4 : 10); ++c) {
    hostlib::HostConfig config;
    config.BlockLength = kLength;
    auto inst = std::make_unique<hostlib::Instance>(ctx.Library, config);
    if (!inst->Load()) {
      Results::Fail(unload, "LoadEffect returned null");
      continue;
    }
    inst->RegisterParameters();
    inst->SetInt(ParamMode, ModeRealTime);
    const int32_t recorded = ShortRun(*inst, ctx.Opt, "unload" + std::to_string(c));
    BlockFeeder feed(PinFloat64, 32768.0, ctx.Opt.Seed + 900 + static_cast<uint64_t>(c));
    const bool finish = c % 2 == 0;
    const int64_t blocks = finish ? (2 * recorded + 4 * kLength) / kLength + 1 : 3;
    inst->StartProcessing();
    for (int64_t b = 0; b < blocks; ++b) feed.Block(*inst, kLength);
    inst->StopProcessing();
    const auto t0 = std::chrono::steady_clock::now();
    ++unload.Count;
    if (inst->Unload() != 1) Results::Fail(unload, "UnLoadEffect did not return 1");
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    inst.reset();
    // A liveness bound, not a speed figure: a waiting save thread must notice the cancel.
    if (took > 5.0) Results::Fail(unload, "UnLoadEffect took " + std::to_string(took) + " s");
    if (int now = 0; !baseline.Back(&now))
      Results::Fail(unload, std::string(finish ? "after a finished run" : "during a run") +
                                ": " + std::to_string(now) + " threads, " +
                                std::to_string(baseline.Count) + " before");
    if (feed.BadSamples) Results::Fail(unload, feed.FirstBad);
  }
  CollectRealTime(ctx.RealTime);
}

}  // namespace validate
