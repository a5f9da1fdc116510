// The plug-in's FFT plans across runs: a first run with no wisdom starts on estimated plans and
// measures nothing itself; once it has stopped, the plug-in measures its sizes in the background
// and saves them to the cache file; the next run then gets measured plans. With a window on
// screen the sizes of the settings are measured from the window's opening on, so that a user's
// first run gets measured plans. Neither a run's start nor the plug-in's unloading waits for a
// measurement in progress.
#include "Fixture.h"
#include "platform/Platform.h"
#include "platform/VirtualServer.h"
#include "support/ChildProcesses.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testsupport::ChildProcess;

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
    if (server_) {
      plat::Shutdown();
      server_.reset();
    }
    fs::remove_all(dir_);
  }

  // Windows made from here on are on the screen of a virtual X server, as a user's are.
  bool OpenScreen() {
    server_ = std::make_unique<VirtualServer>();
    if (server_->Name().empty()) return false;
    for (const ChildProcess& c : testsupport::ChildProcesses()) notMeasuring_.push_back(c.Pid);
    return plat::Init(plat::BackendKind::X11, server_->Name().c_str());
  }
  // The child processes but the X server.
  std::vector<ChildProcess> MeasuringChildren() const {
    std::vector<ChildProcess> children = testsupport::ChildProcesses();
    children.erase(std::remove_if(children.begin(), children.end(),
                                  [&](const ChildProcess& c) {
                                    return std::find(notMeasuring_.begin(), notMeasuring_.end(), c.Pid) !=
                                           notMeasuring_.end();
                                  }),
                   children.end());
    return children;
  }
  std::vector<ChildProcess> WaitForMeasuringChild(double seconds) const {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    std::vector<ChildProcess> children;
    while ((children = MeasuringChildren()).empty() && Clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return children;
  }
  // The cache file's text once it differs from `before` (empty when it never does in time).
  static std::string WaitForNewCache(const std::string& path, const std::string& before, double seconds) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
      std::ifstream in(path, std::ios::binary);
      const std::string text((std::istreambuf_iterator<char>(in)), {});
      if (!text.empty() && text != before) return text;
      if (Clock::now() > deadline) return {};
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  std::string dir_;
  std::unique_ptr<VirtualServer> server_;
  std::vector<pid_t> notMeasuring_;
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

// A window on screen: from its opening the sizes of the settings are measured in the background,
// with no run before, so that the first run at the defaults, started once they are, runs on
// measured plans; a setting that changes the sizes while no run goes on has the new ones measured
// before the next run too. A run started while a child measures starts at once, the child going
// on, and unloading the plug-in then ends the child.
TEST_F(PlugInWisdomTest, AWindowOnScreenHasItsRunsSizesMeasuredBeforeTheRun) {
  if (!OpenScreen()) GTEST_SKIP() << "no virtual X server could be started";
  const std::string cache = dir_ + "/quellin/fftw-wisdom";
  const auto opened = Clock::now();
  hostlib::Instance& h = Make();
  ASSERT_NE(0, h.GetWindow());
  PlugIn& p = Peek();
  ASSERT_EQ(16384, p.Settings.SweepLength);
  const std::string defaults = WaitForNewCache(cache, "", 120.0);
  ASSERT_FALSE(defaults.empty()) << "the sizes of the defaults were never measured";
  RecordProperty("window_to_measured_defaults_ms",
                 std::to_string(std::chrono::duration<double, std::milli>(Clock::now() - opened).count()));
  h.SetInt(ParamMode, ModeRealTime);
  h.StartProcessing();
  ASSERT_TRUE(p.Buffers.Plan.Valid());
  EXPECT_TRUE(p.Buffers.Plan.Measured()) << "the first run at the defaults ran on fallback plans";
  h.StopProcessing();

  h.SetInt(ParamSweepLength, 32768);  // 2^15 in place is new: the defaults' run transforms 2^15 out of place
  ASSERT_FALSE(WaitForNewCache(cache, defaults, 120.0).empty()) << "the new sizes were never measured";
  h.StartProcessing();
  EXPECT_TRUE(p.Buffers.Plan.Measured());
  h.StopProcessing();

  h.SetInt(ParamSweepLength, 1 << 20);  // seconds of measuring for each transform
  const std::vector<ChildProcess> measuring = WaitForMeasuringChild(120.0);
  ASSERT_EQ(1u, measuring.size()) << "the new sizes are not being measured";
  h.StartProcessing();
  EXPECT_TRUE(p.Buffers.Plan.Valid());
  EXPECT_FALSE(p.Buffers.Plan.Measured());
  const std::vector<ChildProcess> during = MeasuringChildren();
  ASSERT_EQ(1u, during.size());
  EXPECT_EQ(measuring[0].Pid, during[0].Pid) << "the start waited for the measurement";
  EXPECT_NE('Z', during[0].State) << "the start waited for the measurement";
  h.StopProcessing();
  host.reset();
  EXPECT_TRUE(MeasuringChildren().empty()) << "unloading left the measuring child behind";
}

}  // namespace
