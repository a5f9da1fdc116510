// A whole measurement through a real JACK server: jackd with the dummy backend, the simulated room
// as a JACK client of its own, and quellin-host measuring through it. The test starts a server of
// its own under a unique name and stops everything it started.
#include "JackServer.h"
#include "RunProcess.h"
#include "VirtualServer.h"

#include "JackClient.h"
#include "Room.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

using hosttest::JackServer;
using hosttest::OnPath;
using hosttest::RoomReady;

const std::string Host = QUELLIN_HOST_BIN;

std::vector<double> Doubles(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<double> v(b.size() / 8);
  std::memcpy(v.data(), b.data(), v.size() * 8);
  return v;
}

int32_t IntAt(const std::string& path, size_t at) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  int32_t v = -1;
  if (b.size() >= at + 4) std::memcpy(&v, b.data() + at, 4);
  return v;
}

// A measured response (in the 16-bit scale) against the built-in room's channel, in dB of the
// room's energy.
double ErrorDb(const std::vector<double>& ir, int channel) {
  const auto h = quellin::hostdrivers::BuiltinRoomResponse(channel, 48000);
  double error = 0.0, energy = 0.0;
  for (size_t i = 0; i < ir.size(); ++i) {
    const double t = i < h.size() ? h[i] : 0.0;
    error += (ir[i] / 32768.0 - t) * (ir[i] / 32768.0 - t);
    energy += t * t;
  }
  return 10.0 * std::log10(error / energy);
}

// A folder of the test's that goes when the test ends.
struct RemoveAtEnd {
  std::string Path;
  ~RemoveAtEnd() {
    std::error_code ec;
    fs::remove_all(Path, ec);
  }
};

// A measurement whose recording the server's xruns broke fails on purpose (the host says so and
// how many there were); such a run tells nothing about the path, and a busy machine makes them
// now and then. It is made again, up to three runs in all, and only for that failure: any other
// outcome is the test's to judge.
hosttest::Outcome MeasureUnlessXruns(const std::vector<std::string>& args, const std::string& dir, double seconds,
                                     const std::vector<std::string>& env) {
  const std::regex xruns("the measurement failed: [0-9]+ xruns? of the JACK server during the recording");
  hosttest::Outcome o;
  for (int run = 1; run <= 3; ++run) {
    std::error_code ec;
    fs::remove_all(dir, ec);
    o = hosttest::Run(args, seconds, env);
    if (o.Status != 1 || !std::regex_search(o.Err, xruns)) break;
    std::printf("run %d of the measurement had xruns: %s", run, o.Err.c_str());
  }
  return o;
}

}  // namespace

// Wired to the ports at the graph's edge (here the dummy backend's sound card), the host reports
// the latencies JACK gives those ports, and the plug-in's default IO latency is their sum. The
// dummy card records silence: the session is kept whole, but a response of zeros fails the run.
TEST(Jack, EdgePortsGiveTheHostLatency) {
  if (!OnPath("jackd")) GTEST_SKIP() << "jackd is not installed";
  JackServer jack(512);
  const std::string& server = jack.Name;
  const std::string& logs = jack.Logs;
  const std::vector<std::string>& env = jack.Env;
  hosttest::Background& jackd = jack.Jackd;
  ASSERT_TRUE(jackd.Started());
  const std::string dir = logs + "-edge";
  RemoveAtEnd removeDir{dir};
  // The dummy card delays capture by one period and playback by two.
  const auto o = hosttest::Run({Host, "measure", "--driver", "jack", "--server", server, "--connect-out",
                                "system:playback_1", "--connect-in", "system:capture_1", "--sweep-length", "4096",
                                "--sweep-reps", "1", "--initial-silence", "0", "--out", dir, "--no-progress",
                                "--timeout", "30"},
                               45.0, env);
  ASSERT_EQ(o.Status, 1) << o.Out << o.Err << jackd.Log();
  EXPECT_NE(o.Err.find("channel 0: its impulse response is all zero"), std::string::npos) << o.Err;
  EXPECT_NE(o.Out.find("host latency 512+1024"), std::string::npos) << o.Out;
  EXPECT_EQ(IntAt(dir + "/info.ses", 44), 1536) << "the plug-in's IO latency";
  EXPECT_EQ(IntAt(dir + "/info.ses", 48), 512);
}

// Two channels of the built-in room, played and recorded through JACK: the measured responses
// match the room (as closely as the band-limiting filter allows, as on the loopback), one period
// of JACK's loop delay being the host's reported latency.
TEST(Jack, MeasurementThroughAJackServerMatchesTheRoom) {
  if (!OnPath("jackd")) GTEST_SKIP() << "jackd is not installed";
  JackServer jack(1024);
  const std::string& server = jack.Name;
  const std::string& logs = jack.Logs;
  const std::vector<std::string>& env = jack.Env;
  hosttest::Background& jackd = jack.Jackd;
  ASSERT_TRUE(jackd.Started());
  if (OnPath("jack_wait")) {
    const auto ready = hosttest::Run({"jack_wait", "-w", "-t", "10"}, 15.0, env);
    ASSERT_EQ(ready.Status, 0) << "the JACK server did not come up: " << jackd.Log() << ready.Out << ready.Err;
  }
  hosttest::Background room({Host, "room", "--jack", "--server", server, "--channels", "2", "--wait", "10"},
                            logs + "-room", env);
  ASSERT_TRUE(room.Started());
  ASSERT_TRUE(RoomReady(room, 30.0)) << room.Log() << jackd.Log();

  const std::string dir = logs + "-session";
  fs::remove_all(dir);
  RemoveAtEnd removeDir{dir};
  // The server decides the rate: asking for another one is a bad argument, not a quiet change.
  const auto wrongRate = hosttest::Run({Host, "measure", "--driver", "jack", "--server", server, "--rate", "44100",
                                        "--out", dir, "--no-progress"},
                                       30.0, env);
  EXPECT_EQ(wrongRate.Status, 2) << wrongRate.Out << wrongRate.Err;
  EXPECT_NE(wrongRate.Err.find("the JACK server runs at 48000 Hz"), std::string::npos) << wrongRate.Err;

  // Three sweeps band-limited as by default, then one sweep without the filter, which the
  // recording that goes on after it makes exact up to JACK's 32-bit float samples.
  const struct {
    std::vector<std::string> Args;
    double MaxErrorDb;
  } runs[] = {{{}, -35.0}, {{"--sweep-reps", "1", "--band-pass", "off"}, -100.0}};
  for (const auto& run : runs) {
    std::vector<std::string> args = {Host, "measure", "--driver", "jack", "--server", server, "--connect-out",
                                     "quellin-room:in", "--connect-in", "quellin-room:out_1,quellin-room:out_2",
                                     "--channels", "2", "--sweep-length", "8192", "--initial-silence", "0.1", "--out",
                                     dir, "--room", "builtin", "--no-progress", "--timeout", "60"};
    args.insert(args.end(), run.Args.begin(), run.Args.end());
    const std::string name = run.Args.empty() ? "three sweeps" : "one sweep";
    SCOPED_TRACE(name);
    const auto o = MeasureUnlessXruns(args, dir, 90.0, env);
    ASSERT_EQ(o.Status, 0) << o.Out << o.Err << room.Log() << jackd.Log();
    EXPECT_TRUE(room.Running()) << room.Log();

    std::ifstream infoFile(dir + "/info.ses", std::ios::binary);
    std::vector<char> info((std::istreambuf_iterator<char>(infoFile)), std::istreambuf_iterator<char>());
    ASSERT_EQ(info.size(), 116u);
    int32_t rate = 0, block = 0, latency = 0;
    std::memcpy(&rate, info.data() + 20, 4);
    std::memcpy(&latency, info.data() + 44, 4);
    std::memcpy(&block, info.data() + 48, 4);
    EXPECT_EQ(rate, 48000);
    EXPECT_EQ(block, 1024);
    EXPECT_EQ(latency, 1024);
    for (int c = 0; c < 2; ++c) {
      const auto ir = Doubles(dir + "/IR_ch" + std::to_string(c) + ".f64");
      ASSERT_EQ(ir.size(), 4096u);
      const double db = ErrorDb(ir, c);
      EXPECT_LT(db, run.MaxErrorDb) << "channel " << c;
      // The host names the room the path goes through, and states the same error.
      const std::string says = "channel " + std::to_string(c) + ": IR_ch" + std::to_string(c) + ".f64";
      const auto line = o.Out.find(says);
      ASSERT_NE(line, std::string::npos) << o.Out;
      const auto at = o.Out.find("error ", line);
      ASSERT_NE(at, std::string::npos) << o.Out;
      EXPECT_NEAR(std::stod(o.Out.substr(at + 6)), db, 0.06) << o.Out;
      std::printf("%s, channel %d: error %.1f dB against the room through JACK\n", name.c_str(), c, db);
    }
  }
  EXPECT_EQ(room.Stop(), 0) << "the room ends cleanly on SIGTERM: " << room.Log();
  jackd.Stop();
}

// Dropouts are counted: a client of the test that sleeps in its callback now and then makes the
// server miss its cycles (xruns); the measurement sees them, says how many and where in the
// recording, and fails, because its recording lost or repeated samples there.
TEST(Jack, XrunsFailTheMeasurement) {
  if (!OnPath("jackd")) GTEST_SKIP() << "jackd is not installed";
  JackServer jack(256);
  const std::string& server = jack.Name;
  const std::string& logs = jack.Logs;
  const std::vector<std::string>& env = jack.Env;
  hosttest::Background& jackd = jack.Jackd;
  ASSERT_TRUE(jackd.Started());
  hosttest::Background room({Host, "room", "--jack", "--server", server, "--wait", "10"}, logs + "-room", env);
  ASSERT_TRUE(room.Started());
  ASSERT_TRUE(RoomReady(room, 30.0)) << room.Log() << jackd.Log();

  // Every 16th cycle takes four periods (21 ms) instead of at most one.
  quellin::hostdrivers::JackClient sleeper;
  quellin::hostdrivers::JackClientOptions options;
  options.Server = server;
  options.ClientName = "quellin-test-sleeper";
  options.WaitSeconds = 10.0;
  std::string error;
  ASSERT_TRUE(sleeper.Open(options, &error)) << error << jackd.Log();
  static std::atomic<int64_t> cycles{0};
  const auto sleepy = [](void*, const float* const*, float* const*, int) {
    if (cycles.fetch_add(1) % 16 == 15) std::this_thread::sleep_for(std::chrono::milliseconds(21));
  };
  ASSERT_TRUE(sleeper.Activate(sleepy, nullptr, &error)) << error;

  const std::string dir = logs + "-session";
  RemoveAtEnd removeDir{dir};
  const auto o = hosttest::Run({Host, "measure", "--driver", "jack", "--server", server, "--connect-out",
                                "quellin-room:in", "--connect-in", "quellin-room:out", "--sweep-length", "8192",
                                "--initial-silence", "0.1", "--out", dir, "--room", "builtin", "--no-progress",
                                "--timeout", "60"},
                               90.0, env);
  sleeper.Close();
  EXPECT_GT(cycles.load(), 16) << "the sleeper ran";
  ASSERT_EQ(o.Status, 1) << o.Out << o.Err << jackd.Log();
  const std::regex said("the measurement failed: ([0-9]+) xruns? of the JACK server during the recording \\(near "
                        "samples? ([0-9]+)[^)]*\\): the recording lost or repeated samples there");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(o.Err, m, said)) << o.Err;
  std::printf("%s\n", m[0].str().c_str());
  EXPECT_GE(std::stoi(m[1]), 2) << o.Err;
  EXPECT_LT(std::stoll(m[2]), 8192 * 3 + 4800 + 1024) << "a position inside the recording";
  EXPECT_NE(o.Out.find("not a valid measurement"), std::string::npos) << o.Out;
  room.Stop();
  jackd.Stop();
}

// The window host runs on JACK as measure does: `gui --driver jack` under a virtual X server
// plays through the simulated room as a JACK client, at the server's rate and period (not the
// loopback's 1024), and saves a response that matches the room.
TEST(Jack, GuiMeasuresThroughAJackServerX11) {
  if (!OnPath("jackd")) GTEST_SKIP() << "jackd is not installed";
  if (!OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
  JackServer jack(512);
  const std::string& server = jack.Name;
  const std::vector<std::string>& env = jack.Env;
  ASSERT_TRUE(jack.Jackd.Started());
  hosttest::Background room({Host, "room", "--jack", "--server", server, "--wait", "10"}, jack.Logs + "-room", env);
  ASSERT_TRUE(room.Started());
  ASSERT_TRUE(RoomReady(room, 30.0)) << room.Log() << jack.Jackd.Log();
  VirtualServer display("1280x1024x24");
  ASSERT_FALSE(display.Name().empty()) << "no virtual X server";

  const std::string dir = jack.Logs + "-gui";
  RemoveAtEnd removeDir{dir};
  const auto o = hosttest::Run({Host, "gui", "--display", display.Name(), "--driver", "jack", "--server", server,
                                "--connect-out", "quellin-room:in", "--connect-in", "quellin-room:out",
                                "--sweep-length", "8192", "--initial-silence", "0.1", "--play", "--quit-when-done",
                                "--out", dir, "--replace"},
                               90.0, env);
  ASSERT_EQ(o.Status, 0) << o.Out << o.Err << room.Log() << jack.Jackd.Log();
  EXPECT_NE(o.Out.find("parameter 23 Identification State: Done = on"), std::string::npos) << o.Out;
  EXPECT_EQ(IntAt(dir + "/info.ses", 20), 48000) << "the sample rate";
  EXPECT_EQ(IntAt(dir + "/info.ses", 48), 512) << "the block length: the server's period";
  EXPECT_EQ(IntAt(dir + "/info.ses", 44), 512) << "the IO latency: JACK's loop through the room";
  const auto ir = Doubles(dir + "/IR.f64");
  ASSERT_EQ(ir.size(), 4096u);
  const double db = ErrorDb(ir, 0);
  EXPECT_LT(db, -35.0);
  std::printf("gui through JACK: error %.1f dB against the room\n", db);
  EXPECT_EQ(room.Stop(), 0) << room.Log();
}
