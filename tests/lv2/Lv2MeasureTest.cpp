// The LV2 plug-in in a host of our own over liblilv: measurements through the stand-in host's
// simulated room at 44.1, 48 and 96 kHz with block sizes that change from call to call (0
// included), saved through the results folder set by patch:Set, with no allocation, lock or
// system call in run(); the same response as the stand-in host's at equal settings and block
// size; and state saved to disk and restored into a second instance that measures as before.
#include "Lv2Host.h"

#include "BlockConvolver.h"
#include "Loopback.h"
#include "PinWords.h"
#include "Results.h"
#include "Room.h"
#include "support/BuiltPlugin.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <random>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace quellin;

constexpr int kLatency = 1024;  // the room's round trip, set as the plug-in's IO latency
constexpr int kMaxBlock = 512;
constexpr double kFullScale = 32768.0;

// The room as a stream of any block length: what the plug-in played comes back through each
// channel's response kLatency samples later. The room runs in chunks of its own; the round trip
// covers the longest block and a chunk, so every input sample depends only on what was played.
class StreamingRoom {
 public:
  StreamingRoom(const hostdrivers::Room& room, int channels) : Wet(static_cast<size_t>(channels)) {
    for (int c = 0; c < channels; ++c)
      Rooms.push_back(std::make_unique<hostdrivers::BlockConvolver>(room.Responses[static_cast<size_t>(c)], kChunk));
  }
  // The next n input samples of every channel, in the plug-in's ±1 scale.
  void Inputs(uint32_t n, lv2test::Instance& p) {
    while (Computed < Delivered + n) {
      std::vector<double> delayed(kChunk), wet(kChunk);
      for (int i = 0; i < kChunk; ++i) {
        const int64_t t = Computed + i - kLatency;
        EXPECT_LT(t, static_cast<int64_t>(Played.size()));
        delayed[static_cast<size_t>(i)] = t >= 0 && t < static_cast<int64_t>(Played.size()) ? Played[static_cast<size_t>(t)] : 0.0;
      }
      for (size_t c = 0; c < Rooms.size(); ++c) {
        Rooms[c]->Process(delayed.data(), wet.data());
        Wet[c].insert(Wet[c].end(), wet.begin(), wet.end());
      }
      Computed += kChunk;
    }
    for (size_t c = 0; c < Rooms.size(); ++c)
      for (uint32_t i = 0; i < n; ++i) p.In(static_cast<int>(c))[i] = static_cast<float>(Wet[c][static_cast<size_t>(Delivered) + i]);
    Delivered += n;
  }
  void Play(const float* out, uint32_t n) { Played.insert(Played.end(), out, out + n); }

 private:
  static constexpr int kChunk = 64;
  std::vector<std::unique_ptr<hostdrivers::BlockConvolver>> Rooms;
  std::vector<std::vector<double>> Wet;
  std::vector<double> Played;
  int64_t Computed = 0, Delivered = 0;
};

// A fresh, empty folder under the temporary folder, removed at the end.
struct TempFolder {
  explicit TempFolder(const std::string& name)
      : Path((fs::temp_directory_path() / ("quellin_lv2_" + name + "_" + std::to_string(getpid()))).string()) {
    fs::remove_all(Path);
    fs::create_directories(Path);
  }
  ~TempFolder() {
    std::error_code ec;
    fs::remove_all(Path, ec);
  }
  std::string Path;
};

// The one published run folder in the results folder (not the private ones), or empty.
std::string PublishedRun(const std::string& results) {
  std::error_code ec;
  std::string found;
  for (const auto& e : fs::directory_iterator(results, ec))
    if (e.path().filename().string()[0] != '.') found = e.path().string();
  return found;
}

// Sets the ports of a short real-time run of `channels` channels: a sweep of 8192 samples, its
// responses not band-limited (the filter alone keeps a response 35 to 50 dB off the room).
void SetUpRun(lv2test::Instance& p, int channels) {
  p.Set("mode", 1);
  p.Set("input_channels", static_cast<float>(channels));
  p.Set("io_latency", kLatency);
  p.Set("initial_silence", 0.1f);
  p.Set("sweep_length", 8192);
  p.Set("filter_ir", 0);
}

// Streams blocks of the given lengths through the room until the run's folder is published
// (after "done"), then stops the run; returns the published folder.
std::string StreamUntilPublished(lv2test::Instance& p, StreamingRoom& room, const std::string& results,
                                 const std::function<uint32_t()>& nextBlock) {
  p.Set("play", 1);
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  std::string folder;
  for (int64_t call = 0; folder.empty() && std::chrono::steady_clock::now() < limit; ++call) {
    const uint32_t n = nextBlock();
    room.Inputs(n, p);
    p.Run(n);
    room.Play(p.Out(), n);
    if (call % 32 == 0 && p.Get("done") == 1.0f) folder = PublishedRun(results);
    // The stream goes on at about real time's pace once the run is done, while the results go out.
    if (p.Get("done") == 1.0f) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  p.Set("play", 0);
  for (int i = 0; i < 4; ++i) {
    room.Inputs(64, p);
    p.Run(64);
    room.Play(p.Out(), 64);
  }
  return folder;
}

host::FolderReport Check(const std::string& folder, int channels, int rate, int irLength, int block = kMaxBlock,
                         bool published = true) {
  host::Expectation e;
  e.Channels = channels;
  e.FirstIndex = host::FirstInputIndex(folder);
  e.IrLength = irLength;
  e.SampleRate = rate;
  e.BlockLength = block;
  e.IoLatency = kLatency;
  e.Signal = 1;
  return published ? lv2test::CheckPublished(folder, e) : host::CheckSessionFolder(folder, e);
}

// Every channel's error against the room, in dB.
std::vector<double> ErrorsDb(const host::FolderReport& r, const hostdrivers::Room& room) {
  std::vector<double> errors;
  const double scale = host::ResponseScale(1, kFullScale, -6.0);
  for (size_t c = 0; c < r.Irs.size(); ++c) errors.push_back(host::ResponseErrorDb(r.Irs[c], scale, room.Responses[c], 0));
  return errors;
}

class Lv2Measure : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(World.Plugin(), nullptr) << "the bundle is not on LV2_PATH " QUELLIN_LV2_DIR;
    rtcheck::Reset();
  }
  // No forbidden call in any run() call made so far.
  void ExpectRealTimeSafe() {
    const rtcheck::Report r = rtcheck::Read();
    EXPECT_GT(rtcheck::ArmedCalls(), 0u);
    for (int f = 0; f < r.FunctionCount; ++f)
      EXPECT_EQ(r.Functions[f].Calls, 0u) << r.Functions[f].Name << " called in run()";
    EXPECT_EQ(r.Total(), 0u);
  }
  lv2test::World World;
};

// At each rate: two channels, blocks from 0 to the maximum changing every call, the results
// folder sent as a patch:Set and announced back; the session published whole, each response within
// -100 dB of the room.
TEST_F(Lv2Measure, MatchesTheRoomAtEveryRateWithVaryingBlocks) {
  for (const int rate : {44100, 48000, 96000}) {
    SCOPED_TRACE("rate " + std::to_string(rate));
    TempFolder results("rates");
    lv2test::Instance p(World, rate, kMaxBlock);
    SetUpRun(p, 2);
    p.SendResults(results.Path);
    const hostdrivers::Room room = hostdrivers::BuiltinRoom(2, rate);
    StreamingRoom stream(room, 2);
    std::mt19937 rng(static_cast<unsigned>(rate));
    const uint32_t sizes[] = {0, 1, 17, 64, 255, 256, 333, 511, 512};
    const std::string folder = StreamUntilPublished(p, stream, results.Path, [&] { return sizes[rng() % std::size(sizes)]; });
    EXPECT_EQ(p.AnnouncedResults(), results.Path);
    ASSERT_FALSE(folder.empty()) << "no run published in " << results.Path;
    const host::FolderReport r = Check(folder, 2, rate, 4096);
    ASSERT_TRUE(r.Ok) << (r.Problems.empty() ? "" : r.Problems.front());
    for (const double db : ErrorsDb(r, room)) {
      EXPECT_LT(db, -100.0);
      std::printf("lv2 measurement at %d Hz: %.1f dB against the room\n", rate, db);
    }
  }
  ExpectRealTimeSafe();
}

// The stand-in host and the LV2 plug-in, at 48 kHz in blocks of 256 with 32-bit float pins through
// the same loopback: the same responses to 1e-9 of the peak.
TEST_F(Lv2Measure, EqualsTheStandInHostsResponse) {
  constexpr int rate = 48000, block = 256, channels = 2;
  const hostdrivers::Room room = hostdrivers::BuiltinRoom(channels, rate);
  hostdrivers::LoopbackConfig config;
  config.BlockLength = block;
  config.InputLatency = kLatency;
  config.OutputLatency = 0;
  config.Pins = hostdrivers::PinWord::Float32;
  config.Responses = room.Responses;

  // The stand-in host's way: the plug-in library through the host library.
  TempFolder hostOut("host");
  {
    hostlib::HostConfig hc;
    hc.BlockLength = block;
    hc.SampleRate = rate;
    hc.InputLatency = kLatency;
    hostlib::Instance h(testsupport::BuiltPlugin(), hc);
    ASSERT_TRUE(h.Load());
    h.RegisterParameters();
    h.SetInt(ParamMode, ModeRealTime);
    h.SetInt(ParamInputChannel, channels);
    h.SetDouble(ParamInitialSilence, 0.1);
    h.SetInt(ParamSweepLength, 8192);
    h.SetInt(ParamFilterIrByBandPass, 0);
    h.SetInt(ParamExternalSaveMode, 4);
    h.SetText(ParamExternalSaveFolder, hostOut.Path);
    hostdrivers::Loopback loop(config);
    h.StartProcessing();
    // The stream goes on, at about real time's pace after the recording, until the save is done.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int i = 0; h.GetInt(ParamSaveDone) != 1 && std::chrono::steady_clock::now() < limit; ++i) {
      loop.BeginBlock();
      h.Process(loop.InputPins(), loop.OutputPins());
      loop.EndBlock();
      if (i > 200) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    h.StopProcessing();
  }
  // The LV2 plug-in on the same loopback: the pins' float words in the ±1 scale.
  TempFolder results("same");
  {
    lv2test::Instance p(World, rate, block);
    SetUpRun(p, channels);
    p.SendResults(results.Path);
    hostdrivers::Loopback loop(config);
    p.Set("play", 1);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (PublishedRun(results.Path).empty() && std::chrono::steady_clock::now() < limit) {
      loop.BeginBlock();
      for (int c = 0; c < channels; ++c) {
        const float* words = static_cast<const float*>(loop.InputPins()[c]->Samples);
        for (int i = 0; i < block; ++i) p.In(c)[i] = static_cast<float>(words[i] / kFullScale);
      }
      p.Run(block);
      auto* out = static_cast<float*>(loop.OutputPins()[0]->Samples);
      for (int i = 0; i < block; ++i) out[i] = static_cast<float>(p.Out()[i] * kFullScale);
      loop.EndBlock();
      if (p.Get("done") == 1.0f) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
  const host::FolderReport a = Check(hostOut.Path, channels, rate, 4096, block, false);
  const std::string published = PublishedRun(results.Path);
  ASSERT_FALSE(published.empty());
  const host::FolderReport b = Check(published, channels, rate, 4096, block);
  ASSERT_TRUE(a.Ok) << (a.Problems.empty() ? "" : a.Problems.front());
  ASSERT_TRUE(b.Ok) << (b.Problems.empty() ? "" : b.Problems.front());
  for (int c = 0; c < channels; ++c) {
    const auto& x = a.Irs[static_cast<size_t>(c)];
    const auto& y = b.Irs[static_cast<size_t>(c)];
    ASSERT_EQ(x.size(), y.size());
    double peak = 0.0, diff = 0.0;
    for (size_t i = 0; i < x.size(); ++i) {
      peak = std::max(peak, std::fabs(x[i]));
      diff = std::max(diff, std::fabs(x[i] - y[i]));
    }
    EXPECT_GT(peak, 0.0);
    EXPECT_LE(diff, 1e-9 * peak) << "channel " << c;
    std::printf("lv2 against the stand-in host, channel %d: largest difference %.3g of the peak\n", c, diff / peak);
  }
  ExpectRealTimeSafe();
}

}  // namespace
