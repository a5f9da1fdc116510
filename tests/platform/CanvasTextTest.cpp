// Tests of text: which real fonts the faces resolve to, measurement, placement by alignment in
// both the anti-aliased and the cell forms, turned text, and texts that are not UTF-8.
#include <gtest/gtest.h>

#include "platform/Canvas.h"

using namespace plat;

namespace {

constexpr Argb kWhite = 0xFFFFFFFF, kBlack = 0xFF000000;

Rect InkBox(const Surface& s) {
  Rect box;
  bool any = false;
  for (int y = 0; y < s.Height(); ++y)
    for (int x = 0; x < s.Width(); ++x)
      if (s.Pixel(x, y) != kWhite) {
        box = any ? box.Union({x, y, x + 1, y + 1}) : Rect{x, y, x + 1, y + 1};
        any = true;
      }
  return box;
}

struct TextCanvas {
  Surface s{200, 200, true};
  Canvas c{s};
  TextCanvas() { s.Fill(kWhite); }
};

}  // namespace

// The faces the pages use resolve to their metric twins, so text metrics are the same on every
// machine that has the project's fonts.
TEST(CanvasText, FacesResolveToMetricTwins) {
  EXPECT_EQ(ResolveFontFamily("Palatino"), "P052");
  EXPECT_EQ(ResolveFontFamily("Arial"), "Liberation Sans");
}

// Width grows with the text and the font size; the line height of a cell font is its cell.
TEST(CanvasText, MeasurementFollowsTextAndSize) {
  TextCanvas t;
  const Font f = Font::Points("Arial", 10);
  const SizeF one = t.c.MeasureString("0", f);
  const SizeF four = t.c.MeasureString("0000", f);
  EXPECT_GT(one.width, 3);
  EXPECT_NEAR(four.width, 4 * one.width, 1.0);
  EXPECT_GT(t.c.MeasureString("0000", Font::Points("Arial", 20)).width, 1.8f * four.width);
  EXPECT_EQ(t.c.MeasureString("", f).width, 0);
  for (int cell : {12, 16, 24}) {
    const SizeF s = t.c.MeasureString("Hg", Font::Cell("Palatino", cell));
    EXPECT_NEAR(s.height, cell, 1.5) << cell;
  }
}

// Near starts at the origin, Center centres on it, Far ends at it; in a rectangle the vertical
// alignment places the line at the top, middle or bottom.
TEST(CanvasText, AlignmentAtPointAndInRectangle) {
  const Font f = Font::Points("Arial", 12);
  for (Align a : {Align::Near, Align::Center, Align::Far}) {
    TextCanvas t;
    TextFormat fmt;
    fmt.align = a;
    t.c.DrawString("MMMM", f, PointF{100, 20}, fmt, kBlack);
    const Rect ink = InkBox(t.s);
    ASSERT_FALSE(ink.Empty());
    // The side of the ink box that the alignment pins, within the glyphs' side bearings.
    const double pinned = a == Align::Near ? ink.left : a == Align::Far ? ink.right : (ink.left + ink.right) / 2.0;
    EXPECT_NEAR(pinned, 100, 3) << static_cast<int>(a);
    EXPECT_GT(ink.Width(), 30);
    EXPECT_GE(ink.top, 20);
  }
  int previousTop = -100;
  for (Align v : {Align::Near, Align::Center, Align::Far}) {
    TextCanvas t;
    TextFormat fmt;
    fmt.align = Align::Center;
    fmt.lineAlign = v;
    t.c.DrawString("MM", f, RectF{0, 0, 200, 200}, fmt, kBlack);
    const Rect ink = InkBox(t.s);
    EXPECT_NEAR((ink.left + ink.right) / 2.0, 100, 2);
    EXPECT_GT(ink.top, previousTop + 50);
    if (v == Align::Far) {
      EXPECT_LE(ink.bottom, 200);
      EXPECT_GT(ink.bottom, 185);
    }
    previousTop = ink.top;
  }
}

// Text turned by -90 degrees runs upward: its ink is tall and narrow, ending above the origin.
TEST(CanvasText, TurnedText) {
  TextCanvas t;
  t.c.Translate(100, 150);
  t.c.Rotate(-90);
  t.c.DrawString("Amplitude", Font::Points("Arial", 10), PointF{0, 0}, {}, kBlack);
  const Rect ink = InkBox(t.s);
  EXPECT_GT(ink.Height(), 3 * ink.Width());
  EXPECT_LE(ink.bottom, 151);
  EXPECT_GE(ink.left, 100);
}

// Grid-fitted one-bit text has only pure pixels; anti-aliased text has grey edges.
TEST(CanvasText, RenderingQuality) {
  auto greys = [](TextHint hint) {
    TextCanvas t;
    TextFormat fmt;
    fmt.hint = hint;
    t.c.DrawString("Quellin", Font::Points("Arial", 11), PointF{10, 10}, fmt, kBlack);
    int n = 0;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 120; ++x) {
        const Argb p = t.s.Pixel(x, y);
        n += p != kWhite && p != kBlack;
      }
    return n;
  };
  EXPECT_EQ(greys(TextHint::SingleBitPerPixelGridFit), 0);
  EXPECT_GT(greys(TextHint::AntiAliasGridFit), 10);
}

// Cell text: centred flags centre it, it is clipped to its cell unless asked not to be, and an
// ending ellipsis keeps a long text inside the cell.
TEST(CanvasText, CellTextPlacementClipAndEllipsis) {
  const Font f = Font::Cell("Arial", 14);
  {
    TextCanvas t;
    const int h = t.c.DrawCellText("Mode", {0, 0, 200, 100}, f, kBlack,
                                   TextCenter | TextVCenter | TextSingleLine);
    EXPECT_NEAR(h, 14, 1);
    const Rect ink = InkBox(t.s);
    EXPECT_NEAR((ink.left + ink.right) / 2.0, 100, 2);
    EXPECT_NEAR((ink.top + ink.bottom) / 2.0, 50, 4);
  }
  {
    TextCanvas t;
    t.c.DrawCellText("A long text that does not fit", {10, 10, 40, 30}, f, kBlack, TextSingleLine);
    const Rect ink = InkBox(t.s);
    EXPECT_GE(ink.left, 10);
    EXPECT_LE(ink.right, 40);
    TextCanvas u;
    u.c.DrawCellText("A long text that does not fit", {10, 10, 40, 30}, f, kBlack,
                     TextSingleLine | TextNoClip);
    EXPECT_GT(InkBox(u.s).right, 60);
    TextCanvas e;
    e.c.DrawCellText("A long text that does not fit", {10, 10, 60, 30}, f, kBlack,
                     TextSingleLine | TextEndEllipsis | TextNoClip);
    EXPECT_LE(InkBox(e.s).right, 61);
  }
}

// An 8-bit text that is not UTF-8 is drawn as Latin-1 rather than dropped.
TEST(CanvasText, LatinOneText) {
  TextCanvas t;
  const char text[] = {'5', ' ', static_cast<char>(0xB5), 's', 0};  // "5 µs"
  const SizeF size = t.c.MeasureString(text, Font::Points("Arial", 10));
  EXPECT_GT(size.width, t.c.MeasureString("5 s", Font::Points("Arial", 10)).width + 3);
  t.c.DrawString(text, Font::Points("Arial", 10), PointF{0, 0}, {}, kBlack);
  EXPECT_FALSE(InkBox(t.s).Empty());
}

// Laid-out texts are kept for reuse: a text drawn on a turned canvas and then on a plain one
// again comes out as before, and after the text engine is released it is built again and draws
// the same pixels.
TEST(CanvasText, ReusedLayoutsFollowTheCanvasAndSurviveRelease) {
  const Font f = Font::Points("Palatino", 9);
  auto plain = [&](Surface* out) {
    out->Reset(120, 40, true);
    out->Fill(kWhite);
    Canvas c(*out);
    c.DrawString("Level 3", f, PointF{4, 4}, TextFormat{}, kBlack);
  };
  Surface first, again, afterRelease;
  plain(&first);
  {
    TextCanvas t;
    t.c.Translate(100, 150);
    t.c.Rotate(-90);
    t.c.DrawString("Level 3", f, PointF{0, 0}, TextFormat{}, kBlack);
    const Rect turned = InkBox(t.s);
    EXPECT_GT(turned.Height(), 2 * turned.Width());
  }
  plain(&again);
  ReleaseTextResources();
  plain(&afterRelease);
  const Rect box = InkBox(first);
  EXPECT_GT(box.Width(), 2 * box.Height());
  for (int y = 0; y < first.Height(); ++y)
    for (int x = 0; x < first.Width(); ++x) {
      ASSERT_EQ(again.Pixel(x, y), first.Pixel(x, y)) << x << "," << y;
      ASSERT_EQ(afterRelease.Pixel(x, y), first.Pixel(x, y)) << x << "," << y;
    }
}
