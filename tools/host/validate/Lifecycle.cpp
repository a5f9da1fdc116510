// Checks of the checker itself and of the plug-in's lifecycle: the exports, opening and closing
// instances cold and warm, four instances at once, and unloading and reloading the library.
#include "Checks.h"

#include "RtCheck.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

namespace validate {

// Proves that the checker sees what it should, then takes the plug-in through its life as a host
// would. The interposer check turns one self-test result into four rows: forbidden calls seen,
// calls outside processing ignored, semaphore posts ignored, and library names bound. The
// lifecycle check runs its stages in a fixed order, because the cold open must be the first
// instance and the thread baseline is taken right after it. The warm and four-instance stages
// share that baseline, and the reload stage comes last because it closes the library the others
// use.
void CheckInterposer(Context& ctx) {
  rtcheck::SelfTestResult t = rtcheck::SelfTest();
  Row& seen = ctx.Out->Add("checker", "deliberate forbidden calls are counted, per kind");
  // The count is the number of kinds tested, and a kind passes if it was seen at least once.
  seen.Count = rtcheck::KindCount;
  for (int k = 0; k < rtcheck::KindCount; ++k)
    if (t.Seen[k] == 0) Results::Fail(seen, std::string("missed a deliberate ") + rtcheck::KindName(k));
  Row& outside = ctx.Out->Add("checker", "calls outside the processing call are not counted");
  outside.Count = 1;
  if (t.SeenOutside) Results::Fail(outside, std::to_string(t.SeenOutside) + " calls counted");
  Row& post = ctx.Out->Add("checker", "a semaphore post in the processing call is not counted");
  post.Count = 1;
  if (t.SeenPost) Results::Fail(post, std::to_string(t.SeenPost) + " calls counted");
  Row& bound = ctx.Out->Add("checker", "a loaded library binds to the interposed functions");
  bound.Count = 1;
  if (t.Unbound)
    Results::Fail(bound, std::to_string(t.Unbound) + " names resolve elsewhere, first " +
                             t.FirstUnbound);
}

namespace {

// One instance opened and closed as a host does, with the questions a host asks in between.
bool OpenAndClose(hostlib::PluginLibrary& lib, const hostlib::HostConfig& config, std::string& why) {
  hostlib::Instance inst(lib, config);
  if (!inst.Load()) {
    why = "LoadEffect returned null";
    return false;
  }
  char name[12];
  // The filler makes unwritten bytes show: the comparison covers all 12, seven letters and five
  // zeros, the last being the literal's own terminator.
  std::memset(name, 0x55, sizeof name);
  inst.GetEffectName(name);
  if (std::memcmp(name, "Quellin\0\0\0\0", 12) != 0) {
    why = "GetEffectName did not give \"Quellin\" padded with zero bytes";
    return false;
  }
  inst.RegisterParameters();
  (void)inst.GetWindow();
  // Starting at -1 catches a call that reports success without writing the value.
  int32_t mode = -1;
  if (inst.GetParameter(ParamMode, &mode) != 1 || mode != 0) {
    why = "a new instance is not in mode 0";
    return false;
  }
  {
    // The list is read under the instance's lock, and the inner block releases it before Unload.
    auto lock = inst.Lock();
    if (inst.Parameters.empty()) {
      why = "RegisterParameters registered nothing";
      return false;
    }
  }
  int32_t r = inst.Unload();
  if (r != 1) {
    why = "UnLoadEffect returned " + std::to_string(r);
    return false;
  }
  return true;
}

}  // namespace

void CheckLifecycle(Context& ctx) {
  Results& out = *ctx.Out;
  hostlib::HostConfig config;

  Row& props = out.Add("lifecycle", "ZRKORBDefProps gives \"Quellin\" and 75");
  props.Count = 1;
  {
    char name[12];
    // Same filler as in OpenAndClose, so missing zero padding is noticed here too.
    std::memset(name, 0x55, sizeof name);
    int32_t value = 0;
    ctx.Library.DefProps(name, &value, nullptr);
    if (std::memcmp(name, "Quellin\0\0\0\0", 12) != 0 || value != 75)
      Results::Fail(props, "name or value wrong (value " + std::to_string(value) + ")");
  }

  Row& cold = out.Add("lifecycle", "open and close cold (first instance of the process)");
  cold.Count = 1;
  std::string why;
  if (!OpenAndClose(ctx.Library, config, why)) Results::Fail(cold, why);

  // After the first instance, whatever the process keeps (a window system, say) is in place:
  // every further instance must leave the thread count where it found it.
  ThreadBaseline baseline;
  Row& warm = out.Add("lifecycle", "open and close warm, threads back to where they were");
  warm.Count = ctx.Opt.Quick ? 5 : 20;
  // Instance numbers run on from 2 and the sample type alternates between 1 and 2. Threads are
  // compared only after a clean close, so one round adds at most one failure.
  for (uint64_t i = 0; i < warm.Count; ++i) {
    config.InstanceNumber = static_cast<int32_t>(i + 2);
    config.SampleType = (i % 2) ? 2 : 1;
    if (!OpenAndClose(ctx.Library, config, why)) Results::Fail(warm, why);
    else if (int now = 0; !baseline.Back(&now))
      Results::Fail(warm, "threads " + std::to_string(now) + " after close, " +
                              std::to_string(baseline.Count) + " before");
  }

  Row& four = out.Add("lifecycle", "four instances at once: load, run, unload out of order");
  four.Count = 1;
  {
    // The pointers allow each instance to be destroyed separately, in an order of the test's
    // choosing.
    std::unique_ptr<hostlib::Instance> inst[4];
    std::unique_ptr<BlockFeeder> feed[4];
    bool ok = true;
    for (int i = 0; i < 4 && ok; ++i) {
      hostlib::HostConfig c;
      c.InstanceNumber = 10 + i;
      c.SampleType = (i % 2) ? 2 : 1;
      inst[i] = std::make_unique<hostlib::Instance>(ctx.Library, c);
      if (!inst[i]->Load()) {
        Results::Fail(four, "LoadEffect of instance " + std::to_string(i) + " returned null");
        ok = false;
        break;
      }
      inst[i]->RegisterParameters();
      inst[i]->SetInt(ParamCalibrationSignal, i % 2 ? SignalPinkNoise : SignalPureTone);
      // The feeder's full scale follows the sample type, and each instance gets its own seed.
      feed[i] = std::make_unique<BlockFeeder>(PinFloat64, c.SampleType == 2 ? 2147483392.0 : 32768.0,
                                              ctx.Opt.Seed + static_cast<uint64_t>(i));
    }
    // If one instance failed to load, the rest of this stage is skipped and the block's end
    // destroys those already made.
    if (ok) {
      // All four are started before the first block, so they are live together throughout the
      // streaming.
      for (auto& p : inst) p->StartProcessing();
      // One audio thread serves every instance in turn, as a host's does.
      for (int b = 0; b < 32; ++b)
        for (int i = 0; i < 4; ++i) feed[i]->Block(*inst[i], 1024);
      for (auto& p : inst) p->StopProcessing();
      for (int i = 0; i < 4; ++i) {
        if (feed[i]->BadSamples)
          Results::Fail(four, "instance " + std::to_string(i) + ": " + feed[i]->FirstBad);
      }
      // Each instance is destroyed before the next is unloaded, so those still loaded must cope
      // with the others leaving.
      for (int i : {2, 0, 3, 1}) {
        if (inst[i]->Unload() != 1) Results::Fail(four, "UnLoadEffect did not return 1");
        inst[i].reset();
      }
      // Checked once all four are gone, against the baseline the warm stage may have lowered.
      if (int now = 0; !baseline.Back(&now))
        Results::Fail(four, "threads left after unloading");
    }
  }
  CollectRealTime(ctx.RealTime);

  Row& reload = out.Add("lifecycle", "unload and reload the library, then open and run");
  reload.Count = ctx.Opt.Quick ? 2 : 5;
  for (uint64_t i = 0; i < reload.Count; ++i) {
    // No instance is alive at this point: the earlier stages have destroyed theirs, and the one
    // below ends with each round.
    ctx.Library.Close();
    std::string error;
    if (!ctx.Library.Open(ctx.Opt.Plugin, &error)) {
      Results::Fail(reload, "reopening failed: " + error);
      // With no library open, further rounds could not run.
      return;
    }
    hostlib::Instance inst(ctx.Library, config);
    if (!inst.Load()) {
      Results::Fail(reload, "LoadEffect returned null after a reload");
      continue;
    }
    inst.RegisterParameters();
    BlockFeeder feed(PinFloat64, 32768.0, ctx.Opt.Seed + i);
    inst.StartProcessing();
    // Eight blocks show that the reloaded code really processes; a bad sample fails the round with
    // the feeder's description of the first one.
    for (int b = 0; b < 8; ++b) feed.Block(inst, 1024);
    inst.StopProcessing();
    if (feed.BadSamples) Results::Fail(reload, feed.FirstBad);
    if (inst.Unload() != 1) Results::Fail(reload, "UnLoadEffect did not return 1");
  }
  // Adds the calls made since the previous collection, which cleared the checker, so nothing is
  // counted twice.
  CollectRealTime(ctx.RealTime);
}

}  // namespace validate
