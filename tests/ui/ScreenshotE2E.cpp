// quellin-host screenshot on the built plug-in: each page after a run in its mode shows what the
// run left, checked at the pixels that matter (the picture is the window's client area).
#include <cairo.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "RunProcess.h"

namespace {

using Image = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;

// The colour at (x, y) as 0xRRGGBB.
uint32_t Rgb(cairo_surface_t* s, int x, int y) {
  cairo_surface_flush(s);
  const unsigned char* row = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
  uint32_t v = 0;
  std::memcpy(&v, row + 4 * x, 4);
  return v & 0xFFFFFFu;
}

Image Shot(int page) {
  const std::string file = (std::filesystem::temp_directory_path() /
                            ("quellin_ui_shot_" + std::to_string(getpid()) + "_" + std::to_string(page) + ".png"))
                               .string();
  const hosttest::Outcome o = hosttest::Run(
      {QUELLIN_HOST_BIN, "screenshot", "--page", std::to_string(page), "--after-run", file}, 120.0);
  EXPECT_EQ(0, o.Status) << o.Err;
  Image image(cairo_image_surface_create_from_png(file.c_str()), &cairo_surface_destroy);
  std::filesystem::remove(file);
  return image;
}

constexpr uint32_t kBar = 0x0BA3F4;  // the progress bar's colour (Windows colour value 0xF4A30B)
constexpr int kTop = 20;             // pages start below the tab control

// After a measurement the real-time page's bar is full; after loading and computing that
// session the offline page's bar is full too and the report stands in its field.
TEST(Screenshot, IdentificationPagesAfterARun) {
  for (int page : {1, 2}) {
    Image image = Shot(page);
    ASSERT_EQ(CAIRO_STATUS_SUCCESS, cairo_surface_status(image.get()));
    EXPECT_EQ(596, cairo_image_surface_get_width(image.get()));
    EXPECT_EQ(kBar, Rgb(image.get(), 12, kTop + 405)) << page;
    EXPECT_EQ(kBar, Rgb(image.get(), 530, kTop + 405)) << page;
  }
}

// During a pure-tone calibration the first input's meter and the output's show a level, while
// an unused input's meter stays empty.
TEST(Screenshot, CalibrationMetersMoveDuringARun) {
  Image image = Shot(0);
  ASSERT_EQ(CAIRO_STATUS_SUCCESS, cairo_surface_status(image.get()));
  const int meterX = 12, meterY = kTop + 285 + 90;
  const uint32_t unused = Rgb(image.get(), 60 + meterX, meterY);
  EXPECT_NE(unused, Rgb(image.get(), 10 + meterX, meterY));
  EXPECT_NE(unused, Rgb(image.get(), 524 + meterX, meterY));
}

}  // namespace
