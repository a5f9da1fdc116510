// Surfaces, images and the drawing context over cairo; text through Pango so that faces resolve
// through fontconfig and text is laid out, measured and turned like any desktop text.
#include "platform/Canvas.h"

#include <cairo.h>
#include <pango/pangocairo.h>
#include <pixman.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>

namespace plat {

// ---------------------------------------------------------------- geometry

Rect Rect::Intersect(const Rect& o) const {
  // For disjoint inputs the larger left edge ends up past the smaller right edge, such as
  // {0,0,10,10} with {20,0,30,10} giving left 20 and right 10. The inverted result is replaced by
  // a plain {} so callers never see negative sizes.
  Rect r{std::max(left, o.left), std::max(top, o.top), std::min(right, o.right),
         std::min(bottom, o.bottom)};
  if (r.Empty()) return {};
  return r;
}

// An empty operand is skipped instead of merged, otherwise a default {0,0,0,0} would stretch the
// result to the origin: {} with {50,50,60,60} has to stay {50,50,60,60}.
Rect Rect::Union(const Rect& o) const {
  if (Empty()) return o;
  if (o.Empty()) return *this;
  return {std::min(left, o.left), std::min(top, o.top), std::max(right, o.right),
          std::max(bottom, o.bottom)};
}

// xx and yx say where the x axis goes, xy and yy where the y axis goes, then x0 and y0 shift the
// result. The sums run in double and are narrowed to float only at the end.
PointF Matrix::Apply(PointF p) const {
  return {static_cast<float>(xx * p.x + xy * p.y + x0), static_cast<float>(yx * p.x + yy * p.y + y0)};
}

bool Matrix::Invert() {
  // cairo's struct holds its members in the order xx, yx, xy, yy, x0, y0, and the brace lists in
  // this file rely on that order. Swapping yx and xy would turn a rotation the other way.
  cairo_matrix_t m{xx, yx, xy, yy, x0, y0};
  // A matrix that flattens the plane, such as Scale(0, 1), has no inverse. In that case false is
  // returned and the matrix keeps its old values.
  if (cairo_matrix_invert(&m) != CAIRO_STATUS_SUCCESS) return false;
  *this = {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
  return true;
}

Matrix Matrix::Translate(double dx, double dy) { return {1, 0, 0, 1, dx, dy}; }
// With y pointing down, positive angles turn clockwise on screen: 90 degrees takes (1, 0) to (0,
// 1), apart from rounding.
Matrix Matrix::Rotate(double degrees) {
  const double a = degrees * M_PI / 180.0;
  return {std::cos(a), std::sin(a), -std::sin(a), std::cos(a), 0, 0};
}
Matrix Matrix::Scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }

// The result applies this matrix first and the argument second, so order matters: Translate(10,
// 0).Multiply(Scale(2, 2)) takes x = 1 to 22, whereas the reverse order gives 12.
Matrix Matrix::Multiply(const Matrix& then) const {
  cairo_matrix_t a{xx, yx, xy, yy, x0, y0}, b{then.xx, then.yx, then.xy, then.yy, then.x0, then.y0}, r;
  cairo_matrix_multiply(&r, &a, &b);
  return {r.xx, r.yx, r.xy, r.yy, r.x0, r.y0};
}

// ---------------------------------------------------------------- fonts

namespace {

// Both counters are plain totals that guard no other data, so relaxed atomics are enough even when
// several threads draw text or decode images.
std::atomic<int64_t> TextRequests{0};
std::atomic<int64_t> PicturesDecoded{0};

void NoteTextRequest() { TextRequests.fetch_add(1, std::memory_order_relaxed); }

PangoFontMap* FontMap() {
  // Fetching the map counts as a text request by itself, so one public call can add more than one:
  // ResolveFontFamily fetches it twice and adds two.
  NoteTextRequest();
  // One font map per thread (Pango's own rule for cairo font maps).
  return pango_cairo_font_map_get_default();
}

// The caller owns the result and releases it with pango_font_description_free. Weight is held to
// 100..1000 and the size to at least one pixel, so odd input still gives a usable description.
PangoFontDescription* MakeDescription(const char* face, double emPixels, int weight, bool italic) {
  PangoFontDescription* d = pango_font_description_new();
  pango_font_description_set_family(d, face);
  pango_font_description_set_weight(d, static_cast<PangoWeight>(std::clamp(weight, 100, 1000)));
  pango_font_description_set_style(d, italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  // An absolute size is in device units rather than points, so Pango's resolution plays no part.
  // Pango counts in 1/1024 units: 12 pixels become 12288.
  pango_font_description_set_absolute_size(d, std::max(1.0, emPixels) * PANGO_SCALE);
  return d;
}

// Ascent plus descent of a face per pixel of em size, to turn a cell height into an em size.
double CellPerEm(const char* face, int weight) {
  NoteTextRequest();
  // The cache is shared by all threads, which works because it holds only numbers. Pango objects
  // must not be shared this way, since the default font map belongs to one thread.
  static std::mutex lock;
  static std::map<std::string, double> cache;
  std::string key = std::string(face) + "#" + std::to_string(weight);
  {
    // The lock covers the lookup and, further down, the store, but not the slow measuring between
    // them. Two threads may measure the same face at once; the later one then overwrites the entry
    // with its own result.
    std::lock_guard<std::mutex> g(lock);
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
  }
  // Fallback for a face without metrics or with a zero height. It keeps the ratio positive, as
  // EmPixels divides by it.
  double ratio = 1.15;
  PangoContext* ctx = pango_font_map_create_context(FontMap());
  // Measuring at 1000 pixels makes rounding to whole pixels negligible in the ratio. Italic is
  // left out here and in the cache key, so upright and italic share one value.
  PangoFontDescription* d = MakeDescription(face, 1000, weight, false);
  if (PangoFontMetrics* m = pango_context_get_metrics(ctx, d, nullptr)) {
    const double h = pango_font_metrics_get_ascent(m) + pango_font_metrics_get_descent(m);
    // From Pango units to pixels, then per pixel of em: h = 1177600 is 1150 pixels, which gives
    // 1.15.
    if (h > 0) ratio = h / PANGO_SCALE / 1000.0;
    pango_font_metrics_unref(m);
  }
  pango_font_description_free(d);
  g_object_unref(ctx);
  std::lock_guard<std::mutex> g(lock);
  cache[key] = ratio;
  return ratio;
}

// Copies at most cap - 1 bytes and cuts longer names. strncpy writes no terminator when the source
// fills the space, hence the explicit zero; a null name becomes an empty one.
void CopyFace(char* dst, size_t cap, const char* src) {
  if (!src) src = "";
  std::strncpy(dst, src, cap - 1);
  dst[cap - 1] = 0;
}

}  // namespace

// The two totals are read one after the other, so while other threads work they need not belong to
// the same instant.
CanvasUse CanvasUseSoFar() {
  return {TextRequests.load(std::memory_order_relaxed), PicturesDecoded.load(std::memory_order_relaxed)};
}

Font Font::Points(const char* face, float points, int weight) {
  Font f;
  CopyFace(f.face, sizeof f.face, face);
  // The size is stored in the unit it was given in; EmPixels converts it each time a layout is
  // requested.
  f.size = points;
  f.unit = Unit::Points;
  f.weight = weight;
  return f;
}

Font Font::Cell(const char* face, int pixels, int weight) {
  Font f;
  CopyFace(f.face, sizeof f.face, face);
  f.size = static_cast<float>(pixels);
  f.unit = Unit::CellPixels;
  f.weight = weight;
  return f;
}

// Brings each unit to em pixels, the only size MakeDescription takes. At 96 pixels per inch 9
// points become 12; a cell height of 23 with a ratio of 1.15 becomes 20. The first cell conversion
// for a face and weight has to load font metrics, later ones come from the cache.
float Font::EmPixels() const {
  switch (unit) {
    case Unit::Points: return size * 96.0f / 72.0f;
    case Unit::EmPixels: return size;
    case Unit::CellPixels: return static_cast<float>(size / CellPerEm(face, weight));
  }
  return size;
}

// Loads the font that Pango picks for the requested face and reads back its family, so a
// substitution shows up as a different name. The result is empty when no font could be loaded.
std::string ResolveFontFamily(const char* face) {
  PangoFontDescription* d = MakeDescription(face, 12, 400, false);
  PangoContext* ctx = pango_font_map_create_context(FontMap());
  std::string name;
  if (PangoFont* f = pango_font_map_load_font(FontMap(), ctx, d)) {
    PangoFontDescription* real = pango_font_describe(f);
    // The family string belongs to the description, so it is copied into name before the
    // description is freed.
    if (const char* fam = pango_font_description_get_family(real)) name = fam;
    pango_font_description_free(real);
    g_object_unref(f);
  }
  g_object_unref(ctx);
  pango_font_description_free(d);
  return name;
}

// ---------------------------------------------------------------- surfaces

Surface::Surface(int width, int height, bool opaque) { Reset(width, height, opaque); }

// Ownership of the cairo surface moves over. The source is left without a surface and with size
// zero, so its destructor releases nothing and Reset can bring it back into use.
Surface::Surface(Surface&& o) noexcept
    : surface_(o.surface_), width_(o.width_), height_(o.height_), opaque_(o.opaque_) {
  o.surface_ = nullptr;
  o.width_ = o.height_ = 0;
}

Surface& Surface::operator=(Surface&& o) noexcept {
  // Without this test a self-move would destroy the surface and then keep a pointer to it.
  if (this != &o) {
    if (surface_) cairo_surface_destroy(surface_);
    surface_ = o.surface_;
    width_ = o.width_;
    height_ = o.height_;
    opaque_ = o.opaque_;
    o.surface_ = nullptr;
    o.width_ = o.height_ = 0;
  }
  return *this;
}

Surface::~Surface() {
  if (surface_) cairo_surface_destroy(surface_);
}

// The old surface goes first, so a refused size or a failed allocation leaves the object empty,
// not with its former contents. On success the pixels start at zero: black for an opaque surface,
// fully transparent otherwise.
bool Surface::Reset(int width, int height, bool opaque) {
  if (surface_) cairo_surface_destroy(surface_);
  surface_ = nullptr;
  width_ = height_ = 0;
  opaque_ = opaque;
  // Each side must lie in 1..16384, which also keeps the byte count of a row small.
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return false;
  cairo_surface_t* s =
      cairo_image_surface_create(opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32, width, height);
  // cairo reports failure through an error surface and not a null pointer, so the status has to be
  // asked, and the error object is destroyed like a real one.
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return false;
  }
  surface_ = s;
  width_ = width;
  height_ = height;
  return true;
}

// Returns straight colour, while cairo stores ARGB32 with the colour already multiplied by alpha.
// Positions outside the surface read as 0, the same as a fully transparent pixel.
Argb Surface::Pixel(int x, int y) const {
  if (!surface_ || x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  // cairo may still hold drawing back; flushing makes the memory current before it is read.
  cairo_surface_flush(surface_);
  const unsigned char* data = cairo_image_surface_get_data(surface_);
  const int stride = cairo_image_surface_get_stride(surface_);
  uint32_t v;
  std::memcpy(&v, data + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 4, 4);
  // In RGB24 the top byte is undefined, so full alpha is put in here.
  if (cairo_image_surface_get_format(surface_) == CAIRO_FORMAT_RGB24) return v | 0xFF000000u;
  const uint32_t a = v >> 24;
  // Leaving early at alpha 0 also keeps the division below from dividing by zero.
  if (a == 0) return 0;
  if (a == 255) return v;
  // Undoes the multiplication with rounding to nearest: c = 64 at a = 128 gives (16320 + 64) / 128
  // = 128. The cap at 255 stops a channel larger than its alpha from spilling into its neighbour.
  auto un = [a](uint32_t c) { return std::min<uint32_t>(255, (c * 255 + a / 2) / a); };
  return a << 24 | un((v >> 16) & 0xFF) << 16 | un((v >> 8) & 0xFF) << 8 | un(v & 0xFF);
}

void Surface::Fill(Argb color) {
  if (!surface_) return;
  // A fresh canvas has neither clip nor transform, so the whole surface is covered. The rules of
  // FillRect apply: an opaque colour replaces the pixels, a translucent one blends with what is
  // there.
  Canvas c(*this);
  c.FillRect({0, 0, width_, height_}, color);
}

bool Surface::WritePng(const char* path) const {
  if (!surface_ || !path) return false;
  return cairo_surface_write_to_png(surface_, path) == CAIRO_STATUS_SUCCESS;
}

bool Surface::EncodePng(std::string* out) const {
  if (!surface_ || !out) return false;
  out->clear();
  // cairo hands over the PNG in pieces and each is appended. The lambda captures nothing because
  // it must convert to a C callback; the string travels through the closure pointer instead. A
  // failure midway can leave part of the data in out.
  auto writer = [](void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
  };
  return cairo_surface_write_to_png_stream(surface_, writer, out) == CAIRO_STATUS_SUCCESS;
}

bool Surface::DecodePng(const void* data, size_t size) {
  // Emptying the surface first means that each early return below leaves it empty instead of
  // showing the previous picture.
  Reset(0, 0);
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  // The size test comes before memcmp, which reads eight bytes. Data that does not start with the
  // PNG signature is turned away before cairo sees it and is not counted.
  if (!data || size < 8 || std::memcmp(data, kSignature, 8) != 0) return false;
  PicturesDecoded.fetch_add(1, std::memory_order_relaxed);
  struct Reader {
    const unsigned char* p;
    size_t left;
  } reader{static_cast<const unsigned char*>(data), size};
  auto read = [](void* closure, unsigned char* dst, unsigned int length) {
    auto* r = static_cast<Reader*>(closure);
    // cairo asks for exact lengths, so running short means truncated data. It has to be reported
    // as an error, as the callback has no way to return fewer bytes.
    if (length > r->left) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(dst, r->p, length);
    r->p += length;
    r->left -= length;
    return CAIRO_STATUS_SUCCESS;
  };
  cairo_surface_t* s = cairo_image_surface_create_from_png_stream(read, &reader);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return false;
  }
  surface_ = s;
  width_ = cairo_image_surface_get_width(s);
  height_ = cairo_image_surface_get_height(s);
  // The format follows from the file: cairo picks RGB24 for a picture without alpha.
  opaque_ = cairo_image_surface_get_format(s) == CAIRO_FORMAT_RGB24;
  return width_ > 0 && height_ > 0;
}

// ---------------------------------------------------------------- direct pixel writes

namespace {

// Lets unique_ptr release a cairo region, so that ForEachVisible frees its temporary one on every
// way out.
struct RegionDeleter {
  void operator()(cairo_region_t* r) const { cairo_region_destroy(r); }
};
using RegionPtr = std::unique_ptr<cairo_region_t, RegionDeleter>;

// The images the direct writes handle: 32 bits a pixel, with or without alpha.
bool Direct(cairo_surface_t* s) {
  // cairo's error surfaces can also report the image type, so the type alone is not enough and the
  // status is tested too.
  if (!s || cairo_surface_get_type(s) != CAIRO_SURFACE_TYPE_IMAGE || cairo_surface_status(s) != CAIRO_STATUS_SUCCESS)
    return false;
  const cairo_format_t f = cairo_image_surface_get_format(s);
  return f == CAIRO_FORMAT_ARGB32 || f == CAIRO_FORMAT_RGB24;
}

// Valid only for surfaces that passed Direct, where a pixel is exactly one uint32_t.
uint32_t* Bits(cairo_surface_t* s) { return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s)); }
// Row length in pixels, not bytes: 400 bytes give 100. It may exceed the width, so rows have to be
// stepped by this value.
int Stride(cairo_surface_t* s) { return cairo_image_surface_get_stride(s) / 4; }
Rect Bounds(cairo_surface_t* s) { return {0, 0, cairo_image_surface_get_width(s), cairo_image_surface_get_height(s)}; }

// Calls f for each part of r (device pixels, inside the target) that the clip lets through.
template <class F>
void ForEachVisible(const cairo_region_t* clip, Rect r, F&& f) {
  // A null clip means nothing is clipped, whereas an existing region without rectangles hides
  // everything.
  if (r.Empty()) return;
  if (!clip) {
    f(r);
    return;
  }
  cairo_rectangle_int_t ri{r.left, r.top, r.Width(), r.Height()};
  // The usual cases, wholly inside or wholly outside, are settled here without building a second
  // region.
  switch (cairo_region_contains_rectangle(clip, &ri)) {
    case CAIRO_REGION_OVERLAP_IN: f(r); return;
    case CAIRO_REGION_OVERLAP_OUT: return;
    default: break;
  }
  // For a partial overlap the intersection is a set of rectangles that do not overlap one another,
  // so f gets each visible pixel once.
  RegionPtr part(cairo_region_create_rectangle(&ri));
  cairo_region_intersect(part.get(), clip);
  const int n = cairo_region_num_rectangles(part.get());
  for (int i = 0; i < n; ++i) {
    cairo_region_get_rectangle(part.get(), i, &ri);
    f(Rect{ri.x, ri.y, ri.x + ri.width, ri.y + ri.height});
  }
}

void FillPixels(cairo_surface_t* s, const Rect& r, uint32_t value) {
  // pixman's fill pays for aligning each row, which only wide rows earn back.
  if (r.Width() >= 16 && pixman_fill(Bits(s), Stride(s), 32, r.left, r.top, r.Width(), r.Height(), value)) return;
  const int stride = Stride(s);
  for (int y = r.top; y < r.bottom; ++y) std::fill_n(Bits(s) + static_cast<ptrdiff_t>(y) * stride + r.left, r.Width(), value);
}

// Moves the pixels of d (in dst) from src at (sx, sy); both lie inside their surfaces. Row by
// row: the rectangles are mostly narrow (widgets, the slivers between them), where a plain
// copy of each row beats any set-up.
void MovePixels(cairo_surface_t* dst, const Rect& d, cairo_surface_t* src, int sx, int sy) {
  const int w = d.Width(), h = d.Height();
  const int ds = Stride(dst), ss = Stride(src);
  uint32_t* out = Bits(dst) + static_cast<ptrdiff_t>(d.top) * ds + d.left;
  const uint32_t* in = Bits(src) + static_cast<ptrdiff_t>(sy) * ss + sx;
  // An opaque source keeps its pixels opaque where the target has alpha.
  if (cairo_image_surface_get_format(src) == CAIRO_FORMAT_RGB24 &&
      cairo_image_surface_get_format(dst) == CAIRO_FORMAT_ARGB32) {
    // The undefined top byte of an RGB24 pixel would otherwise turn up as random alpha in the
    // target.
    for (int y = 0; y < h; ++y, out += ds, in += ss)
      for (int x = 0; x < w; ++x) out[x] = in[x] | 0xFF000000u;
    return;
  }
  // When both strides equal the width there are no gaps between rows, and the block is copied in
  // one go.
  if (ds == ss && ds == w) {
    std::memcpy(out, in, static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    return;
  }
  // memcpy forbids overlapping memory, so src and dst must be different surfaces. CopyPixels and
  // Canvas::Copy both check this before they come here.
  for (int y = 0; y < h; ++y, out += ds, in += ss) std::memcpy(out, in, static_cast<size_t>(w) * 4);
}

// Copies the part of the rectangle (dx, dy, w, h) of dst that src covers when placed with its
// (sx, sy) at (dx, dy), through the clip.
void CopyThrough(cairo_surface_t* dst, const cairo_region_t* clip, int dx, int dy, int w, int h,
                 cairo_surface_t* src, int sx, int sy) {
  // With dx = 100 and sx = 30 the source's origin lands at 70, so target pixel 100 reads source
  // pixel 100 - 70 = 30. The same offset moves the source's bounds into target coordinates for the
  // intersection below.
  const int ox = dx - sx, oy = dy - sy;  // where src's origin lands
  const Rect area = Rect{dx, dy, dx + w, dy + h}.Intersect(Bounds(dst)).Intersect(Bounds(src).Offset(ox, oy));
  if (area.Empty()) return;
  // Both surfaces are flushed before their memory is touched: the source so that its latest
  // drawing is read, the target so that nothing held back lands on top later.
  cairo_surface_flush(src);
  cairo_surface_flush(dst);
  ForEachVisible(clip, area, [&](const Rect& r) {
    MovePixels(dst, r, src, r.left - ox, r.top - oy);
    // Tells cairo that the pixels changed behind its back, so it does not go on using anything it
    // kept from before.
    cairo_surface_mark_dirty_rectangle(dst, r.left, r.top, r.Width(), r.Height());
  });
}

}  // namespace

void CopyPixels(Surface& dst, int dx, int dy, int w, int h, const Surface& src, int sx, int sy) {
  if (w <= 0 || h <= 0 || !Direct(dst.Native()) || !Direct(src.Native())) return;
  // Within one surface the rows may overlap, which the direct copy does not allow. Such a copy
  // goes through Canvas::Copy, which takes its cairo route for the same reason.
  if (dst.Native() == src.Native()) {
    Canvas(dst).Copy(dx, dy, w, h, src, sx, sy);
    return;
  }
  CopyThrough(dst.Native(), nullptr, dx, dy, w, h, src.Native(), sx, sy);
}

// Turns a polygon into horizontal pixel runs inside clip. True means the runs describe the filled
// shape exactly; with false, out is empty and the caller has to fill the polygon another way. A
// polygon that misses the clip gives true with no runs.
bool PolygonSpans(const PointF* pts, int n, FillRule rule, const Rect& clip, std::vector<Span>* out) {
  if (!out) return false;
  out->clear();
  if (!pts || n < 3 || clip.Empty()) return false;
  // The polygon filled as a canvas fills it, into a mask that covers the clip: every pixel of
  // it is then either covered or not.
  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, clip.Width(), clip.Height());
  if (cairo_surface_status(mask) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(mask);
    return false;
  }
  // The mask starts at the clip's corner. The offset lets the polygon keep its own coordinates:
  // with clip.left = 50, a point at x = 50 falls into mask column 0.
  cairo_surface_set_device_offset(mask, -clip.left, -clip.top);
  cairo_t* cr = cairo_create(mask);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_fill_rule(cr, rule == FillRule::Alternate ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  cairo_set_source_rgba(cr, 0, 0, 0, 1);
  cairo_move_to(cr, pts[0].x, pts[0].y);
  for (int i = 1; i < n; ++i) cairo_line_to(cr, pts[i].x, pts[i].y);
  cairo_close_path(cr);
  cairo_fill(cr);
  // A cairo context remembers its first error, so this one test covers all the path calls above.
  // It has to be read before the context is destroyed.
  const bool drawn = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(cr);
  cairo_surface_flush(mask);
  const unsigned char* data = cairo_image_surface_get_data(mask);
  const int stride = cairo_image_surface_get_stride(mask), w = clip.Width();
  bool whole = drawn && data;
  for (int y = 0; whole && y < clip.Height(); ++y) {
    const unsigned char* row = data + static_cast<ptrdiff_t>(y) * stride;
    for (int x = 0; x < w;) {
      if (row[x] == 0) {
        ++x;
        continue;
      }
      const int start = x;
      while (x < w && row[x] == 255) ++x;
      // Either the pixel at start was neither 0 nor 255, or a full run ended at such a pixel. Runs
      // cannot express partial cover, so the whole result is given up.
      if (x == start || (x < w && row[x] != 0)) {
        whole = false;  // a partly covered pixel
        break;
      }
      // Runs are half-open and come ordered by row, then by column. With clip.left = 50, covered
      // columns 3 to 6 give x0 = 53 and x1 = 57.
      out->push_back({clip.top + y, clip.left + start, clip.left + x});
    }
  }
  cairo_surface_destroy(mask);
  // Rows before the failing pixel may already have added runs, which must not reach the caller.
  if (!whole) out->clear();
  return whole;
}

// ---------------------------------------------------------------- canvas

Canvas::Canvas(Surface& target) {
  // An empty surface gets no context; the drawing methods then return at their test of cr_.
  if (target.Native()) {
    cr_ = cairo_create(target.Native());
    owned_ = true;
    cairo_set_antialias(cr_, CAIRO_ANTIALIAS_DEFAULT);
    // Only 32-bit images are remembered as a target. Without target_, Exact stays false and all
    // drawing goes through cairo.
    if (Direct(target.Native())) target_ = target.Native();
  }
}

// Whatever clip the owner set stays as it is: only cairo knows it.
Canvas::Canvas(cairo_t* borrowed) : cr_(borrowed), owned_(false), clipKnown_(false) {
  // The canvas takes its own reference, which the destructor gives back, so the caller's reference
  // is unaffected and the context outlives an earlier release by its owner.
  if (cr_) cairo_reference(cr_), owned_ = true;
}

Canvas::~Canvas() {
  // Covers Save calls that were never matched by a Restore, whose copied regions would otherwise
  // leak.
  for (Saved& s : saved_)
    if (s.clip) cairo_region_destroy(s.clip);
  if (clip_) cairo_region_destroy(clip_);
  if (cr_ && owned_) cairo_destroy(cr_);
}

// Keeps a stack beside cairo's own, since the region and its flags are unknown to cairo. The two
// must grow and shrink together. The region is copied because NarrowClip changes clip_ in place.
void Canvas::Save() {
  if (!cr_) return;
  cairo_save(cr_);
  saved_.push_back({clip_ ? cairo_region_copy(clip_) : nullptr, clipKnown_, clipPending_, antialias_});
}

// An unmatched call is ignored, as cairo_restore without a matching save would put the context
// into an error state.
void Canvas::Restore() {
  if (!cr_ || saved_.empty()) return;
  cairo_restore(cr_);
  if (clip_) cairo_region_destroy(clip_);
  const Saved s = saved_.back();
  saved_.pop_back();
  // The saved region passes to clip_, so it is not freed here. The pending flag has to come back
  // with it: if the clip was handed to cairo only after Save, cairo_restore has just undone that,
  // and the flag makes Sync do it again.
  clip_ = s.clip;
  clipKnown_ = s.clipKnown;
  clipPending_ = s.clipPending;
  antialias_ = s.antialias;
}

// The caller may change the clip on the raw context unnoticed, so the region is not trusted from
// here on. Direct pixel writes stay off until ResetClip, or until a Restore to a state where the
// clip was known.
cairo_t* Canvas::Native() const {
  Sync();
  clipKnown_ = false;
  return cr_;
}

// Hands the clip kept in clip_ to cairo, which is put off until cairo really has to draw. It must
// run before a method's own cairo_save: done inside, cairo_restore would drop the clip again while
// clipPending_ already says it is in place.
void Canvas::Sync() const {
  if (!cr_ || !clipPending_) return;
  clipPending_ = false;
  // The known clip is all of the clip, in device pixels.
  cairo_matrix_t m;
  cairo_get_matrix(cr_, &m);
  // The region is in device pixels, so the caller's transform is set aside while the rectangles
  // are added and put back at the end.
  cairo_identity_matrix(cr_);
  cairo_reset_clip(cr_);
  // A path left over in the context would otherwise become part of the clip.
  cairo_new_path(cr_);
  const cairo_fill_rule_t rule = cairo_get_fill_rule(cr_);
  cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
  const int n = clip_ ? cairo_region_num_rectangles(clip_) : 0;
  for (int i = 0; i < n; ++i) {
    cairo_rectangle_int_t r;
    cairo_region_get_rectangle(clip_, i, &r);
    cairo_rectangle(cr_, r.x, r.y, r.width, r.height);
  }
  if (clip_) {
    // A region without rectangles must hide everything, and clipping to a zero-size rectangle does
    // that.
    if (n == 0) cairo_rectangle(cr_, 0, 0, 0, 0);
    cairo_clip(cr_);
  }
  cairo_set_fill_rule(cr_, rule);
  cairo_set_matrix(cr_, &m);
}

// Succeeds only for a pure shift by whole pixels, where a user pixel is exactly one device pixel:
// a shift of 12 passes, one of 12.5 or any scaling does not. The limit of a million keeps the
// casts and later additions well inside int.
bool Canvas::PixelOffset(int* ox, int* oy) const {
  cairo_matrix_t m;
  cairo_get_matrix(cr_, &m);
  if (m.xx != 1 || m.yy != 1 || m.xy != 0 || m.yx != 0) return false;
  if (m.x0 != std::floor(m.x0) || m.y0 != std::floor(m.y0) || std::fabs(m.x0) > 1e6 || std::fabs(m.y0) > 1e6)
    return false;
  *ox = static_cast<int>(m.x0);
  *oy = static_cast<int>(m.y0);
  return true;
}

// Tells whether writing pixels directly gives what cairo would draw. The clip must be known in
// full, the context must be free of errors, as cairo ignores drawing after one, and the transform
// must be a whole-pixel shift, which is handed back in ox and oy.
bool Canvas::Exact(int* ox, int* oy) const {
  // A group pushed on the context draws elsewhere than the target.
  return target_ && clipKnown_ && cairo_status(cr_) == CAIRO_STATUS_SUCCESS &&
         cairo_get_group_target(cr_) == target_ && PixelOffset(ox, oy);
}

// Takes ownership of region: it either becomes the clip or is merged into it and destroyed. A clip
// can only shrink this way; ResetClip or Restore widens it again.
void Canvas::NarrowClip(cairo_region_t* region) {
  clipPending_ = true;
  if (!clip_) {
    clip_ = region;
    return;
  }
  cairo_region_intersect(clip_, region);
  cairo_region_destroy(region);
}

// Splits 0xAARRGGBB into fractions: 0x80FF0000 is red 1.0 at alpha 0.502. cairo expects straight
// colour here and does the multiplication by alpha itself.
void Canvas::SetSource(Argb c) {
  cairo_set_source_rgba(cr_, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0,
                        (c >> 24) / 255.0);
}

void Canvas::FillRect(const Rect& r, Argb color) {
  if (!cr_ || r.Empty()) return;
  int ox, oy;
  // Only full alpha qualifies: there the straight and the multiplied colour are the same number
  // and can be stored as it is, and nothing has to be blended.
  if (AlphaOf(color) == 255 && Exact(&ox, &oy)) {
    // ForEachVisible expects a rectangle inside the target, so the shift and the cut to the
    // surface come first.
    const Rect d = r.Offset(ox, oy).Intersect(Bounds(target_));
    if (d.Empty()) return;
    cairo_surface_flush(target_);
    ForEachVisible(clip_, d, [&](const Rect& part) {
      FillPixels(target_, part, color);
      cairo_surface_mark_dirty_rectangle(target_, part.left, part.top, part.Width(), part.Height());
    });
    return;
  }
  Sync();
  cairo_save(cr_);
  // Keeps the edges hard under a scaled or fractional transform, so rectangles that share an edge
  // meet without a half-covered seam.
  cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
  // An opaque fill replaces; a translucent one blends, as a brush of that colour does.
  if (AlphaOf(color) == 255) cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
  SetSource(color);
  cairo_rectangle(cr_, r.left, r.top, r.Width(), r.Height());
  cairo_fill(cr_);
  cairo_restore(cr_);
}

// The frame lies wholly inside r. Right and bottom are exclusive, hence the - 1 for the last
// column and row.
void Canvas::FrameRect(const Rect& r, Argb color) {
  if (r.Empty()) return;
  HLine(r.left, r.right, r.top, color);
  HLine(r.left, r.right, r.bottom - 1, color);
  VLine(r.left, r.top, r.bottom, color);
  VLine(r.right - 1, r.top, r.bottom, color);
}

// Covers x0 up to but not including x1, and the ends may come in either order: 10 and 2 paint
// columns 2 to 9. Equal ends paint nothing.
void Canvas::HLine(int x0, int x1, int y, Argb color) {
  if (x1 < x0) std::swap(x0, x1);
  FillRect({x0, y, x1, y + 1}, color);
}

void Canvas::VLine(int x, int y0, int y1, Argb color) {
  if (y1 < y0) std::swap(y0, y1);
  FillRect({x, y0, x + 1, y1}, color);
}

void Canvas::DrawEdge(const Rect& r, Edge edge) {
  if (r.Width() < 2 || r.Height() < 2) return;
  const Argb hi = 0xFFFFFFFF, light = 0xFFE3E3E3, shadow = 0xFFA0A0A0, dark = 0xFF696969;
  const bool up = edge == Edge::Raised;
  // Raised: light outside and white inside on the lit sides, dark outside and shadow inside on
  // the others; sunken is the mirror of it.
  const Argb outTL = up ? light : shadow, outBR = up ? dark : hi;
  const Argb inTL = up ? hi : dark, inBR = up ? shadow : light;
  HLine(r.left, r.right - 1, r.top, outTL);
  VLine(r.left, r.top, r.bottom - 1, outTL);
  HLine(r.left, r.right, r.bottom - 1, outBR);
  VLine(r.right - 1, r.top, r.bottom, outBR);
  // The inner ring needs two more pixels each way; smaller rectangles keep just the outer one.
  if (r.Width() < 4 || r.Height() < 4) return;
  HLine(r.left + 1, r.right - 2, r.top + 1, inTL);
  VLine(r.left + 1, r.top + 1, r.bottom - 2, inTL);
  HLine(r.left + 1, r.right - 1, r.bottom - 2, inBR);
  VLine(r.right - 2, r.top + 1, r.bottom - 1, inBR);
}

void Canvas::Copy(int dx, int dy, int w, int h, const Surface& src, int sx, int sy) {
  if (!cr_ || !src.Native() || w <= 0 || h <= 0) return;
  int ox, oy;
  // The direct route also wants a source other than the target, because it copies rows with
  // memcpy.
  if (src.Native() != target_ && Direct(src.Native()) && Exact(&ox, &oy)) {
    CopyThrough(target_, clip_, dx + ox, dy + oy, w, h, src.Native(), sx, sy);
    return;
  }
  Sync();
  cairo_save(cr_);
  // SOURCE takes over the pixels with their alpha instead of blending them, as the direct route
  // does.
  cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr_, src.Native(), dx - sx, dy - sy);
  // Nearest sampling keeps source pixels unmixed; a smoothing filter would blur them under a
  // fractional or scaled transform.
  cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_NEAREST);
  cairo_rectangle(cr_, dx, dy, w, h);
  cairo_clip(cr_);
  // Only the source's own area is copied; the rest of the rectangle keeps what it had.
  cairo_rectangle(cr_, dx - sx, dy - sy, src.Width(), src.Height());
  cairo_fill(cr_);
  cairo_restore(cr_);
}

// Draws with cairo's normal operator, so the source's alpha counts. Outside its own area the
// source is transparent and changes nothing, which is why the second rectangle of Copy is not
// needed.
void Canvas::Blend(int dx, int dy, int w, int h, const Surface& src, int sx, int sy) {
  Sync();
  if (!cr_ || !src.Native() || w <= 0 || h <= 0) return;
  cairo_save(cr_);
  cairo_set_source_surface(cr_, src.Native(), dx - sx, dy - sy);
  cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_NEAREST);
  cairo_rectangle(cr_, dx, dy, w, h);
  cairo_fill(cr_);
  cairo_restore(cr_);
}

void Canvas::SetAntialias(bool on) {
  antialias_ = on;
  if (cr_) cairo_set_antialias(cr_, on ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
}

// Changes colour, width, caps and dashes of the context, so callers wrap it in cairo_save and
// cairo_restore to keep these from leaking into later drawing.
void Canvas::ApplyPen(const Pen& pen) {
  SetSource(pen.color);
  // A width of zero or less becomes 1, since cairo would draw nothing with a zero-width line.
  const double w = std::max(0.0f, pen.width) > 0 ? pen.width : 1.0;
  cairo_set_line_width(cr_, w);
  cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(cr_, CAIRO_LINE_JOIN_MITER);
  // Dash lengths in multiples of the line width, as pens of these styles draw them.
  static const double kDash[] = {3, 1}, kDot[] = {1, 1}, kDashDot[] = {3, 1, 1, 1},
                      kDashDotDot[] = {3, 1, 1, 1, 1, 1};
  const double* pattern = nullptr;
  int n = 0;
  switch (pen.dash) {
    case Dash::Solid: break;
    case Dash::Dash: pattern = kDash, n = 2; break;
    case Dash::Dot: pattern = kDot, n = 2; break;
    case Dash::DashDot: pattern = kDashDot, n = 4; break;
    case Dash::DashDotDot: pattern = kDashDotDot, n = 6; break;
  }
  // Six entries fit the longest pattern. A Dash pen of width 2 becomes 6 on and 2 off, so the look
  // stays the same at any width.
  double scaled[6];
  for (int i = 0; i < n; ++i) scaled[i] = pattern[i] * w;
  // A count of zero switches dashing off, which also clears a pattern set on the context earlier.
  cairo_set_dash(cr_, n ? scaled : nullptr, n, 0);
}

void Canvas::DrawLine(float x0, float y0, float x1, float y1, const Pen& pen) {
  Sync();
  if (!cr_) return;
  cairo_save(cr_);
  ApplyPen(pen);
  // cairo centres the stroke on the line: at width 1 a horizontal line at y = 10 spans 9.5 to 10.5
  // and is smoothed over two rows, while y = 10.5 fills row 10 exactly.
  cairo_move_to(cr_, x0, y0);
  cairo_line_to(cr_, x1, y1);
  cairo_stroke(cr_);
  cairo_restore(cr_);
}

void Canvas::DrawPolyline(const PointF* pts, int n, const Pen& pen) {
  Sync();
  if (!cr_ || !pts || n < 2) return;
  cairo_save(cr_);
  ApplyPen(pen);
  cairo_move_to(cr_, pts[0].x, pts[0].y);
  for (int i = 1; i < n; ++i) cairo_line_to(cr_, pts[i].x, pts[i].y);
  cairo_stroke(cr_);
  cairo_restore(cr_);
}

void Canvas::DrawPolygon(const PointF* pts, int n, const Pen& pen) {
  Sync();
  if (!cr_ || !pts || n < 2) return;
  cairo_save(cr_);
  ApplyPen(pen);
  cairo_move_to(cr_, pts[0].x, pts[0].y);
  for (int i = 1; i < n; ++i) cairo_line_to(cr_, pts[i].x, pts[i].y);
  // Closing the path, unlike drawing a last line back to the start, also joins the first corner
  // instead of leaving two blunt ends.
  cairo_close_path(cr_);
  cairo_stroke(cr_);
  cairo_restore(cr_);
}

void Canvas::FillPolygon(const PointF* pts, int n, Argb color, FillRule rule) {
  Sync();
  if (!cr_ || !pts || n < 3) return;
  cairo_save(cr_);
  SetSource(color);
  // Alternate leaves areas enclosed twice empty, such as the middle of a five-pointed star drawn
  // in one stroke; the winding rule fills them.
  cairo_set_fill_rule(cr_, rule == FillRule::Alternate ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  cairo_move_to(cr_, pts[0].x, pts[0].y);
  for (int i = 1; i < n; ++i) cairo_line_to(cr_, pts[i].x, pts[i].y);
  cairo_close_path(cr_);
  cairo_fill(cr_);
  cairo_restore(cr_);
}

void Canvas::FillSpans(const Span* spans, int n, Argb color) {
  if (!cr_ || !spans || n <= 0) return;
  int ox, oy;
  if (AlphaOf(color) == 255 && Exact(&ox, &oy)) {
    // The box around all runs is tested once instead of clipping each run: {y 5, 2..8} and {y 6,
    // 1..9} give {1, 5, 9, 7}. If it lies inside target and clip, so does each run.
    Rect b{spans[0].x0, spans[0].y, spans[0].x1, spans[0].y + 1};
    for (int i = 1; i < n; ++i) b = b.Union({spans[i].x0, spans[i].y, spans[i].x1, spans[i].y + 1});
    b = b.Offset(ox, oy);
    cairo_rectangle_int_t bi{b.left, b.top, b.Width(), b.Height()};
    // All inside the target and the clip: straight into the pixels.
    if (b.Intersect(Bounds(target_)) == b && (!clip_ || cairo_region_contains_rectangle(clip_, &bi) == CAIRO_REGION_OVERLAP_IN)) {
      cairo_surface_flush(target_);
      uint32_t* bits = Bits(target_);
      const int stride = Stride(target_);
      for (int i = 0; i < n; ++i)
        if (spans[i].x1 > spans[i].x0)
          std::fill_n(bits + static_cast<ptrdiff_t>(spans[i].y + oy) * stride + spans[i].x0 + ox, spans[i].x1 - spans[i].x0,
                      color);
      cairo_surface_mark_dirty_rectangle(target_, b.left, b.top, b.Width(), b.Height());
      return;
    }
  }
  // Otherwise each run is a rectangle one pixel high, and FillRect does the clipping, blending or
  // transforming.
  for (int i = 0; i < n; ++i) FillRect({spans[i].x0, spans[i].y, spans[i].x1, spans[i].y + 1}, color);
}

// Unlike FillRect this follows the current antialias setting, so fractional edges come out partly
// covered, and an opaque colour blends there too.
void Canvas::FillRectF(const RectF& r, Argb color) {
  Sync();
  if (!cr_) return;
  cairo_save(cr_);
  SetSource(color);
  cairo_rectangle(cr_, r.x, r.y, r.width, r.height);
  cairo_fill(cr_);
  cairo_restore(cr_);
}

void Canvas::DrawRectF(const RectF& r, const Pen& pen) {
  Sync();
  if (!cr_) return;
  cairo_save(cr_);
  ApplyPen(pen);
  cairo_rectangle(cr_, r.x, r.y, r.width, r.height);
  cairo_stroke(cr_);
  cairo_restore(cr_);
}

void Canvas::FillEllipse(const RectF& r, Argb color) {
  Sync();
  // A zero width or height would make the scale below impossible to invert, which puts a cairo
  // context into a lasting error state.
  if (!cr_ || r.width <= 0 || r.height <= 0) return;
  cairo_save(cr_);
  SetSource(color);
  // A unit circle is moved and stretched into the box: {10, 20, 40, 20} gives centre (30, 30) and
  // radii 20 and 10.
  cairo_translate(cr_, r.x + r.width / 2.0, r.y + r.height / 2.0);
  cairo_scale(cr_, r.width / 2.0, r.height / 2.0);
  cairo_arc(cr_, 0, 0, 1, 0, 2 * M_PI);
  cairo_fill(cr_);
  cairo_restore(cr_);
}

void Canvas::DrawEllipse(const RectF& r, const Pen& pen) {
  Sync();
  if (!cr_ || r.width <= 0 || r.height <= 0) return;
  cairo_save(cr_);
  cairo_translate(cr_, r.x + r.width / 2.0, r.y + r.height / 2.0);
  cairo_scale(cr_, r.width / 2.0, r.height / 2.0);
  cairo_arc(cr_, 0, 0, 1, 0, 2 * M_PI);
  // cairo_restore brings back the matrix but keeps the path, which is not part of the saved state.
  // The stroke then runs in unstretched units; under the scale the pen would be thicker along one
  // axis.
  cairo_restore(cr_);
  cairo_save(cr_);
  ApplyPen(pen);
  cairo_stroke(cr_);
  cairo_restore(cr_);
}

// ---------------------------------------------------------------- text

namespace {

void ApplyHint(cairo_font_options_t* o, TextHint hint) {
  switch (hint) {
    case TextHint::SingleBitPerPixelGridFit:
      cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_NONE);
      cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_FULL);
      // Metrics hinting rounds glyph advances to whole pixels. The styles without grid fitting
      // switch it off, so their text widths stay fractional.
      cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_ON);
      break;
    case TextHint::SingleBitPerPixel:
      cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_NONE);
      cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
      cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
      break;
    case TextHint::AntiAlias:
      cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_GRAY);
      cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
      cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
      break;
    case TextHint::SystemDefault:
    case TextHint::AntiAliasGridFit:
    case TextHint::ClearTypeGridFit:
      // These three share grey smoothing with light hinting; no coloured subpixel rendering is
      // requested, not even for ClearTypeGridFit.
      cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_GRAY);
      cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_SLIGHT);
      cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_ON);
      break;
  }
}

// How a layout breaks and places its lines.
struct LayoutShape {
  int width = -1;  // Pango units; -1: one line of any length
  PangoWrapMode wrap = PANGO_WRAP_WORD;
  PangoEllipsizeMode ellipsize = PANGO_ELLIPSIZE_NONE;
  PangoAlignment align = PANGO_ALIGN_LEFT;
};

// A context of its own per rendering quality, and the layouts made on it, kept per thread:
// widgets draw the same few labels again and again, and laying a text out costs far more than
// drawing it. A layout lays itself out again when its context changes (a turned canvas, other
// font options).
struct TextEngine {
  // The limit holds for each of the six hints separately, so a thread can keep up to 1536 layouts.
  static constexpr size_t kMaxLayouts = 256;
  // What a context was last set up from: updating a context from a cairo context always
  // counts as a change, which would lay every layout on it out again.
  struct Applied {
    bool valid = false;
    cairo_matrix_t matrix{};
    cairo_font_options_t* options = nullptr;
  };
  PangoContext* ctx[6] = {};
  Applied applied[6];
  std::unordered_map<std::string, PangoLayout*> layouts[6];
  ~TextEngine() { Clear(); }
  // Leaves every slot as if never used, so the engine can go on working: Context and Get rebuild
  // whatever is asked for next.
  void Clear() {
    for (int i = 0; i < 6; ++i) {
      for (auto& [key, layout] : layouts[i]) g_object_unref(layout);
      layouts[i].clear();
      if (ctx[i]) g_object_unref(ctx[i]);
      ctx[i] = nullptr;
      if (applied[i].options) cairo_font_options_destroy(applied[i].options);
      applied[i] = {};
    }
  }
  PangoContext* Context(TextHint hint, cairo_t* cr) {
    // The hint indexes arrays of six, so a value outside the enum is held to the nearest slot.
    const int i = std::clamp(static_cast<int>(hint), 0, 5);
    if (!ctx[i]) {
      ctx[i] = pango_font_map_create_context(FontMap());
      cairo_font_options_t* o = cairo_font_options_create();
      ApplyHint(o, hint);
      pango_cairo_context_set_font_options(ctx[i], o);
      cairo_font_options_destroy(o);
    }
    Applied& a = applied[i];
    if (cr) {
      cairo_matrix_t m;
      cairo_get_matrix(cr, &m);
      // Combines the surface's font options with those set on the cairo context, the context's own
      // taking precedence. The result is what gets compared with the last update.
      cairo_font_options_t* o = cairo_font_options_create();
      cairo_surface_get_font_options(cairo_get_target(cr), o);
      cairo_font_options_t* own = cairo_font_options_create();
      cairo_get_font_options(cr, own);
      cairo_font_options_merge(o, own);
      cairo_font_options_destroy(own);
      // Comparing the matrix byte by byte is strict: at worst, equal values with different bits
      // cause one needless update, never a missed one.
      const bool same = a.valid && std::memcmp(&m, &a.matrix, sizeof m) == 0 && a.options &&
                        cairo_font_options_equal(o, a.options);
      if (same) {
        cairo_font_options_destroy(o);
      } else {
        pango_cairo_update_context(cr, ctx[i]);
        if (a.options) cairo_font_options_destroy(a.options);
        // The options object passes to the record, which frees it on the next change or in Clear.
        a = {true, m, o};
      }
    } else if (const PangoMatrix* pm = pango_context_get_matrix(ctx[i]);
               pm && (pm->xx != 1 || pm->yy != 1 || pm->xy != 0 || pm->yx != 0)) {
      // Measuring is done unturned; a context that is only moved measures the same.
      pango_context_set_matrix(ctx[i], nullptr);
      // The context no longer matches the recorded matrix, so the next drawing call must update it
      // again even if its canvas did not turn in between.
      a.valid = false;
    }
    return ctx[i];
  }
  // Returns a layout owned by the cache, so callers must not unref it. It should be used at once:
  // a later call may empty the cache and free it.
  PangoLayout* Get(const char* text, const Font& font, TextHint hint, cairo_t* cr, const LayoutShape& shape) {
    const int i = std::clamp(static_cast<int>(hint), 0, 5);
    // Runs before the cache lookup, so that a stored layout notices a changed transform or font
    // option when it is used.
    PangoContext* c = Context(hint, cr);
    const float em = font.EmPixels();
    std::string key(text);
    // Zero bytes cannot occur inside the C strings, so they separate text and face without doubt:
    // "ab" with "c" and "a" with "bc" get different keys.
    key.push_back('\0');
    key.append(font.face);
    key.push_back('\0');
    const int numbers[] = {font.weight, font.italic ? 1 : 0, shape.width, static_cast<int>(shape.wrap),
                           static_cast<int>(shape.ellipsize), static_cast<int>(shape.align)};
    // Numbers go in as raw bytes. The key may therefore contain zeros, which std::string carries
    // because the lengths are given. The hint is missing from the key because each hint has a map
    // of its own.
    key.append(reinterpret_cast<const char*>(&em), sizeof em);
    key.append(reinterpret_cast<const char*>(numbers), sizeof numbers);
    auto& cache = layouts[i];
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    // A full cache is emptied as a whole, which needs no record of use; labels still on screen are
    // laid out again at their next drawing.
    if (cache.size() >= kMaxLayouts) {
      for (auto& [k, layout] : cache) g_object_unref(layout);
      cache.clear();
    }
    PangoLayout* layout = pango_layout_new(c);
    PangoFontDescription* d = MakeDescription(font.face, em, font.weight, font.italic);
    pango_layout_set_font_description(layout, d);
    pango_font_description_free(d);
    pango_layout_set_width(layout, shape.width);
    pango_layout_set_wrap(layout, shape.wrap);
    pango_layout_set_ellipsize(layout, shape.ellipsize);
    pango_layout_set_alignment(layout, shape.align);
    // Texts come from data: hand them over as plain text (never markup). Bytes that are not
    // UTF-8 are taken as Latin-1, which is what an 8-bit text of this plug-in holds.
    if (g_utf8_validate(text, -1, nullptr)) {
      pango_layout_set_text(layout, text, -1);
    } else {
      gchar* u = g_convert(text, -1, "UTF-8", "ISO-8859-1", nullptr, nullptr, nullptr);
      // g_convert returns null on failure, which becomes an empty text; g_free accepts null.
      pango_layout_set_text(layout, u ? u : "", -1);
      g_free(u);
    }
    cache.emplace(std::move(key), layout);
    return layout;
  }
};

TextEngine& Engine() {
  // Each thread gets its own engine, as the font map behind the contexts is per thread as well. It
  // is cleaned up when the thread ends.
  thread_local TextEngine engine;
  return engine;
}

PangoLayout* Prepare(const char* text, const Font& font, TextHint hint, cairo_t* cr,
                     const LayoutShape& shape = {}) {
  NoteTextRequest();
  return Engine().Get(text ? text : "", font, hint, cr, shape);
}

}  // namespace

SizeF Canvas::MeasureString(const char* text, const Font& font, TextHint hint) {
  // Without a cairo context the text is measured unturned and on one line unless it contains line
  // breaks itself.
  PangoLayout* layout = Prepare(text, font, hint, nullptr);
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  // The logical size includes spaces and the full line height, not just the inked area. Pango
  // units become pixels: 51200 is 50.
  return {static_cast<float>(logical.width) / PANGO_SCALE, static_cast<float>(logical.height) / PANGO_SCALE};
}

void Canvas::DrawLayoutAt(const char* text, const Font& font, float x, float y, const TextFormat& fmt,
                          Argb color, bool box, const RectF& rect) {
  Sync();
  if (!cr_ || !text || !*text) return;
  cairo_save(cr_);
  LayoutShape shape;
  if (box && !fmt.noWrap) {
    // Only a wrapping box gives Pango a width, in its 1/1024 units. Without one the lines break
    // just where the text itself does.
    shape.width = static_cast<int>(std::max(0.0f, rect.width) * PANGO_SCALE);
    shape.align = fmt.align == Align::Center ? PANGO_ALIGN_CENTER
                  : fmt.align == Align::Far  ? PANGO_ALIGN_RIGHT
                                             : PANGO_ALIGN_LEFT;
  }
  PangoLayout* layout = Prepare(text, font, fmt.hint, cr_, shape);
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  const double w = static_cast<double>(logical.width) / PANGO_SCALE;
  const double h = static_cast<double>(logical.height) / PANGO_SCALE;
  double px = x, py = y;
  if (box) {
    // Without a layout width the text block is placed by hand: box x 10, width 100 and text width
    // 40 give 10 + 60 / 2 = 40 when centred. Text wider than the box sticks out, as nothing is
    // clipped here.
    if (fmt.noWrap) {
      px = fmt.align == Align::Center ? rect.x + (rect.width - w) / 2
           : fmt.align == Align::Far  ? rect.x + rect.width - w
                                      : rect.x;
    } else {
      px = rect.x;
    }
    py = fmt.lineAlign == Align::Center ? rect.y + (rect.height - h) / 2
         : fmt.lineAlign == Align::Far  ? rect.y + rect.height - h
                                        : rect.y;
  } else {
    // Without a box, x is the anchor: the text's left edge, middle or right edge depending on the
    // alignment. y is the top of the text, not its baseline.
    px = fmt.align == Align::Center ? x - w / 2 : fmt.align == Align::Far ? x - w : x;
  }
  SetSource(color);
  cairo_move_to(cr_, px - static_cast<double>(logical.x) / PANGO_SCALE, py);
  pango_cairo_show_layout(cr_, layout);
  cairo_restore(cr_);
}

void Canvas::DrawString(const char* text, const Font& font, PointF origin, const TextFormat& fmt, Argb color) {
  DrawLayoutAt(text, font, origin.x, origin.y, fmt, color, false, {});
}

void Canvas::DrawString(const char* text, const Font& font, const RectF& box, const TextFormat& fmt,
                        Argb color) {
  DrawLayoutAt(text, font, box.x, box.y, fmt, color, true, box);
}

// Draws text in a whole-pixel rectangle and returns its laid-out height in pixels, even if
// clipping hides part of it. A null text or a canvas without context gives 0.
int Canvas::DrawCellText(const char* text, const Rect& r, const Font& font, Argb color, uint32_t flags) {
  Sync();
  if (!cr_ || !text) return 0;
  cairo_save(cr_);
  const bool single = flags & TextSingleLine;
  LayoutShape shape;
  // Pango needs a width to know where to cut. Both ellipsis flags lead to the same cut at the end
  // of the text.
  if (flags & (TextEndEllipsis | TextWordEllipsis)) {
    shape.width = std::max(0, r.Width()) * PANGO_SCALE;
    shape.ellipsize = PANGO_ELLIPSIZE_END;
  } else if (!single) {
    shape.width = std::max(0, r.Width()) * PANGO_SCALE;
    shape.align = (flags & TextCenter)  ? PANGO_ALIGN_CENTER
                  : (flags & TextRight) ? PANGO_ALIGN_RIGHT
                                        : PANGO_ALIGN_LEFT;
  }
  PangoLayout* layout = Prepare(text, font, TextHint::AntiAliasGridFit, cr_, shape);
  PangoRectangle ink, logical;
  pango_layout_get_pixel_extents(layout, &ink, &logical);
  int x = r.left;
  if (single || (flags & (TextEndEllipsis | TextWordEllipsis))) {
    // Placed by the measured width: 40 pixels of text in a rectangle from 0 to 100 start at 30.
    // TextCenter wins if TextRight is set as well.
    if (flags & TextCenter) x = r.left + (r.Width() - logical.width) / 2;
    else if (flags & TextRight) x = r.right - logical.width;
  }
  int y = r.top;
  // The vertical flags count only together with TextSingleLine; other text starts at the top.
  if (single && (flags & TextVCenter)) y = r.top + (r.Height() - logical.height) / 2;
  else if (single && (flags & TextBottom)) y = r.bottom - logical.height;
  // This clip goes to cairo alone and leaves clip_ untouched, which is fine because the
  // cairo_restore below removes it again.
  if (!(flags & TextNoClip)) {
    cairo_rectangle(cr_, r.left, r.top, r.Width(), r.Height());
    cairo_clip(cr_);
  }
  SetSource(color);
  cairo_move_to(cr_, x - logical.x, y);
  pango_cairo_show_layout(cr_, layout);
  cairo_restore(cr_);
  return logical.height;
}

void ReleaseTextResources() {
  // Layouts and contexts keep the font map alive, so they go first; only then can dropping the
  // default map free it. This affects the calling thread alone, and the ratios cached by CellPerEm
  // stay.
  Engine().Clear();
  // The default font map of this thread holds the fonts and their caches.
  pango_cairo_font_map_set_default(nullptr);
}

// ---------------------------------------------------------------- images, clip, transform

void Canvas::DrawImage(const Surface& img, float dx, float dy) {
  if (!img.Native()) return;
  DrawImagePart(img, dx, dy, 0, 0, img.Width(), img.Height());
}

void Canvas::DrawImagePart(const Surface& img, float dx, float dy, int sx, int sy, int sw, int sh) {
  Sync();
  if (!cr_ || !img.Native() || sw <= 0 || sh <= 0) return;
  cairo_save(cr_);
  // The clip limits the paint below to the requested part at its original size; paint alone would
  // show the whole image.
  cairo_rectangle(cr_, dx, dy, sw, sh);
  cairo_clip(cr_);
  cairo_set_source_surface(cr_, img.Native(), dx - sx, dy - sy);
  cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_NEAREST);
  cairo_paint(cr_);
  cairo_restore(cr_);
}

void Canvas::ClipRect(const Rect& r) {
  if (!cr_) return;
  int ox, oy;
  // As long as the clip is known and the transform is a whole-pixel shift, it is tracked as a
  // region only. This keeps direct pixel writes possible, and cairo learns of it at the next Sync.
  if (clipKnown_ && PixelOffset(&ox, &oy)) {
    // An empty rectangle may have negative sizes, so it is replaced by {}; the clip then becomes
    // an empty region that hides everything.
    const Rect d = r.Empty() ? Rect{} : r.Offset(ox, oy);
    cairo_rectangle_int_t ri{d.left, d.top, d.Width(), d.Height()};
    NarrowClip(cairo_region_create_rectangle(&ri));
    return;
  }
  // cairo_clip narrows whatever clip cairo holds, so a pending one must be handed over first or it
  // would be lost. After that the region no longer describes the whole clip, hence clipKnown_ =
  // false.
  Sync();
  clipKnown_ = false;
  cairo_new_path(cr_);
  cairo_rectangle(cr_, r.left, r.top, std::max(0, r.Width()), std::max(0, r.Height()));
  cairo_clip(cr_);
}

void Canvas::ClipRectF(const RectF& r) {
  if (!cr_) return;
  const auto whole = [](float v) { return v == std::floor(v) && std::fabs(v) < 1e6f; };
  // Whole numbers take the integer route, so the clip can stay a tracked region; {0.5, 0, 10, 10}
  // has to go to cairo.
  if (whole(r.x) && whole(r.y) && whole(r.width) && whole(r.height)) {
    ClipRect({static_cast<int>(r.x), static_cast<int>(r.y), static_cast<int>(r.x + std::max(0.0f, r.width)),
              static_cast<int>(r.y + std::max(0.0f, r.height))});
    return;
  }
  Sync();
  clipKnown_ = false;
  cairo_new_path(cr_);
  cairo_rectangle(cr_, r.x, r.y, std::max(0.0f, r.width), std::max(0.0f, r.height));
  cairo_clip(cr_);
}

void Canvas::ClipPolygon(const PointF* pts, int n, FillRule rule) {
  if (!cr_) return;
  if (!pts || n < 3) {
    // Fewer than three points enclose no area, so the clip becomes empty rather than staying as it
    // was.
    ClipRects(nullptr, 0);
    return;
  }
  Sync();
  clipKnown_ = false;
  cairo_new_path(cr_);
  cairo_set_fill_rule(cr_, rule == FillRule::Alternate ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  cairo_move_to(cr_, pts[0].x, pts[0].y);
  for (int i = 1; i < n; ++i) cairo_line_to(cr_, pts[i].x, pts[i].y);
  cairo_close_path(cr_);
  cairo_clip(cr_);
}

// Narrows the clip to the union of the rectangles. With a null list, a count of zero or only empty
// rectangles nothing remains visible.
void Canvas::ClipRects(const Rect* rects, int n) {
  if (!cr_) return;
  int ox, oy;
  if (clipKnown_ && PixelOffset(&ox, &oy)) {
    std::vector<cairo_rectangle_int_t> list;
    list.reserve(static_cast<size_t>(std::max(0, n)));
    for (int i = 0; rects && i < n; ++i)
      if (!rects[i].Empty())
        list.push_back({rects[i].left + ox, rects[i].top + oy, rects[i].Width(), rects[i].Height()});
    NarrowClip(list.empty() ? cairo_region_create()
                            : cairo_region_create_rectangles(list.data(), static_cast<int>(list.size())));
    return;
  }
  Sync();
  clipKnown_ = false;
  cairo_new_path(cr_);
  const cairo_fill_rule_t rule = cairo_get_fill_rule(cr_);
  cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);  // overlapping rectangles add up
  bool any = false;
  for (int i = 0; rects && i < n; ++i)
    if (!rects[i].Empty()) {
      cairo_rectangle(cr_, rects[i].left, rects[i].top, rects[i].Width(), rects[i].Height());
      any = true;
    }
  // With no rectangle added, a zero-size one stands in so that the clip hides everything.
  if (!any) cairo_rectangle(cr_, 0, 0, 0, 0);
  cairo_clip(cr_);
  cairo_set_fill_rule(cr_, rule);
}

// Removes the clip altogether, on a borrowed context the owner's as well. From then on it is fully
// known again, so a canvas with a direct target can return to writing pixels itself.
void Canvas::ResetClip() {
  if (!cr_) return;
  cairo_reset_clip(cr_);
  if (clip_) cairo_region_destroy(clip_);
  clip_ = nullptr;
  clipKnown_ = true;
  clipPending_ = false;
}

// Affects only later drawing. A clip already set stays where it is, since it is kept in device
// pixels.
void Canvas::Translate(double dx, double dy) {
  if (cr_) cairo_translate(cr_, dx, dy);
}
void Canvas::Rotate(double degrees) {
  // After a turn PixelOffset fails, so fills, copies and new clips go through cairo until the
  // transform is a whole-pixel shift again.
  if (cr_) cairo_rotate(cr_, degrees * M_PI / 180.0);
}
void Canvas::Scale(double sx, double sy) {
  if (cr_) cairo_scale(cr_, sx, sy);
}
// Replaces the current transform, whereas Translate, Rotate and Scale add to it.
void Canvas::SetTransform(const Matrix& m) {
  if (!cr_) return;
  cairo_matrix_t cm{m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
  cairo_set_matrix(cr_, &cm);
}
Matrix Canvas::GetTransform() const {
  if (!cr_) return {};
  cairo_matrix_t cm;
  cairo_get_matrix(cr_, &cm);
  return {cm.xx, cm.yx, cm.xy, cm.yy, cm.x0, cm.y0};
}
void Canvas::ResetTransform() {
  if (cr_) cairo_identity_matrix(cr_);
}

}  // namespace plat
