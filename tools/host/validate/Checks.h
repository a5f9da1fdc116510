// What the checks of the validator share: options, the result table, a host-like block feeder
// that arms the real-time checker around the plug-in call, and small helpers.
#pragma once

#include "hostlib/HostLib.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace validate {

// How long a wait for the plug-in (a run's end, its save, blocks of an audio thread) may last
// before the check calls it stalled. It tells a run that never ends from a slow one, so it is
// long: on a loaded or small machine, or under a sanitizer, the worker and the save thread of a
// short run may get the cores only now and then, and a run that ends in time is no fault.
constexpr double kStallSeconds = 60.0;

struct Options {
  uint64_t Seed = 1;
  bool Quick = false;
  bool Verbose = false;
  std::string Plugin;   // path of the plug-in library
  std::string WorkDir;  // a fresh folder for the files the plug-in writes; removed at the end
};

// One row of the table: how many cases the check ran and how many of them failed.
struct Row {
  std::string Group;
  std::string Name;
  uint64_t Count = 0;
  uint64_t Failures = 0;
  std::string Note;                  // shown after the result
  std::vector<std::string> Details;  // the first few failures, shown under the table
};

class Results {
 public:
  Row& Add(const std::string& group, const std::string& name);
  // Counts one failed case of the row and keeps the first few reasons.
  static void Fail(Row& row, const std::string& why);
  bool AnyFailure() const;
  void Print(double seconds) const;
  const std::vector<std::unique_ptr<Row>>& All() const { return Rows; }

 private:
  std::vector<std::unique_ptr<Row>> Rows;
};

// The run's random source; every check draws from its own stream derived from the seed.
std::mt19937_64 Stream(const Options& options, uint64_t check);

// Pin formats exercised, as a host would impose them (with the acceptance bit where needed).
struct PinKind {
  const char* Name;
  int32_t Bits;
};
extern const PinKind kPinKinds[5];

// Threads of this process, counted from /proc/self/task.
int ThreadCount();
// The same once it has come down to `expected` or below, waiting up to five seconds: a joined
// thread may still be listed for a while after its join has returned, the longer on a loaded
// machine.
int ThreadCountAfterJoins(int expected);
// The count to compare with later: the lowest it comes to once threads that were just joined
// have left the list.
int SettledThreadCount();
// The threads a check started from, and whether the plug-in left any behind. A count below the
// baseline means that a thread already ending when the baseline was taken has left the list
// since: the baseline comes down to it, and only threads over it are left behind.
struct ThreadBaseline {
  int Count = SettledThreadCount();
  // The count once the plug-in's threads are joined; `*now` is set to it. False when it stays
  // over the baseline.
  bool Back(int* now);
};

// The counters of forbidden calls made inside the plug-in's processing routine, summed over
// every block a BlockFeeder ran.
struct RealTimeTally {
  uint64_t Calls = 0;  // processing calls made with the checker armed
  uint64_t PerFunction[48] = {};
  const char* Names[48] = {};
  int Kinds[48] = {};
};

// Feeds one instance block by block as a host's audio thread does: noise on every input pin
// (eight pins, whatever the channel count, so a channel change never reads past the array), the
// output cleared before the call and checked after it for NaN, infinite and subnormal samples.
class BlockFeeder {
 public:
  BlockFeeder(int32_t formatBits, double fullScale, uint64_t seed);
  ~BlockFeeder();

  // Runs one block of `length` samples (which may differ from the announced block length).
  // Returns false when the host skipped the call because the plug-in held the processing lock.
  bool Block(hostlib::Instance& instance, int32_t length);

  int32_t Format() const { return FormatBits; }
  uint64_t Blocks = 0;
  uint64_t SkippedBlocks = 0;
  uint64_t Samples = 0;
  uint64_t BadSamples = 0;
  uint64_t NonZeroSamples = 0;  // output samples that are not zero, whatever the word
  std::string FirstBad;
  // The longest processing call so far, in seconds: by the wall clock and by the calling
  // thread's CPU time (which leaves out the time a busy machine keeps the thread waiting).
  double LongestCall = 0.0;
  double LongestCallCpu = 0.0;

 private:
  struct Pins;
  Pins& PinsFor(int32_t length);
  void CheckOutput(const hostlib::PinSet& out, int32_t length);

  int32_t FormatBits;
  double Scale;
  uint64_t Noise;
  std::vector<std::unique_ptr<Pins>> Sets;
  std::vector<double> Buffer;
};

// A host's audio thread: processes blocks with a BlockFeeder while a run is on. Start and Stop
// are ordered against the calls by a gate, as a host does (no call before StartProcessing returns
// or after StopProcessing begins); the gate is taken outside the checked span.
class AudioThread {
 public:
  AudioThread(hostlib::Instance& inst, BlockFeeder& feed, int32_t length)
      : Inst(inst), Feed(feed), Length(length), Worker([this] { Loop(); }) {}
  ~AudioThread() {
    Quit.store(true);
    Worker.join();
  }
  void Start() {
    std::lock_guard<std::mutex> g(Gate);
    Inst.StartProcessing();
    Running = true;
    Count.store(0);
  }
  // Returns the number of blocks the run processed.
  uint64_t Stop() {
    std::lock_guard<std::mutex> g(Gate);
    Running = false;
    Inst.StopProcessing();
    return Count.load();
  }
  // Blocks processed so far in this run.
  uint64_t Blocks() const { return Count.load(); }
  // Waits until `blocks` blocks of this run were processed (or the audio thread stalled).
  bool WaitBlocks(uint64_t blocks) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(kStallSeconds);
    while (Count.load() < blocks) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::yield();
    }
    return true;
  }

 private:
  void Loop() {
    while (!Quit.load()) {
      {
        std::lock_guard<std::mutex> g(Gate);
        if (Running) {
          Feed.Block(Inst, Length);
          Count.fetch_add(1);
        }
      }
      // Between blocks, as a host's audio thread waits for its device, so that the window
      // thread gets its turn at the gate.
      std::this_thread::yield();
    }
  }

  hostlib::Instance& Inst;
  BlockFeeder& Feed;
  const int32_t Length;
  std::mutex Gate;
  bool Running = false;
  std::atomic<bool> Quit{false};
  std::atomic<uint64_t> Count{0};
  std::thread Worker;
};

// Points the host library's process hooks at the checker (when the host library has them).
void InstallProcessHooks();
// Reads and clears the checker's counters into a tally.
void CollectRealTime(RealTimeTally& tally);
// Adds the counts of one tally to another.
void AddRealTime(RealTimeTally& into, const RealTimeTally& from);
// Adds one table row per kind of forbidden call from a tally.
void ReportRealTime(Results& results, const std::string& group, const RealTimeTally& tally);

// A loaded plug-in library shared by the checks.
struct Context {
  Options Opt;
  Results* Out = nullptr;
  hostlib::PluginLibrary Library;
  RealTimeTally RealTime;  // every processing call of every check
};

// Sets the parameters that keep a real-time run short (a 1024-sample sweep or an order-10 MLS,
// once, after 10 ms of silence, 256-sample impulse responses) and its saving silent: external
// save mode 4 into the folder `folderName` of the work directory (made here), or, with an empty
// name, external save mode 1, which writes nothing and still reports the run done.
// Returns the number of samples the run records (silence plus stimulus).
int32_t ShortRun(hostlib::Instance& instance, const Options& options,
                 const std::string& folderName, bool mls = false);

// Polls "Identification State: Done" until it reads 1, for at most `seconds`.
bool WaitForDone(hostlib::Instance& instance, double seconds);
// Keeps feeding blocks of `length` samples, as a host streams on, until "Identification State:
// Done" reads 1; false when that takes longer than `seconds`.
bool StreamUntilDone(hostlib::Instance& instance, BlockFeeder& feed, int32_t length, double seconds);

// The settings whose setters clamp, read back through the parameter table and checked against
// its ranges (and for being finite); returns an empty text when all are inside, else what was not.
std::string SettingsOutOfRange(hostlib::Instance& instance);

// Full scale of the host's sample type, as the plug-in uses it.
inline double FullScaleOf(int32_t sampleType) { return sampleType == 2 ? 2147483392.0 : 32768.0; }

// Runs a check in a child process: its rows and tally come back to `ctx`; a crash, a sanitizer
// report or no end within the time adds a failed row "the check ran to its end" to `group`.
void RunIsolated(Context& ctx, const std::string& group, void (*check)(Context&),
                 double timeoutSeconds);

// The checks, each adding its rows.
void CheckLifecycle(Context& ctx);
void CheckParameters(Context& ctx);
void CheckProcessing(Context& ctx);
void CheckAutomation(Context& ctx);
void CheckState(Context& ctx);
void CheckRunControl(Context& ctx);
void CheckInterposer(Context& ctx);
void CheckCallTime(Context& ctx);

}  // namespace validate
