// End-to-end runs of the quellin-host program with the built plug-in: measurements on the
// simulated room, the session folder they leave, their session files evaluated again and reported
// on the plug-in's offline page, the parameter listing, and how bad arguments and failures end. The files are read here with code of the test's own, not the host's.
#include "RunProcess.h"

#include "Room.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using hosttest::Outcome;


namespace {

const std::string Host = QUELLIN_HOST_BIN;

// The folder of this process's runs; it goes, with whatever a failed test left in it, when the
// process ends.
struct ProcessFolder {
  fs::path Path = fs::temp_directory_path() / ("quellin-host-e2e-" + std::to_string(getpid()));
  ~ProcessFolder() {
    std::error_code ec;
    fs::remove_all(Path, ec);
  }
};

std::string TempFolder(const std::string& name) {
  static ProcessFolder folder;
  const fs::path p = folder.Path / name;
  fs::remove_all(p);
  fs::create_directories(p.parent_path());
  return p.string();
}

std::vector<uint8_t> Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<double> Doubles(const std::string& path) {
  const auto b = Bytes(path);
  std::vector<double> v(b.size() / 8);
  std::memcpy(v.data(), b.data(), v.size() * 8);
  return v;
}

int32_t IntAt(const std::vector<uint8_t>& b, size_t at) {
  int32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

// A WAV file of interleaved frames in the given sample format (SF_FORMAT_FLOAT, SF_FORMAT_DOUBLE).
void WriteWav(const std::string& path, int rate, int channels, int format, const std::vector<double>& frames) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | format;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
  sf_writef_double(f, frames.data(), static_cast<sf_count_t>(frames.size()) / channels);
  sf_close(f);
}

// A room of two channels in a WAV file of 64-bit floats: short, distinct responses.
std::vector<std::vector<double>> WriteWavRoom(const std::string& path, int rate) {
  std::vector<std::vector<double>> h(2, std::vector<double>(300, 0.0));
  h[0][40] = 0.6;
  h[0][97] = -0.25;
  h[1][55] = 0.45;
  h[1][56] = 0.2;
  for (int i = 120; i < 300; ++i) {
    h[0][i] = 0.05 * std::exp(-(i - 120) / 40.0) * std::sin(0.3 * i);
    h[1][i] = 0.04 * std::exp(-(i - 120) / 60.0) * std::cos(0.17 * i);
  }
  std::vector<double> frames(600);
  for (int i = 0; i < 300; ++i) {
    frames[2 * i] = h[0][i];
    frames[2 * i + 1] = h[1][i];
  }
  WriteWav(path, rate, 2, SF_FORMAT_DOUBLE, frames);
  return h;
}

// The error lines of the summary, per channel.
std::vector<double> SummaryErrors(const std::string& out) {
  std::vector<double> e;
  const std::regex line("error (-?[0-9.]+) dB against the room");
  for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator(); ++it)
    e.push_back(std::stod((*it)[1]));
  return e;
}

// What a run left beside its folder under the folder's hidden name: its private folder.
std::vector<std::string> LeftBeside(const std::string& dir) {
  std::vector<std::string> left;
  const std::string hidden = "." + fs::path(dir).filename().string() + ".";
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(fs::path(dir).parent_path(), ec))
    if (e.path().filename().string().rfind(hidden, 0) == 0) left.push_back(e.path().string());
  return left;
}

// The names in a folder, sorted.
std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The names a whole session folder of C channels (first index 0) holds.
std::vector<std::string> SessionNames(int channels) {
  std::vector<std::string> names = {"info.ses", "output.f64"};
  for (int c = 0; c < channels; ++c) {
    names.push_back("input_ch" + std::to_string(c) + ".f64");
    names.push_back(channels == 1 ? "IR.f64" : "IR_ch" + std::to_string(c) + ".f64");
  }
  std::sort(names.begin(), names.end());
  return names;
}

// True when the folder holds exactly one whole session: the files its info.ses promises, with
// the sizes it promises.
bool WholeSession(const std::string& dir, int channels, int irLength) {
  const auto info = Bytes(dir + "/info.ses");
  if (info.size() != 116 || IntAt(info, 24) != channels || IntAt(info, 40) != irLength) return false;
  if (Names(dir) != SessionNames(channels)) return false;
  const auto record = static_cast<uintmax_t>(IntAt(info, 108)) * 8;
  for (int c = 0; c < channels; ++c) {
    if (fs::file_size(dir + "/input_ch" + std::to_string(c) + ".f64") != record) return false;
    const std::string ir = channels == 1 ? "IR.f64" : "IR_ch" + std::to_string(c) + ".f64";
    if (fs::file_size(dir + "/" + ir) != static_cast<uintmax_t>(irLength) * 8) return false;
  }
  return fs::file_size(dir + "/output.f64") == static_cast<uintmax_t>(IntAt(info, 112)) * 8;
}

// A run's arguments, the status it must end with and a text its output must hold.
struct OutcomeCase {
  std::vector<std::string> Args;
  int Status;
  const char* Says;
};

int CountLines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

struct Case {
  const char* Name;
  std::vector<std::string> Args;
  int Channels;
  int Signal;  // 0 MLS, 1 sweep
  int SampleType;
  bool IntegerPins;
  bool WavRoom;
  int Block;
  double MaxErrorDb;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.Name; }

class Measure : public ::testing::TestWithParam<Case> {};

// One measurement per case: the impulse responses in the folder match the room within the
// stated error, the summary states that error, and info.ses, output.f64 and the input files have
// the sizes and contents of the run.
TEST_P(Measure, ResponseMatchesTheRoomAndTheFolderIsComplete) {
  const Case& c = GetParam();
  const std::string dir = TempFolder(c.Name);
  std::vector<std::string> args = {Host, "measure", "--out", dir, "--no-progress", "--block", std::to_string(c.Block)};
  args.insert(args.end(), c.Args.begin(), c.Args.end());
  std::vector<std::vector<double>> truth;
  if (c.WavRoom) {
    const std::string wav = dir + "-room.wav";
    truth = WriteWavRoom(wav, 48000);
    args.insert(args.end(), {"--room", wav});
  } else {
    for (int ch = 0; ch < c.Channels; ++ch) truth.push_back(quellin::hostdrivers::BuiltinRoomResponse(ch, 48000));
  }
  const Outcome o = hosttest::Run(args);
  ASSERT_EQ(o.Status, 0) << o.Out << o.Err;

  // info.ses: the key and the header of this run.
  const auto info = Bytes(dir + "/info.ses");
  ASSERT_EQ(info.size(), 116u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(info.data())), "QUELLIN_SES_NUM");
  EXPECT_EQ(IntAt(info, 16), c.SampleType);
  EXPECT_EQ(IntAt(info, 20), 48000);
  EXPECT_EQ(IntAt(info, 24), c.Channels);
  EXPECT_EQ(IntAt(info, 28), c.Signal);
  const int silence = IntAt(info, 32), stimulus = IntAt(info, 36), irLength = IntAt(info, 40);
  const int latency = IntAt(info, 44);
  EXPECT_EQ(latency, 2 * c.Block) << "the default latency is the host's round trip";
  EXPECT_EQ(IntAt(info, 48), c.Block);
  if (c.Signal == 1) EXPECT_EQ(stimulus, IntAt(info, 72) * IntAt(info, 76));
  else EXPECT_EQ(stimulus, IntAt(info, 68) * IntAt(info, 64));
  const int record = std::max(c.Block, silence + latency + stimulus);
  EXPECT_EQ(IntAt(info, 108), record);
  EXPECT_EQ(IntAt(info, 112), record);

  // output.f64: the played output, IoLatency later: silence, the stimulus, silence.
  const auto out = Doubles(dir + "/output.f64");
  ASSERT_EQ(out.size(), static_cast<size_t>(record));
  const double fullScale = c.SampleType == 2 ? 2147483392.0 : 32768.0;
  double gainDb = -6.0;
  for (size_t i = 0; i + 1 < c.Args.size(); ++i)
    if (c.Args[i] == "--output-gain") gainDb = std::stod(c.Args[i + 1]);
  const double amplitude = std::pow(10.0, gainDb / 20.0) * fullScale;
  const size_t start = static_cast<size_t>(latency + silence), end = start + static_cast<size_t>(stimulus);
  double before = 0.0, during = 0.0, after = 0.0;
  for (size_t i = 0; i < out.size(); ++i) {
    double& m = i < start ? before : i < end ? during : after;
    m = std::max(m, std::fabs(out[i]));
  }
  EXPECT_EQ(before, 0.0);
  EXPECT_EQ(after, 0.0);
  // A sweep made in the frequency domain overshoots the amplitude a little; the others never do.
  const bool frequencyDomain = std::find(c.Args.begin(), c.Args.end(), "freq") != c.Args.end();
  EXPECT_LE(during, amplitude * (frequencyDomain ? 1.5 : 1.0 + 1e-9));
  EXPECT_GT(during, amplitude * 0.5);

  const double scale = fullScale;
  const auto errors = SummaryErrors(o.Out);
  ASSERT_EQ(errors.size(), static_cast<size_t>(c.Channels)) << o.Out;
  for (int ch = 0; ch < c.Channels; ++ch) {
    const auto& h = truth[static_cast<size_t>(ch)];
    // Each input file holds the room's answer to the recorded output (the round trip equals the
    // latency, so the two line up sample for sample), up to the pins' word.
    const auto in = Doubles(dir + "/input_ch" + std::to_string(ch) + ".f64");
    ASSERT_EQ(in.size(), static_cast<size_t>(record));
    double sumAbs = 0.0;
    for (double v : h) sumAbs += std::fabs(v);
    const double tolerance = 2.0 + (c.IntegerPins ? sumAbs : 0.0) + fullScale * 1e-6;
    for (size_t k = start; k < std::min(in.size(), start + 1500); k += 7) {
      double expected = 0.0;
      for (size_t j = 0; j < h.size() && j <= k; ++j) expected += h[j] * out[k - j];
      ASSERT_NEAR(in[k], expected, tolerance) << "channel " << ch << " sample " << k;
    }
    // The impulse response against the room.
    const std::string irName = c.Channels == 1 ? "IR.f64" : "IR_ch" + std::to_string(ch) + ".f64";
    const auto ir = Doubles(dir + "/" + irName);
    ASSERT_EQ(ir.size(), static_cast<size_t>(irLength)) << irName;
    double error = 0.0, energy = 0.0;
    for (size_t i = 0; i < ir.size(); ++i) {
      const double t = i < h.size() ? h[i] : 0.0;
      error += (ir[i] / scale - t) * (ir[i] / scale - t);
      energy += t * t;
    }
    const double db = 10.0 * std::log10(error / energy);
    EXPECT_LT(db, c.MaxErrorDb) << irName;
    EXPECT_NEAR(errors[static_cast<size_t>(ch)], db, 0.06) << "the summary states the error";
  }
  fs::remove_all(dir);
}

const std::vector<std::string> ShortSweep = {"--sweep-length", "8192", "--initial-silence", "0.1"};
const std::vector<std::string> ShortMls = {"--signal", "mls", "--mls-order", "16", "--initial-silence", "0.1",
                                           "--ir-length", "4096"};

std::vector<std::string> With(std::vector<std::string> base, std::vector<std::string> more) {
  base.insert(base.end(), more.begin(), more.end());
  return base;
}

// Without the band-limiting filter the loopback is recovered down to the pins' word (f64 exactly);
// the filter costs the time-domain sweep about -35 to -50 dB on the built-in room; the MLS estimate
// (never filtered) is exact up to the pins' word (about -145 dB with f32, -186 dB with i32 and
// -79 dB with i16 at -18 dB).
INSTANTIATE_TEST_SUITE_P(
    Rooms, Measure,
    ::testing::Values(
        Case{"sweep_f64_16", With(ShortSweep, {"--pin-format", "f64", "--band-pass", "off"}), 1, 1, 1, false, false, 1024, -150.0},
        Case{"sweep_i32_32", With(ShortSweep, {"--pin-format", "i32", "--sample-type", "32", "--band-pass", "off"}), 1, 1, 2,
             true, false, 1024, -100.0},
        Case{"sweep_i16_16", With(ShortSweep, {"--pin-format", "i16"}), 1, 1, 1, true, false, 512, -45.0},
        Case{"sweep_f32_32", With(ShortSweep, {"--pin-format", "f32", "--sample-type", "32", "--sweep-domain", "freq"}),
             1, 1, 2, false, false, 256, -100.0},
        Case{"mls_f32_16", With(ShortMls, {"--pin-format", "f32"}), 1, 0, 1, false, false, 1024, -120.0},
        Case{"mls_i32_32", With(ShortMls, {"--pin-format", "i32", "--sample-type", "32"}), 1, 0, 2, true, false, 1024, -150.0},
        Case{"mls_i16_16", With(ShortMls, {"--pin-format", "i16", "--output-gain", "-18"}), 1, 0, 1, true, false, 1024, -60.0},
        Case{"wav2_sweep_f64", With(ShortSweep, {"--channels", "2", "--sweep-law", "lin", "--band-pass", "off"}), 2, 1, 1,
             false, true, 1024, -150.0},
        Case{"wav2_mls_i32_32", With(ShortMls, {"--channels", "2", "--pin-format", "i32", "--sample-type", "32"}), 2, 0, 2,
             true, true, 1024, -150.0},
        Case{"builtin2_sweep_f32", With(ShortSweep, {"--channels", "2", "--pin-format", "f32"}), 2, 1, 1, false, false,
             1024, -35.0}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.Name); });

// The first index numbers the per-channel files of the session folder; the latency the user
// gives moves the response later by what it leaves of the round trip.
TEST(MeasureFiles, FirstIndexAndLatency) {
  const std::string dir = TempFolder("index");
  const Outcome o = hosttest::Run({Host, "measure", "--out", dir, "--no-progress", "--channels", "2", "--first-index", "8",
                         "--latency", "1000", "--host-latency", "1024,0", "--sweep-length", "8192", "--initial-silence",
                         "0"});
  ASSERT_EQ(o.Status, 0) << o.Out << o.Err;
  for (const char* name : {"input_ch8.f64", "input_ch9.f64", "IR_ch8.f64", "IR_ch9.f64"})
    EXPECT_TRUE(fs::exists(dir + "/" + name)) << name;
  EXPECT_FALSE(fs::exists(dir + "/input_ch0.f64"));
  const auto ir = Doubles(dir + "/IR_ch8.f64");
  const auto h = quellin::hostdrivers::BuiltinRoomResponse(0, 48000);
  const auto peak = [](const std::vector<double>& v) {
    return std::max_element(v.begin(), v.end(), [](double a, double b) { return std::fabs(a) < std::fabs(b); }) -
           v.begin();
  };
  EXPECT_EQ(peak(ir), peak(h) + 24);
  const auto errors = SummaryErrors(o.Out);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_LT(errors[0], -40.0) << "the summary compares against the room moved by the same 24 samples";
  fs::remove_all(dir);
}

// An IR length above what one repetition allows is limited, and measure says so and why.
TEST(MeasureFiles, LimitedIrLengthIsNamed) {
  const std::string dir = TempFolder("irlimit");
  const Outcome o = hosttest::Run({Host, "measure", "--out", dir, "--no-progress", "--sweep-reps", "1", "--sweep-length",
                                   "4096", "--ir-length", "8192", "--initial-silence", "0"});
  ASSERT_EQ(o.Status, 0) << o.Out << o.Err;
  EXPECT_NE(o.Out.find("note: IR length limited to 2048 samples because one repetition of the sweep is 4096 samples, "
                       "and a response is at most half of one\n"),
            std::string::npos)
      << o.Out;
  EXPECT_EQ(Doubles(dir + "/IR.f64").size(), 2048u);
  fs::remove_all(dir);
}

// With --wav every channel's response is also a WAV file of 32-bit floats at the run's rate that
// libsndfile reads back as the raw file divided by the host's full scale.
// A WAV response read back by libsndfile: 32-bit floats, one channel at the rate, the raw
// file's samples over the full scale, and of a sweep's size.
void ExpectWavIsRawOverFullScale(const std::string& raw, const std::string& wav, int rate, double fullScale) {
  const auto ir = Doubles(raw);
  ASSERT_FALSE(ir.empty()) << raw;
  SF_INFO info{};
  SNDFILE* f = sf_open(wav.c_str(), SFM_READ, &info);
  ASSERT_NE(f, nullptr) << wav << ": " << sf_strerror(nullptr);
  EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  EXPECT_EQ(info.samplerate, rate);
  EXPECT_EQ(info.channels, 1);
  EXPECT_EQ(info.frames, static_cast<sf_count_t>(ir.size()));
  std::vector<float> samples(ir.size() + 1);
  EXPECT_EQ(sf_readf_float(f, samples.data(), static_cast<sf_count_t>(samples.size())),
            static_cast<sf_count_t>(ir.size()));
  sf_close(f);
  double peak = 0.0;
  for (size_t i = 0; i < ir.size(); ++i) {
    ASSERT_EQ(samples[i], static_cast<float>(ir[i] / fullScale)) << wav << " sample " << i;
    peak = std::max(peak, std::fabs(static_cast<double>(samples[i])));
  }
  EXPECT_GT(peak, 0.05) << "a sweep's response at full scale 1.0 keeps the room's size";
}

TEST(MeasureFiles, WavResponsesReadBackAsTheRawFilesOverFullScale) {
  struct WavCase {
    const char* Name;
    std::vector<std::string> Args;
    int Rate;
    double FullScale;
    std::vector<std::string> Files;  // raw responses
  };
  const WavCase cases[] = {
      {"wav_one", {"--rate", "44100"}, 44100, 32768.0, {"IR.f64"}},
      {"wav_two",
       {"--channels", "2", "--first-index", "3", "--sample-type", "32", "--pin-format", "i32", "--ir-length", "2048"},
       48000,
       2147483392.0,
       {"IR_ch3.f64", "IR_ch4.f64"}},
  };
  for (const WavCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string dir = TempFolder(c.Name);
    std::vector<std::string> args = {Host, "measure", "--out", dir, "--no-progress", "--wav", "--sweep-length", "4096",
                                     "--initial-silence", "0"};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    const Outcome o = hosttest::Run(args);
    ASSERT_EQ(o.Status, 0) << o.Out << o.Err;
    for (const std::string& raw : c.Files) {
      const std::string wavName = raw.substr(0, raw.size() - 4) + ".wav";
      EXPECT_NE(o.Out.find(wavName), std::string::npos) << o.Out;
      ExpectWavIsRawOverFullScale(dir + "/" + raw, dir + "/" + wavName, c.Rate, c.FullScale);
    }
    fs::remove_all(dir);
  }

  // The WAV files are written into the private folder with the session and published with it: a
  // folder in their way in an old --out is replaced with the rest.
  const std::string dir = TempFolder("wav_blocked");
  fs::create_directories(dir + "/IR.wav");
  const Outcome o = hosttest::Run({Host, "measure", "--out", dir, "--no-progress", "--wav", "--sweep-length", "4096",
                                   "--initial-silence", "0", "--replace"});
  EXPECT_EQ(o.Status, 0) << o.Out << o.Err;
  EXPECT_TRUE(fs::is_regular_file(dir + "/IR.wav"));
  EXPECT_TRUE(LeftBeside(dir).empty());
  fs::remove_all(dir);
}

// --session saves the run through the plug-in's own session writer: the file has the session
// file's layout and holds exactly what a run with the session folder leaves in its files (the
// loopback without noise repeats a run sample for sample): the header, every input, the output,
// the responses, the channels' calibration offsets (0 dB) and the full scale.
TEST(MeasureFiles, SessionFileHoldsWhatTheSessionFolderHolds) {
  const std::vector<std::string> run = {"--no-progress", "--channels", "2", "--sweep-length", "4096",
                                        "--initial-silence", "0.05", "--ir-length", "1024"};
  const std::string folderRun = TempFolder("ses_folder"), fileRun = TempFolder("ses_file");
  // A cache of their own: both processes plan from the same wisdom, whatever another process
  // saves to the shared one meanwhile.
  const std::string cache = TempFolder("ses_cache");
  const std::vector<std::string> env = {"XDG_CACHE_HOME=" + cache};
  std::vector<std::string> args = {Host, "measure", "--out", folderRun};
  args.insert(args.end(), run.begin(), run.end());
  Outcome o = hosttest::Run(args, 120.0, env);
  ASSERT_EQ(o.Status, 0) << o.Out << o.Err;
  const std::string ses = fileRun + "-meas";  // the plug-in's dialog adds the extension
  args = {Host, "measure", "--out", fileRun, "--session", ses};
  args.insert(args.end(), run.begin(), run.end());
  o = hosttest::Run(args, 120.0, env);
  ASSERT_EQ(o.Status, 0) << o.Out << o.Err;
  EXPECT_NE(o.Out.find(ses + ".ses, the plug-in's session file: 2 channels"), std::string::npos) << o.Out;

  std::vector<uint8_t> expected(16, 0);
  std::memcpy(expected.data(), "QUELLIN_SES", 11);
  const auto info = Bytes(folderRun + "/info.ses");
  ASSERT_EQ(info.size(), 116u);
  expected.insert(expected.end(), info.begin() + 16, info.end());
  for (const char* name : {"input_ch0.f64", "input_ch1.f64", "output.f64", "IR_ch0.f64", "IR_ch1.f64"}) {
    const auto b = Bytes(folderRun + "/" + name);
    ASSERT_FALSE(b.empty()) << name;
    expected.insert(expected.end(), b.begin(), b.end());
  }
  const double tail[3] = {0.0, 0.0, 32768.0};
  const auto* t = reinterpret_cast<const uint8_t*>(tail);
  expected.insert(expected.end(), t, t + sizeof tail);
  const auto got = Bytes(ses + ".ses");
  ASSERT_EQ(got.size(), expected.size());
  EXPECT_TRUE(got == expected);
  EXPECT_EQ(Bytes(fileRun + "/IR_ch1.f64"), Bytes(folderRun + "/IR_ch1.f64"));
  EXPECT_FALSE(fs::exists(fileRun + "/info.ses")) << "the plug-in's own saving writes no session folder";
  fs::remove_all(folderRun);
  fs::remove_all(fileRun);
  fs::remove_all(cache);
  fs::remove(ses + ".ses");
}

// The room's white noise reaches the measurement at the level asked for: 20 dB more noise costs
// the sweep's response 20 dB of its error against the room.
TEST(MeasureFiles, NoiseRaisesTheErrorByItsLevel) {
  std::vector<double> errors;
  for (const char* noise : {"-60", "-40"}) {
    const std::string dir = TempFolder(std::string("noise") + noise);
    const Outcome o = hosttest::Run({Host, "measure", "--out", dir, "--no-progress", "--sweep-length", "8192",
                                     "--initial-silence", "0.1", "--band-pass", "off", "--noise-dbfs", noise});
    ASSERT_EQ(o.Status, 0) << o.Out << o.Err;
    const auto e = SummaryErrors(o.Out);
    ASSERT_EQ(e.size(), 1u) << o.Out;
    errors.push_back(e[0]);
    fs::remove_all(dir);
  }
  EXPECT_LT(errors[0], -35.0);
  EXPECT_NEAR(errors[1] - errors[0], 20.0, 2.0);
}

// A host project keeps the plug-in's settings: a run restores them and saves them again, and the
// parameter listing shows them.
TEST(MeasureFiles, ProjectRestoresTheSettings) {
  const std::string dir = TempFolder("project");
  const std::string project = dir + ".qhp";
  fs::remove(project);
  Outcome o = hosttest::Run({Host, "measure", "--out", dir, "--no-progress", "--project", project, "--channels", "3",
                   "--sweep-length", "4096", "--ir-length", "1024", "--initial-silence", "0"});
  ASSERT_EQ(o.Status, 0) << o.Out << o.Err;
  ASSERT_TRUE(fs::exists(project));
  fs::remove_all(dir);
  o = hosttest::Run({Host, "measure", "--out", dir, "--no-progress", "--project", project});
  ASSERT_EQ(o.Status, 0) << o.Out << o.Err;
  const auto info = Bytes(dir + "/info.ses");
  ASSERT_EQ(info.size(), 116u);
  EXPECT_EQ(IntAt(info, 24), 3);
  EXPECT_EQ(IntAt(info, 40), 1024);
  EXPECT_EQ(IntAt(info, 72), 4096);
  EXPECT_EQ(SummaryErrors(o.Out).size(), 3u);
  o = hosttest::Run({Host, "params", "--project", project});
  ASSERT_EQ(o.Status, 0) << o.Err;
  EXPECT_TRUE(std::regex_search(o.Out, std::regex("\\n +3  Input Channel +int +yes +3\\n"))) << o.Out;
  EXPECT_TRUE(std::regex_search(o.Out, std::regex("mode 1 \\(Real Time Identification\\)"))) << o.Out;
  fs::remove_all(dir);
  fs::remove(project);
}

// The listing has the registration order the plug-in uses in each mode, and shows the read-only
// state parameter as disabled.
TEST(Params, ListsTheModesParametersInRegistrationOrder) {
  auto ids = [](const std::string& out) {
    std::vector<int> v;
    const std::regex row("\\n +([0-9]+)  ");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), row); it != std::sregex_iterator(); ++it)
      v.push_back(std::stoi((*it)[1]));
    return v;
  };
  Outcome o = hosttest::Run({Host, "params", "--mode", "1"});
  ASSERT_EQ(o.Status, 0) << o.Err;
  EXPECT_EQ(ids(o.Out), (std::vector<int>{24, 23, 20, 18, 14, 15, 16, 17, 19, 22, 9, 13, 12, 11, 21, 10, 2, 3, 8, 0, 1}));
  EXPECT_TRUE(std::regex_search(o.Out, std::regex("23  Identification State: Done +switch +no "))) << o.Out;
  EXPECT_TRUE(std::regex_search(o.Out, std::regex("10  Identification Signal +int +yes +Sweep \\(1\\)"))) << o.Out;
  o = hosttest::Run({Host, "params", "--mode", "2"});
  ASSERT_EQ(o.Status, 0) << o.Err;
  EXPECT_EQ(ids(o.Out), (std::vector<int>{24, 2, 3, 8, 0, 1}));
}

// Bad arguments end with one line on stderr and status 2, before anything is written.
TEST(MeasureErrors, BadArgumentsEndWithOneLineAndStatusTwo) {
  const std::string dir = TempFolder("bad");
  const std::string wav = TempFolder("room44k.wav");
  WriteWav(wav, 44100, 3, SF_FORMAT_FLOAT, {1.0, 0.5, 0.25});
  struct BadCase {
    std::vector<std::string> Args;
    const char* Says;
  };
  const BadCase cases[] = {
      {{"measure", "--out", dir, "--colour", "red"}, "unknown option --colour"},
      {{"measure", "--out", dir, "--signal", "sweep", "--rate", "0"}, "--rate"},
      {{"measure", "--out", dir, "--room", dir + "/no-such-room.wav"}, "no-such-room.wav"},
      {{"measure", "--out", dir, "--room", wav, "--channels", "3"}, "44100 Hz"},
      {{"measure", "--out", dir, "--room", wav, "--rate", "44100", "--channels", "2"}, "3 channels"},
      {{"measure", "--out", dir, "--block", "1024", "--host-latency", "100,100"}, "at least one block"},
      {{"measure", "--out", dir, "--session", dir + "/no-such-folder/x.ses"}, "no-such-folder does not exist"},
      {{"measure", "--out", dir, "--session", wav}, "exists (--replace replaces it)"},
      {{"measure"}, "--out"},
      {{"params", "--mode", "3"}, "--mode"},
      {{"room"}, "room --jack"},
      {{"frobnicate"}, "unknown command"},
      {{"params", "--project", fs::path(dir).parent_path().string()}, "is a folder, not a file"},
      {{"params", "--project", dir + "-none.qhp"}, "there is no project file"},
      {{"params", "--project", wav}, "is not a quellin-host project file"},
      {{"measure", "--out", dir, "--project", wav}, "is not a quellin-host project file"},
      {{"validate", "--only", "lifecylce"}, "no check \"lifecylce\" (the checks: lifecycle, parameters, state, processing"},
  };
  for (const BadCase& c : cases) {
    std::vector<std::string> args = {Host};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    const Outcome o = hosttest::Run(args);
    EXPECT_EQ(o.Status, 2) << c.Says << ": " << o.Err;
    EXPECT_EQ(CountLines(o.Err), 1) << o.Err;
    EXPECT_NE(o.Err.find(c.Says), std::string::npos) << o.Err;
    EXPECT_EQ(o.Out.find("results in"), std::string::npos);
  }
  EXPECT_FALSE(fs::exists(dir + "/info.ses"));
  fs::remove_all(dir);
  fs::remove(wav);
}

// Every command explains itself with --help and succeeds.
TEST(MeasureErrors, HelpForEveryCommand) {
  for (const char* command : {"measure", "offline", "report", "params", "room"}) {
    const Outcome o = hosttest::Run({Host, command, "--help"});
    EXPECT_EQ(o.Status, 0) << command;
    EXPECT_EQ(o.Out.rfind(std::string("usage: quellin-host ") + command, 0), 0u) << o.Out;
  }
  const Outcome o = hosttest::Run({Host, "--help"});
  EXPECT_EQ(o.Status, 0);
  EXPECT_NE(o.Out.find("measure"), std::string::npos);
}

// A folder that cannot be made or written into is a bad --out: status 2 before the run.
TEST(MeasureErrors, UnwritableFolderIsABadArgument) {
  const std::string base = TempFolder("unwritable");
  fs::create_directories(base);
  std::ofstream(base + "/plain-file") << "x";
  const Outcome o = hosttest::Run({Host, "measure", "--out", base + "/plain-file/session", "--no-progress"});
  EXPECT_EQ(o.Status, 2) << o.Err;
  EXPECT_EQ(CountLines(o.Err), 1) << o.Err;
  EXPECT_NE(o.Err.find("cannot create the folder"), std::string::npos) << o.Err;
  EXPECT_EQ(o.Out.find("results in"), std::string::npos);
  fs::remove_all(base);
}

// Every run ends. Settings whose stimulus is empty or cannot fit within the plug-in's 60 s are
// refused before the run with the reason (status 2); a silent stimulus shorter than a period,
// which once left the plug-in waiting for ever, completes; a run that outlasts its time limit
// fails (status 1) saying what it was doing, and leaves no folder.
TEST(MeasureErrors, EveryRunEnds) {
  const OutcomeCase cases[] = {
      {{"--rate", "200"}, 2, "cannot be played once within the plug-in's 60 s at 200 Hz"},
      {{"--rate", "1"}, 2, "cannot be played once"},
      {{"--rate", "300", "--sweep-length", "32768"}, 2, "cannot be played once"},
      {{"--signal", "silence", "--signal-length", "0"}, 2, "the stimulus is empty"},
      {{"--signal", "sweep", "--signal-length", "0"}, 2, "the stimulus is empty: sweep"},
      {{"--signal-length", "0.1"}, 2, "cannot be played once within the --signal-length of 0.1 s at 48000 Hz"},
      {{"--signal", "mls", "--signal-length", "0.5"}, 2, "does not fit the --signal-length of 0.5 s"},
      {{"--signal", "mls", "--mls-order", "12", "--rate", "50"}, 2, "does not fit the plug-in's 60 s at 50 Hz"},
      {{"--signal", "silence", "--signal-length", "0.01"}, 0, "session: info.ses"},
      {{"--rate", "300"}, 0, "session: info.ses"},
      {{"--channels", "8", "--sweep-length", "262144", "--timeout", "0.05"}, 1, "did not finish within 0.05 s, while recording ("},
  };
  for (const OutcomeCase& c : cases) {
    const std::string dir = TempFolder("ends");
    std::vector<std::string> args = {Host, "measure", "--out", dir, "--no-progress"};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    const Outcome o = hosttest::Run(args, 60.0);
    const std::string what = c.Args[0] + " " + c.Args[1];
    EXPECT_FALSE(o.TimedOut) << what;
    EXPECT_EQ(o.Status, c.Status) << what << ": " << o.Out << o.Err;
    EXPECT_NE((o.Out + o.Err).find(c.Says), std::string::npos) << what << ": " << o.Out << o.Err;
    if (c.Status != 0) {
      EXPECT_EQ(CountLines(o.Err), 1) << o.Err;
      EXPECT_FALSE(fs::exists(dir)) << what;
    }
    EXPECT_TRUE(LeftBeside(dir).empty()) << what;
    fs::remove_all(dir);
  }
}

// A --session run that fails (here by its time limit, while recording) leaves no session file,
// neither FILE.ses nor a private one beside it.
TEST(MeasureErrors, AFailedRunLeavesNoSessionFile) {
  const std::string dir = TempFolder("failed_session"), ses = dir + ".ses";
  const Outcome o = hosttest::Run({Host, "measure", "--out", dir, "--session", ses, "--no-progress", "--channels", "8",
                                   "--sweep-length", "262144", "--timeout", "0.05"},
                                  60.0);
  EXPECT_EQ(o.Status, 1) << o.Out << o.Err;
  EXPECT_NE(o.Err.find("did not finish"), std::string::npos) << o.Err;
  EXPECT_FALSE(fs::exists(ses));
  EXPECT_TRUE(LeftBeside(ses).empty()) << LeftBeside(ses).front();
  EXPECT_TRUE(LeftBeside(dir).empty()) << LeftBeside(dir).front();
}

// What --out may already be: nothing or an empty folder is taken; a folder with files is refused
// before the run (status 2, its files untouched) unless --replace is given, and then it holds the
// new session only, none of the old files beside it; a plain file is refused.
TEST(ResultFolders, ExistingTargets) {
  const std::vector<std::string> quick = {"--no-progress", "--sweep-length", "4096", "--initial-silence", "0",
                                          "--ir-length", "1024"};
  struct TargetCase {
    const char* Name;
    int OldChannels;  // a session of this many channels is there first; 0: an empty folder, -1: none, -2: a file
    bool Replace;
    int Status;
  };
  const TargetCase cases[] = {
      {"absent", -1, false, 0},       {"empty", 0, false, 0},       {"old2", 2, false, 2},
      {"old2_replaced", 2, true, 0},  {"absent_replace", -1, true, 0}, {"file", -2, true, 2},
  };
  for (const TargetCase& c : cases) {
    const std::string dir = TempFolder(std::string("target-") + c.Name);
    if (c.OldChannels == -2) std::ofstream(dir) << "x";
    if (c.OldChannels == 0) fs::create_directories(dir);
    if (c.OldChannels > 0) {
      std::vector<std::string> args = {Host, "measure", "--out", dir, "--channels", std::to_string(c.OldChannels)};
      args.insert(args.end(), quick.begin(), quick.end());
      ASSERT_EQ(hosttest::Run(args).Status, 0) << c.Name;
    }
    const auto before = Names(dir);
    std::vector<std::string> args = {Host, "measure", "--out", dir};
    args.insert(args.end(), quick.begin(), quick.end());
    if (c.Replace) args.push_back("--replace");
    const Outcome o = hosttest::Run(args);
    EXPECT_EQ(o.Status, c.Status) << c.Name << ": " << o.Out << o.Err;
    if (c.Status == 0) {
      EXPECT_TRUE(WholeSession(dir, 1, 1024)) << c.Name;
      EXPECT_NE(o.Out.find("results in " + dir + ":"), std::string::npos) << o.Out;
    } else {
      EXPECT_EQ(CountLines(o.Err), 1) << o.Err;
      if (c.OldChannels > 0) {
        EXPECT_NE(o.Err.find("--replace"), std::string::npos) << o.Err;
      }
      EXPECT_EQ(Names(dir), before) << c.Name << ": the old files stay as they were";
    }
    EXPECT_TRUE(LeftBeside(dir).empty()) << c.Name;
    fs::remove_all(dir);
  }
}

namespace {

// Two measurements started at once; their statuses and output (logs beside `base`, removed).
struct TwoRuns {
  int StatusA = -1, StatusB = -1;
  std::string OutA, ErrA, OutB, ErrB;
};

TwoRuns RunTwoAtOnce(const std::vector<std::string>& a, const std::vector<std::string>& b, const std::string& base) {
  TwoRuns r;
  const pid_t pa = hosttest::Spawn(a, base + "a.out", base + "a.err");
  const pid_t pb = hosttest::Spawn(b, base + "b.out", base + "b.err");
  bool timedOut = false;
  if (pa > 0) r.StatusA = hosttest::WaitFor(pa, 120, &timedOut);
  if (pb > 0) r.StatusB = hosttest::WaitFor(pb, 120, &timedOut);
  r.OutA = hosttest::ReadText(base + "a.out");
  r.ErrA = hosttest::ReadText(base + "a.err");
  r.OutB = hosttest::ReadText(base + "b.out");
  r.ErrB = hosttest::ReadText(base + "b.err");
  for (const char* log : {"a.out", "a.err", "b.out", "b.err"}) fs::remove(base + log);
  return r;
}

}  // namespace

// Two runs into one --out at the same time: one publishes its session, the other finds the
// target taken at its rename, fails with status 1 and names the folder that keeps its results.
// Neither folder mixes the two runs (they differ in channels and IR length).
TEST(ResultFolders, TwoRunsIntoOneFolder) {
  for (int round = 0; round < 3; ++round) {
    const std::string dir = TempFolder("twice");
    const std::string base = dir + "-log";
    auto args = [&](int channels, int irLength) {
      return std::vector<std::string>{Host, "measure", "--out", dir, "--no-progress", "--channels",
                                      std::to_string(channels), "--ir-length", std::to_string(irLength),
                                      "--sweep-length", "131072", "--sweep-reps", "2"};
    };
    const TwoRuns r = RunTwoAtOnce(args(2, 2048), args(3, 4096), base);
    ASSERT_EQ(std::min(r.StatusA, r.StatusB), 0) << r.ErrA << r.ErrB;
    ASSERT_EQ(std::max(r.StatusA, r.StatusB), 1) << r.ErrA << r.ErrB;
    const bool aWon = r.StatusA == 0;
    const std::string& loserErr = aWon ? r.ErrB : r.ErrA;
    EXPECT_EQ((aWon ? r.OutB : r.OutA).find("results in"), std::string::npos) << "the loser prints no results";
    EXPECT_TRUE(WholeSession(dir, aWon ? 2 : 3, aWon ? 2048 : 4096)) << "round " << round;
    const auto left = LeftBeside(dir);
    ASSERT_EQ(left.size(), 1u) << "the loser keeps its results beside the target";
    EXPECT_NE(loserErr.find("taken by another run"), std::string::npos) << loserErr;
    EXPECT_NE(loserErr.find(left[0]), std::string::npos) << loserErr << " names " << left[0];
    EXPECT_TRUE(WholeSession(left[0], aWon ? 3 : 2, aWon ? 4096 : 2048)) << "round " << round;
    fs::remove_all(left[0]);
    fs::remove_all(dir);
  }
}

// Two runs with one --session file at the same time (each into its own --out): the first to finish
// publishes its session file; the other finds the name taken at its rename, never replaces that
// file, fails with status 1 and names the private file that keeps its own session.
TEST(ResultFolders, TwoRunsIntoOneSessionFile) {
  const std::string base = TempFolder("twice_ses"), ses = base + ".ses";
  auto args = [&](const std::string& out, int channels) {
    return std::vector<std::string>{Host, "measure", "--out", out, "--session", ses, "--no-progress", "--channels",
                                    std::to_string(channels), "--sweep-length", "131072", "--sweep-reps", "2"};
  };
  const TwoRuns r = RunTwoAtOnce(args(base + "-a", 2), args(base + "-b", 3), base);
  fs::remove_all(base + "-a");
  fs::remove_all(base + "-b");
  ASSERT_EQ(std::min(r.StatusA, r.StatusB), 0) << r.ErrA << r.ErrB;
  ASSERT_EQ(std::max(r.StatusA, r.StatusB), 1) << r.ErrA << r.ErrB;
  const bool aWon = r.StatusA == 0;
  const std::string& loserErr = aWon ? r.ErrB : r.ErrA;
  EXPECT_NE(loserErr.find("was made by another run"), std::string::npos) << loserErr;
  const auto left = LeftBeside(ses);
  ASSERT_EQ(left.size(), 1u) << "the loser keeps its session beside the target";
  // In its private folder, under the target's name.
  const std::string keptFile = left[0] + "/" + fs::path(ses).filename().string();
  EXPECT_NE(loserErr.find(keptFile), std::string::npos) << loserErr << " names " << keptFile;
  // Three channels make the larger file: the target holds the winner's session, the kept one the
  // loser's.
  const auto won = fs::file_size(ses), kept = fs::file_size(keptFile);
  EXPECT_EQ(aWon, won < kept) << won << " " << kept;
  fs::remove_all(left[0]);
  fs::remove(ses);
}

// A file system that takes no more (a file-size limit below the recordings' size: each write past
// it fails as on a full disk) fails the run with status 1, and leaves neither the target nor the
// private folder; an old session in the target stays whole under --replace.
TEST(ResultFolders, FullFileSystem) {
  for (const bool old : {false, true}) {
    const std::string dir = TempFolder(old ? "full-old" : "full");
    const std::vector<std::string> run = {Host, "measure", "--out", dir, "--no-progress", "--ir-length", "1024",
                                          "--replace"};
    if (old) {
      ASSERT_EQ(hosttest::Run(run).Status, 0);
    }
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 200 * 1024;  // above the IR and the logs, below the 75200-sample recordings
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const Outcome o = hosttest::Run(run);
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(o.Status, 1) << o.Out << o.Err;
    EXPECT_NE(o.Err.find("input_ch0.f64"), std::string::npos) << o.Err;
    EXPECT_NE(o.Err.find("nothing was written to " + dir), std::string::npos) << o.Err;
    EXPECT_EQ(o.Out.find("results in"), std::string::npos) << o.Out;
    EXPECT_TRUE(LeftBeside(dir).empty());
    if (old) {
      EXPECT_TRUE(WholeSession(dir, 1, 1024)) << "the old session is untouched";
    } else {
      EXPECT_FALSE(fs::exists(dir));
    }
    fs::remove_all(dir);
  }
}

namespace {

// Sends `signal` to a spawned host and waits for it to end; its status and standard error (the
// logs beside `log` are removed). A host that does not end within a minute fails the test.
struct Stopped {
  int Status = -1;
  std::string Err;
};

Stopped StopAndWait(pid_t pid, int signal, const std::string& log) {
  kill(pid, signal);
  bool timedOut = false;
  Stopped s;
  s.Status = hosttest::WaitFor(pid, 60, &timedOut);
  s.Err = hosttest::ReadText(log + ".err");
  fs::remove(log + ".out");
  fs::remove(log + ".err");
  EXPECT_FALSE(timedOut);
  return s;
}

}  // namespace

// A stop signal (SIGINT, SIGTERM, a closed terminal's SIGHUP, SIGQUIT) while the run measures or
// saves stops it with 128 + the signal and leaves nothing
// under the target, nor a private folder beside it. A signal that comes after the session was
// published leaves that whole session (status 0); at least the measuring cases must be stopped.
TEST(ResultFolders, SignalsLeaveNothingHalfWritten) {
  struct SignalCase {
    int Signal;
    const char* When;  // the progress line after which the signal is sent
    bool MustStop;
  };
  const SignalCase cases[] = {{SIGINT, "measuring", true},
                              {SIGTERM, "measuring", true},
                              {SIGHUP, "measuring", true},
                              {SIGQUIT, "measuring", true},
                              {SIGINT, "saving", false},
                              {SIGTERM, "saving", false}};
  int stoppedWhileSaving = 0;
  for (const SignalCase& c : cases) {
    const std::string dir = TempFolder(std::string("signal-") + std::to_string(c.Signal) + "-" + c.When);
    const std::string log = dir + "-log";
    const pid_t pid = hosttest::Spawn({Host, "measure", "--out", dir, "--channels", "8", "--sweep-length", "262144",
                                       "--sweep-reps", "2"},
                                      log + ".out", log + ".err");
    ASSERT_GT(pid, 0);
    // A quick save can finish between two progress lines, so "done" ends the wait too: the
    // signal then comes after the session was published.
    const std::string line = std::string("% ") + c.When;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
      const std::string progress = hosttest::ReadText(log + ".err");
      if (progress.find(line) != std::string::npos || progress.find("% done") != std::string::npos ||
          std::chrono::steady_clock::now() >= deadline)
        break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const Stopped stopped = StopAndWait(pid, c.Signal, log);
    const int status = stopped.Status;
    const std::string& err = stopped.Err;
    EXPECT_TRUE(LeftBeside(dir).empty()) << c.When;
    if (status == 128 + c.Signal) {
      EXPECT_FALSE(fs::exists(dir)) << c.When;
      EXPECT_NE(err.find("nothing was written to --out"), std::string::npos) << err;
      if (!c.MustStop) ++stoppedWhileSaving;
    } else {
      EXPECT_FALSE(c.MustStop) << "status " << status << ": " << err;
      EXPECT_EQ(status, 0) << err;
      EXPECT_TRUE(WholeSession(dir, 8, 8192)) << c.When;
    }
    fs::remove_all(dir);
  }
  RecordProperty("stopped_while_saving", stoppedWhileSaving);
}

// A one-channel WAV room of 32-bit floats with one tap of the given gain at sample 40.
void WriteOneTapRoom(const std::string& path, double gain, double poison = 0.0) {
  std::vector<double> h(200, 0.0);
  h[40] = gain;
  h[150] += poison;
  WriteWav(path, 48000, 1, SF_FORMAT_FLOAT, h);
}

// Results are judged before they are called results: a muted stimulus, a response of zeros or one
// no closer to the room than silence fails (status 1) with its reason, the whole session still
// kept in --out; an input that reached full scale is a warning. Settings and rooms that could only
// give such results are refused before the run (status 2): noise above full scale, a WAV room with
// a sample that is not a number or with a data chunk shorter than its header says.
TEST(MeasureErrors, ResultsAreJudged) {
  const std::string rooms = TempFolder("judged-rooms");
  fs::create_directories(rooms);
  WriteOneTapRoom(rooms + "/silent.wav", 0.0);
  WriteOneTapRoom(rooms + "/loud.wav", 4.0);
  WriteOneTapRoom(rooms + "/nan.wav", 0.5, std::nan(""));
  WriteOneTapRoom(rooms + "/short.wav", 0.5);
  fs::resize_file(rooms + "/short.wav", fs::file_size(rooms + "/short.wav") - 100);
  const OutcomeCase cases[] = {
      {{"--output-gain", "-23.5"}, 1, "the stimulus was muted: output gain -23.5 dB is below -23 dB"},
      {{"--sweep-range", "1,1"}, 1, "channel 0: its impulse response is all zero"},
      {{"--room", rooms + "/silent.wav"}, 1, "channel 0: its impulse response is all zero"},
      {{"--noise-dbfs", "0"}, 1, "channel 0: its impulse response is no closer to the room than silence"},
      {{"--room", rooms + "/loud.wav", "--pin-format", "i16", "--output-gain", "0"}, 0,
       "warning: input clipped on channel 0"},
      {{"--noise-dbfs", "1e20"}, 2, "--noise-dbfs must be at most 0 dB"},
      {{"--room", rooms + "/nan.wav"}, 2, "has a sample that is not a finite number (frame 150, channel 0)"},
      {{"--room", rooms + "/short.wav"}, 2, "is damaged: its data chunk holds 700 bytes where its header says 800"},
  };
  for (const OutcomeCase& c : cases) {
    const std::string dir = TempFolder("judged");
    std::vector<std::string> args = {Host, "measure", "--out", dir, "--no-progress", "--sweep-length", "4096",
                                     "--initial-silence", "0.05"};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    const Outcome o = hosttest::Run(args);
    const std::string what = c.Args[0] + " " + c.Args[1];
    EXPECT_EQ(o.Status, c.Status) << what << ": " << o.Out << o.Err;
    EXPECT_NE((o.Out + o.Err).find(c.Says), std::string::npos) << what << ": " << o.Out << o.Err;
    EXPECT_EQ(o.Out.find("nan"), std::string::npos) << o.Out;
    EXPECT_EQ(o.Out.find("error 0.0 dB"), std::string::npos) << o.Out;
    if (c.Status == 1) {
      EXPECT_EQ(CountLines(o.Err), 1) << o.Err;
      EXPECT_EQ(o.Out.find("results in"), std::string::npos) << o.Out;
      EXPECT_NE(o.Out.find("session in " + dir + ", not a valid measurement"), std::string::npos) << o.Out;
      EXPECT_TRUE(WholeSession(dir, 1, 2048)) << what;
    }
    if (c.Status == 2) {
      EXPECT_FALSE(fs::exists(dir)) << what;
    }
    fs::remove_all(dir);
  }
  fs::remove_all(rooms);
}

}  // namespace

namespace {

// Relative difference of two responses: the largest sample difference over the largest sample.
double RelativeDifference(const std::vector<double>& a, const std::vector<double>& b) {
  double diff = 0.0, peak = 0.0;
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    diff = std::max(diff, std::fabs(a[i] - b[i]));
    peak = std::max(peak, std::fabs(a[i]));
  }
  return peak > 0.0 ? diff / peak : 1.0;
}

// A measurement of `channels` on the built-in room, kept as the plug-in's session file.
std::string MeasuredSession(const std::string& name, const std::vector<std::string>& settings) {
  const std::string dir = TempFolder(name);
  std::vector<std::string> args = {Host, "measure", "--out", dir, "--no-progress", "--session", dir + ".ses"};
  args.insert(args.end(), settings.begin(), settings.end());
  const Outcome o = hosttest::Run(args);
  EXPECT_EQ(o.Status, 0) << o.Out << o.Err;
  return dir + ".ses";
}

}  // namespace

// `offline` evaluates a measured session again on the plug-in's offline page. Given the IO latency
// one recorded block above the run's (the offline analysis starts a block before its latency),
// it starts where the real-time run did and gives its responses; with the run's own latency it
// starts a block early, which an average over unequal periods shows. Another IR length gives
// responses of that length; a length beyond the recording's limit is noted and limited.
TEST(Offline, ReevaluationStartsWhereTheRunDid) {
  const std::string session = MeasuredSession(
      "off_run", {"--channels", "2", "--sweep-length", "4096", "--initial-silence", "0.05", "--average", "0.5"});
  const std::string measured = session.substr(0, session.size() - 4);
  const auto header = Bytes(session);
  ASSERT_GE(header.size(), 116u);
  const int latency = IntAt(header, 44), block = IntAt(header, 48);
  ASSERT_EQ(2048, latency) << "the default host latency is two blocks";
  ASSERT_EQ(1024, block);

  const std::string same = TempFolder("off_same");
  Outcome o = hosttest::Run({Host, "offline", session, "--latency", std::to_string(latency + block), "--wav", "--out", same});
  ASSERT_EQ(o.Status, 0) << o.Out << o.Err;
  EXPECT_NE(o.Out.find("IO latency 3072"), std::string::npos) << o.Out;
  EXPECT_EQ(Names(same), (std::vector<std::string>{"IR_ch0.f64", "IR_ch0.wav", "IR_ch1.f64", "IR_ch1.wav"}));
  for (const char* ch : {"IR_ch0", "IR_ch1"}) {
    SCOPED_TRACE(ch);
    const auto realTime = Doubles(measured + "/" + ch + ".f64");
    const auto offline = Doubles(same + "/" + ch + ".f64");
    ASSERT_EQ(realTime.size(), 2048u);
    ASSERT_EQ(offline.size(), realTime.size());
    EXPECT_LT(RelativeDifference(realTime, offline), 1e-9);
    ExpectWavIsRawOverFullScale(same + "/" + ch + ".f64", same + "/" + ch + ".wav", 48000, 32768.0);
  }

  const std::string early = TempFolder("off_early");
  o = hosttest::Run({Host, "offline", session, "--out", early});
  ASSERT_EQ(o.Status, 0) << o.Out << o.Err;
  EXPECT_GT(RelativeDifference(Doubles(measured + "/IR_ch0.f64"), Doubles(early + "/IR_ch0.f64")), 1e-6);

  const std::string shorter = TempFolder("off_short");
  o = hosttest::Run({Host, "offline", session, "--latency", "3072", "--ir-length", "512", "--out", shorter});
  ASSERT_EQ(o.Status, 0) << o.Out << o.Err;
  EXPECT_EQ(Doubles(shorter + "/IR_ch0.f64").size(), 512u);
  EXPECT_EQ(Doubles(shorter + "/IR_ch1.f64").size(), 512u);
  EXPECT_NE(o.Out.find("IR length 512"), std::string::npos) << o.Out;

  // A 4096-sample sweep allows at most 2048.
  const std::string limited = TempFolder("off_limit");
  o = hosttest::Run({Host, "offline", session, "--ir-length", "8192", "--out", limited});
  ASSERT_EQ(o.Status, 0) << o.Out << o.Err;
  EXPECT_NE(o.Out.find("note: IR length limited to 2048 samples because one repetition of the sweep is 4096 samples"),
            std::string::npos)
      << o.Out;
  EXPECT_EQ(Doubles(limited + "/IR_ch0.f64").size(), 2048u);
}

// A single sweep's session holds the recording that went on for the IR length after the sweep;
// `offline`, started where the run cut (one block above the run's latency), deconvolves it to the
// run's response.
TEST(Offline, SingleSweepSessionEvaluatesToTheRunsResponse) {
  const std::string session = MeasuredSession(
      "off_single", {"--sweep-reps", "1", "--sweep-length", "8192", "--ir-length", "4096", "--initial-silence", "0.05"});
  const std::string measured = session.substr(0, session.size() - 4);
  const auto header = Bytes(session);
  ASSERT_GE(header.size(), 116u);
  const int silence = IntAt(header, 32), latency = IntAt(header, 44), block = IntAt(header, 48);
  EXPECT_EQ(IntAt(header, 108), silence + latency + 8192 + 4096) << "the recording goes on for the IR length";
  const std::string out = TempFolder("off_single_out");
  const Outcome o = hosttest::Run({Host, "offline", session, "--latency", std::to_string(latency + block), "--out", out});
  ASSERT_EQ(o.Status, 0) << o.Out << o.Err;
  const auto realTime = Doubles(measured + "/IR.f64");
  const auto offline = Doubles(out + "/IR.f64");
  ASSERT_EQ(realTime.size(), 4096u);
  ASSERT_EQ(offline.size(), realTime.size());
  EXPECT_LT(RelativeDifference(realTime, offline), 1e-9);
}

// A session file the plug-in cannot load ends `offline` with one line naming the file and why,
// status 1, and neither DIR nor a private folder beside it.
TEST(Offline, DamagedSessionFilesLeaveNothing) {
  const std::string good = MeasuredSession("off_good", {"--sweep-length", "4096", "--initial-silence", "0.05"});
  const auto bytes = Bytes(good);
  ASSERT_GT(bytes.size(), 1000u);
  auto with = [&](size_t at, int32_t value) {
    auto b = bytes;
    std::memcpy(b.data() + at, &value, 4);
    return b;
  };
  auto withDouble = [&](size_t at, double value) {
    auto b = bytes;
    std::memcpy(b.data() + at, &value, 8);
    return b;
  };
  auto keyed = [&](const char* key) {
    auto b = bytes;
    std::memset(b.data(), 0, 16);
    std::memcpy(b.data(), key, std::strlen(key));
    return b;
  };
  struct Damage {
    const char* Name;
    std::vector<uint8_t> Bytes;
    const char* Why;
  };
  const std::string text = "Sample Rate = 48000\n";
  const Damage cases[] = {
      {"truncated", std::vector<uint8_t>(bytes.begin(), bytes.end() - 8), "bytes where its counts give"},
      {"header_only", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 60), "shorter than a session header"},
      {"folder_key", keyed("QUELLIN_SES_NUM"), "key QUELLIN_SES"},
      {"foreign", std::vector<uint8_t>(text.begin(), text.end()), "shorter than a session header"},
      {"nine_channels", with(24, 9), "a channel count of 9"},
      {"no_channels", with(24, 0), "a channel count of 0"},
      {"huge_record", with(108, 1 << 30), "bytes where its counts give"},
      {"negative_ir", with(40, -16), "a negative count"},
      {"no_rate", with(20, 0), "a sample rate of 0 Hz"},
      {"unknown_stimulus", with(28, 7), "a stimulus code of 7"},
      {"latency_beyond", with(44, 1 << 30), "an IO latency of 1073741824"},
      {"empty", {}, "0 bytes"},
      // Values the plug-in never records, which used to be evaluated as if they were possible.
      {"average_negative", withDouble(52, -1.0), "an average factor of -1"},
      {"average_two", withDouble(52, 2.0), "an average factor of 2"},
      {"average_48000", withDouble(52, 48000.0), "an average factor of 48000"},
      {"sample_type_7", with(16, 7), "a host sample type of 7"},
      {"sample_type_negative", with(16, -1), "a host sample type of -1"},
      {"rate_31", with(20, 31), "sweep limits of 10 and 24000 Hz at 31 Hz"},
      {"sweep_as_silence", with(28, 4), "said to record silence, but its played output is not silent"},
  };
  for (const Damage& d : cases) {
    SCOPED_TRACE(d.Name);
    const std::string file = TempFolder(std::string("dmg_") + d.Name) + ".ses";
    {
      std::ofstream out(file, std::ios::binary);
      out.write(reinterpret_cast<const char*>(d.Bytes.data()), static_cast<std::streamsize>(d.Bytes.size()));
    }
    const std::string dir = TempFolder(std::string("dmg_out_") + d.Name);
    const Outcome o = hosttest::Run({Host, "offline", file, "--out", dir});
    EXPECT_EQ(o.Status, 1) << o.Out << o.Err;
    EXPECT_NE(o.Err.find(file), std::string::npos) << o.Err;
    EXPECT_NE(o.Err.find(d.Why), std::string::npos) << o.Err;
    EXPECT_EQ(std::count(o.Err.begin(), o.Err.end(), '\n'), 1) << o.Err;
    EXPECT_FALSE(fs::exists(dir));
    EXPECT_TRUE(LeftBeside(dir).empty());
  }
  // Options that do not fit the session are bad arguments.
  const Outcome o = hosttest::Run({Host, "offline", good, "--out", TempFolder("off_args"), "--average", "2"});
  EXPECT_EQ(o.Status, 2) << o.Err;
}

// `offline` calls no wrong result a success: a session whose stimulus was muted, is all zero or
// missing, and settings that leave only a fragment of the stimulus period after the latency and
// the silence, end with status 1 and the reason, before anything is written.
TEST(Offline, ResultsAreJudgedAsMeasureJudgesThem) {
  const std::string good = MeasuredSession("off_judged", {});
  const std::string mutedDir = TempFolder("off_muted");
  const Outcome m = hosttest::Run({Host, "measure", "--out", mutedDir, "--no-progress", "--session", mutedDir + ".ses",
                                   "--output-gain", "-24"});
  ASSERT_EQ(m.Status, 1) << "measure refuses a muted run: " << m.Err;
  const auto bytes = Bytes(good);
  const int channels = IntAt(bytes, 24), inputs = IntAt(bytes, 108), outputs = IntAt(bytes, 112);
  const size_t output = 116 + 8 * static_cast<size_t>(channels) * inputs;
  ASSERT_GT(bytes.size(), output + 8 * static_cast<size_t>(outputs));
  auto zero = bytes;
  std::fill(zero.begin() + static_cast<std::ptrdiff_t>(output), zero.begin() + static_cast<std::ptrdiff_t>(output + 8 * outputs), 0);
  auto missing = bytes;  // no output recording at all, its count 0
  missing.erase(missing.begin() + static_cast<std::ptrdiff_t>(output), missing.begin() + static_cast<std::ptrdiff_t>(output + 8 * outputs));
  std::memset(missing.data() + 112, 0, 4);
  auto write = [](const std::string& name, const std::vector<uint8_t>& b) {
    const std::string file = TempFolder(name) + ".ses";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    return file;
  };
  struct Case {
    const char* Name;
    std::vector<std::string> Args;
    const char* Why;
  };
  const Case cases[] = {
      {"muted", {mutedDir + ".ses"}, "played sweep is silent (muted"},
      {"zero_stimulus", {write("off_zero", zero)}, "played sweep is silent"},
      {"missing_stimulus", {write("off_missing", missing)}, "played sweep is missing"},
      {"fragment", {good, "--initial-silence", "1.5"}, "leave 2176 samples of the recording"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string dir = TempFolder(std::string("off_judged_") + c.Name);
    std::vector<std::string> args = {Host, "offline"};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    args.insert(args.end(), {"--out", dir});
    const Outcome o = hosttest::Run(args);
    EXPECT_EQ(o.Status, 1) << o.Out << o.Err;
    EXPECT_NE(o.Err.find(c.Why), std::string::npos) << o.Err;
    EXPECT_NE(o.Err.find("nothing was written to " + dir), std::string::npos) << o.Err;
    EXPECT_FALSE(fs::exists(dir));
    EXPECT_TRUE(LeftBeside(dir).empty());
  }
  // The same session with the whole period after the silence is a result.
  const Outcome o = hosttest::Run({Host, "offline", good, "--initial-silence", "0.5", "--out", TempFolder("off_judged_ok")});
  EXPECT_EQ(o.Status, 0) << o.Err;
}

// A stop signal while `offline` evaluates: status 128 + the signal, and neither DIR nor the
// private folder beside it (or, had the evaluation ended first, a whole result).
TEST(Offline, SignalsLeaveNothing) {
  const std::string ses = MeasuredSession("off_signal", {"--channels", "8", "--sweep-length", "262144"});
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    const std::string dir = TempFolder("off_signal_out"), log = dir + "-log";
    const pid_t pid = hosttest::Spawn({Host, "offline", ses, "--out", dir}, log + ".out", log + ".err");
    ASSERT_GT(pid, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (LeftBeside(dir).empty() && !fs::exists(dir) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const Stopped stopped = StopAndWait(pid, signal, log);
    const int status = stopped.Status;
    const std::string& err = stopped.Err;
    EXPECT_TRUE(LeftBeside(dir).empty()) << err;
    if (status == 128 + signal) {
      EXPECT_FALSE(fs::exists(dir));
      EXPECT_NE(err.find("nothing was written to --out"), std::string::npos) << err;
    } else {
      EXPECT_EQ(status, 0) << err;
    }
    fs::remove_all(dir);
  }
  fs::remove(ses);
}

// `report` prints the page's report: a sweep session's and an MLS session's, line for line; its
// export writes the stimulus as the session holds it and the inputs one file per channel.
TEST(Report, SweepAndMlsSessions) {
  const std::string sweep = MeasuredSession("rep_sweep", {"--sweep-length", "16384", "--ir-length", "8192"});
  Outcome o = hosttest::Run({Host, "report", sweep});
  ASSERT_EQ(o.Status, 0) << o.Err;
  EXPECT_EQ(o.Out,
            "Sample Rate = 48000\nInput Channel = 1\nStimulus Length = 49152 (1.024 s)\n"
            "IO Latency = 2048 (0.043 s)\nInitial Silence = 24000 (0.500 s)\nIR length = 8192 (0.171 s)\n"
            "Recording Total Time = 1.567 s\nStimulus: LOG-SWEEP\ncreated in Time domain: [10.0 - 24000.0]Hz\n"
            "length = 16384 (0.341 s)\n");

  const std::string mls = MeasuredSession(
      "rep_mls", {"--signal", "mls", "--mls-order", "14", "--mls-reps", "3", "--channels", "2", "--initial-silence", "0.1"});
  o = hosttest::Run({Host, "report", mls});
  ASSERT_EQ(o.Status, 0) << o.Err;
  EXPECT_EQ(o.Out,
            "Sample Rate = 48000\nInput Channel = 2\nStimulus Length = 49149 (1.024 s)\n"
            "IO Latency = 2048 (0.043 s)\nInitial Silence = 4800 (0.100 s)\nIR length = 8192 (0.171 s)\n"
            "Recording Total Time = 1.167 s\nStimulus: MLS\nOrder = 14\nlength = 16383 (0.341 s)\n"
            "repetitions = 3\n");

  const auto b = Bytes(mls);
  ASSERT_GE(b.size(), 116u);
  const int channels = IntAt(b, 24), inputs = IntAt(b, 108), outputs = IntAt(b, 112);
  const std::string dir = TempFolder("rep_export");
  fs::create_directories(dir);
  o = hosttest::Run({Host, "report", mls, "--export", "stimulus", "--out", dir + "/played.f64"});
  ASSERT_EQ(o.Status, 0) << o.Err;
  const auto played = Bytes(dir + "/played.f64");
  const size_t at = 116 + 8 * static_cast<size_t>(channels) * static_cast<size_t>(inputs);
  ASSERT_EQ(played.size(), 8u * static_cast<size_t>(outputs));
  EXPECT_TRUE(std::equal(played.begin(), played.end(), b.begin() + static_cast<std::ptrdiff_t>(at)));

  o = hosttest::Run({Host, "report", mls, "--export", "inputs", "--out", dir + "/rec.wav"});
  ASSERT_EQ(o.Status, 0) << o.Err;
  EXPECT_EQ(Names(dir), (std::vector<std::string>{"played.f64", "rec_ch0.wav", "rec_ch1.wav"}));
  for (const char* name : {"rec_ch0.wav", "rec_ch1.wav"}) {
    SF_INFO info{};
    SNDFILE* f = sf_open((dir + "/" + name).c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr) << name;
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    EXPECT_EQ(info.samplerate, 48000);
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.frames, inputs);
    sf_close(f);
  }
  // An export does not overwrite what is there unless asked.
  o = hosttest::Run({Host, "report", mls, "--export", "stimulus", "--out", dir + "/played.f64"});
  EXPECT_EQ(o.Status, 2) << o.Err;
  // An export that cannot be written whole (a file-size limit below the stimulus, as a full
  // disk) fails and leaves no file of it, neither under its name nor beside it.
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  small.rlim_cur = 64 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  o = hosttest::Run({Host, "report", mls, "--export", "stimulus", "--out", dir + "/cut.f64"});
  setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_EQ(o.Status, 1) << o.Out << o.Err;
  EXPECT_NE(o.Err.find("the export is incomplete"), std::string::npos) << o.Err;
  EXPECT_EQ(Names(dir), (std::vector<std::string>{"played.f64", "rec_ch0.wav", "rec_ch1.wav"}));
}

namespace {

// The next process ids the system will hand out, from a child of this one: a name made from a
// run's process id can be taken before the run starts.
std::vector<pid_t> NextPids(int count) {
  const pid_t probe = fork();
  if (probe == 0) _exit(0);
  waitpid(probe, nullptr, 0);
  std::vector<pid_t> pids;
  for (int i = 1; i <= count; ++i) pids.push_back(probe + i);
  return pids;
}

const std::string Precious = "precious: nothing may write here\n";

// A small, quick measurement.
std::vector<std::string> QuickRun(const std::string& out, std::vector<std::string> more = {}) {
  std::vector<std::string> args = {Host, "measure", "--out", out, "--no-progress", "--sweep-length", "4096",
                                   "--ir-length", "1024", "--initial-silence", "0"};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

}  // namespace

// The files a run makes beside the user's have names no one can take first: links placed under
// every name the next few hundred processes would have given the private session file, and
// under the project's old fixed temporary name, all lead to one file, which no run writes to.
TEST(ResultFolders, PrivateNamesCannotBeTakenFirst) {
  const std::string base = TempFolder("guess"), victim = base + "-victim", ses = base + ".ses",
                    project = base + ".qhp";
  std::ofstream(victim) << Precious;
  std::vector<std::string> links = {project + ".tmp"};
  for (const pid_t pid : NextPids(400))
    links.push_back(fs::path(ses).parent_path() / ("." + fs::path(ses).filename().string() + ".quellin-" + std::to_string(pid)));
  for (const std::string& link : links) fs::create_symlink(victim, link);
  const Outcome o = hosttest::Run(QuickRun(base, {"--session", ses, "--project", project}));
  EXPECT_EQ(o.Status, 0) << o.Err;
  EXPECT_EQ(hosttest::ReadText(victim), Precious);
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(ses)));
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(project)));
  for (const std::string& link : links) fs::remove(link);
  // Nothing else is left beside the files: no private folder, no temporary project.
  EXPECT_TRUE(LeftBeside(ses).empty());
  EXPECT_TRUE(LeftBeside(project).empty());

  // A project that is a link is followed: the file it names gets the new project, the link stays.
  const std::string real = base + "-real.qhp";
  fs::rename(project, real);
  fs::create_symlink(real, project);
  const auto before = fs::last_write_time(real);
  fs::remove_all(base);
  const Outcome again = hosttest::Run(QuickRun(base, {"--project", project, "--channels", "2"}));
  EXPECT_EQ(again.Status, 0) << again.Err;
  EXPECT_TRUE(fs::is_symlink(project));
  EXPECT_GE(fs::last_write_time(real), before);
  const Outcome params = hosttest::Run({Host, "params", "--project", project});
  EXPECT_TRUE(std::regex_search(params.Out, std::regex("\\n +3  Input Channel +int +yes +2\\n"))) << params.Out;
  for (const std::string& f : {victim, ses, project, real}) fs::remove(f);
  fs::remove_all(base);
}

// Inputs that are no regular files (a device that never ends, a FIFO that never opens) and
// outputs that could not be written after the run are bad arguments: status 2 with one line,
// at once, before anything is made.
TEST(MeasureErrors, InputsAndOutputsAreCheckedBeforeTheRun) {
  const std::string dir = TempFolder("checked"), fifo = dir + "-fifo", big = dir + "-big.qhp";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  {
    std::ofstream out(big, std::ios::binary);
    out << "QLNHPRJ1";
    const uint32_t count = 3u << 20;
    out.write(reinterpret_cast<const char*>(&count), 4);
    out << std::string(count, '\0');
  }
  struct Case {
    std::vector<std::string> Args;
    std::string Says;
  };
  const Case cases[] = {
      {{"measure", "--out", dir, "--project", "/dev/zero"}, "--project: /dev/zero is not a regular file"},
      {{"params", "--project", "/dev/zero"}, "--project: /dev/zero is not a regular file"},
      {{"measure", "--out", dir, "--project", fifo}, "is not a regular file"},
      {{"measure", "--out", dir, "--room", fifo}, "--room: " + fifo + " is not a regular file"},
      {{"measure", "--out", dir, "--project", big}, "is too large"},
      {{"measure", "--out", dir, "--plot", dir + "-none/x.png"}, "--plot: the folder"},
      {{"measure", "--out", dir, "--plot", fs::path(dir).parent_path().string()}, "--plot: "},
      {{"measure", "--out", dir, "--plot", "/proc/x.png"}, "--plot: cannot write into /proc"},
      {{"measure", "--out", dir, "--project", dir + "-none/p.qhp"}, "--project: the folder"},
      {{"measure", "--out", dir, "--mute", "on"}, "--mute on: a muted plug-in plays and records nothing"},
      {{"report", dir + ".ses", "--export", "inputs", "--out", dir + "-none/rec.wav"}, "--out: the folder"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {Host};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    const Outcome o = hosttest::Run(args, 20.0);
    EXPECT_EQ(o.Status, 2) << c.Says << ": " << o.Err;
    EXPECT_EQ(CountLines(o.Err), 1) << o.Err;
    EXPECT_NE(o.Err.find(c.Says), std::string::npos) << o.Err;
    EXPECT_FALSE(fs::exists(dir)) << c.Says;
    EXPECT_TRUE(LeftBeside(dir).empty()) << c.Says;
  }
  fs::remove(fifo);
  fs::remove(big);
}

// A project that mutes the plug-in is said at once, with the way out; with --mute off the run
// measures and the project is saved with what it ran with.
TEST(MeasureErrors, AMutingProjectIsSaidAtOnce) {
  const std::string dir = TempFolder("muting"), project = dir + ".qhp";
  ASSERT_EQ(hosttest::Run(QuickRun(dir, {"--project", project})).Status, 0);
  fs::remove_all(dir);
  auto bytes = Bytes(project);
  const size_t mute = 12 + 8;  // the state: Mode, InputChannels, then Mute
  ASSERT_GT(bytes.size(), mute + 4);
  ASSERT_EQ(IntAt(bytes, mute), 0);
  bytes[mute] = 1;
  std::ofstream(project, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  const auto started = std::chrono::steady_clock::now();
  Outcome o = hosttest::Run(QuickRun(dir, {"--project", project}));
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), 20.0);
  EXPECT_EQ(o.Status, 2) << o.Err;
  EXPECT_NE(o.Err.find("mutes the plug-in"), std::string::npos) << o.Err;
  EXPECT_NE(o.Err.find("--mute off"), std::string::npos) << o.Err;
  EXPECT_FALSE(fs::exists(dir));
  EXPECT_EQ(IntAt(Bytes(project), mute), 1) << "a refused run leaves the project as it was";
  o = hosttest::Run(QuickRun(dir, {"--project", project, "--mute", "off"}));
  EXPECT_EQ(o.Status, 0) << o.Err;
  EXPECT_EQ(IntAt(Bytes(project), mute), 0);
  fs::remove_all(dir);
  fs::remove(project);
}

// --replace replaces results only with a valid measurement: a run that fails leaves the old
// results in place and says where its own session is.
TEST(ResultFolders, AFailedRunKeepsTheResultsItWouldReplace) {
  const std::string dir = TempFolder("keep_old");
  ASSERT_EQ(hosttest::Run(QuickRun(dir)).Status, 0);
  const auto before = Bytes(dir + "/IR.f64");
  ASSERT_FALSE(before.empty());
  const Outcome o = hosttest::Run(QuickRun(dir, {"--replace", "--output-gain", "-24"}));
  EXPECT_EQ(o.Status, 1) << o.Err;
  EXPECT_NE(o.Err.find("the stimulus was muted"), std::string::npos) << o.Err;
  EXPECT_EQ(Bytes(dir + "/IR.f64"), before);
  const auto kept = LeftBeside(dir);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_NE(o.Err.find("is kept, this run's session is in " + kept[0]), std::string::npos) << o.Err;
  EXPECT_TRUE(WholeSession(kept[0], 1, 1024));
  fs::remove_all(kept[0]);
  // A valid run replaces them.
  EXPECT_EQ(hosttest::Run(QuickRun(dir, {"--replace", "--output-gain", "-12"})).Status, 0);
  EXPECT_NE(Bytes(dir + "/IR.f64"), before);
  EXPECT_TRUE(LeftBeside(dir).empty());
  fs::remove_all(dir);
}

// An --out that is a link to a folder is followed: the results go into the folder it names, the
// link stays, and the summary names where they are.
TEST(ResultFolders, ALinkedOutIsFollowed) {
  const std::string real = TempFolder("linked_real"), link = TempFolder("linked");
  fs::create_directories(real);
  fs::create_symlink(real, link);
  const Outcome o = hosttest::Run(QuickRun(link));
  EXPECT_EQ(o.Status, 0) << o.Err;
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_TRUE(WholeSession(real, 1, 1024));
  EXPECT_NE(o.Out.find("results in " + real + ":"), std::string::npos) << o.Out;
  EXPECT_TRUE(LeftBeside(real).empty());
  fs::remove(link);
  fs::remove_all(real);
}

// A value the plug-in clamps is noted, as every clamped option is.
TEST(MeasureFiles, AClampedInitialSilenceIsNoted) {
  const std::string dir = TempFolder("clamped");
  const Outcome o = hosttest::Run(QuickRun(dir, {"--initial-silence", "1e9"}));
  EXPECT_EQ(o.Status, 0) << o.Err;
  EXPECT_NE(o.Out.find("note: the plug-in took --initial-silence 1000000000 as 21.84533333"), std::string::npos) << o.Out;
  fs::remove_all(dir);
}
