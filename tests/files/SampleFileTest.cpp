// The six sample-file types: type list, sample conversions, raw layout, the WAV writer, and what
// happens when a file cannot be created or written completely.
#include <gtest/gtest.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "files/SampleFile.h"
#include "files/WavClass.h"

using namespace testsupport;

namespace {

bool Write(const std::string& path, int type, std::vector<std::vector<double>> channels,
           double scale = 1.0, int rate = 48000, int hostType = 1) {
  WavClass wav;
  std::vector<const double*> ptrs;
  for (auto& c : channels) ptrs.push_back(c.data());
  return WriteSampleFile(wav, path, type, ptrs.data(), static_cast<int>(ptrs.size()),
                         channels.empty() ? 0 : channels[0].size(), scale, rate, hostType);
}

}  // namespace

// The dialogs' type list is the six label/pattern pairs, each NUL-terminated, then a second NUL.
TEST(SampleFileTypes, TypeListAndExtensions) {
  std::string expected;
  for (const char* piece :
       {"Wave Files 16bit (*.wav)", "*.wav", "Integer 8bit Files (*.i08)", "*.i08",
        "Integer 16bit Files (*.i16)", "*.i16", "Integer 32bit Files (*.i32)", "*.i32",
        "Float 32bit Files (*.f32)", "*.f32", "Float 64bit Files (*.f64)", "*.f64"}) {
    expected += piece;
    expected += '\0';
  }
  expected += '\0';
  EXPECT_EQ(SampleFileTypeList(), expected);
  const char* ext[] = {".wav", ".i08", ".i16", ".i32", ".f32", ".f64"};
  for (int t = 1; t <= 6; ++t) EXPECT_STREQ(SampleFileTypeOf(t).Extension, ext[t - 1]);
}

// Integer words truncate toward zero and saturate at the word's limits (never wrap); NaN is 0.
TEST(SampleFileTypes, IntegerConversionsTruncateAndSaturate) {
  struct Case {
    double v;
    int8_t i8;
    int16_t i16;
    int32_t i32;
  } cases[] = {
      {1.9, 1, 1, 1},
      {-1.9, -1, -1, -1},
      {200.7, 127, 200, 200},  // wrapping would give 0xC8 (-56)
      {40000.0, 127, 32767, 40000},  // wrapping would give -25536
      {-40000.0, -128, -32768, -40000},
      {3e9, 127, 32767, INT32_MAX},
      {-3e9, -128, -32768, INT32_MIN},
      {INFINITY, 127, 32767, INT32_MAX},
      {-INFINITY, -128, -32768, INT32_MIN},
      {NAN, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.v);
    EXPECT_EQ(ToInt8(c.v), c.i8);
    EXPECT_EQ(ToInt16(c.v), c.i16);
    EXPECT_EQ(ToInt32(c.v), c.i32);
  }
  // WAV words: 16-bit hosts as the 16-bit word, 32-bit hosts keep the top 16 bits.
  EXPECT_EQ(ToWavSample(2147483392.0, 2), 32767);
  EXPECT_EQ(ToWavSample(-2147483392.0, 2), -32768);
  EXPECT_EQ(ToWavSample(65536.0 * 3 + 65535, 2), 3);
  EXPECT_EQ(ToWavSample(-1.0, 2), -1);  // arithmetic shift of -1
  EXPECT_EQ(ToWavSample(1234.9, 1), 1234);
  EXPECT_EQ(ToWavSample(1e6, 1), 32767);
}

// Every raw type holds exactly the converted words, interleaved frame by frame, nothing else.
TEST(SampleFileTypes, RawFilesHoldExactWordsInterleaved) {
  ScratchDir dir;
  const std::vector<std::vector<double>> ch = {{1.9, -1.9, 40000.0, 0.25},
                                               {-3.5, 100.0, -200.7, 1e10},
                                               {7.0, 8.0, 9.0, 10.0}};
  for (int type = 2; type <= 6; ++type) {
    SCOPED_TRACE(type);
    const std::string path = dir / ("x" + std::to_string(type));
    ASSERT_TRUE(Write(path, type, ch));
    const auto b = ReadBytes(path);
    const int width = SampleFileTypeOf(type).Width;
    ASSERT_EQ(b.size(), 4u * 3u * width);
    for (int n = 0; n < 4; ++n)
      for (int c = 0; c < 3; ++c) {
        const std::size_t off = (n * 3 + c) * width;
        const double v = ch[c][n];
        switch (type) {
          case 2: EXPECT_EQ(At<int8_t>(b, off), ToInt8(v)); break;
          case 3: EXPECT_EQ(At<int16_t>(b, off), ToInt16(v)); break;
          case 4: EXPECT_EQ(At<int32_t>(b, off), ToInt32(v)); break;
          case 5: EXPECT_EQ(At<float>(b, off), static_cast<float>(v)); break;
          case 6: EXPECT_EQ(At<double>(b, off), v); break;
        }
      }
  }
  // The three-channel f64 file: channel 0 at bytes 0, 24, 48 and 72.
  const auto b = ReadBytes(dir / "x6");
  EXPECT_EQ(b.size(), 96u);
  for (int n = 0; n < 4; ++n) EXPECT_EQ(At<double>(b, 24 * n), ch[0][n]);
}

// One i16 channel {1.9, -1.9, 40000} gives the words 1, -1 and 32767 (saturated).
TEST(SampleFileTypes, OneChannelInt16) {
  ScratchDir dir;
  ASSERT_TRUE(Write(dir / "a.i16", 3, {{1.9, -1.9, 40000.0}}));
  const auto b = ReadBytes(dir / "a.i16");
  ASSERT_EQ(b.size(), 6u);
  EXPECT_EQ(At<int16_t>(b, 0), 1);
  EXPECT_EQ(At<int16_t>(b, 2), -1);
  EXPECT_EQ(At<int16_t>(b, 4), 32767);
}

// The scale applies to raw types (including the one-channel f64 path) but never to WAV.
TEST(SampleFileTypes, ScaleAppliesToRawOnly) {
  ScratchDir dir;
  ASSERT_TRUE(Write(dir / "s.f64", 6, {{16384.0, -8192.0}}, 1.0 / 32768.0));
  auto b = ReadBytes(dir / "s.f64");
  EXPECT_EQ(At<double>(b, 0), 0.5);
  EXPECT_EQ(At<double>(b, 8), -0.25);
  ASSERT_TRUE(Write(dir / "s.i16", 3, {{16384.0}}, 1.0 / 32768.0));
  EXPECT_EQ(At<int16_t>(ReadBytes(dir / "s.i16"), 0), 0);
  ASSERT_TRUE(Write(dir / "s.wav", 1, {{16384.0}}, 1.0 / 32768.0));
  EXPECT_EQ(At<int16_t>(ReadBytes(dir / "s.wav"), 44), 16384);
}

// The WAV header of 2 channels, 48000 Hz, 10 frames: 84 bytes with every field as laid out.
TEST(WavClassTest, HeaderBytesOfTwoChannelFile) {
  ScratchDir dir;
  std::vector<double> a(10), b(10);
  for (int i = 0; i < 10; ++i) {
    a[i] = i * 100.0;
    b[i] = -i * 7.0;
  }
  ASSERT_TRUE(Write(dir / "t.wav", 1, {a, b}));
  const auto f = ReadBytes(dir / "t.wav");
  ASSERT_EQ(f.size(), 84u);
  EXPECT_EQ(std::string(f.begin(), f.begin() + 4), "RIFF");
  EXPECT_EQ(At<uint32_t>(f, 4), 76u);
  EXPECT_EQ(std::string(f.begin() + 8, f.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(At<uint32_t>(f, 16), 16u);
  EXPECT_EQ(At<uint16_t>(f, 20), 1u);
  EXPECT_EQ(At<uint16_t>(f, 22), 2u);
  EXPECT_EQ(At<uint32_t>(f, 24), 48000u);
  EXPECT_EQ(At<uint32_t>(f, 28), 192000u);
  EXPECT_EQ(At<uint16_t>(f, 32), 4u);
  EXPECT_EQ(At<uint16_t>(f, 34), 16u);
  EXPECT_EQ(std::string(f.begin() + 36, f.begin() + 40), "data");
  EXPECT_EQ(At<uint32_t>(f, 40), 40u);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(At<int16_t>(f, 44 + 4 * i), static_cast<int16_t>(i * 100));
    EXPECT_EQ(At<int16_t>(f, 46 + 4 * i), static_cast<int16_t>(-i * 7));
  }
}

// A WAV file with no sample written keeps a complete 44-byte header with both sizes 0.
TEST(WavClassTest, EmptyFileKeepsZeroSizes) {
  ScratchDir dir;
  WavClass wav;
  WavFormat format;
  format.Channels = 1;
  format.SampleRate = 44100;
  ASSERT_EQ(wav.Open(dir / "e.wav", 1, format), 0);
  EXPECT_TRUE(wav.IsOpen);
  EXPECT_EQ(wav.BytesPerSample, 2);
  EXPECT_EQ(wav.Write(nullptr, 0), 0);
  EXPECT_TRUE(wav.Close());
  EXPECT_FALSE(wav.IsOpen);
  const auto f = ReadBytes(dir / "e.wav");
  ASSERT_EQ(f.size(), 44u);
  EXPECT_EQ(At<uint32_t>(f, 4), 0u);
  EXPECT_EQ(At<uint32_t>(f, 40), 0u);
  EXPECT_EQ(At<uint32_t>(f, 28), 88200u);
  // Writing or closing without an open file does nothing.
  int16_t word = 5;
  EXPECT_EQ(wav.Write(&word, 1), 0);
  EXPECT_FALSE(wav.Close());
  EXPECT_EQ(ReadBytes(dir / "e.wav").size(), 44u);
}

// An independent reader sees the rate, channels, frames and every sample of our WAV files.
TEST(WavClassTest, LibsndfileReadsItBack) {
  ScratchDir dir;
  const int frames = 1000;
  std::vector<std::vector<double>> ch(3, std::vector<double>(frames));
  for (int n = 0; n < frames; ++n)
    for (int c = 0; c < 3; ++c) ch[c][n] = std::sin(0.01 * n * (c + 1)) * 30000.0 - c;
  ASSERT_TRUE(Write(dir / "r.wav", 1, ch, 1.0, 96000));
  SF_INFO info{};
  SNDFILE* f = sf_open((dir / "r.wav").c_str(), SFM_READ, &info);
  ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
  EXPECT_EQ(info.samplerate, 96000);
  EXPECT_EQ(info.channels, 3);
  EXPECT_EQ(info.frames, frames);
  EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  std::vector<short> words(frames * 3);
  EXPECT_EQ(sf_readf_short(f, words.data(), frames), frames);
  sf_close(f);
  for (int n = 0; n < frames; ++n)
    for (int c = 0; c < 3; ++c) ASSERT_EQ(words[n * 3 + c], ToInt16(ch[c][n])) << n << " " << c;
}

// A path that cannot be created writes nothing; a missing channel leaves an empty raw file and
// no WAV file; neither counts as written.
TEST(SampleFileTypes, UncreatableAndMissingChannel) {
  ScratchDir dir;
  EXPECT_FALSE(Write(dir / "no/such/dir/a.f64", 6, {{1.0}}));
  EXPECT_FALSE(Write(dir / "no/such/dir/a.wav", 1, {{1.0}}));
  EXPECT_FALSE(Exists(dir / "no"));

  WavClass wav;
  std::vector<double> one = {1.0, 2.0};
  const double* ptrs[2] = {one.data(), nullptr};
  EXPECT_FALSE(WriteSampleFile(wav, dir / "m.i32", 4, ptrs, 2, 2, 1.0, 48000, 1));
  ASSERT_TRUE(Exists(dir / "m.i32"));
  EXPECT_EQ(ReadBytes(dir / "m.i32").size(), 0u);
  EXPECT_FALSE(WriteSampleFile(wav, dir / "m.wav", 1, ptrs, 2, 2, 1.0, 48000, 1));
  EXPECT_FALSE(Exists(dir / "m.wav"));
}

// A write that runs out of room (here the process's file-size limit) makes the file count as not
// written and removes what was partly written, for raw files and WAV files alike.
TEST(SampleFileTypes, ShortWriteIsFailureAndLeavesNoFile) {
  ScratchDir dir;
  std::vector<double> big(100000, 1000.0);
  struct rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  auto previous = signal(SIGXFSZ, SIG_IGN);
  struct rlimit limited = old;
  limited.rlim_cur = 4096;
  ASSERT_TRUE(Write(dir / "keep.i32", 4, {{7.0, -7.0}}));
  const auto kept = ReadBytes(dir / "keep.i32");
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  const bool over = Write(dir / "keep.i32", 4, {big});
  const bool raw = Write(dir / "big.f64", 6, {big});
  const bool raw3 = Write(dir / "big.i16", 3, {big, big});
  const bool wav = Write(dir / "big.wav", 1, {big});
  const bool small = Write(dir / "small.f64", 6, {{1.0, 2.0}});
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, previous);
  EXPECT_FALSE(over);
  EXPECT_FALSE(raw);
  EXPECT_FALSE(raw3);
  EXPECT_FALSE(wav);
  EXPECT_TRUE(small);
  EXPECT_FALSE(Exists(dir / "big.f64"));
  EXPECT_FALSE(Exists(dir / "big.i16"));
  EXPECT_FALSE(Exists(dir / "big.wav"));
  EXPECT_EQ(ReadBytes(dir / "small.f64").size(), 16u);
  // A failed save over an earlier file leaves that file as it was, and no scraps beside it.
  EXPECT_EQ(ReadBytes(dir / "keep.i32"), kept);
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.Path))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"keep.i32", "small.f64"}));
}

// The WAV writer says how many sample words it wrote: all of them, or none once the disk refused
// them; a writer that was refused cannot close its file as written, and leaves none behind.
TEST(WavClassTest, WriteReportsTheWordsWritten) {
  ScratchDir dir;
  WavClass wav;
  WavFormat format;
  format.Channels = 2;
  ASSERT_EQ(wav.Open(dir / "w.wav", 1, format), 0);
  const std::vector<int16_t> few(6, 3);
  EXPECT_EQ(wav.Write(few.data(), 6), 6);
  EXPECT_TRUE(wav.Close());
  EXPECT_EQ(ReadBytes(dir / "w.wav").size(), 44u + 12u);

  const std::vector<int16_t> many(100000, 3);
  struct rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  auto previous = signal(SIGXFSZ, SIG_IGN);
  struct rlimit limited = old;
  limited.rlim_cur = 4096;
  ASSERT_EQ(wav.Open(dir / "short.wav", 1, format), 0);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  const int64_t first = wav.Write(few.data(), 6);
  const int64_t refused = wav.Write(many.data(), 100000);
  const int64_t after = wav.Write(few.data(), 6);
  const bool closed = wav.Close();
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, previous);
  EXPECT_EQ(first, 6);
  EXPECT_EQ(refused, 0);
  EXPECT_EQ(after, 0);
  EXPECT_FALSE(closed);
  EXPECT_FALSE(Exists(dir / "short.wav"));
}

// A save over an existing file replaces its content and keeps its permission bits; a device
// named as the path is written in place and never removed.
TEST(SampleFileTypes, ReplacingFilesAndDevices) {
  ScratchDir dir;
  ASSERT_TRUE(Write(dir / "r.i16", 3, {{1.0, 2.0, 3.0}}));
  ASSERT_EQ(::chmod((dir / "r.i16").c_str(), 0640), 0);
  ASSERT_TRUE(Write(dir / "r.i16", 3, {{5.0}}));
  EXPECT_EQ(ReadBytes(dir / "r.i16"), (std::vector<uint8_t>{5, 0}));
  struct stat st{};
  ASSERT_EQ(::stat((dir / "r.i16").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  EXPECT_TRUE(Write("/dev/null", 6, {{1.0}}));
  EXPECT_TRUE(Exists("/dev/null"));
  if (Exists("/dev/full")) {
    EXPECT_FALSE(Write("/dev/full", 1, {{1.0}}));
    EXPECT_TRUE(Exists("/dev/full"));
  }
}
