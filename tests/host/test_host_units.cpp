// The stand-in host's own pieces without the plug-in: its command lines, its check of a session
// folder, its error measure, its project file and its progress bar.
#include "HostRuntime.h"
#include "Options.h"
#include "Progress.h"
#include "Results.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace quellin::host;
namespace fs = std::filesystem;

namespace {

std::vector<char*> Argv(std::vector<std::string>& args) {
  std::vector<char*> v;
  for (auto& a : args) v.push_back(a.data());
  return v;
}

MeasureOptions Measure(std::vector<std::string> args) {
  args.insert(args.begin(), "measure");
  auto v = Argv(args);
  return ParseMeasure(static_cast<int>(v.size()), v.data());
}

std::string UsageMessage(std::vector<std::string> args) {
  try {
    Measure(std::move(args));
  } catch (const UsageError& e) {
    return e.what();
  }
  return "";
}

// A fresh folder per test.
struct TempDir {
  TempDir() {
    Path = fs::temp_directory_path() / ("quellin-host-unit-" + std::to_string(getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(Path);
    fs::create_directories(Path);
  }
  ~TempDir() { fs::remove_all(Path); }
  std::string File(const std::string& name) const { return (Path / name).string(); }
  fs::path Path;
};

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void PutInt(std::vector<uint8_t>& b, size_t at, int32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
}

// An info.ses as the plug-in writes it, for one run of the given shape.
std::vector<uint8_t> InfoFile(int channels, int silence, int stimulus, int irLength, int latency, int block, int record) {
  std::vector<uint8_t> b(SessionInfoBytes, 0);
  std::memcpy(b.data(), "QUELLIN_SES_NUM", 15);
  PutInt(b, 16, 1);
  PutInt(b, 20, 48000);
  PutInt(b, 24, channels);
  PutInt(b, 28, 1);
  PutInt(b, 32, silence);
  PutInt(b, 36, stimulus);
  PutInt(b, 40, irLength);
  PutInt(b, 44, latency);
  PutInt(b, 48, block);
  PutInt(b, 108, record);
  PutInt(b, 112, record);
  return b;
}

}  // namespace

// Every bad command line ends in a UsageError whose one line names the offending option.
TEST(Options, BadArgumentsNameTheirOption) {
  struct Case {
    std::vector<std::string> Args;
    const char* Names;
  };
  const Case cases[] = {
      {{"--out", "d", "--bogus"}, "--bogus"},
      {{"--bogus"}, "--bogus"},
      {{}, "--out"},
      {{"--out", "d", "--rate", "0"}, "--rate"},
      {{"--out", "d", "--rate", "abc"}, "--rate"},
      {{"--out", "d", "--signal", "chirp"}, "--signal"},
      {{"--out", "d", "--channels", "9"}, "--channels"},
      {{"--out", "d", "--mls-reps", "2"}, "--mls-reps"},
      {{"--out", "d", "--sweep-range", "100"}, "--sweep-range"},
      {{"--out", "d", "--sweep-range", "200,100"}, "--sweep-range"},
      {{"--out", "d", "--host-latency", "1,x"}, "--host-latency"},
      {{"--out", "d", "--pin-format", "f16"}, "--pin-format"},
      {{"--out", "d", "--sample-type", "24"}, "--sample-type"},
      {{"--out", "d", "--pin-format", "i16", "--sample-type", "32"}, "--pin-format"},
      {{"--out", "d", "--average", "1.5"}, "--average"},
      {{"--out", "d", "--noise-dbfs", "nan"}, "--noise-dbfs"},
      {{"--out", "d", "--block"}, "--block"},
      {{"--out", "d", "--connect-out", "x:y"}, "--driver jack"},
      {{"--out", "d", "--driver", "jack", "--noise-dbfs", "-60"}, "--noise-dbfs"},
      {{"--out", "d", "stray"}, "stray"},
      {{"--out", "d", "--room-decay", "0.01"}, "--room-decay"},
      {{"--out", "d", "--room-decay", "500:1,125:2"}, "--room-decay"},
      {{"--out", "d", "--room-decay", "125:1.6,500"}, "--room-decay"},
      {{"--out", "d", "--room-decay", "1", "--room", "r.wav"}, "--room-decay"},
      {{"--out", "d", "--room-distortion", "0.1"}, "--room-distortion"},
      {{"--out", "d", "--room-distortion", "2,0"}, "--room-distortion"},
  };
  for (const Case& c : cases) {
    const std::string message = UsageMessage(c.Args);
    EXPECT_NE(message.find(c.Names), std::string::npos) << "args ending " << (c.Args.empty() ? "" : c.Args.back())
                                                        << " gave '" << message << "'";
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
  }
}

// The room's shape: one time everywhere or times per band, interpolated on a logarithmic
// frequency axis between the bands and held beyond them; the tail is as long as 60 dB of the
// slowest decay and a tenth more.
TEST(Options, RoomShape) {
  const MeasureOptions one = Measure({"--out", "d", "--room-decay", "1.5", "--room-distortion", "0.1,-0.05"});
  EXPECT_EQ(one.Shape.Decay, (std::vector<std::pair<double, double>>{{0.0, 1.5}}));
  EXPECT_DOUBLE_EQ(one.Shape.A2, 0.1);
  EXPECT_DOUBLE_EQ(one.Shape.A3, -0.05);
  const MeasureOptions bands = Measure({"--out", "d", "--room-decay=125:1.6,500:1.1,2000:0.8,8000:0.4"});
  ASSERT_EQ(bands.Shape.Decay.size(), 4u);
  struct Case {
    double Hz, Seconds;
  };
  for (const Case c : {Case{50, 1.6}, Case{125, 1.6}, Case{250, 1.35}, Case{1000, 0.95}, Case{8000, 0.4}, Case{16000, 0.4}})
    EXPECT_NEAR(quellin::hostdrivers::ShapeDecayAt(bands.Shape, c.Hz), c.Seconds, 1e-12) << c.Hz;
  EXPECT_EQ(quellin::hostdrivers::ShapeDecayAt(MeasureOptions{}.Shape, 1000), 0.0);
  const auto room = quellin::hostdrivers::BuiltinRoomResponse(0, 8000, bands.Shape);
  EXPECT_GE(room.size(), static_cast<size_t>(1.1 * 1.6 * 8000));
  EXPECT_LT(quellin::hostdrivers::BuiltinRoomResponse(0, 8000).size(), 1000u);
}

// Options land in the fields the measurement reads, in both the "--name value" and "--name=value"
// forms; absent plug-in settings stay absent so the plug-in keeps its defaults.
TEST(Options, MeasureTakesEveryForm) {
  const MeasureOptions o = Measure({"--out=dir", "--signal", "mls", "--mls-order=16", "--sweep-range", "20,20000",
                                    "--host-latency", "512,256", "--pin-format", "i32", "--sample-type", "32",
                                    "--connect-in", "a:1,b:2", "--driver", "jack", "--first-index", "8"});
  EXPECT_EQ(o.Out, "dir");
  EXPECT_EQ(o.Signal, 0);
  EXPECT_EQ(o.MlsOrder, 16);
  ASSERT_TRUE(o.SweepRange);
  EXPECT_EQ(o.SweepRange->second, 20000.0);
  EXPECT_EQ(o.HostLatency, std::make_pair(512, 256));
  EXPECT_EQ(o.Pins, quellin::hostdrivers::PinWord::Int32);
  EXPECT_EQ(o.SampleType, 2);
  EXPECT_EQ(o.ConnectIn, (std::vector<std::string>{"a:1", "b:2"}));
  EXPECT_EQ(o.FirstIndex, 8);
  EXPECT_FALSE(o.SweepLength);
  EXPECT_FALSE(o.Channels);
  EXPECT_FALSE(o.Rate);
  EXPECT_FALSE(o.RoomGiven);
  EXPECT_TRUE(Measure({"--out", "d", "--driver", "jack", "--room", "builtin"}).RoomGiven);
  EXPECT_TRUE(Measure({"--help"}).Help);  // help needs no --out
}

// The error measure is relative to the true response's energy, honours the scale and the shift,
// and does not divide by zero for a silent truth.
TEST(Results, ResponseErrorIsRelativeToTheTruth) {
  const std::vector<double> truth = {0.0, 1.0, -0.5, 0.25};
  const std::vector<double> exact = {0.0, 2.0, -1.0, 0.5};
  EXPECT_EQ(ResponseErrorDb(exact, 2.0, truth, 0), -INFINITY);
  std::vector<double> off = exact;
  off[1] += 2.0 * 0.1;  // error energy 0.01 against 1.3125
  EXPECT_NEAR(ResponseErrorDb(off, 2.0, truth, 0), 10.0 * std::log10(0.01 / 1.3125), 1e-9);
  const std::vector<double> later = {0.0, 0.0, 0.0, 1.0, -0.5, 0.25};
  EXPECT_EQ(ResponseErrorDb(later, 1.0, truth, 2), -INFINITY);
  EXPECT_EQ(ResponseErrorDb(std::vector<double>(4, 0.0), 1.0, truth, 0), 0.0);
  EXPECT_EQ(ResponseErrorDb(std::vector<double>(4, 0.0), 1.0, std::vector<double>(4, 0.0), 0), -INFINITY);
  EXPECT_EQ(ResponseErrorDb(std::vector<double>(4, 1.0), 1.0, std::vector<double>(4, 0.0), 0), INFINITY);
  // Both signals carry the full scale at any gain; an MLS at amplitude 0 has nothing to compare.
  EXPECT_DOUBLE_EQ(ResponseScale(1, 32768.0, -6.0), 32768.0);
  EXPECT_DOUBLE_EQ(ResponseScale(0, 32768.0, -6.0), 32768.0);
  EXPECT_DOUBLE_EQ(ResponseScale(0, 2147483392.0, -18.0), 2147483392.0);
  EXPECT_EQ(ResponseScale(0, 32768.0, -23.5), 0.0);
}

// Over the whole room, the part of a room that lies beyond the response counts as missing; the
// summary then gives both figures, and only then.
TEST(Results, RoomLongerThanTheResponseCountsItsRestAsMissing) {
  const std::vector<double> room = {1.0, -0.5, 0.25, 0.5};  // energy 1.5625
  const std::vector<double> exactHead = {2.0, -1.0};        // the first two taps, scale 2
  const RoomError e = ResponseErrorOverRoom(exactHead, 2.0, room, 0);
  EXPECT_TRUE(e.RoomLonger);
  EXPECT_NEAR(e.OverRoom, 10.0 * std::log10(0.3125 / 1.5625), 1e-9);
  EXPECT_EQ(e.OverResponse, -INFINITY);
  EXPECT_EQ(RoomErrorText(e, room.size(), exactHead.size()),
            "error -7.0 dB against the room (the room is 4 samples, the response 2: -7.0 dB over the room, "
            "-inf dB over the response's length)");
  // Shifted later by two, the response of four reaches only the room's first two taps.
  const std::vector<double> shifted = {0.0, 0.0, 2.0, -1.0};
  EXPECT_NEAR(ResponseErrorOverRoom(shifted, 2.0, room, 2).OverRoom, e.OverRoom, 1e-12);
  const RoomError fits = ResponseErrorOverRoom({2.0, -1.0, 0.5, 1.0, 0.0}, 2.0, room, 0);
  EXPECT_FALSE(fits.RoomLonger);
  EXPECT_EQ(fits.OverRoom, -INFINITY);
  EXPECT_EQ(RoomErrorText(fits, room.size(), 5), "error -inf dB against the room");
}

// A complete folder passes; each kind of damage is named and keeps the folder from counting as
// a result: a short file, a missing one, a file that is no part of the session, a header that
// disagrees.
TEST(Results, SessionFolderCheckNamesEveryDamage) {
  TempDir dir;
  const int channels = 2, first = 8, irLength = 16, record = 100 + 20 + 300;
  Expectation e;
  e.Channels = channels;
  e.FirstIndex = first;
  e.IrLength = irLength;
  e.SampleRate = 48000;
  e.BlockLength = 64;
  e.IoLatency = 20;
  e.Signal = 1;
  auto writeAll = [&] {
    WriteBytes(dir.File("info.ses"), InfoFile(channels, 100, 300, irLength, 20, 64, record));
    WriteBytes(dir.File("output.f64"), std::vector<uint8_t>(8 * record));
    for (int c = 0; c < channels; ++c) {
      WriteBytes(dir.File(InputFileName(c, first)), std::vector<uint8_t>(8 * record));
      WriteBytes(dir.File(IrFileName(c, channels, first)), std::vector<uint8_t>(8 * irLength));
    }
  };
  writeAll();
  FolderReport r = CheckSessionFolder(dir.Path.string(), e);
  EXPECT_TRUE(r.Ok) << (r.Problems.empty() ? "" : r.Problems.front());
  EXPECT_EQ(r.Written.size(), 6u);
  EXPECT_EQ(r.IrFiles, (std::vector<std::string>{"IR_ch8.f64", "IR_ch9.f64"}));
  ASSERT_EQ(r.Irs.size(), 2u);
  EXPECT_EQ(r.Irs[1].size(), 16u);

  auto problemsMention = [&](const std::string& what) {
    const FolderReport bad = CheckSessionFolder(dir.Path.string(), e);
    EXPECT_FALSE(bad.Ok) << what;
    bool found = false;
    for (const auto& p : bad.Problems) found = found || p.find(what) != std::string::npos;
    EXPECT_TRUE(found) << what << (bad.Problems.empty() ? "" : ": " + bad.Problems.front());
  };
  WriteBytes(dir.File("input_ch9.f64"), std::vector<uint8_t>(8 * record - 8));
  problemsMention("input_ch9.f64: 3352 bytes");
  writeAll();
  fs::remove(dir.File("IR_ch8.f64"));
  problemsMention("IR_ch8.f64: not written");
  writeAll();
  WriteBytes(dir.File("info.ses"), InfoFile(channels, 100, 300, irLength, 20, 64, record + 1));
  problemsMention("info.ses: the input length");
  writeAll();
  WriteBytes(dir.File("IR_ch0.f64"), std::vector<uint8_t>(8 * irLength));
  problemsMention("IR_ch0.f64: not part of the session");
  fs::remove(dir.File("IR_ch0.f64"));
  auto wrongKey = InfoFile(channels, 100, 300, irLength, 20, 64, record);
  std::memcpy(wrongKey.data(), "QUELLIN_SES\0\0\0\0\0", 16);
  WriteBytes(dir.File("info.ses"), wrongKey);
  problemsMention("QUELLIN_SES_NUM");
}

// The record length is never below one block, as the plug-in makes it.
TEST(Results, RecordLengthIsAtLeastOneBlock) {
  TempDir dir;
  Expectation e;
  e.IrLength = 16;
  e.SampleRate = 48000;
  e.BlockLength = 1024;
  WriteBytes(dir.File("info.ses"), InfoFile(1, 0, 10, 16, 0, 1024, 1024));
  WriteBytes(dir.File("output.f64"), std::vector<uint8_t>(8 * 1024));
  WriteBytes(dir.File("input_ch0.f64"), std::vector<uint8_t>(8 * 1024));
  WriteBytes(dir.File("IR.f64"), std::vector<uint8_t>(8 * 16));
  const FolderReport r = CheckSessionFolder(dir.Path.string(), e);
  EXPECT_TRUE(r.Ok) << (r.Problems.empty() ? "" : r.Problems.front());
}

// A response is no result when any value is not finite or when all are zero; one non-zero
// value among zeros is a response.
TEST(Results, JudgeResponse) {
  struct JudgeCase {
    std::vector<double> Response;
    const char* Says;  // empty: a result
  };
  const JudgeCase cases[] = {
      {{0.0, 0.5, -0.25}, ""},
      {{0.0, 0.0, 1e-300}, ""},
      {{0.0, 0.0, 0.0}, "all zero"},
      {{}, "all zero"},
      {{0.0, std::nan(""), 1.0}, "not finite (1 of 3 samples"},
      {{INFINITY, -INFINITY, 0.0}, "not finite (2 of 3 samples"},
  };
  for (const JudgeCase& c : cases) {
    const std::string why = JudgeResponse(c.Response);
    if (*c.Says == '\0') {
      EXPECT_EQ(why, "") << c.Response.size();
    } else {
      EXPECT_NE(why.find(c.Says), std::string::npos) << why;
    }
  }
}

// The project keeps the state bytes exactly; a damaged or foreign file is refused rather than
// handed to the plug-in, and a missing one is a new project.
TEST(Project, RoundTripAndDamage) {
  TempDir dir;
  const std::string path = dir.File("p.qhp");
  std::vector<uint8_t> state;
  EXPECT_FALSE(ReadProject(path, &state));
  const std::vector<uint8_t> bytes = {1, 0, 0, 0, 2, 0, 0, 0, 0xff, 0x7f};
  WriteProject(path, bytes);
  EXPECT_FALSE(fs::exists(path + ".tmp"));
  ASSERT_TRUE(ReadProject(path, &state));
  EXPECT_EQ(state, bytes);
  fs::resize_file(path, fs::file_size(path) - 1);
  EXPECT_THROW(ReadProject(path, &state), UsageError);
  WriteBytes(path, {'n', 'o', 't', ' ', 'a', ' ', 'p', 'r', 'o', 'j', 'e', 'c', 't'});
  EXPECT_THROW(ReadProject(path, &state), UsageError);
  EXPECT_THROW(ReadProject(dir.Path.string(), &state), UsageError);
  // A folder in the way of the project makes writing fail without touching anything else.
  fs::create_directories(dir.File("q.qhp"));
  EXPECT_THROW(WriteProject(dir.File("q.qhp"), bytes), Failure);
  EXPECT_FALSE(fs::exists(dir.File("q.qhp.tmp")));
}

// The bar fills by whole cells, clamps out-of-range fractions and shows whole percents.
TEST(Progress, BarShowsTheFraction) {
  EXPECT_EQ(Progress::Bar(0.0, "measuring"), "[..............................]   0% measuring");
  EXPECT_EQ(Progress::Bar(0.5, "x"), "[###############...............]  50% x");
  EXPECT_EQ(Progress::Bar(2.0, "x"), "[##############################] 100% x");
  EXPECT_EQ(Progress::Bar(std::nan(""), "x"), Progress::Bar(0.0, "x"));
}
