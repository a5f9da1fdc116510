// `quellin-host screenshot --gallery FILE.png`: the widget gallery is written as a picture of the
// gallery window's size, with the widgets' looks at the places the gallery gives them; bad
// arguments are refused.
#include "RunProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/Canvas.h"

namespace fs = std::filesystem;

namespace {

const std::string Host = QUELLIN_HOST_BIN;

TEST(Gallery, WritesEveryWidgetOnOnePicture) {
  const fs::path dir = fs::temp_directory_path() / ("quellin-gallery-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string png = (dir / "gallery.png").string();
  const hosttest::Outcome o = hosttest::Run({Host, "screenshot", "--gallery", png}, 60);
  ASSERT_EQ(o.Status, 0) << o.Err;
  std::ifstream in(png, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  plat::Surface s;
  ASSERT_TRUE(s.DecodePng(bytes.data(), bytes.size()));
  EXPECT_EQ(s.Width(), 720);
  EXPECT_EQ(s.Height(), 560);
  // The page grey around the widgets, the list's current row in the selection colour, the open
  // combo box's list below its box (white), the hot arrow of the combo box under the pointer.
  EXPECT_EQ(s.Pixel(700, 540), plat::MakeArgb(255, 0x84, 0x84, 0x85));
  EXPECT_EQ(s.Pixel(690, 372), plat::MakeArgb(255, 150, 179, 255));
  EXPECT_EQ(s.Pixel(545, 322), plat::MakeArgb(255, 255, 255, 255));
  int hot = 0;
  for (int y = 298; y < 314; ++y)
    for (int x = 330; x < 340; ++x) hot += s.Pixel(x, y) == plat::MakeArgb(255, 73, 113, 218);
  EXPECT_GT(hot, 3);
  fs::remove_all(dir);

  EXPECT_EQ(hosttest::Run({Host, "screenshot"}, 30).Status, 2);
  EXPECT_EQ(hosttest::Run({Host, "screenshot", "--gallery"}, 30).Status, 2);
}

}  // namespace
