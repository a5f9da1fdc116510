// Tests of the embedded pictures: every picture the widgets ask for is found under its number
// and type, decodes, and has the size the widgets are laid out for.
#include <gtest/gtest.h>

#include "platform/Canvas.h"
#include "resources/Resources.h"

using namespace plat;

// Each picture decodes at its size; bitmaps are opaque, the thumb and icon have transparency.
TEST(CanvasResources, PicturesHaveTheirSizes) {
  struct Case {
    int id;
    res::Type type;
    int width, height;
    bool transparent;
  };
  const Case cases[] = {
      {res::IdBitmapStripInput, res::Type::Bitmap, 48, 132, false},
      {res::IdPngThumb, res::Type::Png, 11, 20, true},
      {res::IdBitmapFaderTrack, res::Type::Bitmap, 14, 114, false},
      {res::IdBitmapChannelButton, res::Type::Bitmap, 57, 20, false},
      {res::IdBitmapStripOutput, res::Type::Bitmap, 48, 132, false},
      {res::IdBitmapLamp, res::Type::Bitmap, 72, 26, false},
      {res::IdBitmapStartButton, res::Type::Bitmap, 88, 32, false},
      {res::IdBitmapSwitch, res::Type::Bitmap, 120, 16, false},
      {res::IdIcon, res::Type::Icon, 32, 32, true},
  };
  for (const Case& k : cases) {
    res::Resource r;
    ASSERT_TRUE(res::Find(res::ThisModule(), k.id, k.type, &r)) << k.id;
    Surface s;
    ASSERT_TRUE(s.DecodePng(r.data, r.size)) << k.id;
    EXPECT_EQ(s.Width(), k.width) << k.id;
    EXPECT_EQ(s.Height(), k.height) << k.id;
    int clear = 0;
    for (int y = 0; y < s.Height(); ++y)
      for (int x = 0; x < s.Width(); ++x) clear += AlphaOf(s.Pixel(x, y)) == 0;
    EXPECT_EQ(clear > 0, k.transparent) << k.id;
    EXPECT_EQ(s.Opaque(), !k.transparent) << k.id;
  }
}

// Frames of a strip differ from each other, so each state shows.
TEST(CanvasResources, StripFramesDiffer) {
  struct Case {
    int id, frames;
  };
  for (const Case& k : {Case{res::IdBitmapChannelButton, 3}, Case{res::IdBitmapLamp, 2},
                        Case{res::IdBitmapStartButton, 2}, Case{res::IdBitmapSwitch, 2}}) {
    res::Resource r;
    ASSERT_TRUE(res::Find(res::ThisModule(), k.id, res::Type::Bitmap, &r));
    Surface s;
    ASSERT_TRUE(s.DecodePng(r.data, r.size));
    const int w = s.Width() / k.frames;
    for (int a = 0; a < k.frames; ++a)
      for (int b = a + 1; b < k.frames; ++b) {
        int differing = 0;
        for (int y = 0; y < s.Height(); ++y)
          for (int x = 0; x < w; ++x) differing += s.Pixel(a * w + x, y) != s.Pixel(b * w + x, y);
        EXPECT_GT(differing, 10) << k.id << " frames " << a << " and " << b;
      }
  }
}

// A number that is not there, or the right number under another type, is not found; type names
// map as the widgets spell them.
TEST(CanvasResources, MissingResourcesAndTypeNames) {
  res::Resource r;
  EXPECT_FALSE(res::Find(res::ThisModule(), 4242, res::Type::Bitmap, &r));
  EXPECT_FALSE(res::Find(res::ThisModule(), res::IdPngThumb, res::Type::Bitmap, &r));
  EXPECT_FALSE(res::Find(res::ThisModule(), res::IdBitmapLamp, res::Type::Png, &r));
  EXPECT_FALSE(res::Find(nullptr, res::IdBitmapLamp, res::Type::Bitmap, &r));
  EXPECT_EQ(res::TypeFromName("PNG"), res::Type::Png);
  EXPECT_EQ(res::TypeFromName("BITMAP"), res::Type::Bitmap);
  EXPECT_EQ(res::TypeFromName("png"), res::Type::Bitmap);
  EXPECT_EQ(res::TypeFromName(nullptr), res::Type::Bitmap);
  EXPECT_NE(res::FindDialogTemplate(res::IdDialogSaveIr), nullptr);
}

// The places widgets draw over are dark on the pictures, so that what is drawn there shows: the
// level meter well of both channel strips and the groove of the fader track.
TEST(CanvasResources, MeterWellAndTrackGrooveAreDark) {
  auto load = [](int id) {
    res::Resource r;
    Surface s;
    EXPECT_TRUE(res::Find(res::ThisModule(), id, res::Type::Bitmap, &r));
    EXPECT_TRUE(s.DecodePng(r.data, r.size));
    return s;
  };
  auto luminance = [](Argb p) { return ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF); };
  for (int id : {res::IdBitmapStripInput, res::IdBitmapStripOutput}) {
    const Surface strip = load(id);
    for (int y = 7; y <= 96; ++y)
      for (int x = 8; x <= 17; ++x) ASSERT_LT(luminance(strip.Pixel(x, y)), 3 * 60) << id << " " << x << "," << y;
    EXPECT_GT(luminance(strip.Pixel(30, 60)), 3 * 100);
  }
  const Surface track = load(res::IdBitmapFaderTrack);
  for (int y = 8; y <= 105; ++y)
    for (int x = 6; x <= 7; ++x) ASSERT_LT(luminance(track.Pixel(x, y)), 3 * 60) << x << "," << y;
  EXPECT_GT(luminance(track.Pixel(11, 60)), 3 * 100);
}
