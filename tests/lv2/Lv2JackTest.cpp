// The LV2 plug-in in Debian's jalv console host on a JACK server of the test's own (the dummy
// backend at a 256-sample period), wired to the simulated room as a JACK client: the settings and
// the results folder come from a state saved by lilv, the run is started by typing "play = 1" at
// jalv's console, and the saved responses match the room, with no xrun while it ran.
#include "JackServer.h"
#include "Lv2Host.h"

#include "JackClient.h"
#include "Results.h"
#include "Room.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace quellin;

constexpr int kPeriod = 256;

std::string PublishedRun(const std::string& results) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(results, ec))
    if (e.path().filename().string()[0] != '.') return e.path().string();
  return {};
}

TEST(Jack, JalvRunsAMeasurementThroughTheRoom) {
  if (!hosttest::OnPath("jackd") || !hosttest::OnPath("jalv")) GTEST_SKIP() << "jackd or jalv is not installed";
  const std::string dir = (fs::temp_directory_path() / ("quellin_lv2_jalv_" + std::to_string(getpid()))).string();
  const std::string results = dir + "/results", stateDir = dir + "/state";
  fs::remove_all(dir);
  for (const std::string& d : {results, stateDir, dir + "/scratch"}) fs::create_directories(d);
  struct Remove {
    std::string Path;
    ~Remove() {
      std::error_code ec;
      fs::remove_all(Path, ec);
    }
  } remove{dir};

  // The settings of the run as a saved state: JACK's round trip through the room is one period.
  {
    lv2test::World world;
    ASSERT_NE(world.Plugin(), nullptr);
    lv2test::Instance p(world, 48000, kPeriod);
    p.Set("mode", 1);
    p.Set("io_latency", kPeriod);
    p.Set("sweep_length", 8192);
    p.Set("initial_silence", 0.1f);
    p.Set("filter_ir", 0);
    p.SendResults(results);
    lv2test::Settle(p);
    LilvState* state = lv2test::Snapshot(p, dir);
    ASSERT_NE(state, nullptr);
    lv2test::UridMap& m = lv2test::UridMap::Get();
    ASSERT_EQ(0, lilv_state_save(world.Lilv(), &m.MapFeature, &m.UnmapFeature, state, nullptr, stateDir.c_str(),
                                 "state.ttl"));
    lilv_state_free(state);
  }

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
  hosttest::Background jalv({"jalv", "-n", "quellin-lv2", "-x", "-l", stateDir, lv2test::Uri}, jack.Logs + "-jalv",
                            env, true);
  ASSERT_TRUE(jalv.Started());
  signal(SIGPIPE, SIG_IGN);  // a jalv that ended is the test's to report, not a signal

  // The test's own client wires the graph and counts the server's xruns.
  hostdrivers::JackClient watch;
  hostdrivers::JackClientOptions options;
  options.Server = jack.Name;
  options.ClientName = "quellin-test-watch";
  options.WaitSeconds = 10.0;
  std::string error;
  ASSERT_TRUE(watch.Open(options, &error)) << error;
  ASSERT_TRUE(watch.Activate([](void*, const float* const*, float* const*, int) {}, nullptr, &error)) << error;
  ASSERT_TRUE(watch.Connect("quellin-lv2:out", "quellin-room:in", 20.0, &error)) << error << jalv.Log();
  ASSERT_TRUE(watch.Connect("quellin-room:out", "quellin-lv2:in_1", 20.0, &error)) << error << jalv.Log();
  // A run during which the server had xruns (on a busy machine an idle jalv sees them too) is
  // made again, up to three runs in all; the run kept is one without any.
  std::string published;
  int64_t xruns = -1;
  for (int run = 1; run <= 3 && xruns != 0; ++run) {
    std::error_code ec;
    if (!published.empty()) fs::remove_all(published, ec);
    const int64_t before = watch.Xruns().Read(false).Count;
    ASSERT_TRUE(jalv.Send("play = 1\n"));
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((published = PublishedRun(results)).empty() && std::chrono::steady_clock::now() < limit && jalv.Running())
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    xruns = watch.Xruns().Read(false).Count - before;
    ASSERT_FALSE(published.empty()) << "no run published in " << results << "\n" << jalv.Log() << room.Log();
    ASSERT_TRUE(jalv.Send("play = 0\n")) << jalv.Log();
    std::printf("run %d: %lld xruns of the JACK server\n", run, static_cast<long long>(xruns));
    // The stop reaches the plug-in before the next Play.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }

  host::Expectation e;
  e.Channels = 1;
  e.FirstIndex = host::FirstInputIndex(published);
  e.IrLength = 4096;
  e.SampleRate = 48000;
  e.BlockLength = kPeriod;
  e.IoLatency = kPeriod;
  const host::FolderReport r = lv2test::CheckPublished(published, e);
  ASSERT_TRUE(r.Ok) << (r.Problems.empty() ? "" : r.Problems.front());
  const double db = host::ResponseErrorDb(r.Irs[0], host::ResponseScale(1, 32768.0, -6.0),
                                          hostdrivers::BuiltinRoomResponse(0, 48000), 0);
  std::printf("jalv on JACK (%s) at a %d-sample period: %.1f dB against the room, %lld xruns\n",
              realtime ? "real time" : "normal priority", kPeriod, db, static_cast<long long>(xruns));
  EXPECT_LT(db, -100.0);
  EXPECT_EQ(xruns, 0);
  watch.Close();
  EXPECT_TRUE(jalv.Running()) << jalv.Log();
}

}  // namespace
