// The LV2 plug-in in Debian's jalv console host on a JACK server of the test's own (the dummy
// backend at a 256-sample period), wired to the simulated room as a JACK client: the settings and
// the results folder come from a state saved by lilv, the run is started by typing "play = 1" at
// jalv's console, and the saved responses match the room, with no xrun while it ran.
#include "JackServer.h"
#include "JalvRun.h"

#include "JackClient.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace quellin;

constexpr int kPeriod = 256;

TEST(Jack, JalvRunsAMeasurementThroughTheRoom) {
  if (!hosttest::OnPath("jackd") || !hosttest::OnPath("jalv")) GTEST_SKIP() << "jackd or jalv is not installed";
  lv2test::ScratchFolder scratch((fs::temp_directory_path() / ("quellin_lv2_jalv_" + std::to_string(getpid()))).string());
  const std::string results = scratch.Path + "/results", stateDir = scratch.Path + "/state";
  for (const std::string& d : {results, stateDir, scratch.Path + "/scratch"}) fs::create_directories(d);
  // The settings of the run as a saved state: JACK's round trip through the room is one period.
  ASSERT_TRUE(lv2test::SaveRunState(scratch.Path, stateDir, results, kPeriod, 0.1f));

  // In real time where the machine allows it, as a user's server runs.
  const bool realtime = hosttest::CanRunRealTime();
  hosttest::JackServer jack(kPeriod, realtime);
  ASSERT_TRUE(jack.Jackd.Started());
  const auto ready = hosttest::Run({"jack_wait", "-w", "-t", "10"}, 15.0, jack.Env);
  ASSERT_EQ(ready.Status, 0) << "the JACK server did not come up: " << jack.Jackd.Log();
  hosttest::Background room({QUELLIN_HOST_BIN, "room", "--jack", "--server", jack.Name, "--wait", "10"},
                            jack.Logs + "-room", jack.Env);
  ASSERT_TRUE(hosttest::RoomReady(room, 30.0)) << room.Log() << jack.Jackd.Log();
  std::vector<std::string> env = jack.Env;
  env.push_back("LV2_PATH=" QUELLIN_LV2_DIR);
#ifdef QUELLIN_SANITIZER_RUNTIME
  // The checks are the plug-in's: jalv's own allocations at its exit are not.
  env.push_back("LD_PRELOAD=" QUELLIN_SANITIZER_RUNTIME);
  env.push_back("ASAN_OPTIONS=detect_leaks=0");
#endif
  const std::vector<std::string> jalvArgs = {"jalv", "-n", "quellin-lv2", "-x", "-l", stateDir, lv2test::Uri};
  signal(SIGPIPE, SIG_IGN);  // a jalv that ended is the test's to report, not a signal

  // The test's own client wires the graph and counts the server's xruns.
  hostdrivers::JackClient watch;
  std::string error;
  ASSERT_TRUE(lv2test::OpenWatch(watch, jack.Name, &error)) << error << jack.Jackd.Log();
  // A run during which the server had xruns (on a busy machine an idle jalv sees them too) is
  // made again, as a user on a shared machine would, up to six runs in all (a run takes about a
  // second); the run kept is one without any. Each run has a jalv of its own, started from the
  // saved state: a stop typed at the console does not show at the plug-in's ports (they keep the
  // finished run's progress and Done), so a Play typed after it could come before the plug-in saw
  // the stop, and start nothing.
  std::unique_ptr<hosttest::Background> jalv;
  std::string published;
  int64_t xruns = -1;
  for (int run = 1; run <= 6 && xruns != 0; ++run) {
    std::error_code ec;
    if (!published.empty()) fs::remove_all(published, ec);
    if (jalv) {
      jalv.reset();
      // The next jalv takes the same client name, free once the server has let the last one go.
      ASSERT_TRUE(hosttest::WaitFor(30, [&] { return watch.PortLatency("quellin-lv2:out", false) < 0; }))
          << "the last jalv's client stayed on the server";
    }
    jalv = std::make_unique<hosttest::Background>(jalvArgs, jack.Logs + "-jalv", env, true);
    ASSERT_TRUE(jalv->Started());
    ASSERT_TRUE(lv2test::WireJalv(watch, &error)) << error << jalv->Log();
    const int64_t before = watch.Xruns().Read(false).Count;
    ASSERT_TRUE(jalv->Send("play = 1\n"));
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((published = lv2test::PublishedRun(results)).empty() && std::chrono::steady_clock::now() < limit &&
           jalv->Running())
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    xruns = watch.Xruns().Read(false).Count - before;
    ASSERT_FALSE(published.empty()) << "no run published in " << results << "\n" << jalv->Log() << room.Log();
    std::printf("run %d: %lld xruns of the JACK server\n", run, static_cast<long long>(xruns));
  }

  std::string problem;
  const double db = lv2test::RoomErrorDb(published, kPeriod, &problem);
  ASSERT_TRUE(problem.empty()) << problem;
  std::printf("jalv on JACK (%s) at a %d-sample period: %.1f dB against the room, %lld xruns\n",
              realtime ? "real time" : "normal priority", kPeriod, db, static_cast<long long>(xruns));
  EXPECT_LT(db, -100.0);
  EXPECT_EQ(xruns, 0);
  watch.Close();
  EXPECT_TRUE(jalv->Running()) << jalv->Log();
}

}  // namespace
