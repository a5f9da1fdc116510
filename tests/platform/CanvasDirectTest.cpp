// Tests of the direct pixel writes of the drawing context: every sequence of clips, saves,
// transforms and pixel-exact drawing gives exactly the pixels cairo itself draws for it, and the
// clip a canvas only knows of reaches cairo before cairo draws.
#include <gtest/gtest.h>
#include <cairo.h>

#include <functional>
#include <string>

#include "platform/Canvas.h"

using namespace plat;

namespace {

constexpr Argb kWhite = 0xFFFFFFFF, kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kGreen = 0xFF00FF00;

// A source picture with a pattern, so that a copy from a wrong place shows.
void Pattern(Surface& s) {
  Canvas c(s);
  c.Native();  // drawn by cairo alone, whatever the case under test does
  for (int y = 0; y < s.Height(); ++y)
    for (int x = 0; x < s.Width(); ++x) c.FillRect({x, y, x + 1, y + 1}, MakeArgb(255, x * 9 % 256, y * 13 % 256, (x + y) * 5 % 256));
}

// The first pixel where two surfaces differ, as text; empty when they are equal.
std::string FirstDifference(const Surface& a, const Surface& b) {
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x)
      if (a.Pixel(x, y) != b.Pixel(x, y)) {
        char text[96];
        std::snprintf(text, sizeof text, "(%d, %d): %08X, cairo %08X", x, y, a.Pixel(x, y), b.Pixel(x, y));
        return text;
      }
  return {};
}

struct Case {
  const char* name;
  bool opaqueTarget;
  std::function<void(Canvas&, const Surface& src)> draw;
};

}  // namespace

// Each case is drawn twice: once as it comes, once on a canvas whose cairo context was handed
// out first (so that everything goes through cairo); the pixels must be the same.
TEST(CanvasDirect, SameAsCairoForEveryClipAndTransform) {
  Surface opaqueSrc(12, 9, true), alphaSrc(12, 9, false);
  Pattern(opaqueSrc);
  Pattern(alphaSrc);
  const Case cases[] = {
      {"fills past the edges", true,
       [](Canvas& c, const Surface&) {
         c.FillRect({-5, -5, 8, 6}, kRed);
         c.FillRect({25, 20, 40, 40}, kBlue);
         c.FrameRect({3, 4, 20, 18}, kGreen);
       }},
      {"clip to a rectangle", true,
       [](Canvas& c, const Surface& src) {
         c.ClipRect({4, 3, 17, 15});
         c.FillRect({0, 0, 30, 30}, kRed);
         c.Copy(10, 8, 12, 9, src, 0, 0);
       }},
      {"restore lifts the clip", true,
       [](Canvas& c, const Surface&) {
         c.Save();
         c.ClipRect({4, 3, 10, 10});
         c.FillRect({0, 0, 30, 30}, kRed);
         c.Restore();
         c.FillRect({12, 12, 30, 30}, kBlue);
       }},
      {"union of rectangles, then cairo drawing under it", true,
       [](Canvas& c, const Surface&) {
         const Rect parts[] = {{2, 2, 10, 10}, {6, 6, 20, 14}, {0, 0, 0, 0}};
         c.ClipRects(parts, 3);
         c.FillRect({0, 0, 30, 30}, kRed);
         c.FillRectF({1.5f, 1.5f, 20, 5}, kBlue);  // anti-aliased: through cairo
         c.FillRect({0, 0, 30, 30}, MakeArgb(100, 0, 255, 0));  // translucent: through cairo
       }},
      {"nested clips with a save between", true,
       [](Canvas& c, const Surface& src) {
         c.ClipRect({2, 2, 20, 16});
         c.Save();
         c.ClipRect({8, 0, 30, 30});
         c.FillRect({0, 0, 30, 30}, kRed);
         c.Restore();
         c.Copy(0, 0, 12, 9, src, 0, 0);
       }},
      {"no rectangles clip everything", true,
       [](Canvas& c, const Surface&) {
         c.ClipRects(nullptr, 0);
         c.FillRect({0, 0, 30, 30}, kRed);
         c.ResetClip();
         c.FillRect({5, 5, 9, 9}, kBlue);
       }},
      {"whole-pixel translation", true,
       [](Canvas& c, const Surface& src) {
         c.Translate(3, 4);
         c.ClipRect({0, 0, 12, 10});
         c.FillRect({-2, -2, 8, 8}, kRed);
         c.Copy(5, 5, 12, 9, src, 2, 1);
       }},
      {"half-pixel translation and a turn", true,
       [](Canvas& c, const Surface& src) {
         c.Translate(2.5, 1);
         c.FillRect({0, 0, 6, 6}, kRed);
         c.ResetTransform();
         c.Rotate(90);
         c.Translate(0, -20);
         c.ClipRect({0, 0, 9, 9});
         c.FillRect({0, 0, 20, 20}, kBlue);
         c.ResetTransform();
         c.Copy(14, 10, 12, 9, src, 0, 0);
       }},
      {"clip to a polygon, then to a rectangle", true,
       [](Canvas& c, const Surface&) {
         const PointF tri[] = {{0, 0}, {24, 0}, {0, 20}};
         c.ClipPolygon(tri, 3);
         c.ClipRect({2, 2, 20, 20});
         c.FillRect({0, 0, 30, 30}, kRed);
       }},
      {"opaque copy onto pixels with alpha", false,
       [](Canvas& c, const Surface& src) {
         c.FillRect({0, 0, 30, 30}, MakeArgb(0, 0, 0, 0));
         c.Copy(3, 3, 12, 9, src, 0, 0);
       }},
  };
  for (const Case& k : cases) {
    for (const Surface* src : {&opaqueSrc, &alphaSrc}) {
      SCOPED_TRACE(std::string(k.name) + (src == &opaqueSrc ? ", opaque source" : ", source with alpha"));
      Surface direct(26, 21, k.opaqueTarget), reference(26, 21, k.opaqueTarget);
      direct.Fill(kWhite);
      reference.Fill(kWhite);
      {
        Canvas c(direct);
        k.draw(c, *src);
      }
      {
        Canvas c(reference);
        c.Native();
        k.draw(c, *src);
      }
      EXPECT_EQ(FirstDifference(direct, reference), "");
    }
  }
}

// A canvas on a context that someone else clipped keeps that clip: its own clips only narrow it.
TEST(CanvasDirect, BorrowedContextKeepsItsOwnersClip) {
  Surface s(20, 20, true);
  s.Fill(kWhite);
  cairo_t* cr = cairo_create(s.Native());
  cairo_rectangle(cr, 0, 0, 10, 20);
  cairo_clip(cr);
  {
    Canvas c(cr);
    c.ClipRect({5, 0, 20, 10});
    c.FillRect({0, 0, 20, 20}, kRed);
    c.ResetClip();  // lifts only what this canvas could know of
  }
  cairo_destroy(cr);
  EXPECT_EQ(s.Pixel(7, 5), kRed);
  EXPECT_EQ(s.Pixel(12, 5), kWhite);  // outside the owner's clip
  EXPECT_EQ(s.Pixel(3, 5), kWhite);   // outside the canvas's clip
  EXPECT_EQ(s.Pixel(7, 15), kWhite);
}

// Copies between surfaces without a canvas take only what both surfaces hold, and an opaque
// source stays opaque on a target with alpha.
TEST(CanvasDirect, CopyPixelsBetweenSurfaces) {
  Surface src(6, 4, true), dst(10, 10, false);
  src.Fill(kBlue);
  dst.Fill(MakeArgb(0, 0, 0, 0));
  CopyPixels(dst, 7, 8, 6, 4, src, 1, 1);  // 5 x 3 of the source exist, 3 x 2 fit
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) {
      SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
      EXPECT_EQ(dst.Pixel(x, y), x >= 7 && y >= 8 ? kBlue : 0u);
    }
  CopyPixels(dst, 0, 0, 4, 4, dst, 6, 6);  // onto itself: the part that overlaps nothing
  EXPECT_EQ(dst.Pixel(1, 2), kBlue);
  EXPECT_EQ(dst.Pixel(0, 0), 0u);
}
