// Composition and painting: invalidation and update rectangles, the paint bracket over a
// window's own surface, the frames, and the composition of a top-level window's picture from its
// windows' surfaces, which the backend presents.
#include "platform/WindowSystem.h"

namespace plat {
namespace detail {

// Where a window's client area sits in its top-level window's client coordinates, and the part
// of it that shows through its ancestors.
bool ClientInTop(const WindowRec* r, int* ox, int* oy, Rect* clip) {
  int x = 0, y = 0;
  Rect c{0, 0, r->ClientWidth(), r->ClientHeight()};
  const WindowRec* w = r;
  while (w->parent) {
    x += w->rect.left + w->frameL;
    y += w->rect.top + w->frameT;
    c = c.Offset(w->rect.left + w->frameL, w->rect.top + w->frameT);
    w = w->parent;
    c = c.Intersect({0, 0, w->ClientWidth(), w->ClientHeight()});
  }
  *ox = x;
  *oy = y;
  *clip = c;
  return !c.Empty();
}

// Marks part of a top-level window's composed picture as stale.
void DamageTop(WindowRec* top, const Rect& r) {
  if (!top || r.Empty()) return;
  top->damage = top->damage.Union(r.Intersect({0, 0, top->ClientWidth(), top->ClientHeight()}));
}

// The window's client pixels changed inside `client` (its own coordinates).
void DamageClient(WindowRec* r, const Rect& client) {
  int ox, oy;
  Rect clip;
  if (!ClientInTop(r, &ox, &oy, &clip)) return;
  DamageTop(TopOf(r), client.Offset(ox, oy).Intersect(clip));
}

void AddUpdate(WindowRec* r, const Rect& rect);

// The window's whole outer area (frame included) changed, as when it moves, shows or hides. A
// parent that clips its children never painted under it: that part is now its to paint.
void DamageOuter(WindowRec* r) {
  if (!r->parent) return;
  if (r->parent->style & StyleClipChildren) AddUpdate(r->parent, r->rect);
  int ox, oy;
  Rect clip;
  if (!ClientInTop(r->parent, &ox, &oy, &clip)) return;
  DamageTop(TopOf(r), r->rect.Offset(ox, oy).Intersect(clip));
}

namespace {

void DrawFrame(cairo_t* cr, const WindowRec* w, int x, int y) {
  const int width = w->rect.Width(), height = w->rect.Height();
  auto fill = [&](int fx, int fy, int fw, int fh, double g) {
    cairo_set_source_rgb(cr, g, g, g);
    cairo_rectangle(cr, fx, fy, fw, fh);
    cairo_fill(cr);
  };
  if (w->frameL == 1) {
    fill(x, y, width, height, 0.0);
    return;
  }
  fill(x, y, width, height, 0.41);
  fill(x + 1, y + 1, width - 2, height - 2, 0.94);
  if (w->frameT > w->frameL) fill(x + w->frameL, y + w->frameL, width - 2 * w->frameL,
                                  w->frameT - w->frameL - 1, 0.47);
}

struct RegionDeleter {
  void operator()(cairo_region_t* r) const { cairo_region_destroy(r); }
};
using RegionPtr = std::unique_ptr<cairo_region_t, RegionDeleter>;

// `area` less the outer rectangles of w's visible children (w's client origin at ox, oy): what
// covers a child is never drawn only to be covered again.
RegionPtr OutsideChildren(const WindowRec* w, int ox, int oy, const Rect& area) {
  cairo_rectangle_int_t a{area.left, area.top, std::max(0, area.Width()), std::max(0, area.Height())};
  RegionPtr region(cairo_region_create_rectangle(&a));
  // The children as one region first: taking them off one by one costs a pass over the
  // region each.
  thread_local std::vector<cairo_rectangle_int_t> kids;
  kids.clear();
  for (const WindowRec* c : w->children) {
    if (!c->visible) continue;
    const Rect o = c->rect.Offset(ox, oy).Intersect(area);
    if (!o.Empty()) kids.push_back({o.left, o.top, o.Width(), o.Height()});
  }
  if (kids.empty()) return region;
  RegionPtr covered(cairo_region_create_rectangles(kids.data(), static_cast<int>(kids.size())));
  cairo_region_subtract(region.get(), covered.get());
  return region;
}

// Draws a window's client area and its visible children into `target` at (x, y), clipped to
// clip. Client areas are copied pixel for pixel; a context for the frames is made when the
// first frame needs one.
void ComposeInto(Surface& target, CairoPtr& frames, const WindowRec* w, int x, int y, const Rect& clip) {
  if (clip.Empty()) return;
  if (w->surface.Valid()) {
    RegionPtr own = OutsideChildren(w, x, y, clip);
    const int n = cairo_region_num_rectangles(own.get());
    for (int i = 0; i < n; ++i) {
      cairo_rectangle_int_t r;
      cairo_region_get_rectangle(own.get(), i, &r);
      CopyPixels(target, r.x, r.y, r.width, r.height, w->surface, r.x - x, r.y - y);
    }
  }
  for (const WindowRec* c : w->children) {
    if (!c->visible) continue;
    const Rect outer = c->rect.Offset(x, y);
    const Rect oc = outer.Intersect(clip);
    if (oc.Empty()) continue;
    const int cx = outer.left + c->frameL, cy = outer.top + c->frameT;
    const Rect client{cx, cy, cx + c->ClientWidth(), cy + c->ClientHeight()};
    // The frame is drawn under the client area, which then covers it: where only the client
    // area is to be composed and its surface covers all of it, the frame is left out.
    const bool clientCovers = c->surface.Valid() && c->surface.Width() == c->ClientWidth() &&
                              c->surface.Height() == c->ClientHeight() && client.Intersect(oc) == oc;
    if ((c->frameL || c->frameT) && !clientCovers) {
      if (!frames) frames.reset(cairo_create(target.Native()));
      cairo_t* cr = frames.get();
      cairo_save(cr);
      cairo_rectangle(cr, oc.left, oc.top, oc.Width(), oc.Height());
      cairo_clip(cr);
      DrawFrame(cr, c, outer.left, outer.top);
      cairo_restore(cr);
    }
    ComposeInto(target, frames, c, cx, cy, client.Intersect(oc));
  }
}

}  // namespace

void ResizeSurface(WindowRec* r) {
  const int w = std::max(0, r->ClientWidth()), h = std::max(0, r->ClientHeight());
  if (r->surface.Width() == w && r->surface.Height() == h) return;
  Surface next(w, h, true);
  if (next.Valid()) {
    next.Fill(0xFFFFFFFF);
    if (r->surface.Valid()) {
      Canvas c(next);
      c.Copy(0, 0, std::min(w, r->surface.Width()), std::min(h, r->surface.Height()), r->surface, 0, 0);
    }
  }
  r->surface = std::move(next);
}

void AddUpdate(WindowRec* r, const Rect& rect) {
  const Rect c = rect.Intersect({0, 0, r->ClientWidth(), r->ClientHeight()});
  if (c.Empty()) return;
  r->update = r->update.Union(c);
  Sys().needPaint.insert(r->id);
}

void NativeExpose(WindowRec* top, const Rect& r) {
  if (!top) return;
  if (!top->composed.Valid()) {
    DamageTop(top, r);
    return;
  }
  Sys().backend->Present(top, r);
}

void ComposeNow(WindowRec* top) {
  const int w = top->ClientWidth(), h = top->ClientHeight();
  if (top->composed.Width() != w || top->composed.Height() != h) {
    top->composed.Reset(w, h, true);
    top->damage = {0, 0, w, h};
  }
  const Rect d = top->damage.Intersect({0, 0, w, h});
  top->damage = {};
  if (d.Empty() || !top->composed.Valid()) return;
  {
    CairoPtr frames;
    ComposeInto(top->composed, frames, top, 0, 0, d);
  }
  cairo_surface_flush(top->composed.Native());
  Sys().backend->Present(top, d);
}

}  // namespace detail

using namespace detail;

// ---------------------------------------------------------------- painting

bool InvalidateRect(Wnd w, const Rect* r) {
  WindowRec* rec = Live(w);
  if (!rec) return false;
  AddUpdate(rec, r ? *r : Rect{0, 0, rec->ClientWidth(), rec->ClientHeight()});
  return true;
}

bool ValidateRect(Wnd w, const Rect* r) {
  WindowRec* rec = Live(w);
  if (!rec) return false;
  if (!r) {
    rec->update = {};
    return true;
  }
  // The update region is a box: a validated rectangle takes off what it covers across the
  // whole width or height, and clears the box when it covers all of it.
  Rect& u = rec->update;
  const Rect c = u.Intersect(*r);
  if (c == u) {
    u = {};
  } else if (!c.Empty()) {
    if (c.left == u.left && c.right == u.right) {
      if (c.top == u.top) u.top = c.bottom;
      else if (c.bottom == u.bottom) u.bottom = c.top;
    } else if (c.top == u.top && c.bottom == u.bottom) {
      if (c.left == u.left) u.left = c.right;
      else if (c.right == u.right) u.right = c.left;
    }
  }
  return true;
}

Rect GetUpdateRect(Wnd w) {
  WindowRec* rec = Live(w);
  return rec ? rec->update : Rect{};
}

bool UpdateWindow(Wnd w) {
  WindowRec* rec = Live(w);
  if (!rec) return false;
  if (!rec->update.Empty() && VisibleChain(rec)) {
    const uintptr_t id = rec->id;
    Dispatch(rec, MsgPaint, 0, 0);
    if ((rec = Find(id))) {
      rec->update = {};
      Sys().needPaint.erase(id);
    }
  }
  // What was painted reaches the screen now, as the caller expects after an update.
  if (rec && VisibleChain(rec)) {
    WindowRec* top = TopOf(rec);
    if (!top->damage.Empty()) ComposeNow(top);
  }
  return true;
}

Canvas* BeginPaint(Wnd w, PaintInfo* info) {
  WindowRec* rec = Live(w);
  if (!rec) return nullptr;
  const Rect u = rec->update;
  if (info) info->update = u;
  rec->update = {};
  Sys().needPaint.erase(rec->id);
  auto c = std::make_unique<Canvas>(rec->surface);
  if (c->Valid()) {
    // A window that clips its children paints nothing under them.
    if (!(rec->style & StyleClipChildren)) {
      c->ClipRect(u);
    } else {
      RegionPtr own = OutsideChildren(rec, 0, 0, u);
      std::vector<Rect> rects(static_cast<size_t>(cairo_region_num_rectangles(own.get())));
      for (size_t i = 0; i < rects.size(); ++i) {
        cairo_rectangle_int_t r;
        cairo_region_get_rectangle(own.get(), static_cast<int>(i), &r);
        rects[i] = {r.x, r.y, r.x + r.width, r.y + r.height};
      }
      c->ClipRects(rects.data(), static_cast<int>(rects.size()));
    }
    DamageClient(rec, u);
  }
  Canvas* raw = c.get();
  Sys().canvases.emplace_back(rec->id, std::move(c));
  return raw;
}

void EndPaint(Wnd, Canvas* canvas) {
  auto& cs = Sys().canvases;
  cs.erase(std::remove_if(cs.begin(), cs.end(), [&](const auto& e) { return e.second.get() == canvas; }), cs.end());
}

Canvas* GetWindowCanvas(Wnd w) {
  WindowRec* rec = Live(w);
  if (!rec) return nullptr;
  auto c = std::make_unique<Canvas>(rec->surface);
  Canvas* raw = c.get();
  Sys().canvases.emplace_back(rec->id, std::move(c));
  return raw;
}

void ReleaseWindowCanvas(Wnd w, Canvas* canvas) {
  EndPaint(w, canvas);
  if (WindowRec* rec = Live(w)) DamageClient(rec, {0, 0, rec->ClientWidth(), rec->ClientHeight()});
}

const Surface* GetWindowSurface(Wnd w) {
  WindowRec* rec = Live(w);
  return rec ? &rec->surface : nullptr;
}

bool Snapshot(Wnd w, Surface* out) {
  WindowRec* rec = Live(w);
  if (!rec || !out) return false;
  const int cw = std::max(0, rec->ClientWidth()), ch = std::max(0, rec->ClientHeight());
  if (!out->Reset(cw, ch, true)) return false;
  {
    CairoPtr frames;
    ComposeInto(*out, frames, rec, 0, 0, {0, 0, cw, ch});
  }
  cairo_surface_flush(out->Native());
  return true;
}

}  // namespace plat
