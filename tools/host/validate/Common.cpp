// The result table, the block feeder and the helpers the checks share.
#include "Checks.h"

#include "RtCheck.h"

#include <dirent.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

namespace validate {

// Gathers check outcomes into rows and prints them, feeds the plug-in blocks of noise while timing
// it and judging its output, and tallies the forbidden calls made during processing. A check adds
// a row, sets its count and reports misses through Fail; Print shows the table at the end.
// BlockFeeder::Block fills the input pins, calls Process and hands the output to CheckOutput. The
// real-time counts are state shared through the checker: the hooks arm it around the processing
// routine, CollectRealTime moves its counts into a tally, and ReportRealTime turns a tally into
// rows.
const PinKind kPinKinds[5] = {
    {"f64", PinFloat64},
    {"f32", PinFormatValid | PinFloat32},
    {"i32", PinFormatValid | PinInt32},
    {"i16", PinFormatValid | PinInt16},
    {"f64b", PinFormatValid | PinFloat64B},
};

// Rows are held by pointer, so the returned reference stays valid while later calls grow the
// vector; checks keep several rows open at once and rely on this.
Row& Results::Add(const std::string& group, const std::string& name) {
  Rows.push_back(std::make_unique<Row>());
  Rows.back()->Group = group;
  Rows.back()->Name = name;
  return *Rows.back();
}

// Counts each failure but keeps five texts at most, so 300 failures show as 300 in the table with
// five detail lines.
void Results::Fail(Row& row, const std::string& why) {
  ++row.Failures;
  if (row.Details.size() < 5) row.Details.push_back(why);
}

bool Results::AnyFailure() const {
  for (const auto& r : Rows)
    if (r->Failures > 0) return true;
  return false;
}

void Results::Print(double seconds) const {
  std::printf("%-12s %-58s %9s %7s  %s\n", "group", "check", "count", "failed", "result");
  // Counts failing rows, not failures: two rows with 3 and 4 failures add 2 here.
  size_t failed = 0;
  for (const auto& r : Rows) {
    const char* verdict = r->Failures ? "FAIL" : "pass";
    if (r->Failures) ++failed;
    std::printf("%-12s %-58s %9" PRIu64 " %7" PRIu64 "  %s%s%s\n", r->Group.c_str(),
                r->Name.c_str(), r->Count, r->Failures, verdict, r->Note.empty() ? "" : "  ",
                r->Note.c_str());
  }
  for (const auto& r : Rows) {
    for (const auto& d : r->Details)
      std::printf("FAIL %s / %s: %s\n", r->Group.c_str(), r->Name.c_str(), d.c_str());
  }
  std::printf("validate: %zu checks, %zu failed, %.1f s\n", Rows.size(), failed, seconds);
}

// The run's seed and the check's number fix the whole sequence, so a check's values do not depend
// on what other checks drew. The seed goes in as two halves because seed_seq keeps 32 bits of each
// value.
std::mt19937_64 Stream(const Options& options, uint64_t check) {
  std::seed_seq seq{static_cast<uint32_t>(options.Seed), static_cast<uint32_t>(options.Seed >> 32),
                    static_cast<uint32_t>(check)};
  return std::mt19937_64(seq);
}

// Linux lists one entry per thread of the process here. The result is 0 when the directory cannot
// be opened.
int ThreadCount() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') ++n;
    closedir(d);
  }
  return n;
}

// Polls for at most 500 rounds of 10 ms, about 5 s, and stops early once the count is down to the
// expected one. The caller has to compare the result, which may still be too high.
int ThreadCountAfterJoins(int expected) {
  int n = ThreadCount();
  for (int i = 0; i < 500 && n > expected; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    n = ThreadCount();
  }
  return n;
}

bool ThreadBaseline::Back(int* now) {
  *now = ThreadCountAfterJoins(Count);
  // The baseline can only move down. With Count at 3, a reading of 2 passes and becomes the new
  // limit, while a reading of 4 fails and leaves Count at 3.
  Count = std::min(Count, *now);
  return *now <= Count;
}

int SettledThreadCount() {
  // A thread joined just before may still be listed for a moment, the longer on a loaded
  // machine: the baseline is the count once it has not fallen for 50 ms (at most a second).
  int n = ThreadCount();
  for (int i = 0, still = 0; i < 100 && still < 5; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const int now = ThreadCount();
    // A drop restarts the quiet period. Starting from 5, the readings 5, 4, 4, 4, 4, 4, 4 take
    // this through 1, 0, 1, 2, 3, 4, 5, and the result is 4.
    still = now < n ? 0 : still + 1;
    n = std::min(n, now);
  }
  return n;
}

// ---- the real-time checker around the plug-in call ----

// The host library arms the checker right around the plug-in's processing routine.
void InstallProcessHooks() {
  hostlib::ProcessEnter = [](void*) { rtcheck::Enter(); };
  hostlib::ProcessLeave = [](void*) { rtcheck::Leave(); };
}

struct BlockFeeder::Pins {
  Pins(int32_t format, int32_t length) : In(8, format, length), Out(1, format, length) {}
  hostlib::PinSet In;
  hostlib::PinSet Out;
};

// Setting the lowest bit keeps the generator's state from being zero, a state xorshift can never
// leave.
BlockFeeder::BlockFeeder(int32_t formatBits, double fullScale, uint64_t seed)
    : FormatBits(formatBits), Scale(fullScale), Noise(seed | 1) {}

BlockFeeder::~BlockFeeder() = default;

// Makes one pin set per block length on first use and keeps it for later blocks. The reference
// survives further additions because the vector holds pointers.
BlockFeeder::Pins& BlockFeeder::PinsFor(int32_t length) {
  for (auto& p : Sets)
    if (p->In.BlockLength() == length) return *p;
  Sets.push_back(std::make_unique<Pins>(FormatBits, length));
  return *Sets.back();
}

// Returns false when Process answers -1, meaning a skipped block. Such a block still counts in
// Blocks and in the longest times, but not in Samples, and its output is not judged.
bool BlockFeeder::Block(hostlib::Instance& instance, int32_t length) {
  Pins& pins = PinsFor(length);
  Buffer.resize(static_cast<size_t>(length));
  for (int32_t pin = 0; pin < 8; ++pin) {
    for (int32_t i = 0; i < length; ++i) {
      // xorshift64: white noise at half of full scale.
      Noise ^= Noise << 13;
      Noise ^= Noise >> 7;
      Noise ^= Noise << 17;
      // The top 53 bits times 2^-53 give a value from 0 up to but not including 1. With a Scale of
      // 32768 the samples then run from -16384 to just below 16384.
      double u = static_cast<double>(Noise >> 11) * (1.0 / 9007199254740992.0);
      Buffer[static_cast<size_t>(i)] = (u - 0.5) * Scale;
    }
    pins.In.Write(pin, Buffer.data());
  }
  // Without this, samples left from an earlier block of the same length could pass for new output.
  std::memset(pins.Out.Samples(0), 0,
              static_cast<size_t>(length) * hostlib::PinSet::WordSize(FormatBits));
  timespec c0{}, c1{};
  // Wall time includes any time this thread was not running, thread CPU time does not, so both are
  // kept.
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c0);
  const auto t0 = std::chrono::steady_clock::now();
  const int32_t r = instance.Process(pins.In.Pins(), pins.Out.Pins());
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c1);
  // The nanosecond part may be negative and still adds up: from 1.9 s to 2.1 s it is 1 - 0.8 = 0.2
  // s.
  const double cpu = static_cast<double>(c1.tv_sec - c0.tv_sec) + 1e-9 * static_cast<double>(c1.tv_nsec - c0.tv_nsec);
  LongestCall = std::max(LongestCall, wall);
  LongestCallCpu = std::max(LongestCallCpu, cpu);
  ++Blocks;
  if (r == -1) {
    ++SkippedBlocks;
    return false;
  }
  Samples += static_cast<uint64_t>(length);
  CheckOutput(pins.Out, length);
  return true;
}

// Makes two passes: the first counts samples that are not silence in whatever format, the second
// counts NaN, infinite and subnormal floating-point words.
void BlockFeeder::CheckOutput(const hostlib::PinSet& out, int32_t length) {
  // The word type follows the first format bit set, in the plug-in's order. Integer words cannot
  // hold a bad value; floating-point words are checked as they are, since a subnormal float
  // becomes a normal double when widened.
  int32_t word = 0;
  for (int32_t bit : {PinFloat64, PinInt32, PinInt16, PinFloat32, PinFloat64B})
    if (FormatBits & bit) {
      word = bit;
      break;
    }
  const void* words = const_cast<hostlib::PinSet&>(out).Samples(0);
  {
    const auto* bytes = static_cast<const uint8_t*>(words);
    const size_t size = static_cast<size_t>(hostlib::PinSet::WordSize(FormatBits));
    for (int32_t i = 0; i < length; ++i) {
      bool zero = true;
      for (size_t b = 0; b < size; ++b) zero = zero && bytes[static_cast<size_t>(i) * size + b] == 0;
      // A negative zero is silence too.
      if (!zero && (word == PinFloat64 || word == PinFloat64B))
        zero = static_cast<const double*>(words)[i] == 0.0;
      if (!zero && word == PinFloat32) zero = static_cast<const float*>(words)[i] == 0.0f;
      NonZeroSamples += !zero;
    }
  }
  if (word != PinFloat64 && word != PinFloat64B && word != PinFloat32) return;
  for (int32_t i = 0; i < length; ++i) {
    int cls = word == PinFloat32 ? std::fpclassify(static_cast<const float*>(words)[i])
                                 : std::fpclassify(static_cast<const double*>(words)[i]);
    if (cls != FP_NAN && cls != FP_INFINITE && cls != FP_SUBNORMAL) continue;
    // Only the first bad sample is described. Blocks was already raised for this block, so the
    // number shown starts at 1 and includes skipped blocks.
    if (BadSamples == 0) {
      char text[160];
      std::snprintf(text, sizeof text,
                    "%s output sample %d of a %d-sample block (block %" PRIu64 ")",
                    cls == FP_NAN ? "NaN" : cls == FP_INFINITE ? "infinite" : "subnormal", i,
                    length, Blocks);
      FirstBad = text;
    }
    ++BadSamples;
  }
}

// Configures a short measurement without starting it, and returns its expected length in samples:
// silence, stimulus and, for a sweep, the tail.
int32_t ShortRun(hostlib::Instance& instance, const Options& options,
                 const std::string& folderName, bool mls) {
  instance.SetInt(ParamMlsOrder, 10);        // MLS order: 1023 samples
  instance.SetInt(ParamMlsRepetitions, 1);        // one MLS period
  instance.SetInt(ParamSweepLength, 1024);     // sweep length
  instance.SetInt(ParamSweepRepetitions, 1);        // one sweep
  instance.SetInt(ParamIdentificationSignal, mls ? SignalMls : SignalSweep);
  instance.SetDouble(ParamInitialSilence, 0.01);  // initial silence
  instance.SetInt(ParamIoLatency, 0);        // latency
  instance.SetInt(ParamIrLength, 256);      // impulse-response length
  if (folderName.empty()) {
    instance.SetInt(ParamExternalSaveMode, 1);  // external saving that writes nothing
  } else {
    std::string folder = options.WorkDir + "/" + folderName;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    instance.SetText(ParamExternalSaveFolder, folder);
    instance.SetInt(ParamExternalSaveMode, 4);
  }
  const double rate = instance.GetInt(ParamSampleRate);
  // The small subtraction absorbs rounding: at 48000 Hz, 0.01 s is 480 samples, and a product a
  // hair above 480 would otherwise become 481.
  const int32_t silence = static_cast<int32_t>(std::ceil(instance.GetDouble(ParamInitialSilence) * rate - 1e-9));
  const int32_t stimulus = static_cast<int32_t>(std::ceil(instance.GetDouble(ParamSignalLength) * rate - 1e-9));
  // One sweep's recording goes on for the IR length after it, for the room's answer to its end.
  const int32_t tail = mls ? 0 : instance.GetInt(ParamIrLength);
  return silence + stimulus + tail;
}

// The flag is read before the deadline, so even a zero timeout gets one look.
bool WaitForDone(hostlib::Instance& instance, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    if (instance.GetInt(ParamSaveDone) == 1) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Works like WaitForDone but keeps feeding blocks from the calling thread while it waits. A
// skipped block does not end the wait.
bool StreamUntilDone(hostlib::Instance& instance, BlockFeeder& feed, int32_t length, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    if (instance.GetInt(ParamSaveDone) == 1) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    feed.Block(instance, length);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

// Returns an empty string when all is in range, otherwise the offending settings joined by commas.
std::string SettingsOutOfRange(hostlib::Instance& instance) {
  std::string bad;
  auto note = [&](const ParameterInfo& p, const char* why, double v) {
    char text[160];
    std::snprintf(text, sizeof text, "%s%s%s = %.17g", bad.empty() ? "" : ", ", p.Name, why, v);
    bad += text;
  };
  const int32_t rate = instance.GetInt(ParamSampleRate);
  for (const ParameterInfo& p : ParameterTable) {
    // Switches and codes store what they are given; the counts and the doubles are clamped.
    const bool clamped = p.Kind == ValueKind::Double || p.Kind == ValueKind::ChannelDoubles ||
                         (p.Kind == ValueKind::Int32 && (p.Flags & Counting)) || p.Id == ParamSweepLimits;
    if (!(p.Flags & Readable) || !clamped) continue;
    double lo = p.Min, hi = p.Max;
    // The initial silence keeps at most 2^20 samples at whatever rate.
    if (p.Id == ParamInitialSilence) hi = rate >= 1 ? 1048576.0 / rate + 1e-9 : 0.0;
    if (p.Id == ParamSignalLength) hi += 1e-9;
    std::vector<double> values;
    if (p.Kind == ValueKind::Int32) values = {static_cast<double>(instance.GetInt(p.Id))};
    else if (p.Kind == ValueKind::Double) values = {instance.GetDouble(p.Id)};
    else values = instance.GetDoubles(p.Id);
    for (const double v : values) {
      // A state load applies the sweep limits unclamped, so they may be anything but a non-number.
      if (p.Id == ParamSweepLimits) {
        if (std::isnan(v)) note(p, "", v);
      } else if (!std::isfinite(v) || v < lo || v > hi) {
        note(p, "", v);
      }
    }
  }
  const int32_t n = instance.GetInt(ParamSweepLength);
  // A power of two has a single bit set: 1024 & 1023 is 0, but 1000 & 999 is 992. Indexing by id
  // relies on each entry standing at the position of its id.
  if (n > 0 && (n & (n - 1)) != 0) note(ParameterTable[ParamSweepLength], " (not a power of two)", n);
  // The repetitions setter keeps only its options.
  const int32_t reps = instance.GetInt(ParamMlsRepetitions);
  if (!OptionText(ParameterTable[ParamMlsRepetitions], reps)) note(ParameterTable[ParamMlsRepetitions], "", reps);
  return bad;
}

// Both reads must come before Reset, which starts the checker afresh. The counts are added to the
// tally, so it can be collected into after several runs.
void CollectRealTime(RealTimeTally& tally) {
  rtcheck::Report r = rtcheck::Read();
  const uint64_t calls = rtcheck::ArmedCalls();
  rtcheck::Reset();
  tally.Calls += calls;
  for (int f = 0; f < r.FunctionCount && f < 48; ++f) {
    tally.PerFunction[f] += r.Functions[f].Calls;
    tally.Names[f] = r.Functions[f].Name;
    tally.Kinds[f] = r.Functions[f].Kind;
  }
}

// Takes only counts from the second tally, since one that came through a pipe has no names or
// kinds. Slot f must therefore mean the same function in both.
void AddRealTime(RealTimeTally& into, const RealTimeTally& from) {
  rtcheck::Report names = rtcheck::Read();  // the function table, for names and kinds
  into.Calls += from.Calls;
  for (int f = 0; f < 48; ++f) {
    into.PerFunction[f] += from.PerFunction[f];
    if (f < names.FunctionCount) {
      into.Names[f] = names.Functions[f].Name;
      into.Kinds[f] = names.Functions[f].Kind;
    }
  }
}

void ReportRealTime(Results& results, const std::string& group, const RealTimeTally& tally) {
  // These texts are indexed by kind number, so their order has to follow the checker's kinds.
  const char* names[rtcheck::KindCount] = {
      "no allocation (malloc, calloc, realloc, new...)", "no free (free, delete)",
      "no lock (mutex, rwlock, spin lock)", "no wait (condition, semaphore, join)",
      "no sleep (nanosleep, usleep, sleep, yield)", "no file I/O (open, read, write...)",
      "no thread start (pthread_create)"};
  for (int k = 0; k < rtcheck::KindCount; ++k) {
    Row& row = results.Add(group, std::string("in Process: ") + names[k]);
    // Count holds processing calls while Failures sums forbidden calls: 10 calls with 3
    // allocations each give 10 and 30.
    row.Count = tally.Calls;
    std::string seen;
    for (int f = 0; f < 48; ++f) {
      if (tally.Kinds[f] != k || tally.PerFunction[f] == 0) continue;
      row.Failures += tally.PerFunction[f];
      char text[96];
      std::snprintf(text, sizeof text, "%s%s x%" PRIu64, seen.empty() ? "" : ", ", tally.Names[f],
                    tally.PerFunction[f]);
      seen += text;
    }
    // Pushed directly because Fail would add one more to the failures already summed.
    if (!seen.empty()) row.Details.push_back("forbidden calls: " + seen);
  }
}

}  // namespace validate
