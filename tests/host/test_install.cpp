// The installed tree stands on its own: installed into a fresh folder and moved elsewhere, the
// stand-in host loads the plug-in and the platform layer from the moved tree, measures the
// simulated room as it does from the build tree, and validates the moved plug-in.
#include "RunProcess.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Scratch {
  fs::path Path = fs::temp_directory_path() / ("quellin-install-" + std::to_string(getpid()));
  Scratch() {
    fs::remove_all(Path);
    fs::create_directories(Path);
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(Path, ec);
  }
};

}  // namespace

TEST(Install, MovedTreeMeasures) {
  Scratch scratch;
  const fs::path fresh = scratch.Path / "fresh";
  const hosttest::Outcome installed =
      hosttest::Run({QUELLIN_CMAKE, "--install", QUELLIN_BUILD_DIR, "--prefix", fresh.string()});
  ASSERT_EQ(installed.Status, 0) << installed.Out << installed.Err;
  for (const char* name : {"bin/quellin-host", "lib/libquellin.so", "lib/libquellin_platform.so"})
    ASSERT_TRUE(fs::exists(fresh / name)) << name;

  const fs::path moved = scratch.Path / "elsewhere" / "tree";
  fs::create_directories(moved.parent_path());
  fs::rename(fresh, moved);
  const std::string host = (moved / "bin" / "quellin-host").string();

  // Every library of ours resolves inside the moved tree.
  for (const fs::path& file : {moved / "bin" / "quellin-host", moved / "lib" / "libquellin.so"}) {
    const hosttest::Outcome ldd = hosttest::Run({"/usr/bin/ldd", file.string()});
    ASSERT_EQ(ldd.Status, 0) << ldd.Err;
    const std::regex ours("libquellin_platform\\.so => (\\S+)");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(ldd.Out, m, ours)) << ldd.Out;
    EXPECT_EQ(fs::canonical(m[1].str()), fs::canonical(moved / "lib" / "libquellin_platform.so"))
        << file;
  }

  const std::string out = (scratch.Path / "results").string();
  const hosttest::Outcome run = hosttest::Run({host, "measure", "--out", out, "--no-progress",
                                               "--sweep-length", "8192", "--initial-silence", "0"});
  ASSERT_EQ(run.Status, 0) << run.Out << run.Err;
  const std::regex line("error (-?[0-9.]+) dB against the room");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(run.Out, m, line)) << run.Out;
  EXPECT_LT(std::stod(m[1].str()), -40.0) << run.Out;
  EXPECT_TRUE(fs::exists(fs::path(out) / "info.ses"));
  EXPECT_TRUE(fs::exists(fs::path(out) / "IR.f64"));

  // The validator finds the moved plug-in too, and passes it.
  const hosttest::Outcome validate = hosttest::Run({host, "validate", "--quick", "--seed", "1"});
  EXPECT_EQ(validate.Status, 0) << validate.Out << validate.Err;
  EXPECT_NE(validate.Out.find(moved.string()), std::string::npos) << validate.Out;
}
