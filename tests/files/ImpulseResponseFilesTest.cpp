// Saving a set of impulse responses: path splitting, channel file names, the display line, the
// layout of one shared file or one file per channel, normalising, and partial failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "files/ImpulseResponseFiles.h"
#include "files/Paths.h"
#include "files/SampleFile.h"
#include "files/WavClass.h"

using namespace testsupport;

// Paths split into an empty drive, the directory with its '/', the base name and the extension
// with its dot.
TEST(Paths, SplitKeepsSeparatorAndDot) {
  struct Case {
    const char* path;
    const char* dir;
    const char* base;
    const char* ext;
  } cases[] = {
      {"/x/meas/room.wav", "/x/meas/", "room", ".wav"},
      {"room", "", "room", ""},
      {"/x/a.b/c", "/x/a.b/", "c", ""},
      {"/x/c.tar.gz", "/x/", "c.tar", ".gz"},
      {"/x/", "/x/", "", ""},
      {"/x/.f64", "/x/", "", ".f64"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const PathParts p = SplitPath(c.path);
    EXPECT_EQ(p.Drive, "");
    EXPECT_EQ(p.Directory, c.dir);
    EXPECT_EQ(p.BaseName, c.base);
    EXPECT_EQ(p.Extension, c.ext);
  }
  EXPECT_TRUE(HasExtension("/x/room.dat"));
  EXPECT_FALSE(HasExtension("/x.y/room"));
  char small[8];
  CopyBounded(small, sizeof small, "0123456789");
  EXPECT_STREQ(small, "0123456");
}

// File names and the display line for separate and shared saves, and the empty base name.
TEST(ImpulseResponseNames, FilesAndDisplayLine) {
  EXPECT_EQ(ImpulseResponseFileNames("/x/ir.f64", true, 16, 3),
            (std::vector<std::string>{"/x/ir_ch16.f64", "/x/ir_ch17.f64", "/x/ir_ch18.f64"}));
  EXPECT_EQ(FormatImpulseResponseNames("/x/ir.f64", true, 16, 3),
            "/x/ir_ch16.f64 ... ir_ch18.f64");
  EXPECT_EQ(FormatImpulseResponseNames("/meas/room.f64", true, 0, 8),
            "/meas/room_ch0.f64 ... room_ch7.f64");
  EXPECT_EQ(ImpulseResponseFileNames("/meas/room.wav", true, 8, 2)[0], "/meas/room_ch8.wav");
  // One channel, or separate files off: the path itself.
  EXPECT_EQ(ImpulseResponseFileNames("/x/ir.f64", true, 16, 1),
            std::vector<std::string>{"/x/ir.f64"});
  EXPECT_EQ(ImpulseResponseFileNames("/x/ir.f64", false, 0, 4),
            std::vector<std::string>{"/x/ir.f64"});
  EXPECT_EQ(FormatImpulseResponseNames("/x/ir.f64", true, 16, 1), "/x/ir.f64");
  EXPECT_EQ(FormatImpulseResponseNames("/x/ir.f64", false, 0, 4), "/x/ir.f64");
  // No base name: no file and an empty line.
  EXPECT_TRUE(ImpulseResponseFileNames("/x/", true, 0, 2).empty());
  EXPECT_TRUE(ImpulseResponseFileNames("/x/.f64", false, 0, 1).empty());
  EXPECT_EQ(FormatImpulseResponseNames("/x/.f64", true, 0, 3), "");
}

namespace {

struct IrSet {
  std::vector<std::vector<double>> Data;
  IrSaveRequest Request(const std::string& path, int type) {
    IrSaveRequest r;
    r.Path = path;
    for (auto& d : Data) r.Channels.push_back(d.data());
    r.Length = static_cast<int>(Data[0].size());
    r.FileType = type;
    return r;
  }
};

}  // namespace

// Separate files off: one file of length x 4 x 2 bytes for type 3, channels 0..3 in each frame;
// separate files on: one file per channel holding that channel alone.
TEST(SaveImpulseResponsesTest, SharedAndSeparateLayouts) {
  ScratchDir dir;
  IrSet set;
  for (int c = 0; c < 4; ++c) set.Data.push_back({c * 10.0, c * 10.0 + 1, c * 10.0 + 2});
  WavClass wav;
  auto r = set.Request(dir / "ir.i16", 3);
  r.SeparateFiles = false;
  IrSaveOutcome outcome;
  ASSERT_TRUE(SaveImpulseResponses(wav, r, &outcome));
  EXPECT_EQ(outcome.Written, std::vector<std::string>{dir / "ir.i16"});
  const auto b = ReadBytes(dir / "ir.i16");
  ASSERT_EQ(b.size(), 3u * 4u * 2u);
  for (int n = 0; n < 3; ++n)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(At<int16_t>(b, (n * 4 + c) * 2), c * 10 + n);

  r = set.Request(dir / "sep.f64", 6);
  r.FirstIndex = 8;
  ASSERT_TRUE(SaveImpulseResponses(wav, r));
  for (int c = 0; c < 4; ++c) {
    const auto f = ReadBytes(dir / ("sep_ch" + std::to_string(8 + c) + ".f64"));
    ASSERT_EQ(f.size(), 24u);
    EXPECT_EQ(At<double>(f, 8), c * 10.0 + 1);
  }
  EXPECT_FALSE(Exists(dir / "sep.f64"));
}

// Normalising scales by the inverse full scale for raw types (16384 -> 0.5 as f64, 0 as i16), and
// the WAV type ignores it.
TEST(SaveImpulseResponsesTest, Normalise) {
  ScratchDir dir;
  IrSet set{{{16384.0}}};
  WavClass wav;
  for (int type : {6, 3, 1}) {
    auto r = set.Request(dir / ("n" + std::string(SampleFileTypeOf(type).Extension)), type);
    r.Normalise = true;
    ASSERT_TRUE(SaveImpulseResponses(wav, r));
  }
  EXPECT_EQ(At<double>(ReadBytes(dir / "n.f64"), 0), 0.5);
  EXPECT_EQ(At<int16_t>(ReadBytes(dir / "n.i16"), 0), 0);
  EXPECT_EQ(At<int16_t>(ReadBytes(dir / "n.wav"), 44), 16384);
}

// A missing response fails that file; a file that cannot be created is skipped and the others of
// a separate save are still written; the result is true only when some file was completed.
TEST(SaveImpulseResponsesTest, FailuresAreReportedPerFile) {
  ScratchDir dir;
  IrSet set{{{1.0, 2.0}, {3.0, 4.0}}};
  WavClass wav;
  auto r = set.Request(dir / "m.f64", 6);
  r.Channels[1] = nullptr;
  IrSaveOutcome outcome;
  EXPECT_TRUE(SaveImpulseResponses(wav, r, &outcome));
  EXPECT_EQ(outcome.Written, std::vector<std::string>{dir / "m_ch0.f64"});
  EXPECT_EQ(outcome.Failed, std::vector<std::string>{dir / "m_ch1.f64"});

  r.SeparateFiles = false;
  EXPECT_FALSE(SaveImpulseResponses(wav, r));
  EXPECT_EQ(ReadBytes(dir / "m.f64").size(), 0u);

  r = set.Request(dir / "missing/x.wav", 1);
  outcome = {};
  EXPECT_FALSE(SaveImpulseResponses(wav, r, &outcome));
  EXPECT_EQ(outcome.Failed.size(), 2u);
  EXPECT_FALSE(Exists(dir / "missing"));

  r = set.Request(dir / "/", 6);
  EXPECT_FALSE(SaveImpulseResponses(wav, r));
}
