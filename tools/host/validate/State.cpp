// The saved state: SaveState, LoadState, SaveState gives the same bytes for random settings (on
// the same instance and on a fresh one); LoadState of empty, truncated and random streams never
// crashes, keeps whatever it could not read and leaves an instance that processes cleanly.
#include "Checks.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace validate {

namespace {

const int32_t kRates[] = {8000, 11025, 44100, 48000, 96000, 192000};

// The state's items in stream order, by name and size.
struct Item {
  const char* Name;
  size_t Size;
};

// The items of a state with `channels` channels.
std::vector<Item> Items(int32_t channels) {
  SavedState state;
  state.InputChannels = channels;
  std::vector<Item> s;
  ForEachStateItem(state, [&](const char* name, void*, size_t size) { s.push_back({name, size}); });
  return s;
}

std::string Value(const std::vector<uint8_t>& bytes, size_t at, size_t size) {
  if (at + size > bytes.size()) return "?";
  if (size == 4) {
    int32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    return std::to_string(v);
  }
  double v;
  std::memcpy(&v, bytes.data() + at, 8);
  char text[40];
  std::snprintf(text, sizeof text, "%.10g", v);
  return text;
}

// A stream in hexadecimal, so that a failing case can be loaded again by hand.
std::string Bytes(const std::vector<uint8_t>& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (uint8_t b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

// Where two states differ, by item, with both values.
std::string Hex(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size())
    return std::to_string(a.size()) + " bytes, then " + std::to_string(b.size()) + " bytes";
  int32_t channels = 1;
  if (a.size() >= 8) std::memcpy(&channels, a.data() + 4, 4);
  if (channels < 1 || channels > 8) channels = 1;
  std::string out;
  size_t at = 0;
  for (const Item& item : Items(channels)) {
    if (at + item.Size <= a.size() &&
        std::memcmp(a.data() + at, b.data() + at, item.Size) != 0) {
      out += std::string(out.empty() ? "" : ", ") + item.Name + " " + Value(a, at, item.Size) +
             " then " + Value(b, at, item.Size);
    }
    at += item.Size;
  }
  return out.empty() ? "identical" : out;
}

// Random settings a project can hold, applied through the host's SetParameter while idle.
// Loading a state ends by applying the sample rate again, which sets "Sweep Repetitions" to 3
// (or the most the sweep allows), lowers a tone above half the rate, and gives MLS and sweep
// their own stimulus length; so the repetitions are left alone, the tone stays at half the rate
// or below, and the stimulus length is set only for silence, where it is the setting itself.
void RandomSettings(hostlib::Instance& inst, std::mt19937_64& rng) {
  auto pick = [&](int lo, int hi) { return lo + static_cast<int>(rng() % static_cast<uint64_t>(hi - lo + 1)); };
  auto real = [&](double lo, double hi) {
    return lo + (hi - lo) * static_cast<double>(rng() >> 11) * (1.0 / 9007199254740992.0);
  };
  const int32_t rate = kRates[rng() % 6];
  inst.SetInt(ParamSampleRate, rate);
  inst.SetInt(ParamInputChannel, pick(1, 8));
  inst.SetInt(ParamMute, pick(0, 1));
  std::vector<double> gains(8);
  for (double& g : gains) g = real(-40.0, 15.0);
  inst.SetDoubles(ParamInputGain, gains);
  inst.SetDouble(ParamOutputGain, real(-30.0, 3.0));
  static const int32_t kCal[] = {SignalMls, SignalPureTone, SignalPinkNoise, SignalSilence};
  inst.SetInt(ParamCalibrationSignal, kCal[rng() % 4]);
  inst.SetDouble(ParamToneFrequency, real(80.0, rate / 2.0));
  inst.SetInt(ParamMlsOrder, pick(5, 16));
  inst.SetInt(ParamMlsRepetitions, pick(0, 1) ? 1 : 3);
  inst.SetDouble(ParamAverageFactor, real(0.0, 1.0));
  inst.SetInt(ParamSweepLength, 1 << pick(5, 16));
  inst.SetInt(ParamSweepDomain, pick(0, 1));
  inst.SetInt(ParamSweepLaw, pick(0, 1));
  std::vector<double> limits = {real(1.0, rate / 4.0), real(rate / 4.0, rate / 2.0)};
  inst.SetDoubles(ParamSweepLimits, limits);
  inst.SetInt(ParamSweepFade, pick(0, 1));
  static const int32_t kIdent[] = {SignalMls, SignalSweep, SignalSilence};
  const int32_t ident = kIdent[rng() % 3];
  inst.SetInt(ParamIdentificationSignal, ident);
  if (ident == SignalSilence) inst.SetDouble(ParamSignalLength, real(0.0, 3.0));
  inst.SetInt(ParamIrLength, pick(16, 4096));
  inst.SetInt(ParamIoLatency, pick(0, 5000));
  inst.SetDouble(ParamInitialSilence, real(0.0, 2.0));
  inst.SetInt(ParamMode, pick(0, 2));
}

// Short runs after a load, in calibration and in real-time identification (with the loaded
// sweep law, domain, limits and fade, but short): whatever the loaded state holds, processing
// stays clean.
std::string ProcessesCleanly(hostlib::Instance& inst, const Options& opt, uint64_t seed) {
  BlockFeeder feed(PinFloat64, 32768.0, seed);
  inst.SetInt(ParamMode, ModeCalibration);
  inst.StartProcessing();
  for (int b = 0; b < 6; ++b) feed.Block(inst, 512);
  inst.StopProcessing();
  if (feed.BadSamples) return "calibration: " + feed.FirstBad;
  inst.SetInt(ParamMode, ModeRealTime);
  inst.SetInt(ParamSampleRate, 48000);
  const int32_t recorded = ShortRun(inst, opt, "");
  inst.StartProcessing();
  for (int b = 0; b < 2 * recorded / 512 + 6; ++b) feed.Block(inst, 512);
  inst.StopProcessing();
  if (feed.BadSamples) return "real-time identification: " + feed.FirstBad;
  return {};
}

}  // namespace

void CheckState(Context& ctx) {
  Results& out = *ctx.Out;
  const int cases = ctx.Opt.Quick ? 10 : 40;
  std::mt19937_64 rng = Stream(ctx.Opt, 4);
  hostlib::HostConfig config;

  Row& same = out.Add("state", "SaveState, LoadState, SaveState: same bytes (same instance)");
  Row& fresh = out.Add("state", "SaveState, LoadState on a fresh instance, SaveState: same bytes");
  Row& size = out.Add("state", "state size is 116 + 8 per channel bytes");
  Row& empty = out.Add("state", "LoadState of an empty stream changes nothing");
  Row& keeps = out.Add("state", "LoadState of a truncated stream keeps what it could not read");
  Row& junk = out.Add("state", "LoadState of random streams: no crash, settings in range, clean run");
  Row& nonNumbers = out.Add("state", "LoadState of NaN and infinite doubles: settings in range, clean run");

  // Every double of a state replaced in turn by NaN, +inf and -inf.
  {
    hostlib::Instance a(ctx.Library, config);
    if (a.Load()) {
      a.RegisterParameters();
      a.SetInt(ParamInputChannel, 2);
      const std::vector<uint8_t> base = a.SaveState();
      const std::vector<Item> items = Items(2);
      size_t at = 0;
      for (const Item& item : items) {
        if (item.Size == 8) {
          for (double v : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
            std::vector<uint8_t> stream = base;
            std::memcpy(stream.data() + at, &v, 8);
            hostlib::Instance j(ctx.Library, config);
            if (!j.Load()) continue;
            j.RegisterParameters();
            j.LoadState(stream);
            ++nonNumbers.Count;
            std::string bad = SettingsOutOfRange(j);
            if (!bad.empty()) bad = "loaded " + bad;
            // The run comes first here: it shows what a value out of range does.
            std::string run = ProcessesCleanly(j, ctx.Opt, ctx.Opt.Seed + at);
            if (!run.empty()) bad += (bad.empty() ? "" : "; ") + run;
            if (!bad.empty())
              Results::Fail(nonNumbers, std::string(item.Name) + " = " + std::to_string(v) + ": " + bad);
          }
        }
        at += item.Size;
      }
    }
  }

  for (int c = 0; c < cases; ++c) {
    hostlib::Instance a(ctx.Library, config);
    hostlib::Instance b(ctx.Library, config);
    if (!a.Load() || !b.Load()) {
      Results::Fail(same, "LoadEffect returned null");
      return;
    }
    a.RegisterParameters();
    b.RegisterParameters();
    RandomSettings(a, rng);
    const std::vector<uint8_t> s1 = a.SaveState();
    const int32_t channels = a.GetInt(ParamInputChannel);

    ++size.Count;
    if (s1.size() != 116 + 8 * static_cast<size_t>(channels))
      Results::Fail(size, std::to_string(channels) + " channels: " + std::to_string(s1.size()) + " bytes");

    ++same.Count;
    a.LoadState(s1);
    const std::vector<uint8_t> s2 = a.SaveState();
    if (s2 != s1) Results::Fail(same, "case " + std::to_string(c) + ": " + Hex(s1, s2));

    ++fresh.Count;
    b.LoadState(s1);
    const std::vector<uint8_t> s3 = b.SaveState();
    if (s3 != s1) Results::Fail(fresh, "case " + std::to_string(c) + ": " + Hex(s1, s3));

    ++empty.Count;
    a.LoadState({});
    const std::vector<uint8_t> s4 = a.SaveState();
    if (s4 != s1) Results::Fail(empty, "case " + std::to_string(c) + ": " + Hex(s1, s4));

    // Truncation inside the first items, which a load applies without touching the others
    // (Mode, Input Channel, Mute, the rate, Calibration Signal, Output Gain, the gains, the
    // tone): the state read back is the stream's first whole items and the old rest. Both
    // instances share the rate and the channel count, so no item depends on another here.
    {
      hostlib::Instance t(ctx.Library, config);
      if (!t.Load()) continue;
      t.RegisterParameters();
      RandomSettings(t, rng);
      t.SetInt(ParamSampleRate, a.GetInt(ParamSampleRate));
      t.SetInt(ParamInputChannel, channels);
      t.SetDouble(ParamToneFrequency, 80.0 + static_cast<double>(rng() % 1000) / 100.0);
      const std::vector<uint8_t> before = t.SaveState();
      if (before.size() != s1.size()) continue;
      const std::vector<Item> items = Items(channels);
      const size_t safeItems = 7 + static_cast<size_t>(channels);  // up to and with the tone
      size_t safeBytes = 0;
      for (size_t i = 0; i < safeItems; ++i) safeBytes += items[i].Size;
      std::vector<uint8_t> restore = before;
      const size_t cut = rng() % (safeBytes + 1);
      size_t whole = 0;
      for (size_t i = 0, at = 0; i < items.size() && at + items[i].Size <= cut;
           at += items[i].Size, ++i)
        whole = at + items[i].Size;
      std::vector<uint8_t> expect = before;
      std::memcpy(expect.data(), s1.data(), whole);
      t.LoadState(std::vector<uint8_t>(s1.begin(), s1.begin() + static_cast<long>(cut)));
      const std::vector<uint8_t> got = t.SaveState();
      ++keeps.Count;
      if (got != expect)
        Results::Fail(keeps, "cut at byte " + std::to_string(cut) + ": " + Hex(expect, got));
    }

    // Streams of random bytes, and valid streams with random items, of random lengths.
    for (int k = 0; k < 4; ++k) {
      std::vector<uint8_t> stream;
      if (k % 2 == 0) {
        stream.resize(rng() % 400);
        for (uint8_t& x : stream) x = static_cast<uint8_t>(rng());
      } else {
        stream = s1;
        for (int flips = 0; flips < 6; ++flips) {
          const size_t at = rng() % stream.size();
          stream[at] = static_cast<uint8_t>(rng());
        }
        stream.resize(rng() % (stream.size() + 1));
      }
      hostlib::Instance j(ctx.Library, config);
      if (!j.Load()) continue;
      j.RegisterParameters();
      j.LoadState(stream);
      ++junk.Count;
      std::string bad = SettingsOutOfRange(j);
      if (bad.empty()) bad = ProcessesCleanly(j, ctx.Opt, ctx.Opt.Seed + static_cast<uint64_t>(c * 8 + k));
      if (!bad.empty())
        Results::Fail(junk, "case " + std::to_string(c) + "." + std::to_string(k) + " (" +
                                std::to_string(stream.size()) + " bytes): " + bad +
                                "; the stream: " + Bytes(stream));
    }
  }
  CollectRealTime(ctx.RealTime);
}

}  // namespace validate
