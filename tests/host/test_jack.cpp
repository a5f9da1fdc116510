// A whole measurement through a real JACK server: jackd with the dummy backend, the simulated room
// as a JACK client of its own, and quellin-host measuring through it. The test starts a server of
// its own under a unique name and stops everything it started.
#include "RunProcess.h"

#include "Room.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string Host = QUELLIN_HOST_BIN;

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string rest = path ? path : "";
  while (!rest.empty()) {
    const auto colon = rest.find(':');
    const std::string dir = rest.substr(0, colon);
    if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    if (colon == std::string::npos) break;
    rest = rest.substr(colon + 1);
  }
  return false;
}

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

}  // namespace

// Wired to the ports at the graph's edge (here the dummy backend's sound card), the host reports
// the latencies JACK gives those ports, and the plug-in's default IO latency is their sum. The
// dummy card records silence: the session is kept whole, but a response of zeros fails the run.
TEST(Jack, EdgePortsGiveTheHostLatency) {
  if (!OnPath("jackd")) GTEST_SKIP() << "jackd is not installed";
  const std::string server = "quellin-test-" + std::to_string(getpid());
  const std::string logs = (fs::temp_directory_path() / server).string();
  const std::vector<std::string> env = {"JACK_NO_AUDIO_RESERVATION=1", "JACK_DEFAULT_SERVER=" + server};
  hosttest::Background jackd({"jackd", "-n", server, "-r", "-d", "dummy", "-r", "48000", "-p", "512"},
                             logs + "-jackd", env);
  ASSERT_TRUE(jackd.Started());
  const std::string dir = logs + "-edge";
  struct RemoveAtEnd {
    std::string Path;
    ~RemoveAtEnd() {
      std::error_code ec;
      fs::remove_all(Path, ec);
    }
  } removeDir{dir};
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
  const std::string server = "quellin-test-" + std::to_string(getpid());
  const std::string logs = (fs::temp_directory_path() / server).string();
  const std::vector<std::string> env = {"JACK_NO_AUDIO_RESERVATION=1", "JACK_DEFAULT_SERVER=" + server};
  hosttest::Background jackd({"jackd", "-n", server, "-r", "-d", "dummy", "-r", "48000", "-p", "1024"},
                             logs + "-jackd", env);
  ASSERT_TRUE(jackd.Started());
  if (OnPath("jack_wait")) {
    const auto ready = hosttest::Run({"jack_wait", "-w", "-t", "10"}, 15.0, env);
    ASSERT_EQ(ready.Status, 0) << "the JACK server did not come up: " << jackd.Log() << ready.Out << ready.Err;
  }
  hosttest::Background room({Host, "room", "--jack", "--server", server, "--channels", "2", "--wait", "10"},
                            logs + "-room", env);
  ASSERT_TRUE(room.Started());

  const std::string dir = logs + "-session";
  fs::remove_all(dir);
  struct RemoveAtEnd {
    std::string Path;
    ~RemoveAtEnd() {
      std::error_code ec;
      fs::remove_all(Path, ec);
    }
  } removeDir{dir};
  // The server decides the rate: asking for another one is a bad argument, not a quiet change.
  const auto wrongRate = hosttest::Run({Host, "measure", "--driver", "jack", "--server", server, "--rate", "44100",
                                        "--out", dir, "--no-progress"},
                                       30.0, env);
  EXPECT_EQ(wrongRate.Status, 2) << wrongRate.Out << wrongRate.Err;
  EXPECT_NE(wrongRate.Err.find("the JACK server runs at 48000 Hz"), std::string::npos) << wrongRate.Err;

  const auto o = hosttest::Run({Host, "measure", "--driver", "jack", "--server", server, "--connect-out",
                                "quellin-room:in", "--connect-in", "quellin-room:out_1,quellin-room:out_2",
                                "--channels", "2", "--sweep-length", "8192", "--initial-silence", "0.1", "--out", dir,
                                "--room", "builtin", "--no-progress", "--timeout", "60"},
                               90.0, env);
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
    const auto h = quellin::hostdrivers::BuiltinRoomResponse(c, 48000);
    double error = 0.0, energy = 0.0;
    for (size_t i = 0; i < ir.size(); ++i) {
      const double t = i < h.size() ? h[i] : 0.0;
      error += (ir[i] / 32768.0 - t) * (ir[i] / 32768.0 - t);
      energy += t * t;
    }
    const double db = 10.0 * std::log10(error / energy);
    EXPECT_LT(db, -35.0) << "channel " << c;
    // The host names the room the path goes through, and states the same error.
    const std::string says = "channel " + std::to_string(c) + ": IR_ch" + std::to_string(c) + ".f64";
    const auto line = o.Out.find(says);
    ASSERT_NE(line, std::string::npos) << o.Out;
    const auto at = o.Out.find("error ", line);
    ASSERT_NE(at, std::string::npos) << o.Out;
    EXPECT_NEAR(std::stod(o.Out.substr(at + 6)), db, 0.06) << o.Out;
    std::printf("channel %d: error %.1f dB against the room through JACK\n", c, db);
  }
  EXPECT_EQ(room.Stop(), 0) << "the room ends cleanly on SIGTERM: " << room.Log();
  jackd.Stop();
}
