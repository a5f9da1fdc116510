// Painting: geometry, colours, fonts, off-screen surfaces, PNG images and the one drawing
// context (over cairo and Pango) that serves both the plain, pixel-exact drawing of the widgets
// (fills, frames, button edges, copies between surfaces, text in a cell font) and the
// anti-aliased drawing (lines, polylines, polygons, alpha, transforms, clipping, turned text).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo_region cairo_region_t;

namespace plat {

struct Point {
  int x = 0, y = 0;
};
struct PointF {
  float x = 0, y = 0;
};
struct SizeF {
  float width = 0, height = 0;
};

// Integer rectangle, right and bottom exclusive.
struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool Empty() const { return right <= left || bottom <= top; }
  bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
  Rect Intersect(const Rect& o) const;
  Rect Union(const Rect& o) const;  // bounding box; an empty side is ignored
  Rect Offset(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
  bool operator==(const Rect& o) const = default;
};

struct RectF {
  float x = 0, y = 0, width = 0, height = 0;
};

// Colours: 0xAARRGGBB. ColorRef converts a 0x00BBGGRR value with an alpha.
using Argb = uint32_t;
constexpr Argb ColorRef(uint32_t colorref, uint32_t alpha = 255) {
  return (alpha & 0xFFu) << 24 | (colorref & 0xFFu) << 16 | (colorref & 0xFF00u) |
         ((colorref >> 16) & 0xFFu);
}
constexpr Argb MakeArgb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return (a & 0xFFu) << 24 | (r & 0xFFu) << 16 | (g & 0xFFu) << 8 | (b & 0xFFu);
}
constexpr uint32_t AlphaOf(Argb c) { return c >> 24; }

// A font. Size is in points (at 96 pixels per inch) or, for cell fonts, the cell height in
// pixels (ascent plus descent, as a text line of that font needs).
struct Font {
  enum class Unit : int { Points, CellPixels, EmPixels };
  char face[128] = "Arial";
  float size = 10;
  Unit unit = Unit::Points;
  int weight = 400;  // 400 normal, 700 bold, 800 extra bold
  bool italic = false;

  static Font Points(const char* face, float points, int weight = 400);
  static Font Cell(const char* face, int pixels, int weight = 400);
  float EmPixels() const;  // the em size in pixels this font draws with
};

// The family name fontconfig resolves a face to (for checking which real font draws it).
std::string ResolveFontFamily(const char* face);

// Frees the text engine of the calling thread and the process's font caches, so that a program
// ends with nothing of them left allocated (leak checkers see a clean exit). Call it last, when
// no other thread draws text; text drawn afterwards builds them again.
void ReleaseTextResources();

// How often this process has turned to text (fonts, their metrics, layouts) and decoded a picture,
// counted from its start: a program that draws nothing leaves both at 0, and so sets up neither
// fontconfig nor Pango.
struct CanvasUse {
  int64_t TextRequests = 0;
  int64_t PicturesDecoded = 0;
};
CanvasUse CanvasUseSoFar();

// An image in memory: 32-bit premultiplied ARGB (opaque surfaces keep alpha 255).
class Surface {
 public:
  Surface() = default;
  Surface(int width, int height, bool opaque = false);
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;
  Surface(Surface&& o) noexcept;
  Surface& operator=(Surface&& o) noexcept;
  ~Surface();

  bool Valid() const { return surface_ != nullptr; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Opaque() const { return opaque_; }
  // Makes the surface width x height, keeping nothing; false when that cannot be done.
  bool Reset(int width, int height, bool opaque = false);
  // The colour of one pixel, un-premultiplied, 0 outside.
  Argb Pixel(int x, int y) const;
  void Fill(Argb color);
  bool WritePng(const char* path) const;
  bool EncodePng(std::string* out) const;
  // Decodes PNG bytes; false (and an invalid surface) when they are not a PNG.
  bool DecodePng(const void* data, size_t size);
  cairo_surface_t* Native() const { return surface_; }

 private:
  cairo_surface_t* surface_ = nullptr;
  int width_ = 0, height_ = 0;
  bool opaque_ = false;
};

// Dash styles of lines.
enum class Dash : int { Solid = 0, Dash = 1, Dot = 2, DashDot = 3, DashDotDot = 4 };

struct Pen {
  Argb color = 0xFF000000;
  float width = 1;
  Dash dash = Dash::Solid;
};

// Text rendering quality.
enum class TextHint : int {
  SystemDefault = 0,
  SingleBitPerPixelGridFit = 1,
  SingleBitPerPixel = 2,
  AntiAliasGridFit = 3,
  AntiAlias = 4,
  ClearTypeGridFit = 5,
};

enum class Align : int { Near = 0, Center = 1, Far = 2 };

// Placement of text drawn at a point or in a rectangle.
struct TextFormat {
  Align align = Align::Near;      // horizontal
  Align lineAlign = Align::Near;  // vertical (in a rectangle)
  TextHint hint = TextHint::AntiAliasGridFit;
  bool noWrap = true;
};

// Flags of cell text (DrawCellText).
enum : uint32_t {
  TextLeft = 0x0000,
  TextCenter = 0x0001,
  TextRight = 0x0002,
  TextVCenter = 0x0004,
  TextBottom = 0x0008,
  TextSingleLine = 0x0020,
  TextNoClip = 0x0100,
  TextEndEllipsis = 0x8000,
  TextWordEllipsis = 0x40000,
};

enum class Edge : int { Raised, Sunken };

enum class FillRule : int { Alternate, Winding };

struct Matrix {
  double xx = 1, yx = 0, xy = 0, yy = 1, x0 = 0, y0 = 0;
  PointF Apply(PointF p) const;
  bool Invert();
  static Matrix Translate(double dx, double dy);
  static Matrix Rotate(double degrees);
  static Matrix Scale(double sx, double sy);
  Matrix Multiply(const Matrix& then) const;  // this, followed by then
};

// Copies w x h pixels of src at (sx, sy) into dst at (dx, dy), replacing them (an opaque source
// gives opaque pixels); the part outside either surface is left out. For moving whole areas
// between surfaces without a drawing context (composition, back buffers).
void CopyPixels(Surface& dst, int dx, int dy, int w, int h, const Surface& src, int sx, int sy);

// A run of pixels x0 .. x1 - 1 of row y.
struct Span {
  int y = 0, x0 = 0, x1 = 0;
};
// The pixels that filling a polygon without antialiasing covers inside `clip` (device pixels
// of a canvas with no transform), as runs row by row into `out`: what FillPolygon draws there
// with antialiasing off, so that a polygon drawn again and again can be filled from its runs.
// False when the polygon or the clip gives nothing that runs can hold.
bool PolygonSpans(const PointF* pts, int n, FillRule rule, const Rect& clip, std::vector<Span>* out);

// One drawing context. Integer-coordinate calls are pixel exact (no anti-aliasing); the
// float calls follow the anti-alias switch. State (clip, transform, anti-aliasing) nests with
// Save and Restore.
//
// The pixel-exact fills and copies are the bulk of what widgets draw, so while the transform
// only moves by whole pixels and the clip is made of whole-pixel rectangles, they write
// straight into the target's pixels instead of going through the rasteriser.
class Canvas {
 public:
  explicit Canvas(Surface& target);
  explicit Canvas(cairo_t* borrowed);  // drawing on a context someone else owns
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;
  ~Canvas();

  bool Valid() const { return cr_ != nullptr; }
  // The cairo context, for drawing this class has no call for. What is done with it is not
  // known here, so the direct pixel writes stay off for the rest of the current Save level.
  cairo_t* Native() const;

  void Save();
  void Restore();

  // Pixel-exact drawing.
  void FillRect(const Rect& r, Argb color);
  void FrameRect(const Rect& r, Argb color);  // one-pixel frame inside r
  void DrawEdge(const Rect& r, Edge edge);    // the two-pixel edge of a push button
  void HLine(int x0, int x1, int y, Argb color);
  void VLine(int x, int y0, int y1, Argb color);
  // Copies w x h pixels of src at (sx, sy) to (dx, dy), replacing what is there.
  void Copy(int dx, int dy, int w, int h, const Surface& src, int sx, int sy);
  // As Copy, but blends by the source's alpha.
  void Blend(int dx, int dy, int w, int h, const Surface& src, int sx, int sy);
  // Text in a cell, with TextLeft/TextCenter/... flags; returns the text height.
  int DrawCellText(const char* text, const Rect& r, const Font& font, Argb color, uint32_t flags);

  // Anti-aliased drawing.
  void SetAntialias(bool on);
  bool Antialias() const { return antialias_; }
  void DrawLine(float x0, float y0, float x1, float y1, const Pen& pen);
  void DrawPolyline(const PointF* pts, int n, const Pen& pen);
  void DrawPolygon(const PointF* pts, int n, const Pen& pen);
  void FillPolygon(const PointF* pts, int n, Argb color, FillRule rule = FillRule::Alternate);
  // Fills runs of pixels with a colour, inside the clip, as FillRect does each.
  void FillSpans(const Span* spans, int n, Argb color);
  void FillRectF(const RectF& r, Argb color);
  void DrawRectF(const RectF& r, const Pen& pen);
  void FillEllipse(const RectF& r, Argb color);
  void DrawEllipse(const RectF& r, const Pen& pen);

  // Text at an origin: Near starts there, Center centres on it, Far ends there; the top of the
  // line box is at origin.y.
  void DrawString(const char* text, const Font& font, PointF origin, const TextFormat& fmt,
                  Argb color);
  // Text laid out in a rectangle by fmt.align and fmt.lineAlign.
  void DrawString(const char* text, const Font& font, const RectF& box, const TextFormat& fmt,
                  Argb color);
  SizeF MeasureString(const char* text, const Font& font, TextHint hint = TextHint::AntiAliasGridFit);

  // Images.
  void DrawImage(const Surface& img, float dx, float dy);
  // One frame out of a strip: the source rectangle (sx, sy, sw, sh) drawn at (dx, dy).
  void DrawImagePart(const Surface& img, float dx, float dy, int sx, int sy, int sw, int sh);

  // Clipping (intersects with the current clip).
  void ClipRect(const Rect& r);
  void ClipRectF(const RectF& r);
  void ClipPolygon(const PointF* pts, int n, FillRule rule = FillRule::Alternate);
  // Clips to the union of n rectangles (none: nothing is drawn any more).
  void ClipRects(const Rect* rects, int n);
  void ResetClip();

  // Transforms (applied before the current one).
  void Translate(double dx, double dy);
  void Rotate(double degrees);
  void Scale(double sx, double sy);
  void SetTransform(const Matrix& m);
  Matrix GetTransform() const;
  void ResetTransform();

 private:
  void SetSource(Argb c);
  void ApplyPen(const Pen& pen);
  void DrawLayoutAt(const char* text, const Font& font, float x, float y, const TextFormat& fmt,
                    Argb color, bool box, const RectF& rect);
  // The whole-pixel offset of the current transform; false when the transform does more.
  bool PixelOffset(int* ox, int* oy) const;
  // Whether the direct pixel writes may be used now; fills in the transform's offset.
  bool Exact(int* ox, int* oy) const;
  // Narrows the known clip to a device region (takes it over); cairo hears of it at Sync.
  void NarrowClip(cairo_region_t* region);
  // Gives cairo the clip that is only known here yet, before cairo draws.
  void Sync() const;

  struct Saved {
    cairo_region_t* clip;
    bool clipKnown;
    bool clipPending;
    bool antialias;
  };

  cairo_t* cr_ = nullptr;
  bool owned_ = false;
  bool antialias_ = true;
  cairo_surface_t* target_ = nullptr;  // the image drawn on (null: a borrowed context)
  cairo_region_t* clip_ = nullptr;     // the clip in device pixels when known (null: none)
  mutable bool clipKnown_ = true;
  mutable bool clipPending_ = false;   // clip_ is narrower than what cairo was told
  std::vector<Saved> saved_;
};

}  // namespace plat
