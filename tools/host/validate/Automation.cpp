// Parameter changes from the window thread while an audio thread processes: every id (and the
// set-only ones, and unknown ids), values inside and far outside the ranges, stops, mode changes
// and restarts between runs. The output must stay clean and every clamped setting in its range.
#include "Checks.h"

#include <atomic>
#include <cfloat>
#include <climits>
#include <cmath>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace validate {

namespace {

// One random value for a parameter id, inside or far outside its range.
struct Changer {
  Changer(std::mt19937_64& rng, const Options& opt) : Rng(rng), Opt(opt) {}

  int32_t AnyInt() {
    static const int32_t kWild[] = {INT_MIN, INT_MIN + 1, -1000000, -65537, -1, 0, 1, 2, 3, 4, 5,
                                    7, 8, 9, 12, 16, 20, 21, 31, 33, 255, 1000, 4096, 65536,
                                    1048577, 192001, 10000000, INT_MAX - 1, INT_MAX};
    if (Rng() % 2) return kWild[Rng() % (sizeof kWild / sizeof kWild[0])];
    return static_cast<int32_t>(Rng() % 2000) - 500;
  }
  double AnyDouble() {
    static const double kWild[] = {-DBL_MAX, -1e300, -1e9, -100.0, -36.5, -24.0, -23.5, -1.0,
                                   -1e-320, 0.0, 1e-320, 1e-7, 0.5, 1.0, 12.5, 60.0, 60.5,
                                   1e5, 1e9, 1e300, DBL_MAX, HUGE_VAL, -HUGE_VAL};
    if (Rng() % 2) return kWild[Rng() % (sizeof kWild / sizeof kWild[0])];
    return std::ldexp(static_cast<double>(Rng() % 200001) - 100000.0, -10);
  }

  // Applies one change; returns the id changed.
  int32_t Apply(hostlib::Instance& inst) {
    // Every id of the table, the set-only ids, and three ids that are none.
    static const int32_t kIds[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                   16, 17, 18, 19, 20, 21, 22, 23, 24, 50, 51, 52, 53, -1, 25, 99};
    const int32_t id = kIds[Rng() % (sizeof kIds / sizeof kIds[0])];
    switch (id) {
      case ParamPinType: {
        // A pin record: the format as imposed, or bits the setter must refuse; any block length.
        static const int32_t kBits[] = {PinFloat64, PinFormatValid | PinFloat32,
                                        PinFormatValid | PinInt32, PinFormatValid | PinInt16,
                                        PinFormatValid | PinFloat64B, PinFloat32, 0, 0x80, -1};
        static const int32_t kLengths[] = {1, 64, 256, 4096, 0, -7, 100000};
        PinFormat rec{};
        rec.Format = kBits[Rng() % (sizeof kBits / sizeof kBits[0])];
        rec.BlockLength = kLengths[Rng() % (sizeof kLengths / sizeof kLengths[0])];
        rec.BlockLength2 = rec.BlockLength;
        inst.SetParameter(ParamPinType, &rec);
        break;
      }
      case ParamInputGain:
      case ParamSweepLimits: {
        std::vector<double> v(8);
        for (double& x : v) x = AnyDouble();
        inst.SetParameter(id, v.data());
        break;
      }
      case ParamOutputGain: case ParamToneFrequency: case ParamSignalLength:
      case ParamAverageFactor: case ParamInitialSilence:
        inst.SetDouble(id, AnyDouble());
        break;
      case ParamExternalSaveFolder: {
        // Folders stay inside the work directory; some are far longer than the field's room.
        std::string folder = Opt.WorkDir + "/auto";
        const size_t extra = Rng() % 4 == 0 ? 5000 + Rng() % 5000 : Rng() % 40;
        for (size_t i = 0; i < extra; ++i) folder += static_cast<char>('a' + Rng() % 26);
        inst.SetText(ParamExternalSaveFolder, folder);
        break;
      }
      case ParamExternalSaveMode: {
        static const int32_t kModes[] = {1, 2, 3, 4, 5, -1, 0};
        inst.SetInt(ParamExternalSaveMode, kModes[Rng() % (sizeof kModes / sizeof kModes[0])]);
        break;
      }
      default: {
        // An int, also to the read-only id and to ids that are none, as a careless host sends
        // them (past the host library's typed helpers, which refuse them).
        int32_t v = AnyInt();
        inst.SetParameter(id, &v);
        break;
      }
    }
    return id;
  }

  std::mt19937_64& Rng;
  const Options& Opt;
};

}  // namespace

void CheckAutomation(Context& ctx) {
  Results& out = *ctx.Out;
  const int changes = ctx.Opt.Quick ? 300 : 1000;
  const int perRun = 50;

  Row& clean = out.Add("automation", "changes while processing: no NaN/inf/subnormal output");
  Row& ranges = out.Add("automation", "changes while processing: settings stay in range");
  Row& modes = out.Add("automation", "mode changes between runs take effect");
  std::mt19937_64 rng = Stream(ctx.Opt, 3);

  for (int32_t startMode : {1, 0}) {
    hostlib::HostConfig config;
    config.SampleRate = 48000;
    config.BlockLength = 256;
    hostlib::Instance inst(ctx.Library, config);
    if (!inst.Load()) {
      Results::Fail(clean, "LoadEffect returned null");
      continue;
    }
    inst.RegisterParameters();
    inst.SetInt(ParamMode, startMode);
    ShortRun(inst, ctx.Opt, "");
    BlockFeeder feed(PinFloat64, 32768.0, ctx.Opt.Seed + 77 + static_cast<uint64_t>(startMode));
    Changer changer(rng, ctx.Opt);
    {
      AudioThread audio(inst, feed, config.BlockLength);
      audio.Start();
      for (int i = 0; i < changes; ++i) {
        changer.Apply(inst);
        ++clean.Count;
        if (i % 7 == 0) {
          // Room for the largest value: a pin record or eight gains.
          alignas(8) unsigned char value[256];
          (void)inst.GetParameter(static_cast<int32_t>(rng() % 25), value);
        }
        if ((i + 1) % perRun == 0) {
          // Let the audio thread see the new settings, then stop, change the mode and restart
          // with a short run again, since changes made between runs are not refused.
          const uint64_t seen = audio.Blocks();
          while (audio.Blocks() < seen + 2) std::this_thread::yield();
          audio.Stop();
          ++ranges.Count;
          std::string bad = SettingsOutOfRange(inst);
          if (!bad.empty()) Results::Fail(ranges, "after " + std::to_string(i + 1) + " changes: " + bad);
          const int32_t mode = static_cast<int32_t>(rng() % 3);
          inst.SetInt(ParamMode, mode);
          ++modes.Count;
          if (inst.GetInt(ParamMode) != mode)
            Results::Fail(modes, "mode " + std::to_string(mode) + " set between runs reads back " +
                                     std::to_string(inst.GetInt(ParamMode)));
          ShortRun(inst, ctx.Opt, "");
          inst.SetInt(ParamMute, 0);          // unmute, so the output is checked again
          inst.SetDouble(ParamOutputGain, -6.0);    // and audible
          audio.Start();
        }
      }
      audio.Stop();
    }
    if (feed.BadSamples)
      Results::Fail(clean, "starting in mode " + std::to_string(startMode) + ": " +
                               std::to_string(feed.BadSamples) + " bad samples, first " +
                               feed.FirstBad);
    if (feed.Blocks == 0) Results::Fail(clean, "the audio thread processed no block");
    CollectRealTime(ctx.RealTime);
  }
}

}  // namespace validate
