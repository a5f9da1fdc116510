// `quellin-host plan`: measures the FFT plans of the sizes the plug-in uses and saves them to the
// plug-in's per-user wisdom file, so that even a first measurement runs on measured plans.
#include "Commands.h"
#include "HostRuntime.h"
#include "Options.h"
#include "Progress.h"

#include "system/FftWisdom.h"
#include "system/Parallel.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace quellin::host {

namespace {

// The plug-in's transforms: n/2, n and 2n for sweeps of 2^5 to 2^20 samples (a single sweep's n is
// twice its length) and MLS of order 5 to 20.
constexpr int kSmallestOrder = 4;
constexpr int kLargestOrder = 21;

struct PlanOptions {
  bool Help = false;
  int FromOrder = kSmallestOrder;
  int ToOrder = kLargestOrder;
  double TimeLimit = 0.0;  // seconds; 0: none
  bool Progress = true;
};

// "2^K" or a power of two written out; returns its order.
int ParseSizeOrder(const std::string& text) {
  if (text.rfind("2^", 0) == 0)
    return ParseInt("--sizes", text.substr(2), kSmallestOrder, kLargestOrder);
  const long value = ParseInt("--sizes", text, 1L << kSmallestOrder, 1L << kLargestOrder);
  if ((value & (value - 1)) != 0) throw UsageError("--sizes: " + text + " is not a power of two");
  int order = 0;
  while ((1L << order) < value) ++order;
  return order;
}

PlanOptions ParsePlan(int argc, char** argv) {
  PlanOptions o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw UsageError(a + " needs a value");
      return argv[++i];
    };
    if (a == "--help" || a == "-h") {
      o.Help = true;
    } else if (a == "--sizes") {
      const std::string v = value();
      const auto dots = v.find("..");
      if (dots == std::string::npos) {
        o.FromOrder = o.ToOrder = ParseSizeOrder(v);
      } else {
        o.FromOrder = ParseSizeOrder(v.substr(0, dots));
        o.ToOrder = ParseSizeOrder(v.substr(dots + 2));
      }
      if (o.FromOrder > o.ToOrder) throw UsageError("--sizes: the range " + v + " is empty");
    } else if (a == "--time-limit") {
      o.TimeLimit = ParseDouble(a, value());
      if (!(o.TimeLimit > 0.0)) throw UsageError("--time-limit: must be above 0 seconds");
    } else if (a == "--no-progress") {
      o.Progress = false;
    } else {
      throw UsageError("unknown option " + a);
    }
  }
  return o;
}

const char* PlanHelp() {
  return "usage: quellin-host plan [--sizes 2^A..2^B] [--time-limit S] [--no-progress]\n"
         "\n"
         "Measures the fastest FFT plans of the transform sizes the plug-in uses and saves them to\n"
         "its wisdom file ($XDG_CACHE_HOME/quellin/fftw-wisdom, else ~/.cache/quellin/fftw-wisdom),\n"
         "so that measurements run on measured plans from the first one on. The plug-in measures\n"
         "the sizes it lacks by itself too, in the background after a run; this does it ahead.\n"
         "Sizes that have measured plans already are skipped. The sizes are shared out over one\n"
         "process per core the command may run on, the largest first; measuring 2^21 alone takes\n"
         "about a minute.\n"
         "\n"
         "  --sizes 2^A..2^B   the sizes (powers of two, 2^4 to 2^21; default 2^4..2^21);\n"
         "                     one size alone: --sizes 2^K\n"
         "  --time-limit S     start no new size after S seconds (the size in hand is finished);\n"
         "                     what was measured is saved\n"
         "  --no-progress      no progress bar\n";
}

using Clock = std::chrono::steady_clock;

// The sizes shared out over `workers` measurers, the heaviest first, each to the one with the
// least to do so far.
std::vector<std::vector<int>> ShareOut(std::vector<int> orders, int workers) {
  std::sort(orders.begin(), orders.end(),
            [](int a, int b) { return sys::MeasureWeight(a) > sys::MeasureWeight(b); });
  std::vector<std::vector<int>> shares(static_cast<std::size_t>(workers));
  std::vector<double> load(shares.size(), 0.0);
  for (int order : orders) {
    const auto least = std::min_element(load.begin(), load.end()) - load.begin();
    shares[static_cast<std::size_t>(least)].push_back(order);
    load[static_cast<std::size_t>(least)] += sys::MeasureWeight(order);
  }
  return shares;
}

// A measurer's process: measures its share (no new size once the time limit has passed) and
// saves what it measured to `file`. Never returns.
[[noreturn]] void MeasureShare(const std::vector<int>& share, const std::string& file, const PlanOptions& o,
                               Clock::time_point start) {
  for (int order : share) {
    if (o.TimeLimit > 0.0 && std::chrono::duration<double>(Clock::now() - start).count() >= o.TimeLimit) break;
    if (!sys::MeasureOrder(order)) std::_Exit(3);
  }
  std::string why;
  std::_Exit(sys::SaveWisdom(file, &why) ? 0 : 4);
}

// Measures the sizes on up to `workers` processes at once, each on a core of its own, and takes
// their wisdom into this process's. Returns false when a measurer failed.
bool MeasureOnCores(const std::vector<int>& orders, int workers, const PlanOptions& o, Progress& bar) {
  const auto start = Clock::now();
  std::string scratch = (std::filesystem::temp_directory_path() / "quellin-plan-XXXXXX").string();
  if (!mkdtemp(scratch.data())) throw Failure("cannot make a scratch folder in " + scratch);
  const auto shares = ShareOut(orders, workers);
  std::vector<pid_t> children;
  std::vector<std::string> files;
  std::fflush(stdout);
  std::fflush(stderr);
  for (std::size_t k = 0; k < shares.size(); ++k) {
    if (shares[k].empty()) continue;
    files.push_back(scratch + "/share-" + std::to_string(k));
    const pid_t child = fork();
    if (child == 0) MeasureShare(shares[k], files.back(), o, start);
    if (child < 0) {
      // No process to spare: this one measures the share itself.
      for (int order : shares[k])
        if (!sys::MeasureOrder(order)) return false;
      files.pop_back();
      continue;
    }
    children.push_back(child);
  }
  bool ok = true;
  std::size_t left = children.size();
  while (left > 0) {
    int status = 0;
    const pid_t done = waitpid(-1, &status, WNOHANG);
    if (done > 0) {
      --left;
      ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
      bar.Show(1.0 - static_cast<double>(left) / static_cast<double>(children.size()),
               "measuring on " + std::to_string(children.size()) + " cores");
      continue;
    }
    if (done < 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  for (const std::string& file : files) {
    std::string why;
    if (!sys::ImportWisdomFile(file, &why)) ok = false;
  }
  std::error_code ec;
  std::filesystem::remove_all(scratch, ec);
  return ok;
}

int Plan(const PlanOptions& o) {
  sys::LoadWisdom();
  const std::string path = sys::WisdomFilePath();
  if (path.empty()) throw Failure("no cache folder: neither XDG_CACHE_HOME nor HOME is set");

  std::vector<int> orders;
  for (int order = o.FromOrder; order <= o.ToOrder; ++order)
    if (!sys::HasMeasuredWisdom(order)) orders.push_back(order);
  std::printf("wisdom file: %s\n", path.c_str());
  if (orders.empty()) {
    std::printf("every size from 2^%d to 2^%d has measured plans already\n", o.FromOrder, o.ToOrder);
    return 0;
  }
  std::fflush(stdout);

  const auto start = Clock::now();
  Progress bar(stderr, isatty(fileno(stderr)) != 0, o.Progress);
  const int workers = std::min(sys::UsableCores(), static_cast<int>(orders.size()));
  bar.Show(0.0, "measuring on " + std::to_string(workers) + (workers == 1 ? " core" : " cores"));
  if (!MeasureOnCores(orders, workers, o, bar)) throw Failure("FFTW could not plan every size");
  std::vector<int> measured;
  for (int order : orders)
    if (sys::HasMeasuredWisdom(order)) measured.push_back(order);
  const bool stoppedEarly = measured.size() < orders.size();
  if (!stoppedEarly) bar.Finish("measured");

  std::string why;
  if (!sys::SaveWisdom(path, &why)) throw Failure("cannot save " + path + ": " + why);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("measured %zu of %zu sizes in %.1f s:", measured.size(), orders.size(), seconds);
  for (int order : measured) std::printf(" 2^%d", order);
  std::printf("\n");
  if (stoppedEarly)
    std::printf("time limit reached: %zu sizes left for the plug-in to measure later\n",
                orders.size() - measured.size());
  return 0;
}

}  // namespace

int RunPlan(int argc, char** argv) {
  return RunCommand("plan", argc, argv, ParsePlan, PlanHelp(), Plan);
}

}  // namespace quellin::host
