// `quellin-host measure --plot`: the picture of a measured response, read back from the PNG with
// cairo: its size, the page's dark bands, the response drawn in its colour inside the plot, and
// the choice of channel.
#include "PngPicture.h"
#include "RunProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string Host = QUELLIN_HOST_BIN;

using hosttest::Picture;
const auto Load = hosttest::LoadPng;

class PlotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir = fs::temp_directory_path() / ("quellin-plot-" + std::to_string(getpid()));
    fs::remove_all(Dir);
    fs::create_directories(Dir);
  }
  void TearDown() override { fs::remove_all(Dir); }
  fs::path Dir;
};

// Two channels of the simulated room: each picture is the real-time page's graph of that
// channel's response.
TEST_F(PlotTest, PictureOfEachChannel) {
  std::vector<Picture> pictures;
  for (int channel : {1, 2}) {
    const std::string png = (Dir / ("ch" + std::to_string(channel) + ".png")).string();
    const hosttest::Outcome o =
        hosttest::Run({Host, "measure", "--out", (Dir / ("run" + std::to_string(channel))).string(), "--no-progress",
                       "--channels", "2", "--plot", png, "--plot-channel", std::to_string(channel)});
    ASSERT_EQ(o.Status, 0) << o.Err;
    EXPECT_NE(o.Out.find("picture of channel " + std::to_string(channel - 1) + ": " + png), std::string::npos) << o.Out;
    pictures.push_back(Load(png));
    const Picture& p = pictures.back();
    ASSERT_EQ(p.Width, 535);
    ASSERT_EQ(p.Height, 200);
    EXPECT_EQ(p.At(200, 10), 0xFF191919u);  // the title band
    EXPECT_EQ(p.At(300, 60), 0xFF191919u);  // the plot, away from grid and curve
    int curve = 0;
    for (int y = 28; y < 171; ++y)
      for (int x = 53; x < 481; ++x) curve += p.At(x, y) == 0xFFF01D1Du;
    EXPECT_GT(curve, 100) << "the response in its colour";
  }
  EXPECT_NE(pictures[0].Pixels, pictures[1].Pixels);
}

// A channel the run does not have is a bad argument, found before the run.
TEST_F(PlotTest, ChannelBeyondTheRunIsRefused) {
  const hosttest::Outcome o = hosttest::Run({Host, "measure", "--out", (Dir / "run").string(), "--no-progress",
                                             "--plot", (Dir / "x.png").string(), "--plot-channel", "2"});
  EXPECT_EQ(o.Status, 2);
  EXPECT_NE(o.Err.find("--plot-channel 2"), std::string::npos) << o.Err;
  EXPECT_FALSE(fs::exists(Dir / "x.png"));
}

}  // namespace
