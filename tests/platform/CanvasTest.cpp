// Tests of the drawing context: pixel-exact fills, frames and edges, copies between surfaces,
// anti-aliased shapes with fill rules and alpha, text placement and measurement, clipping,
// transforms, PNG images and frames out of a strip.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Canvas.h"

using namespace plat;

namespace {

constexpr Argb kWhite = 0xFFFFFFFF, kBlack = 0xFF000000, kRed = 0xFFFF0000, kBlue = 0xFF0000FF;

// Bounding box of the pixels that differ from the background colour.
Rect InkBox(const Surface& s, Argb background) {
  Rect box;
  bool any = false;
  for (int y = 0; y < s.Height(); ++y)
    for (int x = 0; x < s.Width(); ++x)
      if (s.Pixel(x, y) != background) {
        if (!any) box = {x, y, x + 1, y + 1};
        box = box.Union({x, y, x + 1, y + 1});
        any = true;
      }
  return box;
}

int Red(Argb c) { return (c >> 16) & 0xFF; }

}  // namespace

// Opaque fills replace exactly the rectangle's pixels, right and bottom excluded; a translucent
// fill blends with what is there.
TEST(CanvasPixels, FillRectCoversExactlyItsPixelsAndBlendsWithAlpha) {
  Surface s(10, 10, true);
  s.Fill(kWhite);
  Canvas c(s);
  c.FillRect({2, 3, 5, 7}, kRed);
  EXPECT_EQ(InkBox(s, kWhite), (Rect{2, 3, 5, 7}));
  c.FillRect({0, 0, 10, 1}, MakeArgb(128, 0, 0, 0));
  const int v = Red(s.Pixel(0, 0));
  EXPECT_NEAR(v, 127, 2);
  c.FillRect({6, 6, 6, 9}, kBlack);  // empty
  EXPECT_EQ(s.Pixel(6, 7), kWhite);
}

// A frame is one pixel wide inside the rectangle; the raised push-button edge is light on the
// top-left and dark on the bottom-right, the sunken one the other way round.
TEST(CanvasPixels, FrameAndButtonEdges) {
  Surface s(12, 12, true);
  s.Fill(kWhite);
  Canvas c(s);
  c.FrameRect({1, 1, 11, 11}, kBlue);
  EXPECT_EQ(s.Pixel(1, 1), kBlue);
  EXPECT_EQ(s.Pixel(10, 10), kBlue);
  EXPECT_EQ(s.Pixel(10, 5), kBlue);
  EXPECT_EQ(s.Pixel(2, 2), kWhite);
  EXPECT_EQ(s.Pixel(11, 11), kWhite);

  auto luminance = [](Argb p) { return static_cast<int>(p & 0xFF); };
  s.Fill(0xFF808080);
  c.DrawEdge({0, 0, 12, 12}, Edge::Raised);
  EXPECT_GT(luminance(s.Pixel(0, 5)), luminance(s.Pixel(11, 5)));
  EXPECT_GT(luminance(s.Pixel(5, 1)), luminance(s.Pixel(5, 10)));
  EXPECT_EQ(s.Pixel(5, 5), 0xFF808080u);
  s.Fill(0xFF808080);
  c.DrawEdge({0, 0, 12, 12}, Edge::Sunken);
  EXPECT_LT(luminance(s.Pixel(0, 5)), luminance(s.Pixel(11, 5)));
  EXPECT_LT(luminance(s.Pixel(5, 1)), luminance(s.Pixel(5, 10)));
}

// Copy replaces the destination (alpha included) only inside the rectangle and only where the
// source has pixels; Blend mixes by the source's alpha.
TEST(CanvasPixels, CopyReplacesAndBlendMixes) {
  Surface src(4, 4);
  src.Fill(MakeArgb(128, 0, 0, 255));
  Surface dst(8, 8);
  dst.Fill(kRed);
  Canvas c(dst);
  c.Copy(1, 1, 2, 2, src, 0, 0);
  EXPECT_EQ(AlphaOf(dst.Pixel(1, 1)), 128u);
  EXPECT_EQ(dst.Pixel(0, 0), kRed);
  EXPECT_EQ(dst.Pixel(3, 3), kRed);
  // Asking for more than the source holds leaves the rest alone.
  c.Copy(5, 5, 3, 3, src, 2, 2);
  EXPECT_EQ(AlphaOf(dst.Pixel(6, 6)), 128u);
  EXPECT_EQ(dst.Pixel(7, 7), kRed);

  Surface opaque(4, 4, true);
  opaque.Fill(kRed);
  Canvas o(opaque);
  o.Blend(0, 0, 4, 4, src, 0, 0);
  const Argb mixed = opaque.Pixel(2, 2);
  EXPECT_EQ(AlphaOf(mixed), 255u);
  EXPECT_NEAR(Red(mixed), 127, 2);
  EXPECT_NEAR(static_cast<int>(mixed & 0xFF), 128, 2);
}

// Alternate fill leaves the overlap of two same-direction contours empty; winding fills it.
TEST(CanvasShapes, PolygonFillRules) {
  // Outer square, then inner square drawn the same way round, as one path.
  const PointF pts[] = {{0, 0}, {20, 0}, {20, 20}, {0, 20}, {0, 0},
                        {5, 5}, {15, 5}, {15, 15}, {5, 15}, {5, 5}};
  for (auto [rule, centreFilled] : {std::pair{FillRule::Alternate, false}, {FillRule::Winding, true}}) {
    Surface s(20, 20, true);
    s.Fill(kWhite);
    Canvas c(s);
    c.FillPolygon(pts, 10, kBlack, rule);
    EXPECT_EQ(s.Pixel(2, 2), kBlack);
    EXPECT_EQ(s.Pixel(10, 10) == kBlack, centreFilled);
  }
}

// A one-pixel line across pixel centres is smoothed when anti-aliasing is on and hard when off;
// a colour's alpha blends the line with the background.
// A polygon's runs of pixels, filled, give what filling the polygon without antialiasing gives
// inside the same clip, for both fill rules, off-grid corners and a clip that cuts the shape.
TEST(CanvasShapes, PolygonSpansFillWhatThePolygonFills) {
  const PointF star[] = {{10.3f, 2.7f}, {16.1f, 19.4f}, {1.5f, 8.2f}, {19.6f, 8.9f}, {3.2f, 18.6f}};
  const PointF sliver[] = {{0.5f, 0.5f}, {23.5f, 1.25f}, {0.75f, 2.0f}};
  struct Case {
    const PointF* pts;
    int n;
    FillRule rule;
    Rect clip;
  };
  const Case cases[] = {{star, 5, FillRule::Alternate, {0, 0, 24, 24}},
                        {star, 5, FillRule::Winding, {0, 0, 24, 24}},
                        {star, 5, FillRule::Alternate, {4, 5, 14, 21}},
                        {sliver, 3, FillRule::Winding, {0, 0, 24, 24}}};
  for (const Case& k : cases) {
    Surface drawn(24, 24, true), replayed(24, 24, true);
    drawn.Fill(kWhite);
    replayed.Fill(kWhite);
    {
      Canvas c(drawn);
      c.SetAntialias(false);
      c.ClipRect(k.clip);
      c.FillPolygon(k.pts, k.n, kRed, k.rule);
    }
    std::vector<Span> spans;
    ASSERT_TRUE(PolygonSpans(k.pts, k.n, k.rule, k.clip, &spans));
    ASSERT_FALSE(spans.empty());
    {
      Canvas c(replayed);
      c.ClipRect(k.clip);
      c.FillSpans(spans.data(), static_cast<int>(spans.size()), kRed);
    }
    int differing = 0;
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 24; ++x) differing += drawn.Pixel(x, y) != replayed.Pixel(x, y);
    EXPECT_EQ(differing, 0) << k.clip.left << "," << k.clip.top << " rule " << static_cast<int>(k.rule);
  }
  std::vector<Span> none;
  EXPECT_FALSE(PolygonSpans(star, 2, FillRule::Winding, {0, 0, 24, 24}, &none));
  EXPECT_FALSE(PolygonSpans(star, 5, FillRule::Winding, {}, &none));
  EXPECT_TRUE(none.empty());
}

TEST(CanvasShapes, AntialiasingAndAlphaLines) {
  Surface s(10, 10, true);
  s.Fill(kWhite);
  Canvas c(s);
  c.DrawLine(0, 5, 10, 5, {kBlack, 1});  // covers half of rows 4 and 5
  const int half = Red(s.Pixel(5, 5));
  EXPECT_GT(half, 40);
  EXPECT_LT(half, 215);
  s.Fill(kWhite);
  c.SetAntialias(false);
  c.DrawLine(0, 5, 10, 5, {kBlack, 1});
  int hard = 0;
  for (int y = 3; y < 7; ++y) hard += s.Pixel(5, y) == kBlack;
  EXPECT_EQ(hard, 1);
  s.Fill(kWhite);
  c.DrawLine(0, 5.5f, 10, 5.5f, {MakeArgb(64, 0, 0, 0), 3});
  EXPECT_NEAR(Red(s.Pixel(5, 5)), 191, 3);
}

// Dashed pens leave gaps along the line; a solid pen does not.
TEST(CanvasShapes, DashedPenLeavesGaps) {
  auto gaps = [](Dash d) {
    Surface s(60, 5, true);
    s.Fill(kWhite);
    Canvas c(s);
    c.SetAntialias(false);
    c.DrawLine(0, 2.5f, 60, 2.5f, {kBlack, 2, d});
    int white = 0;
    for (int x = 0; x < 60; ++x) white += s.Pixel(x, 2) == kWhite;
    return white;
  };
  EXPECT_EQ(gaps(Dash::Solid), 0);
  EXPECT_GT(gaps(Dash::Dash), 5);
  EXPECT_GT(gaps(Dash::Dot), gaps(Dash::Dash));
}

// Clipping to a rectangle and to a triangle keeps drawing inside; Restore lifts the clip and
// brings back the anti-alias switch.
TEST(CanvasClip, RectanglesPolygonsAndRestore) {
  Surface s(20, 20, true);
  s.Fill(kWhite);
  Canvas c(s);
  c.Save();
  c.SetAntialias(false);
  c.ClipRect({5, 5, 10, 10});
  c.FillRect({0, 0, 20, 20}, kRed);
  EXPECT_EQ(InkBox(s, kWhite), (Rect{5, 5, 10, 10}));
  c.Restore();
  EXPECT_TRUE(c.Antialias());

  s.Fill(kWhite);
  const PointF tri[] = {{0, 0}, {20, 0}, {0, 20}};
  c.Save();
  c.ClipPolygon(tri, 3);
  c.FillRectF({0, 0, 20, 20}, kBlue);
  c.Restore();
  EXPECT_EQ(s.Pixel(2, 2), kBlue);
  EXPECT_EQ(s.Pixel(17, 17), kWhite);
  c.FillRect({15, 15, 20, 20}, kRed);  // the clip is gone
  EXPECT_EQ(s.Pixel(17, 17), kRed);
}

// Transforms apply to later drawing and nest with Save/Restore; matrices invert and compose.
TEST(CanvasTransform, TranslateRotateAndMatrices) {
  Surface s(20, 20, true);
  s.Fill(kWhite);
  Canvas c(s);
  c.Save();
  c.Translate(10, 4);
  c.FillRectF({0, 0, 3, 2}, kBlack);
  c.Restore();
  EXPECT_EQ(InkBox(s, kWhite), (Rect{10, 4, 13, 6}));

  Matrix m = Matrix::Rotate(90).Multiply(Matrix::Translate(5, 0));
  const PointF p = m.Apply({1, 0});
  EXPECT_NEAR(p.x, 5, 1e-5);
  EXPECT_NEAR(p.y, 1, 1e-5);
  ASSERT_TRUE(m.Invert());
  const PointF back = m.Apply(p);
  EXPECT_NEAR(back.x, 1, 1e-5);
  EXPECT_NEAR(back.y, 0, 1e-5);
  Matrix singular = Matrix::Scale(0, 1);
  EXPECT_FALSE(singular.Invert());

  c.SetTransform(Matrix::Scale(2, 3));
  const Matrix got = c.GetTransform();
  EXPECT_DOUBLE_EQ(got.xx, 2);
  EXPECT_DOUBLE_EQ(got.yy, 3);
  c.ResetTransform();
  EXPECT_DOUBLE_EQ(c.GetTransform().xx, 1);
}

// PNG bytes decode to the same pixels, alpha included; anything else, or a cut-off PNG, is refused.
TEST(CanvasImages, PngRoundTripAndRejection) {
  Surface s(5, 3);
  s.Fill(0);
  Canvas(s).FillRect({1, 0, 3, 3}, MakeArgb(255, 10, 200, 30));
  Canvas(s).FillRectF({4, 0, 1, 1}, MakeArgb(128, 255, 0, 0));
  std::string png;
  ASSERT_TRUE(s.EncodePng(&png));
  Surface d;
  ASSERT_TRUE(d.DecodePng(png.data(), png.size()));
  EXPECT_EQ(d.Width(), 5);
  EXPECT_EQ(d.Height(), 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(d.Pixel(x, y), s.Pixel(x, y)) << x << "," << y;
  EXPECT_EQ(AlphaOf(d.Pixel(4, 0)), 128u);
  EXPECT_NEAR(Red(d.Pixel(4, 0)), 255, 2);

  Surface bad;
  EXPECT_FALSE(bad.DecodePng("not a png at all", 16));
  EXPECT_FALSE(bad.Valid());
  EXPECT_FALSE(bad.DecodePng(png.data(), png.size() / 2));
  EXPECT_FALSE(bad.Valid());
  EXPECT_FALSE(bad.DecodePng(nullptr, 0));
}

// Surfaces refuse impossible sizes instead of making something half-valid.
TEST(CanvasImages, SurfaceSizes) {
  Surface s;
  EXPECT_FALSE(s.Reset(0, 10));
  EXPECT_FALSE(s.Reset(10, -1));
  EXPECT_FALSE(s.Reset(100000, 10));
  EXPECT_FALSE(s.Valid());
  EXPECT_EQ(s.Pixel(0, 0), 0u);
  EXPECT_TRUE(s.Reset(3, 2));
  EXPECT_EQ(s.Width(), 3);
  EXPECT_EQ(s.Pixel(3, 0), 0u);  // outside
  Canvas c(s);                    // drawing on an empty surface is harmless
  Surface none;
  Canvas nc(none);
  EXPECT_FALSE(nc.Valid());
  nc.FillRect({0, 0, 5, 5}, kRed);
  nc.DrawString("x", Font::Points("Arial", 8), PointF{0, 0}, {}, kRed);
}

// One frame of a strip is drawn, and only that frame, wherever it lands.
TEST(CanvasImages, FrameOutOfStrip) {
  Surface strip(9, 4, true);
  Canvas sc(strip);
  sc.FillRect({0, 0, 3, 4}, kRed);
  sc.FillRect({3, 0, 6, 4}, kBlue);
  sc.FillRect({6, 0, 9, 4}, kBlack);
  Surface s(10, 10, true);
  s.Fill(kWhite);
  Canvas c(s);
  c.DrawImagePart(strip, 2, 5, 3, 0, 3, 4);
  EXPECT_EQ(InkBox(s, kWhite), (Rect{2, 5, 5, 9}));
  EXPECT_EQ(s.Pixel(2, 5), kBlue);
  EXPECT_EQ(s.Pixel(4, 8), kBlue);
  c.DrawImage(strip, 0, 0);
  EXPECT_EQ(s.Pixel(8, 0), kBlack);
}
