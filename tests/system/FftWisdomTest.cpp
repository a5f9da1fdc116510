// FFT wisdom: plans without wisdom fall back to estimation at once and leave their size to be
// measured; measuring (in the background too, by child processes no plan and no stop waits for)
// makes later plans measured ones, saved to the cache file and found again by a later process; damaged or foreign cache files are ignored without
// touching the wisdom in memory; measured and estimated plans give the same estimate to 1e-12.
#include <fftw3.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "dsp/BandLimitFilter.h"
#include "dsp/Estimation.h"
#include "dsp/Fft.h"
#include "dsp/FftPlanner.h"
#include "dsp/Sweep.h"
#include "system/FftWisdom.h"

namespace {

namespace fs = std::filesystem;

// A fresh cache folder as XDG_CACHE_HOME and no wisdom in memory, for each test.
class WisdomTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/quellin-wisdom-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    dir_ = pattern;
    const char* old = std::getenv("XDG_CACHE_HOME");
    hadOld_ = old != nullptr;
    if (old) old_ = old;
    setenv("XDG_CACHE_HOME", dir_.c_str(), 1);
    sys::ForgetWisdom();
  }
  void TearDown() override {
    sys::StopBackgroundMeasuring();
    sys::ForgetWisdom();
    if (hadOld_)
      setenv("XDG_CACHE_HOME", old_.c_str(), 1);
    else
      unsetenv("XDG_CACHE_HOME");
    fs::remove_all(dir_);
  }
  static void WriteFile(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Leaves 2^order waiting (its released plans not kept), starts the background measurer at
  // once and returns it when its child measures the forward transform (Child 0 if it never
  // does).
  static sys::BackgroundMeasurement MeasureInBackground(int order) {
    dsp::FftPlan(order).Release();
    dsp::ReleaseParkedPlans();
    sys::StartBackgroundMeasuring(0.0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < deadline) {
      const sys::BackgroundMeasurement now = sys::BackgroundMeasuringNow();
      if (now.Child > 0 && now.Order == order && now.Forward) return now;
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return {};
  }
  // A process that exists, zombies included.
  static bool Exists(pid_t pid) { return kill(pid, 0) == 0 || errno != ESRCH; }
  // Measured wisdom for one direction of 2^order, out of place or in place.
  static bool HasWisdom(int order, bool forward, bool inPlace = false) {
    const int n = 1 << order;
    dsp::AlignedDoubles real = dsp::AllocateDoubles(n + 2), bins = dsp::AllocateDoubles(n + 2);
    auto* complex = reinterpret_cast<fftw_complex*>(inPlace ? real.get() : bins.get());
    std::lock_guard<std::mutex> hold(dsp::FftPlannerLock());
    const unsigned flags = FFTW_MEASURE | FFTW_WISDOM_ONLY;
    fftw_plan p = forward ? fftw_plan_dft_r2c_1d(n, real.get(), complex, flags)
                          : fftw_plan_dft_c2r_1d(n, complex, real.get(), flags);
    if (p) fftw_destroy_plan(p);
    return p != nullptr;
  }
  std::string dir_;
  std::string old_;
  bool hadOld_ = false;
};

TEST_F(WisdomTest, CacheFileFollowsXdgCacheHome) {
  EXPECT_EQ(dir_ + "/quellin/fftw-wisdom", sys::WisdomFilePath());
  setenv("XDG_CACHE_HOME", "relative/folder", 1);  // not absolute: ignored
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') {
    EXPECT_EQ(std::string(home) + "/.cache/quellin/fftw-wisdom", sys::WisdomFilePath());
  }
}

// With no wisdom a plan pair is made at once, estimated, and its sizes wait; after the
// background measurer has run, the same request gives measured plans, and the saved file brings
// them back into a process that has forgotten everything.
TEST_F(WisdomTest, FallbackFirstThenMeasuredPlansAfterBackgroundMeasuring) {
  const int n = 1 << 10;
  dsp::FilterPlan first;
  ASSERT_TRUE(first.Make(n));
  EXPECT_FALSE(first.Measured());
  EXPECT_EQ((std::vector<int>{9, 10, 11}), dsp::PendingOrders());
  EXPECT_FALSE(sys::HasMeasuredWisdom(10));  // making the plans measured nothing
  first.Release();

  sys::StartBackgroundMeasuring(0.0);
  ASSERT_TRUE(sys::WaitBackgroundMeasuring(120.0));
  EXPECT_TRUE(dsp::PendingOrders().empty());
  dsp::FilterPlan later;
  ASSERT_TRUE(later.Make(n));
  EXPECT_TRUE(later.Measured());
  EXPECT_TRUE(dsp::PendingOrders().empty());

  const std::string path = sys::WisdomFilePath();
  ASSERT_TRUE(fs::is_regular_file(path));
  EXPECT_FALSE(fs::exists(path + ".tmp"));
  sys::ForgetWisdom();
  EXPECT_FALSE(sys::HasMeasuredWisdom(11));
  std::string why;
  ASSERT_TRUE(sys::ImportWisdomFile(path, &why)) << why;
  EXPECT_TRUE(sys::HasMeasuredWisdom(10));
  EXPECT_TRUE(sys::HasMeasuredWisdom(11));
}

// A stop asked for before the delay is over measures nothing and leaves the sizes waiting.
TEST_F(WisdomTest, CancelledBeforeItsDelayMeasuresNothing) {
  dsp::FftPlan plan(9);
  ASSERT_FALSE(plan.Measured());
  sys::StartBackgroundMeasuring(30.0);
  sys::CancelBackgroundMeasuring();
  ASSERT_TRUE(sys::WaitBackgroundMeasuring(10.0));
  EXPECT_EQ(std::vector<int>{9}, dsp::PendingOrders());
  EXPECT_FALSE(sys::HasMeasuredWisdom(9));
  EXPECT_FALSE(fs::exists(sys::WisdomFilePath()));
  // An estimate-only plan never asks for measuring.
  sys::ForgetWisdom();
  dsp::FftPlan estimated(9, dsp::PlanEffort::Estimate);
  EXPECT_TRUE(dsp::PendingOrders().empty());
}

// A released pair is kept for the next plan of its length: made again without the planner (so
// without waiting while another thread holds the lock, as the measurer does), as long as it is
// what planning would give; once the length has measured wisdom, the next plan is measured.
TEST_F(WisdomTest, ReleasedPlansAreTakenAgainWithoutThePlanner) {
  dsp::FftPlan(9).Release();
  ASSERT_EQ(std::vector<int>{9}, dsp::PendingOrders());
  std::unique_lock<std::mutex> measuring(dsp::FftPlannerLock());
  auto again = std::async(std::launch::async, [] {
    dsp::FftPlan plan(9);
    return plan.Valid() && !plan.Measured();
  });
  const auto status = again.wait_for(std::chrono::seconds(20));
  measuring.unlock();
  ASSERT_EQ(std::future_status::ready, status) << "the plan waited for the planner lock";
  EXPECT_TRUE(again.get());

  ASSERT_TRUE(sys::MeasureOrder(9));
  dsp::FftPlan measured(9);
  EXPECT_TRUE(measured.Measured());
}

// A large transform is measured by a child process: a plan that has to go to the planner is made
// while that very child goes on measuring, a cancel (a run's start) leaves it running, and a stop
// (the plug-in's unloading) kills and reaps it at once, with nothing measured or saved.
TEST_F(WisdomTest, PlansAndStopNeverWaitForTheMeasuringChild) {
  const sys::BackgroundMeasurement measuring = MeasureInBackground(21);
  ASSERT_GT(measuring.Child, 0);

  dsp::FftPlan plan(12);  // no wisdom, nothing parked: made by the planner
  ASSERT_TRUE(plan.Valid());
  EXPECT_FALSE(plan.Measured());
  EXPECT_EQ(measuring.Child, sys::BackgroundMeasuringNow().Child)
      << "the plan waited for the measurement";
  sys::CancelBackgroundMeasuring();
  EXPECT_EQ(measuring.Child, sys::BackgroundMeasuringNow().Child);
  EXPECT_TRUE(Exists(measuring.Child));

  sys::StopBackgroundMeasuring();
  EXPECT_EQ(0, sys::BackgroundMeasuringNow().Child);
  EXPECT_FALSE(Exists(measuring.Child)) << "the child was left running, or unreaped";
  EXPECT_FALSE(HasWisdom(21, true));
  EXPECT_EQ((std::vector<int>{12, 21}), dsp::PendingOrders());
  EXPECT_FALSE(fs::exists(sys::WisdomFilePath()));
}

// A transform whose measuring a cancel let run on brings its wisdom all the same, and it is saved;
// the next measuring does only the other transform, and then the size's plans are measured ones,
// in this process and from the file.
TEST_F(WisdomTest, WisdomOfAMeasurementLetRunOnReachesTheNextPlans) {
  const sys::BackgroundMeasurement measuring = MeasureInBackground(14);
  ASSERT_GT(measuring.Child, 0);
  sys::CancelBackgroundMeasuring();
  ASSERT_EQ(measuring.Child, sys::BackgroundMeasuringNow().Child) << "cancelled too late";
  ASSERT_TRUE(sys::WaitBackgroundMeasuring(300.0));
  EXPECT_FALSE(Exists(measuring.Child));
  EXPECT_TRUE(HasWisdom(14, true));
  EXPECT_FALSE(HasWisdom(14, false));
  EXPECT_EQ(std::vector<int>{14}, dsp::PendingOrders());
  ASSERT_TRUE(fs::is_regular_file(sys::WisdomFilePath()));

  sys::StartBackgroundMeasuring(0.0);
  ASSERT_TRUE(sys::WaitBackgroundMeasuring(300.0));
  EXPECT_TRUE(dsp::PendingOrders().empty());
  EXPECT_TRUE(dsp::FftPlan(14).Measured());
  sys::ForgetWisdom();
  std::string why;
  ASSERT_TRUE(sys::ImportWisdomFile(sys::WisdomFilePath(), &why)) << why;
  EXPECT_TRUE(sys::HasMeasuredWisdom(14));
}

// Sizes asked for ahead (a window's coming run) are measured at once, before a size that waits
// from an earlier run, each only in its own layout, and saved before the waiting size is
// measured; they leave the list as they get their wisdom.
TEST_F(WisdomTest, SizesAskedForAheadGoFirstInTheirOwnLayout) {
  dsp::FftPlan(13).Release();  // about a second of measuring
  dsp::ReleaseParkedPlans();
  ASSERT_EQ(std::vector<int>{13}, dsp::PendingOrders());
  sys::MeasureAhead(this, {{9, dsp::FftLayout::InPlace}, {10, dsp::FftLayout::OutOfPlace}});
  EXPECT_TRUE(sys::MeasuringAhead());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (sys::MeasuringAhead() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  ASSERT_FALSE(sys::MeasuringAhead());
  // Checked before the waiting size's measuring brings wisdom of its own parts.
  EXPECT_FALSE(HasWisdom(13, true)) << "the waiting size went before the ones asked for ahead";
  for (bool forward : {true, false}) {
    EXPECT_TRUE(HasWisdom(9, forward, true));
    EXPECT_FALSE(HasWisdom(9, forward, false));
    EXPECT_TRUE(HasWisdom(10, forward, false));
    EXPECT_FALSE(HasWisdom(10, forward, true));
  }
  EXPECT_TRUE(dsp::FftPlan(9, dsp::PlanEffort::Best, dsp::FftLayout::InPlace).Measured());
  while (!fs::exists(sys::WisdomFilePath()) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  EXPECT_FALSE(sys::HasMeasuredWisdom(13)) << "the sizes asked for ahead were saved only after the waiting one";

  ASSERT_TRUE(sys::WaitBackgroundMeasuring(300.0));
  EXPECT_TRUE(dsp::PendingOrders().empty());
  sys::ForgetWisdom();
  std::string why;
  ASSERT_TRUE(sys::ImportWisdomFile(sys::WisdomFilePath(), &why)) << why;
  EXPECT_TRUE(HasWisdom(9, false, true));
  EXPECT_TRUE(HasWisdom(10, false, false));
  EXPECT_TRUE(sys::HasMeasuredWisdom(13));
}

// A new list replaces the one before: its sizes are measured, the old ones that had not begun are
// not.
TEST_F(WisdomTest, ANewListOfSizesAheadReplacesTheOldOne) {
  // The measurer waits for the planner lock before its first child.
  std::unique_lock<std::mutex> planner(dsp::FftPlannerLock());
  sys::MeasureAhead(this, {{11, dsp::FftLayout::InPlace}, {12, dsp::FftLayout::InPlace}});
  sys::MeasureAhead(this, {{10, dsp::FftLayout::InPlace}});
  planner.unlock();
  ASSERT_TRUE(sys::WaitBackgroundMeasuring(120.0));
  EXPECT_FALSE(sys::MeasuringAhead());
  EXPECT_TRUE(HasWisdom(10, true, true));
  EXPECT_FALSE(HasWisdom(12, true, true));
  sys::MeasureAhead(this, {});
  EXPECT_FALSE(sys::MeasuringAhead());
}

// While any run has the measurer paused nothing is measured, not even sizes asked for ahead
// meanwhile (another instance's window opening during a run); once the last run resumes it they
// are. Ending the last owner's list (its window closes) stops the measurer and its child.
TEST_F(WisdomTest, RunsPauseTheMeasurerAndTheLastWindowEndsIt) {
  const int first = 0, second = 0;
  sys::PauseBackgroundMeasuring();
  sys::PauseBackgroundMeasuring();
  sys::MeasureAhead(&first, {{9, dsp::FftLayout::InPlace}});
  ASSERT_TRUE(sys::WaitBackgroundMeasuring(10.0));
  sys::ResumeBackgroundMeasuring(0.0);
  ASSERT_TRUE(sys::WaitBackgroundMeasuring(10.0));
  EXPECT_FALSE(HasWisdom(9, true, true)) << "measured while a run went on";
  EXPECT_TRUE(sys::MeasuringAhead());
  sys::ResumeBackgroundMeasuring(0.0);
  ASSERT_TRUE(sys::WaitBackgroundMeasuring(120.0));
  EXPECT_TRUE(HasWisdom(9, true, true));
  EXPECT_FALSE(sys::MeasuringAhead());

  sys::MeasureAhead(&second, {{21, dsp::FftLayout::OutOfPlace}});  // seconds for each transform
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  pid_t child = 0;
  while ((child = sys::BackgroundMeasuringNow().Child) == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  ASSERT_GT(child, 0);
  sys::EndMeasuringAhead(&first);
  EXPECT_EQ(child, sys::BackgroundMeasuringNow().Child) << "another owner's window ended the measuring";
  sys::EndMeasuringAhead(&second);
  EXPECT_EQ(0, sys::BackgroundMeasuringNow().Child);
  EXPECT_FALSE(Exists(child)) << "the child was left running, or unreaped";
  EXPECT_FALSE(sys::MeasuringAhead());
}

// Every kind of bad cache file is refused with a reason, keeps the wisdom already in memory, and
// planning goes on working.
TEST_F(WisdomTest, DamagedWisdomFilesAreIgnored) {
  ASSERT_TRUE(sys::MeasureOrder(8));
  const std::string path = sys::WisdomFilePath();
  std::string why;
  ASSERT_TRUE(sys::SaveWisdom(path, &why)) << why;
  const std::string good = ReadFile(path);
  ASSERT_GT(good.size(), 40u);

  std::mt19937 gen(7);
  std::string random(4096, '\0');
  for (char& c : random) c = static_cast<char>(gen() & 0xFF);
  std::string printable(4096, ' ');
  for (char& c : printable) c = static_cast<char>(' ' + gen() % 95);
  std::string foreign = good;
  foreign.replace(foreign.find("fftw_wisdom"), 11, "fftwf_wisdom");
  std::string otherBuild = good;
  otherBuild[otherBuild.find("#x") + 2] = otherBuild[otherBuild.find("#x") + 2] == '0' ? '1' : '0';

  struct Case {
    const char* name;
    std::string bytes;
    bool directory;
  };
  const std::vector<Case> cases = {
      {"truncated", good.substr(0, good.size() / 2), false},
      {"cut before its closing parenthesis", good.substr(0, good.rfind(')')), false},
      {"random bytes", random, false},
      {"random text", printable, false},
      {"empty", "", false},
      {"single precision", foreign, false},
      {"another build's signature", otherBuild, false},
      {"a directory", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bad = dir_ + "/bad-" + std::to_string(&c - cases.data());
    if (c.directory)
      fs::create_directories(bad);
    else
      WriteFile(bad, c.bytes);
    why.clear();
    EXPECT_FALSE(sys::ImportWisdomFile(bad, &why));
    EXPECT_FALSE(why.empty());
    EXPECT_TRUE(sys::HasMeasuredWisdom(8));
    dsp::FftPlan plan(8);
    EXPECT_TRUE(plan.Valid());
    EXPECT_TRUE(plan.Measured());
  }
  EXPECT_TRUE(sys::ImportWisdomFile(dir_ + "/none", &why));  // no file: nothing to say

  // Saving over a damaged file replaces it with good wisdom.
  WriteFile(path, random);
  ASSERT_TRUE(sys::SaveWisdom(path, &why)) << why;
  sys::ForgetWisdom();
  EXPECT_TRUE(sys::ImportWisdomFile(path, &why)) << why;
  EXPECT_TRUE(sys::HasMeasuredWisdom(8));
}

// Runs body in a child process and gives its exit status, or 128 + the signal that ended it:
// a body that stops the process (FFTW's reader aborts on some damaged values) fails its case
// instead of the whole test program.
int InChild(const std::function<int()>& body) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int code = body();
    std::fflush(nullptr);
    _exit(code);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

// Values damaged within the wisdom's form, which FFTW's own reader takes as far as a field too
// narrow for them and then stops the process on: refused with a reason, never imported, and a
// save over such a file writes good wisdom in its place. Each case runs in a child.
TEST_F(WisdomTest, DamagedValuesNeverStopTheProcess) {
  ASSERT_TRUE(sys::MeasureOrder(8));
  const std::string path = sys::WisdomFilePath();
  std::string why;
  ASSERT_TRUE(sys::SaveWisdom(path, &why)) << why;
  const std::string good = ReadFile(path);
  // The entries' fields: NAME ID #xL #xU #xT and four signature words.
  const std::size_t entry = good.find("\n  (");
  ASSERT_NE(std::string::npos, entry);
  const std::size_t l = good.find("#x", entry), u = good.find("#x", l + 2), t = good.find("#x", u + 2);
  auto with = [&](std::size_t at, const std::string& field) {
    std::string damaged = good;
    damaged.replace(at, good.find(' ', at) - at, field);
    return damaged;
  };
  std::string timeout = good;
  timeout.insert(entry + 1, "  (TIMEOUT 0 #x0 #x0 #x200 #x1 #x2 #x3 #x4)\n");
  struct Case {
    const char* name;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"a digit more in a low flags field", with(l, "#x111bdd")},
      {"a low flags field of 21 bits", with(l, "#x100000")},
      {"a high flags field of 21 bits", with(u, "#x1fffff")},
      {"a time limit in an entry that is no timeout", with(t, "#x5")},
      {"a timeout entry's limit of 10 bits", timeout},
      {"a signature word of 9 digits", with(t + 4, "#x123456789")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int status = InChild([&] {
      WriteFile(path, c.bytes);
      std::string reason;
      if (sys::ImportWisdomFile(path, &reason) || reason.find("damaged") == std::string::npos) return 1;
      if (!sys::HasMeasuredWisdom(8)) return 2;  // the wisdom in memory stays
      if (!sys::SaveWisdom(path, &reason)) return 3;
      sys::ForgetWisdom();
      if (!sys::ImportWisdomFile(path, &reason) || !sys::HasMeasuredWisdom(8)) return 4;
      return 0;
    });
    EXPECT_EQ(0, status) << "1: imported, 2: lost the wisdom in memory, 3/4: not repaired by a save, "
                            "134: the process was stopped";
  }
}

// The process's first load sets a damaged cache file aside under a suffix, with one line on
// standard error, and the sizes are measured afresh into a good file (as `plan` does). In a
// child: the load happens once per process.
TEST_F(WisdomTest, LoadSetsADamagedFileAsideAndMeasuringStartsAfresh) {
  ASSERT_TRUE(sys::MeasureOrder(7));
  const std::string path = sys::WisdomFilePath();
  std::string why;
  ASSERT_TRUE(sys::SaveWisdom(path, &why)) << why;
  std::string damaged = ReadFile(path);
  damaged.replace(damaged.find("#x11bdd"), 7, "#x111bdd");
  WriteFile(path, damaged);
  sys::ForgetWisdom();
  const std::string errors = dir_ + "/stderr";
  const int status = InChild([&] {
    if (!std::freopen(errors.c_str(), "w", stderr)) return 10;
    sys::LoadWisdom();
    if (fs::exists(path)) return 1;
    if (ReadFile(path + sys::kSetAsideSuffix) != damaged) return 2;
    if (sys::HasMeasuredWisdom(7)) return 3;
    dsp::FftPlan(7).Release();  // a fallback plan: 2^7 waits to be measured
    if (dsp::PendingOrders() != std::vector<int>{7}) return 4;
    std::string reason;
    if (!sys::MeasureOrder(7) || !sys::SaveWisdom(path, &reason)) return 5;
    return 0;
  });
  EXPECT_EQ(0, status);
  const std::string said = ReadFile(errors);
  EXPECT_EQ(1, std::count(said.begin(), said.end(), '\n')) << said;
  EXPECT_NE(std::string::npos, said.find("set aside as " + path + sys::kSetAsideSuffix)) << said;
  EXPECT_TRUE(sys::ImportWisdomFile(path, &why)) << why;
  EXPECT_TRUE(sys::HasMeasuredWisdom(7));
}

// Saving merges what another process wrote into the file meanwhile.
TEST_F(WisdomTest, SavingKeepsAnotherProcesssSizes) {
  const std::string path = sys::WisdomFilePath();
  std::string why;
  ASSERT_TRUE(sys::MeasureOrder(7));
  ASSERT_TRUE(sys::SaveWisdom(path, &why)) << why;
  sys::ForgetWisdom();  // as if another process, which knows only its own size
  ASSERT_TRUE(sys::MeasureOrder(6));
  ASSERT_TRUE(sys::SaveWisdom(path, &why)) << why;
  sys::ForgetWisdom();
  ASSERT_TRUE(sys::ImportWisdomFile(path, &why)) << why;
  EXPECT_TRUE(sys::HasMeasuredWisdom(6));
  EXPECT_TRUE(sys::HasMeasuredWisdom(7));
  for (const auto& entry : fs::directory_iterator(fs::path(path).parent_path()))
    EXPECT_EQ("fftw-wisdom", entry.path().filename()) << "a temporary file was left behind";
}

// Other plans round differently: a band-limited sweep estimate with measured plans equals the
// estimated plans' one to 1e-12 of its peak.
TEST_F(WisdomTest, MeasuredPlansGiveTheSameEstimate) {
  const int n = 1 << 12, fs = 48000, irLen = n / 2;
  dsp::SweepParams sweep;
  sweep.SampleRate = fs;
  sweep.Duration = static_cast<double>(n) / fs;
  sweep.Amplitude = 16384.0;
  std::vector<double> x(n), y(n);
  for (int i = 0; i < n; ++i) x[i] = dsp::NextTimeDomainSweepSample(i, sweep);
  for (int i = 0; i < n; ++i) y[i] = 0.5 * x[i] + 0.25 * x[(i + n - 37) % n];

  auto estimate = [&](dsp::PlanEffort effort, bool expectMeasured) {
    dsp::FilterPlan plan;
    EXPECT_TRUE(plan.Make(n, effort));
    EXPECT_EQ(expectMeasured, plan.Measured());
    dsp::DesignBandLimitFilter(n, fs, 20.0, 20000.0, plan.H.get(), plan.Plan2N);
    dsp::PeriodSettings settings;
    settings.IrLength = irLen;
    std::vector<double> out = x, in = y, ir(irLen, 0.0);
    out.resize(n + 2);
    in.resize(n + 2);
    double* ins[1] = {in.data()};
    double* irs[1] = {ir.data()};
    int done = 0;
    dsp::EvaluatePeriod(settings, out.data(), ins, irs, 1, done, plan);
    return ir;
  };
  const std::vector<double> estimated = estimate(dsp::PlanEffort::Estimate, false);
  for (int order : {11, 12, 13}) ASSERT_TRUE(sys::MeasureOrder(order));
  const std::vector<double> measured = estimate(dsp::PlanEffort::Best, true);
  double peak = 0.0, diff = 0.0;
  for (int i = 0; i < irLen; ++i) {
    peak = std::max(peak, std::fabs(estimated[i]));
    diff = std::max(diff, std::fabs(estimated[i] - measured[i]));
  }
  ASSERT_GT(peak, 1000.0);
  EXPECT_LE(diff / peak, 1e-12);
  char figure[32];
  std::snprintf(figure, sizeof figure, "%.3g", diff / peak);
  RecordProperty("relative_difference", figure);
}

}  // namespace
