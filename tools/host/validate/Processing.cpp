// Processing across the matrix a host can impose: every mode and pin format, six sample rates and
// six block lengths, the block length announced anew before each run and one block per run
// longer than announced, noise on every input. Checks that the output holds no NaN, infinite or
// subnormal sample, that calibration plays its signal, that every real-time run finishes and
// reports done, and that the offline mode leaves the output alone.
#include "Checks.h"

#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

namespace validate {

namespace {

const int32_t kRates[] = {8000, 11025, 44100, 48000, 96000, 192000};
const int32_t kLengths[] = {1, 7, 64, 137, 1024, 4096};
const int32_t kQuickRates[] = {8000, 44100, 192000};
const int32_t kQuickLengths[] = {1, 137, 4096};
const int32_t kCalibrationSignals[] = {SignalPureTone, SignalPinkNoise, SignalMls, SignalSilence};
const int32_t kChannels[] = {1, 2, 8};

std::string Case(const PinKind& kind, int32_t mode, int32_t rate, int32_t length, int32_t signal,
                 int32_t channels) {
  char text[160];
  std::snprintf(text, sizeof text, "%s pins, mode %d, signal %d, %d Hz, %d-sample blocks, %d ch",
                kind.Name, mode, signal, rate, length, channels);
  return text;
}

}  // namespace

void CheckProcessing(Context& ctx) {
  Results& out = *ctx.Out;
  const bool quick = ctx.Opt.Quick;
  const std::vector<int32_t> rates = quick ? std::vector<int32_t>(std::begin(kQuickRates), std::end(kQuickRates))
                                           : std::vector<int32_t>(std::begin(kRates), std::end(kRates));
  const std::vector<int32_t> lengths = quick ? std::vector<int32_t>(std::begin(kQuickLengths), std::end(kQuickLengths))
                                             : std::vector<int32_t>(std::begin(kLengths), std::end(kLengths));

  Row& calClean = out.Add("processing", "calibration: no NaN/inf/subnormal output");
  Row& calPlays = out.Add("processing", "calibration: tone, noise and MLS reach the output");
  Row& rtClean = out.Add("processing", "real-time identification: no NaN/inf/subnormal output");
  Row& rtDone = out.Add("processing", "real-time identification: every run finishes, Done = 1");
  Row& offQuiet = out.Add("processing", "offline mode: the output pin is left untouched");
  Row& longer = out.Add("processing", "one block per run longer than announced: no crash");
  Row& pinType = out.Add("processing", "\"Pin Type\" of the imposed format reaches every pin");

  uint64_t seed = ctx.Opt.Seed * 1000003u;
  for (const PinKind& kind : kPinKinds) {
    for (int32_t mode = 0; mode <= 2; ++mode) {
      hostlib::HostConfig config;
      config.SampleRate = rates.front();
      config.BlockLength = lengths.front();
      config.PinFormatBits = kind.Bits;
      config.TemplateFormatBits = kind.Bits;
      config.SampleType = (kind.Bits & PinInt32) ? 2 : 1;
      hostlib::Instance inst(ctx.Library, config);
      if (!inst.Load()) {
        Results::Fail(calClean, std::string("LoadEffect returned null for ") + kind.Name);
        continue;
      }
      inst.RegisterParameters();
      inst.SetInt(ParamMode, mode);

      // The host imposes its pin format through "Pin Type"; the plug-in hands it to every pin.
      ++pinType.Count;
      {
        PinFormat rec{};
        rec.Format = kind.Bits;
        rec.BlockLength = config.BlockLength;
        rec.BlockLength2 = config.BlockLength;
        inst.SetPinFormat(&rec);
        auto lock = inst.Lock();
        bool ok = !inst.InputPinFormats.empty() && !inst.OutputPinFormats.empty();
        for (const auto& [pin, f] : inst.InputPinFormats) ok = ok && f.Format == kind.Bits;
        for (const auto& [pin, f] : inst.OutputPinFormats) ok = ok && f.Format == kind.Bits;
        if (!ok) Results::Fail(pinType, std::string(kind.Name) + ": pins not set to the format");
      }

      int runIndex = 0;
      for (size_t ri = 0; ri < rates.size(); ++ri) {
        const int32_t rate = rates[ri];
        inst.SampleRateChanged(rate, 1);
        const int32_t channels = kChannels[ri % 3];
        inst.SetInt(ParamInputChannel, channels);
        for (size_t li = 0; li < lengths.size(); ++li, ++runIndex) {
          const int32_t length = lengths[li];
          inst.BlockLengthChanged(length, 1);
          int32_t signal = -1;
          int32_t recorded = 0;
          if (mode == 0) {
            signal = kCalibrationSignals[runIndex % 4];
            inst.SetInt(ParamCalibrationSignal, signal);
          } else {
            const bool mls = runIndex % 3 == 2;
            signal = mls ? 0 : 1;
            recorded = ShortRun(inst, ctx.Opt, "", mls);
          }
          const std::string what = Case(kind, mode, rate, length, signal, channels);

          BlockFeeder feed(kind.Bits, FullScaleOf(config.SampleType), ++seed);
          // Enough blocks for a real-time run to be cut to its end (calls back to back may run
          // ahead of the estimation, and the cut waits for it), and a few thousand samples
          // otherwise. The quick run
          // (the one the sanitizer builds make) plays 16 blocks in the other modes: the
          // calibration scopes scroll by the block, so short blocks with a long scope (5 s of
          // silence) cost a whole scope per call, many times slower under a sanitizer.
          int64_t samples = mode == 1 ? 2 * static_cast<int64_t>(recorded) + 4 * length
                            : quick   ? 16 * static_cast<int64_t>(length)
                                      : 4096;
          int64_t blocks = (samples + length - 1) / length;
          if (blocks < 8) blocks = 8;
          const int64_t longBlock = blocks / 2;

          inst.StartProcessing();
          for (int64_t b = 0; b < blocks; ++b) {
            feed.Block(inst, b == longBlock ? 2 * length + 3 : length);
          }
          if (mode == 1) {
            // The estimation runs beside the audio thread: calls made faster than real time can
            // be ahead of it, and the run then finishes while the host keeps streaming.
            ++rtDone.Count;
            if (!StreamUntilDone(inst, feed, length, kStallSeconds)) Results::Fail(rtDone, what + ": Done never became 1");
          }
          inst.StopProcessing();
          ++longer.Count;

          Row& clean = mode == 0 ? calClean : mode == 1 ? rtClean : offQuiet;
          ++clean.Count;
          if (feed.BadSamples) Results::Fail(clean, what + ": " + feed.FirstBad);
          if (mode == 2 && feed.NonZeroSamples)
            Results::Fail(offQuiet, what + ": " + std::to_string(feed.NonZeroSamples) +
                                        " output samples written");
          if (mode == 0 && signal != 4) {
            ++calPlays.Count;
            if (feed.NonZeroSamples == 0) Results::Fail(calPlays, what + ": the output stayed silent");
          }
        }
      }
      CollectRealTime(ctx.RealTime);
    }
  }
  longer.Note = "blocks of 2n+3 samples after announcing n";
}

}  // namespace validate
