// The plug-in's FFT plans across runs: a first run with no wisdom starts on estimated plans and
// measures nothing itself; once it has stopped, the plug-in measures its sizes in the background
// and saves them to the cache file; the next run then gets measured plans. Neither a run's start
// nor the plug-in's unloading waits for a measurement in progress.
#include "Fixture.h"
#include "support/ChildProcesses.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

class PlugInWisdomTest : public fixture::PlugInTest {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/quellin-plugin-wisdom-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    dir_ = pattern;
    // Before the first instance of the process: the plug-in reads its wisdom once, when loaded.
    setenv("XDG_CACHE_HOME", dir_.c_str(), 1);
  }
  void TearDown() override {
    host.reset();
    fs::remove_all(dir_);
  }
  std::string dir_;
};

TEST_F(PlugInWisdomTest, FirstRunOnFallbackPlansLaterRunOnMeasuredOnes) {
  hostlib::Instance& h = Make();
  h.SetInt(ParamMode, ModeRealTime);
  h.SetInt(ParamSweepLength, 1024);  // plans of 2^10 and 2^11 points, measured in milliseconds
  PlugIn& p = Peek();
  ASSERT_EQ(1024, p.Derived.TransformLength);
  const std::string cache = dir_ + "/quellin/fftw-wisdom";

  const auto t0 = Clock::now();
  h.StartProcessing();
  const auto t1 = Clock::now();
  ASSERT_TRUE(p.Buffers.Plan.Valid());
  EXPECT_FALSE(p.Buffers.Plan.Measured());
  h.StopProcessing();
  EXPECT_FALSE(fs::exists(cache)) << "the run measured, or saved, something itself";
  RecordProperty("first_start_ms",
                 std::to_string(std::chrono::duration<double, std::milli>(t1 - t0).count()));

  // The measurer waits a while after the stop, then measures and saves.
  const auto deadline = Clock::now() + std::chrono::seconds(120);
  while (!fs::exists(cache) && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_TRUE(fs::exists(cache));

  h.StartProcessing();
  EXPECT_TRUE(p.Buffers.Plan.Valid());
  EXPECT_TRUE(p.Buffers.Plan.Measured());
  h.StopProcessing();
}

// The background measurer works in a child process: a run started at another size while the
// child measures starts with that very child still measuring, and unloading the plug-in then
// ends the child at once, leaving no process behind.
TEST_F(PlugInWisdomTest, StartAndUnloadDuringMeasuringDoNotWaitForIt) {
  using testsupport::ChildProcesses;
  ASSERT_TRUE(ChildProcesses().empty());
  hostlib::Instance& h = Make();
  h.SetInt(ParamMode, ModeRealTime);
  h.SetInt(ParamSweepLength, 1 << 20);  // plans of 2^20 and 2^21 points: seconds of measuring each
  h.StartProcessing();
  h.StopProcessing();

  const auto measuring = testsupport::WaitForChildProcess(120.0);
  ASSERT_EQ(1u, measuring.size()) << "no measuring child after the stop";
  const pid_t child = measuring[0].Pid;

  h.SetInt(ParamSweepLength, 4096);  // a size with no plans kept from the first run
  const auto t0 = Clock::now();
  h.StartProcessing();
  const auto t1 = Clock::now();
  PlugIn& p = Peek();
  EXPECT_TRUE(p.Buffers.Plan.Valid());
  EXPECT_FALSE(p.Buffers.Plan.Measured());
  const auto during = ChildProcesses();
  ASSERT_EQ(1u, during.size());
  EXPECT_EQ(child, during[0].Pid) << "the start waited for the measurement";
  EXPECT_NE('Z', during[0].State) << "the start waited for the measurement";
  h.StopProcessing();

  const auto t2 = Clock::now();
  host.reset();
  const auto t3 = Clock::now();
  EXPECT_TRUE(ChildProcesses().empty()) << "unloading left the measuring child behind";
  RecordProperty("start_during_measuring_ms",
                 std::to_string(std::chrono::duration<double, std::milli>(t1 - t0).count()));
  RecordProperty("unload_during_measuring_ms",
                 std::to_string(std::chrono::duration<double, std::milli>(t3 - t2).count()));
  EXPECT_FALSE(fs::exists(dir_ + "/quellin/fftw-wisdom"));
}

}  // namespace
