// The validate command: options, the work folder, the order of the checks and the table.
#include "Validate.h"

#include "Checks.h"
#include "RtCheck.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

// RunValidate prints this only for --help, on stdout; a bad argument gets a single line on stderr
// instead. The check names in the text are written by hand and must be kept in step with
// CheckSteps.
void Usage(FILE* to) {
  std::fprintf(to,
               "usage: quellin-host validate [--seed N] [--quick] [--only LIST] [--plugin PATH]\n"
               "                             [--no-fork] [--verbose]\n"
               "  Loads the plug-in and checks opening and closing, processing at every sample\n"
               "  rate, block length, mode and pin format, parameter changes while processing,\n"
               "  saved state, real-time safety of the processing routine, and starting and\n"
               "  stopping at random points of a run. Prints a table; exit status 1 on any\n"
               "  failure.\n"
               "  --seed N      random seed (default 1)\n"
               "  --quick       a smaller matrix and fewer random cases\n"
               "  --only LIST   run only these checks (comma-separated: lifecycle, parameters,\n"
               "                state, processing, automation, runcontrol, calltime; the\n"
               "                checker's own test\n"
               "                and the real-time rows always run)\n"
               "  --plugin PATH the plug-in library (default: $QUELLIN_PLUGIN, then the one\n"
               "                beside this program or in ../lib)\n"
               "  --no-fork     run the checks in this process (for a debugger); by default\n"
               "                each runs in a child, so a crash fails only its own check\n"
               "  --verbose     print the time of each check\n");
}

// The checks of the plug-in, in the order they run. Each runs in a child of its own with a
// generous time limit (sanitizer builds run several times slower).
struct CheckStep {
  // Shown in messages and handed to RunIsolated; it may hold spaces, which OnlyKey strips for
  // matching.
  const char* Name;
  void (*Check)(validate::Context&);
  // Only RunIsolated receives this limit, so under --no-fork a check can run for as long as it
  // likes.
  double Timeout;
};
// An entry here is enough to make a check run and to have --only accept it, since both the
// validation and the run loop walk this table.
const CheckStep CheckSteps[] = {
    {"lifecycle", validate::CheckLifecycle, 300}, {"parameters", validate::CheckParameters, 300},
    {"state", validate::CheckState, 300},
    {"processing", validate::CheckProcessing, 900}, {"automation", validate::CheckAutomation, 300},
    {"run control", validate::CheckRunControl, 300}, {"call time", validate::CheckCallTime, 900},
};

// The name --only takes for a check: its name without spaces.
std::string OnlyKey(const char* name) {
  std::string key = name;
  // std::remove moves the kept characters forward and returns the new end, and erase cuts off the
  // leftover tail: "run control" becomes "runcontrol".
  key.erase(std::remove(key.begin(), key.end(), ' '), key.end());
  return key;
}

// The plug-in beside this program (or in ../lib of an installed tree), when no path was given.
std::string DefaultPlugin() {
  // A variable that is set but empty counts as unset and falls through to the default path.
  if (const char* env = std::getenv("QUELLIN_PLUGIN"); env && *env) return env;
  return hostlib::DefaultPluginPath();
}

}  // namespace

// All arguments are checked before the work folder is made, so the returns with status 2 leave
// nothing on disk. After that, a library that fails to open still goes through the table and the
// cleanup at the end.
int RunValidate(int argc, char** argv) {
  validate::Options opt;
  opt.Plugin = DefaultPlugin();
  std::string only;  // ",name,name," or empty for every check
  bool isolate = true;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the argument after the current option and advances i, so the loop does not read the
    // value as an option. At the end of the list it prints the error and returns null, which
    // callers turn into status 2.
    auto value = [&](const char* name) -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "validate: %s needs a value\n", name);
        return nullptr;
      }
      return argv[++i];
    };
    if (a == "--help" || a == "-h") {
      Usage(stdout);
      return 0;
    } else if (a == "--quick") {
      opt.Quick = true;
    } else if (a == "--no-fork") {
      isolate = false;
    } else if (a == "--verbose") {
      opt.Verbose = true;
    } else if (a == "--seed") {
      const char* v = value("--seed");
      if (!v) return 2;
      char* end = nullptr;
      // strtoull sets errno on overflow but does not clear it on success, so a stale value would
      // reject a good seed.
      errno = 0;
      // Base 0 accepts prefixes: 0x10 is 16 and 010 is 8.
      unsigned long long s = std::strtoull(v, &end, 0);
      // *end catches trailing text such as "12x". An empty value needs the *v test, because there
      // end already points at the terminator.
      if (errno || !end || *end || !*v) {
        std::fprintf(stderr, "validate: --seed wants a whole number, not \"%s\"\n", v);
        return 2;
      }
      opt.Seed = s;
    } else if (a == "--only") {
      const char* v = value("--only");
      if (!v) return 2;
      // The commas at both ends let a search for ",state," match whole names only, wherever they
      // stand in the list.
      only = std::string(",") + v + ",";
    } else if (a == "--plugin") {
      const char* v = value("--plugin");
      if (!v) return 2;
      opt.Plugin = v;
    } else {
      std::fprintf(stderr, "validate: unknown option \"%s\" (see --help)\n", a.c_str());
      return 2;
    }
  }
  if (opt.Plugin.empty()) {
    std::fprintf(stderr, "validate: no plug-in library given (--plugin PATH)\n");
    return 2;
  }
  // A name that is no check would run nothing and pass: refused, with the names there are.
  for (size_t at = 1; at < only.size();) {
    // The closing comma means this find always succeeds. For ",state,calltime," the names start at
    // 1 and 7, then at becomes 16, the size, and the loop ends. An empty list gives ",,", whose
    // empty name is refused below.
    const size_t comma = only.find(',', at);
    const std::string name = only.substr(at, comma - at);
    const auto known = [&](const CheckStep& c) { return OnlyKey(c.Name) == name; };
    if (std::none_of(std::begin(CheckSteps), std::end(CheckSteps), known)) {
      std::string names;
      for (const CheckStep& c : CheckSteps) names += (names.empty() ? "" : ", ") + OnlyKey(c.Name);
      std::fprintf(stderr, "validate: --only names no check \"%s\" (the checks: %s)\n", name.c_str(), names.c_str());
      return 2;
    }
    at = comma + 1;
  }

  std::error_code ec;
  auto base = std::filesystem::temp_directory_path(ec);
  if (ec) base = "/tmp";
  std::string pattern = (base / "quellin-validate-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so pattern must be writable and afterwards holds
  // the real folder name.
  if (!mkdtemp(pattern.data())) {
    std::fprintf(stderr, "validate: cannot make a work folder under %s\n", base.c_str());
    return 1;
  }
  opt.WorkDir = pattern;

  auto t0 = std::chrono::steady_clock::now();
  std::printf("quellin-host validate: seed %llu, %s run, plug-in %s\n",
              static_cast<unsigned long long>(opt.Seed), opt.Quick ? "quick" : "full",
              opt.Plugin.c_str());
  std::printf("real-time checker: %s\n", rtcheck::Method());
  // Flushed before any child starts; text still in the buffer would be copied into the child and
  // could be printed twice.
  std::fflush(stdout);

  validate::Results results;
  validate::Context ctx;
  // The options are copied, so this must come after WorkDir is set.
  ctx.Opt = opt;
  ctx.Out = &results;
  std::string error;
  bool opened = ctx.Library.Open(opt.Plugin, &error);
  // Added before the outcome is looked at, so a failed open shows as a failed row instead of an
  // empty table.
  validate::Row& load = results.Add("lifecycle", "load the library, find the three exports");
  load.Count = 1;
  if (!opened) {
    validate::Results::Fail(load, error);
  } else {
    validate::InstallProcessHooks();
    // The checker tests itself in this process, then the plug-in's checks run.
    validate::CheckInterposer(ctx);
    for (const CheckStep& c : CheckSteps) {
      // An empty list selects every check.
      if (!only.empty() && only.find("," + OnlyKey(c.Name) + ",") == std::string::npos) continue;
      auto s0 = std::chrono::steady_clock::now();
      if (isolate) validate::RunIsolated(ctx, c.Name, c.Check, c.Timeout);
      else c.Check(ctx);
      double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - s0).count();
      if (opt.Verbose) {
        std::printf("validate: %s took %.2f s\n", c.Name, s);
        std::fflush(stdout);
      }
    }
    // Comes after the loop because checks add their findings to ctx.RealTime as they run, as
    // CheckState does in its last step.
    validate::ReportRealTime(results, "real time", ctx.RealTime);
  }
  double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  results.Print(seconds);
  // With the error code overload, a folder that cannot be removed neither throws nor changes the
  // exit status.
  std::filesystem::remove_all(opt.WorkDir, ec);
  return results.AnyFailure() ? 1 : 0;
}
