// The simulated loopback returns exactly what was played, through each channel's impulse response
// and delayed by the reported round trip, in every pin word and both integer scales.
#include "AudioDriver.h"
#include "BlockConvolver.h"
#include "Loopback.h"
#include "PinWords.h"
#include "Room.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace quellin::hostdrivers;

namespace {

// Plays `played` through the loopback block by block and returns what every input received.
std::vector<std::vector<double>> RunThrough(Loopback& loop, const std::vector<double>& played) {
  const int b = loop.BlockLength();
  const PinWord word = loop.Config().Pins;
  std::vector<std::vector<double>> received(static_cast<size_t>(loop.InputChannels()));
  std::vector<double> block(static_cast<size_t>(b));
  for (size_t start = 0; start + static_cast<size_t>(b) <= played.size(); start += static_cast<size_t>(b)) {
    loop.BeginBlock();
    for (int c = 0; c < loop.InputChannels(); ++c) {
      PinFormat* pin = loop.InputPins()[c];
      EXPECT_EQ(pin->BlockLength, b);
      EXPECT_EQ(pin->Format, PinWordFormatBits(word));
      ReadWords(word, pin->Samples, static_cast<size_t>(b), block.data());
      received[static_cast<size_t>(c)].insert(received[static_cast<size_t>(c)].end(), block.begin(), block.end());
    }
    WriteWords(word, played.data() + start, static_cast<size_t>(b), loop.OutputPins()[0]->Samples);
    loop.EndBlock();
  }
  return received;
}

std::vector<double> Convolve(const std::vector<double>& x, const std::vector<double>& h, int delay) {
  std::vector<double> y(x.size(), 0.0);
  for (size_t t = 0; t < x.size(); ++t)
    for (size_t j = 0; j < h.size(); ++j) {
      const long k = static_cast<long>(t) - delay - static_cast<long>(j);
      if (k >= 0) y[t] += h[j] * x[static_cast<size_t>(k)];
    }
  return y;
}

std::vector<double> Signal(size_t n, double amplitude, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-amplitude, amplitude);
  std::vector<double> x(n);
  for (double& v : x) v = std::round(u(rng));  // whole numbers survive every word exactly
  return x;
}

}  // namespace

struct WordCase {
  PinWord Word;
  int SampleType;
};

class LoopbackWords : public ::testing::TestWithParam<WordCase> {};

// Two channels with different systems (a gain and delay, a short FIR), a round trip made of both
// latencies that is not a whole number of blocks.
TEST_P(LoopbackWords, ReturnsThePlayedSignalThroughEachChannel) {
  const WordCase wc = GetParam();
  LoopbackConfig config;
  config.BlockLength = 64;
  config.InputLatency = 50;
  config.OutputLatency = 27;
  config.SampleType = wc.SampleType;
  config.Pins = wc.Word;
  config.Responses = {{0.0, 0.0, 0.0, 0.5}, {0.25, -0.125, 0.5, 0.0, 0.0625}};
  Loopback loop(config);
  EXPECT_EQ(loop.RoundTrip(), 77);
  const double scale = wc.SampleType == 2 ? 2147483392.0 : 32768.0;
  EXPECT_EQ(loop.FullScale(), scale);
  const double amplitude = (wc.Word == PinWord::Int16 ? 32768.0 : scale) * 0.5;
  const auto played = Signal(64 * 20, amplitude, 7);
  const auto received = RunThrough(loop, played);
  // f32 words keep 24 bits; integer words round to the nearest step.
  const double tolerance = wc.Word == PinWord::Float32 ? amplitude * 2e-7 : (wc.Word == PinWord::Float64 ? 1e-6 : 0.5);
  for (size_t c = 0; c < 2; ++c) {
    const auto expected = Convolve(played, config.Responses[c], 77);
    for (size_t t = 0; t < expected.size(); ++t) ASSERT_NEAR(received[c][t], expected[t], tolerance) << "channel " << c << " t " << t;
  }
  EXPECT_EQ(loop.BlocksDone(), 20);
}

INSTANTIATE_TEST_SUITE_P(AllWords, LoopbackWords,
                         ::testing::Values(WordCase{PinWord::Float64, 1}, WordCase{PinWord::Float32, 1},
                                           WordCase{PinWord::Int32, 1}, WordCase{PinWord::Int16, 1},
                                           WordCase{PinWord::Float64, 2}, WordCase{PinWord::Float32, 2},
                                           WordCase{PinWord::Int32, 2}));

// A long response takes the partitioned path; it must agree with the plain convolution, also when
// the round trip is exactly one block.
TEST(Loopback, LongResponseMatchesPlainConvolution) {
  LoopbackConfig config;
  config.BlockLength = 100;
  config.InputLatency = 100;
  config.OutputLatency = 0;
  config.Responses = {BuiltinRoomResponse(0, 8000)};
  ASSERT_GT(config.Responses[0].size(), 300u);
  Loopback loop(config);
  const auto played = Signal(100 * 30, 16384.0, 3);
  const auto received = RunThrough(loop, played);
  const auto expected = Convolve(played, config.Responses[0], 100);
  for (size_t t = 0; t < expected.size(); ++t) ASSERT_NEAR(received[0][t], expected[t], 1e-7) << t;
}

// The input of the first block cannot hold anything played, and a round trip shorter than a block
// would need samples not yet played.
TEST(Loopback, RefusesConfigurationsThatCannotRun) {
  LoopbackConfig config;
  config.Responses = {{1.0}};
  config.BlockLength = 256;
  config.InputLatency = 100;
  config.OutputLatency = 100;
  EXPECT_THROW(Loopback{config}, std::invalid_argument);
  config.InputLatency = 156;
  EXPECT_NO_THROW(Loopback{config});
  config.Responses = {};
  EXPECT_THROW(Loopback{config}, std::invalid_argument);
  config.Responses.assign(9, {1.0});
  EXPECT_THROW(Loopback{config}, std::invalid_argument);
  config.Responses.assign(1, {1.0});
  config.BlockLength = 0;
  EXPECT_THROW(Loopback{config}, std::invalid_argument);
}

// 16-bit pins saturate instead of wrapping when the room returns more than full scale.
TEST(Loopback, IntegerPinsSaturate) {
  LoopbackConfig config;
  config.BlockLength = 8;
  config.InputLatency = 8;
  config.Pins = PinWord::Int16;
  config.Responses = {{4.0}};
  Loopback loop(config);
  const std::vector<double> played(16, 20000.0);
  const auto received = RunThrough(loop, played);
  for (size_t t = 8; t < 16; ++t) EXPECT_EQ(received[0][t], 32767.0);
  const std::vector<double> negative(16, -20000.0);
  Loopback loop2(config);
  const auto received2 = RunThrough(loop2, negative);
  for (size_t t = 8; t < 16; ++t) EXPECT_EQ(received2[0][t], -32768.0);
}

// The noise has the asked RMS relative to full scale, differs between channels, and is the same
// for the same seed.
TEST(Loopback, NoiseHasTheAskedLevel) {
  LoopbackConfig config;
  config.BlockLength = 512;
  config.InputLatency = 512;
  config.Responses = {{}, {}};
  config.NoiseDbfs = -40.0;
  Loopback loop(config);
  const auto received = RunThrough(loop, std::vector<double>(512 * 64, 0.0));
  for (const auto& channel : received) {
    double sum = 0.0;
    for (double v : channel) sum += v * v;
    const double dbfs = 10.0 * std::log10(sum / static_cast<double>(channel.size())) - 20.0 * std::log10(32768.0);
    EXPECT_NEAR(dbfs, -40.0, 0.2);
  }
  EXPECT_NE(received[0][0], received[1][0]);
  Loopback again(config);
  EXPECT_EQ(RunThrough(again, std::vector<double>(512, 0.0))[0][5], received[0][5]);
}

// The built-in room is the same every time, different per channel, starts with silence before the
// direct path, and its largest gain over frequency is 1.
TEST(Room, BuiltinRoomIsFixedAndBounded) {
  const Room a = BuiltinRoom(2, 48000);
  const Room b = BuiltinRoom(2, 48000);
  ASSERT_EQ(a.Responses.size(), 2u);
  EXPECT_EQ(a.Responses, b.Responses);
  EXPECT_NE(a.Responses[0], a.Responses[1]);
  EXPECT_EQ(a.Responses[0].size(), 4096u);
  EXPECT_EQ(a.Responses[0][0], 0.0);
  // Largest gain over frequency, on a grid four times finer than the response's own bins.
  const auto& h = a.Responses[0];
  const size_t bins = 4 * h.size();
  double peak = 0.0;
  for (size_t k = 0; k <= bins / 2; ++k) {
    double re = 0.0, im = 0.0;
    const double w = 6.283185307179586 * static_cast<double>(k) / static_cast<double>(bins);
    for (size_t i = 0; i < h.size(); ++i) {
      re += h[i] * std::cos(w * static_cast<double>(i));
      im -= h[i] * std::sin(w * static_cast<double>(i));
    }
    peak = std::max(peak, std::hypot(re, im));
  }
  EXPECT_LE(peak, 1.0 + 1e-9);
  EXPECT_GT(peak, 0.95);
}

TEST(Room, MissingWavFileIsAClearError) {
  Room room;
  std::string error;
  EXPECT_FALSE(LoadRoomWav("no-such-room.wav", 1, 48000, &room, &error));
  EXPECT_NE(error.find("no-such-room.wav"), std::string::npos);
}

// A room file of one channel serves every input; its samples are the taps as they stand.
TEST(Room, MonoWavFeedsEveryInput) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("quellin-room-mono-" + std::to_string(getpid()) + ".wav")).string();
  const std::vector<double> taps = {0.0, 0.5, -0.25, 0.125};
  SF_INFO info{};
  info.samplerate = 44100;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_DOUBLE;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
  sf_writef_double(f, taps.data(), static_cast<sf_count_t>(taps.size()));
  sf_close(f);
  Room room;
  std::string error;
  ASSERT_TRUE(LoadRoomWav(path, 3, 44100, &room, &error)) << error;
  ASSERT_EQ(room.Responses.size(), 3u);
  for (const auto& r : room.Responses) EXPECT_EQ(r, taps);
  EXPECT_FALSE(LoadRoomWav(path, 3, 48000, &room, &error)) << "the file's rate must be the measurement's";
  std::filesystem::remove(path);
}

// The loopback times each processing call against its block: a call that takes longer (here every
// tenth sleeps 30 ms against blocks of 1024 samples at 48000 Hz, 21 ms) is noted at the stream's
// position; the other calls are not. Every position is kept, also beyond the first few: those of a
// run must not be lost to dropouts before it.
TEST(LoopbackDriver, NotesCallsLongerThanTheirBlock) {
  LoopbackConfig config;
  config.BlockLength = 1024;
  config.InputLatency = 1024;
  config.OutputLatency = 0;
  config.Responses = {{1.0}};
  LoopbackDriver driver(config, 48000);
  struct Count {
    std::atomic<int> Calls{0};
  } count;
  const auto call = [](void* context, PinFormat**, PinFormat**) {
    if (static_cast<Count*>(context)->Calls.fetch_add(1) % 10 == 9)
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
  };
  std::string error;
  ASSERT_TRUE(driver.Start(call, &count, &error)) << error;
  while (count.Calls.load() < 200) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  driver.Stop();
  const Dropouts d = driver.StreamDropouts();
  const int calls = count.Calls.load();
  EXPECT_FALSE(d.LostSamples);
  EXPECT_GE(d.Count, calls / 10);
  EXPECT_LE(d.Count, calls / 10 + 1);
  ASSERT_EQ(static_cast<int64_t>(d.At.size()), d.Count);
  for (size_t i = 0; i < d.At.size(); ++i) EXPECT_EQ(d.At[i], static_cast<int64_t>(1024 * (10 * i + 9))) << i;
}
