// Tests of the bitmap holders: loading a picture resource by number and type string, failing
// cleanly, and replacing what was held.
#include "widgets/GdiPlusBitmap.h"

#include <gtest/gtest.h>

namespace widgets {
namespace {

// The thumb loads as a PNG with its size and transparency; under any other type string the
// same number is looked for among the bitmaps, where it is not, and the load fails leaving
// nothing held.
TEST(GdiPlusBitmap, LoadsByNumberAndType) {
  CGdiPlusBitmapResource thumb;
  EXPECT_EQ(thumb.Bitmap(), nullptr);
  ASSERT_TRUE(thumb.Load(res::IdPngThumb, "PNG"));
  ASSERT_NE(thumb.Bitmap(), nullptr);
  EXPECT_EQ(thumb.Bitmap()->Width(), 11);
  EXPECT_EQ(thumb.Bitmap()->Height(), 20);
  EXPECT_FALSE(thumb.Bitmap()->Opaque());
  EXPECT_GT(thumb.BlockSize(), 0u);

  EXPECT_FALSE(thumb.Load(res::IdPngThumb, "BITMAP"));
  EXPECT_EQ(thumb.Bitmap(), nullptr);
  EXPECT_EQ(thumb.BlockSize(), 0u);

  ASSERT_TRUE(thumb.Load(res::IdBitmapFaderTrack, "RT_BITMAP"));
  EXPECT_EQ(thumb.Bitmap()->Width(), 14);
  EXPECT_EQ(thumb.Bitmap()->Height(), 114);
  EXPECT_FALSE(thumb.Load(4242, "PNG"));
  EXPECT_FALSE(thumb.Load(res::IdPngThumb, "PNG", nullptr));
  EXPECT_EQ(static_cast<plat::Surface*>(thumb), nullptr);
}

}  // namespace
}  // namespace widgets
