// `quellin-host plan`: measures the FFT plans of the sizes the plug-in uses and saves them to the
// plug-in's per-user wisdom file, so that even a first measurement runs on measured plans.
#include "Commands.h"
#include "HostRuntime.h"
#include "Options.h"
#include "Progress.h"

#include "system/FftWisdom.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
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
         "Sizes that have measured plans already are skipped. Measuring 2^20 and 2^21 takes about\n"
         "a minute each.\n"
         "\n"
         "  --sizes 2^A..2^B   the sizes (powers of two, 2^4 to 2^21; default 2^4..2^21);\n"
         "                     one size alone: --sizes 2^K\n"
         "  --time-limit S     start no new size after S seconds (the size in hand is finished);\n"
         "                     what was measured is saved\n"
         "  --no-progress      no progress bar\n";
}

int Plan(const PlanOptions& o) {
  sys::LoadWisdom();
  const std::string path = sys::WisdomFilePath();
  if (path.empty()) throw Failure("no cache folder: neither XDG_CACHE_HOME nor HOME is set");

  std::vector<int> orders;
  double total = 0.0;
  for (int order = o.FromOrder; order <= o.ToOrder; ++order) {
    if (sys::HasMeasuredWisdom(order)) continue;
    orders.push_back(order);
    total += sys::MeasureWeight(order);
  }
  std::printf("wisdom file: %s\n", path.c_str());
  if (orders.empty()) {
    std::printf("every size from 2^%d to 2^%d has measured plans already\n", o.FromOrder, o.ToOrder);
    return 0;
  }
  std::fflush(stdout);

  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  Progress bar(stderr, isatty(fileno(stderr)) != 0, o.Progress);
  double done = 0.0;
  std::vector<int> measured;
  bool stoppedEarly = false;
  for (int order : orders) {
    if (o.TimeLimit > 0.0 &&
        std::chrono::duration<double>(Clock::now() - start).count() >= o.TimeLimit) {
      stoppedEarly = true;
      break;
    }
    bar.Show(done / total, "measuring 2^" + std::to_string(order));
    if (!sys::MeasureOrder(order)) throw Failure("FFTW could not plan 2^" + std::to_string(order));
    measured.push_back(order);
    done += sys::MeasureWeight(order);
  }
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
