// End-to-end runs of `quellin-host plan`: it measures the sizes asked for into the plug-in's
// wisdom file, which a later process finds; a damaged wisdom file is named on standard error and
// replaced; a file it cannot replace and bad sizes end the command with their status.
#include "RunProcess.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using hosttest::Outcome;

namespace {

const std::string Host = QUELLIN_HOST_BIN;

struct CacheFolder {
  fs::path Path = fs::temp_directory_path() / ("quellin-plan-" + std::to_string(getpid()));
  CacheFolder() { fs::create_directories(Path / "quellin"); }
  ~CacheFolder() {
    std::error_code ec;
    fs::remove_all(Path, ec);
  }
  std::string Env() const { return "XDG_CACHE_HOME=" + Path.string(); }
  std::string File() const { return (Path / "quellin" / "fftw-wisdom").string(); }
};

TEST(Plan, ReplacesADamagedFileAndALaterRunFindsTheSizes) {
  CacheFolder cache;
  std::ofstream(cache.File(), std::ios::binary) << std::string("\x01\xfe(fftw-3 garbage", 18);
  Outcome o = hosttest::Run({Host, "plan", "--sizes", "2^6..2^9", "--no-progress"}, 120.0, {cache.Env()});
  ASSERT_EQ(0, o.Status) << o.Err;
  EXPECT_NE(std::string::npos, o.Err.find("the FFT wisdom file " + cache.File() + " is damaged")) << o.Err;
  EXPECT_NE(std::string::npos, o.Err.find("set aside as " + cache.File() + ".damaged")) << o.Err;
  EXPECT_EQ(std::string("\x01\xfe(fftw-3 garbage", 18), hosttest::ReadText(cache.File() + ".damaged"));
  EXPECT_NE(std::string::npos, o.Out.find("measured 4 of 4 sizes")) << o.Out;
  EXPECT_EQ(0u, hosttest::ReadText(cache.File()).rfind("(fftw-3.3", 0));

  o = hosttest::Run({Host, "plan", "--sizes", "2^6..2^9", "--no-progress"}, 120.0, {cache.Env()});
  ASSERT_EQ(0, o.Status) << o.Err;
  EXPECT_EQ("", o.Err);
  EXPECT_NE(std::string::npos, o.Out.find("has measured plans already")) << o.Out;
  o = hosttest::Run({Host, "plan", "--sizes", "64..1024", "--no-progress"}, 120.0, {cache.Env()});
  ASSERT_EQ(0, o.Status) << o.Err;
  EXPECT_NE(std::string::npos, o.Out.find("measured 1 of 1 sizes in")) << o.Out;  // only 2^10 was new
}

// One digit more in a flags field used to stop every command in FFTW's reader (status 134): the
// command now runs, the file is set aside, and `plan` writes a good one.
TEST(Plan, AWisdomFileWithAFlagsFieldTooWideStopsNoCommand) {
  CacheFolder cache;
  Outcome o = hosttest::Run({Host, "plan", "--sizes", "2^6", "--no-progress"}, 60.0, {cache.Env()});
  ASSERT_EQ(0, o.Status) << o.Err;
  std::string text = hosttest::ReadText(cache.File());
  const auto at = text.find("#x11bdd");
  ASSERT_NE(std::string::npos, at) << text;
  text.replace(at, 7, "#x111bdd");
  std::ofstream(cache.File(), std::ios::binary) << text;
  o = hosttest::Run({Host, "params"}, 60.0, {cache.Env()});
  EXPECT_EQ(0, o.Status) << o.Err;
  EXPECT_NE(std::string::npos, o.Err.find("set aside as " + cache.File() + ".damaged")) << o.Err;
  o = hosttest::Run({Host, "plan", "--sizes", "2^6", "--no-progress"}, 60.0, {cache.Env()});
  ASSERT_EQ(0, o.Status) << o.Err;
  EXPECT_NE(std::string::npos, o.Out.find("measured 1 of 1 sizes")) << o.Out;
  o = hosttest::Run({Host, "plan", "--sizes", "2^6", "--no-progress"}, 60.0, {cache.Env()});
  EXPECT_EQ("", o.Err);
  EXPECT_NE(std::string::npos, o.Out.find("has measured plans already")) << o.Out;
}

TEST(Plan, AFolderInPlaceOfTheFileIsIgnoredAndNotReplaced) {
  CacheFolder cache;
  fs::create_directories(cache.File());
  const Outcome o = hosttest::Run({Host, "plan", "--sizes", "2^5", "--no-progress"}, 60.0, {cache.Env()});
  EXPECT_EQ(1, o.Status);
  EXPECT_NE(std::string::npos, o.Err.find("not a regular file")) << o.Err;
  EXPECT_NE(std::string::npos, o.Err.find("quellin-host plan: cannot save")) << o.Err;
  EXPECT_TRUE(fs::is_directory(cache.File()));
  for (const auto& e : fs::directory_iterator(cache.Path / "quellin"))
    EXPECT_EQ("fftw-wisdom", e.path().filename()) << "a temporary file was left behind";
}

TEST(Plan, BadSizes) {
  CacheFolder cache;
  for (const char* sizes : {"2^3", "2^22", "1000", "2^9..2^8", "x"}) {
    SCOPED_TRACE(sizes);
    const Outcome o = hosttest::Run({Host, "plan", "--sizes", sizes}, 30.0, {cache.Env()});
    EXPECT_EQ(2, o.Status);
    EXPECT_NE(std::string::npos, o.Err.find("quellin-host plan: --sizes")) << o.Err;
  }
  EXPECT_FALSE(fs::exists(cache.File()));
}

}  // namespace
