// The window tree: creating and destroying windows (a whole subtree at once), frames, moving and
// sizing with the messages that go with them, z-order, and every per-window attribute (style,
// user data, properties, procedure, text), with the default window procedure.
#include "platform/WindowSystem.h"

namespace plat {
namespace detail {

Insets FrameInsets(uint32_t style) {
  const bool border = style & StyleBorder, dlg = style & StyleDialogFrame;
  if (border && dlg) return {3, 22, 3, 3};
  if (dlg) return {3, 3, 3, 3};
  if (border) return {1, 1, 1, 1};
  return {0, 0, 0, 0};
}

// Follows parent links upwards, not owner links. A window belongs to its own subtree, and an
// unknown id belongs to none.
bool InSubtree(uintptr_t id, const WindowRec* root) {
  for (WindowRec* r = Find(id); r; r = r->parent)
    if (r == root) return true;
  return false;
}

WindowRec* TopOf(WindowRec* r) {
  while (r && r->parent) r = r->parent;
  return r;
}

bool VisibleChain(const WindowRec* r) {
  for (; r; r = r->parent)
    if (!r->visible) return false;
  return true;
}


void DestroyTree(WindowRec* r) {
  System& s = Sys();
  // Stops re-entry when a handler destroys a window whose destruction is already under way.
  if (r->dying) return;
  const uintptr_t id = r->id;
  // Owned top-level windows go first, as their owner's destruction takes them along.
  if (r->TopLevel()) {
    // Ids are collected first because each destruction changes the list of top-level windows, and
    // a handler may destroy another owned window before its turn.
    std::vector<uintptr_t> owned;
    for (WindowRec* t : s.tops)
      if (t->owner == id) owned.push_back(t->id);
    for (uintptr_t o : owned)
      if (WindowRec* t = Find(o)) DestroyTree(t);
  }
  // Handlers of the owned windows may have destroyed this one too, so the old pointer cannot be
  // used before a new lookup.
  r = Find(id);
  if (!r || r->dying) return;
  if (r->visible) DamageOuter(r);
  if (s.focus && InSubtree(s.focus, r)) {
    const uintptr_t f = s.focus;
    // Cleared before the message, so the handler already finds that nothing has the focus.
    s.focus = 0;
    SendTo(f, MsgKillFocus, 0, 0);
  }
  if (s.capture && InSubtree(s.capture, r)) {
    s.capture = 0;
    s.backend->CaptureChanged(nullptr, false);
  }
  if (s.hot && InSubtree(s.hot, r)) s.hot = 0;
  std::vector<uintptr_t> tree;
  std::vector<WindowRec*> stack{r};
  while (!stack.empty()) {
    WindowRec* w = stack.back();
    stack.pop_back();
    // The whole subtree is marked before any MsgDestroy goes out. Nested destroy calls on its
    // windows then do nothing, and CreateWindow refuses them as parents, so the collected list
    // stays complete.
    w->dying = true;
    tree.push_back(w->id);
    // Pushing in reverse makes the first child come off the stack first. For children A and B,
    // where A has a child A1, the order is root, A, A1, B, so parents hear MsgDestroy before their
    // children.
    for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) stack.push_back(*it);
  }
  {
    // From here IsWindow says no on every thread, though the records stay until all the MsgDestroy
    // handlers have run.
    std::lock_guard<std::mutex> lock(s.mu);
    for (uintptr_t t : tree) s.live.erase(t);
  }
  for (uintptr_t t : tree) {
    RemoveTimers(t);
    SendTo(t, MsgDestroy, 0, 0);
  }
  r = Find(id);
  if (r->parent) {
    auto& sib = r->parent->children;
    sib.erase(std::remove(sib.begin(), sib.end(), r), sib.end());
  } else {
    s.tops.erase(std::remove(s.tops.begin(), s.tops.end(), r), s.tops.end());
    // The backend is told while the record still exists.
    s.backend->TopLevelDestroyed(r);
  }
  for (uintptr_t t : tree) {
    WindowRec* w = Find(t);
    // Done a second time because a MsgDestroy handler may have started new timers.
    RemoveTimers(t);
    s.needPaint.erase(t);
    if (w->cls) --w->cls->windows;
    s.windows.erase(t);
  }
}

// The outer rectangle includes the frame and is relative to the parent's client area, or to the
// screen for a top-level window. An unchanged rectangle sends no messages. The repaint flag
// governs only the update regions, not the damage.
void MoveResize(WindowRec* r, Rect outer, bool repaint) {
  const Rect old = r->rect;
  const bool moved = old.left != outer.left || old.top != outer.top;
  const bool sized = old.Width() != outer.Width() || old.Height() != outer.Height();
  if (!moved && !sized) return;
  const uintptr_t id = r->id;
  // Damage is added before and after the change, so both the place the window leaves and the place
  // it takes are composed again.
  if (r->visible) DamageOuter(r);
  const int oldW = r->ClientWidth(), oldH = r->ClientHeight();
  r->rect = outer;
  if (sized) {
    ResizeSurface(r);
    const uint32_t cs = r->cls ? r->cls->style : 0;
    const int w = r->ClientWidth(), h = r->ClientHeight();
    if (repaint) {
      if ((cs & ClassHRedraw && w != oldW) || (cs & ClassVRedraw && h != oldH)) {
        AddUpdate(r, {0, 0, w, h});
      } else {
        // Only the newly exposed strips need painting. Growing from 100x80 to 120x100 adds {100,
        // 0, 120, 100} and {0, 80, 120, 100}; shrinking adds nothing.
        if (w > oldW) AddUpdate(r, {oldW, 0, w, h});
        if (h > oldH) AddUpdate(r, {0, oldH, w, h});
      }
    }
    if (r->TopLevel()) {
      r->composed.Reset(0, 0);
      r->damage = {0, 0, w, h};
    }
  }
  if (r->visible) DamageOuter(r);
  if (r->TopLevel()) Sys().backend->TopLevelPlaced(r);
  // Handlers get the client origin, not the outer corner: an outer corner at 10, 10 with insets of
  // 3 and 22 is sent as 13, 32. The move handler may destroy the window, hence the lookup before
  // MsgSize.
  if (moved) SendTo(id, MsgMove, 0, MakeParam(outer.left + r->frameL, outer.top + r->frameT));
  if ((r = Find(id)) && sized)
    SendTo(id, MsgSize, SizeRestored, MakeParam(std::max(0, r->ClientWidth()), std::max(0, r->ClientHeight())));
}

void Raise(WindowRec* r) {
  auto& list = r->parent ? r->parent->children : Sys().tops;
  auto it = std::find(list.begin(), list.end(), r);
  // The end of the list is the top, so a window already there needs no work.
  if (it == list.end() || it + 1 == list.end()) return;
  list.erase(it);
  list.push_back(r);
  // Children are drawn within their top-level window and need damage, while the backend does the
  // stacking of top-level windows.
  if (r->parent) {
    if (r->visible) DamageOuter(r);
  } else {
    Sys().backend->TopLevelRaised(r);
  }
}

void NativePlaced(WindowRec* top, int x, int y, int width, int height, bool interactive) {
  if (!top || !top->TopLevel()) return;
  const uintptr_t id = top->id;
  // The flag stays set until NativeSizeMoveEnd, so a drag that reports many placements sends
  // MsgEnterSizeMove once.
  if (interactive && !top->sizeMove) {
    top->sizeMove = true;
    SendTo(id, MsgEnterSizeMove, 0, 0);
    if (!(top = Find(id))) return;
  }
  if (top->folded) height = 0;
  // The arguments describe the client area, so the frame is added around it. With insets 3, 22, 3,
  // 3, a 200x150 area at 100, 100 becomes {97, 78, 303, 253}.
  MoveResize(top, {x - top->frameL, y - top->frameT, x + width + top->frameR, y + height + top->frameB}, true);
}

void NativeSizeMoveEnd(WindowRec* top) {
  if (!top || !top->sizeMove) return;
  top->sizeMove = false;
  SendTo(top->id, MsgExitSizeMove, 0, 0);
}

void NativeCloseRequest(WindowRec* top) {
  // This is only a request: the window goes if its procedure destroys it, as DefWindowProc does.
  if (top) SendTo(top->id, MsgClose, 0, 0);
}

void NativeFold(WindowRec* top, bool folded) {
  if (!top || !top->TopLevel() || top->folded == folded) return;
  const uintptr_t id = top->id;
  Rect r = top->rect;
  if (folded) {
    // The client height must be saved before the rectangle shrinks, as unfolding restores it. With
    // 22 and 3 for the frame and a client height of 150, the outer height goes from 175 to 25 and
    // back to 175.
    top->unfoldedHeight = top->ClientHeight();
    r.bottom = r.top + top->frameT + top->frameB;
  } else {
    r.bottom = r.top + top->frameT + top->frameB + top->unfoldedHeight;
  }
  top->folded = folded;
  MoveResize(top, r, true);
  if ((top = Find(id))) {
    const Rect wr = GetWindowRect(top->Handle());
    // Sent after the fold has taken effect, with a screen point in the middle of the top inset.
    SendTo(id, MsgNcLButtonDblClk, HitCaption, MakeParam(wr.left + wr.Width() / 2, wr.top + top->frameT / 2));
  }
}

}  // namespace detail

using namespace detail;

// ---------------------------------------------------------------- windows

Wnd CreateWindow(uint32_t exStyle, const char* className, const char* text, uint32_t style, int x, int y,
                 int width, int height, Wnd parent, intptr_t id, intptr_t param) {
  EnsureInit();
  System& s = Sys();
  auto cit = s.classes.find(Key(className));
  if (cit == s.classes.end()) {
    Fail(Error::ClassNotFound);
    return nullptr;
  }
  // Find rather than Live, so that a wrapped native window is accepted here.
  WindowRec* p = parent ? Find(parent) : nullptr;
  if (parent && (!p || p->dying)) {
    Fail(Error::InvalidWindow);
    return nullptr;
  }
  // With a foreign parent even a StyleChild window becomes a top-level one, and the native window
  // is recorded as its owner.
  const bool child = (style & StyleChild) && p && !p->foreign;
  if ((style & StyleChild) && !p) {
    Fail(Error::InvalidWindow);
    return nullptr;
  }
  auto rec = std::make_unique<WindowRec>();
  WindowRec* r = rec.get();
  r->id = g_nextId.fetch_add(1);
  r->cls = cit->second.get();
  r->text = text ? text : "";
  // Visibility and the enabled state are kept in fields of their own, and GetStyle adds the bits
  // back. The window starts hidden, whatever the style asks for.
  r->style = style & ~(StyleVisible | StyleDisabled);
  r->exStyle = exStyle;
  r->proc = r->cls->proc;
  r->ctrlId = id;
  r->enabled = !(style & StyleDisabled);
  const Insets in = FrameInsets(style);
  r->frameL = in.l, r->frameT = in.t, r->frameR = in.r, r->frameB = in.b;
  r->rect = {x, y, x + std::max(0, width), y + std::max(0, height)};
  if (child) {
    r->parent = p;
  } else if (p) {
    r->owner = p->id;
  }
  ResizeSurface(r);
  const uintptr_t wid = r->id;
  s.windows.emplace(wid, std::move(rec));
  {
    std::lock_guard<std::mutex> lock(s.mu);
    s.live.insert(wid);
  }
  // Counted before MsgCreate, so the handler cannot unregister the class it is being created from.
  // If creation is refused, DestroyTree takes the count back.
  ++r->cls->windows;
  if (child) {
    p->children.push_back(r);
  } else {
    s.tops.push_back(r);
    s.backend->TopLevelCreated(r);
  }
  // This lives on the stack and holds the caller's own string pointers, so a handler must copy
  // what it wants to keep after MsgCreate.
  CreateInfo ci{param, parent, x, y, width, height, style, exStyle, className, text};
  // A result of -1 refuses the window. The handler may already have destroyed it, so it is looked
  // up before the tree is taken down.
  if (Dispatch(r, MsgCreate, 0, reinterpret_cast<intptr_t>(&ci)) == -1) {
    if (WindowRec* again = Find(wid)) DestroyTree(again);
    Fail(Error::Refused);
    return nullptr;
  }
  if (!(r = Find(wid)) || r->dying) {
    Fail(Error::Refused);
    return nullptr;
  }
  // The first size and position arrive before the window is shown, so handlers can lay out their
  // contents. Each message may destroy the window, which is why every step looks it up again.
  SendTo(wid, MsgSize, SizeRestored, MakeParam(r->ClientWidth(), r->ClientHeight()));
  if ((r = Find(wid))) SendTo(wid, MsgMove, 0, MakeParam(r->rect.left + r->frameL, r->rect.top + r->frameT));
  if ((style & StyleVisible) && Find(wid)) ShowWindow(reinterpret_cast<Wnd>(wid), true);
  return Find(wid) ? reinterpret_cast<Wnd>(wid) : nullptr;
}

bool DestroyWindow(Wnd w) {
  if (!Sys().initialised) return false;
  WindowRec* r = Find(w);
  if (!r || r->dying) {
    Fail(Error::InvalidWindow);
    return false;
  }
  if (r->foreign) {
    // Only the wrapper record goes; the native window is left alone. Wrappers are in neither the
    // window tree nor the live set.
    Sys().windows.erase(r->id);
    return true;
  }
  DestroyTree(r);
  return true;
}

bool IsWindow(Wnd w) {
  System& s = Sys();
  // The live set is shared with other threads, so this check takes the lock. It says no for
  // wrapped native windows, which are never entered there.
  std::lock_guard<std::mutex> lock(s.mu);
  return s.initialised && s.live.count(reinterpret_cast<uintptr_t>(w));
}

Wnd WrapNativeWindow(uintptr_t nativeId) {
  EnsureInit();
  if (!nativeId) return nullptr;
  // One native window keeps one wrapper, so wrapping it twice gives the same handle.
  for (auto& [id, r] : Sys().windows)
    if (r->foreign && r->nativeId == nativeId) return r->Handle();
  auto rec = std::make_unique<WindowRec>();
  rec->id = g_nextId.fetch_add(1);
  rec->foreign = true;
  rec->visible = true;
  rec->nativeId = nativeId;
  Wnd h = rec->Handle();
  Sys().windows.emplace(rec->id, std::move(rec));
  return h;
}

uintptr_t NativeWindowOf(Wnd topLevel) {
  WindowRec* r = Find(topLevel);
  return r ? r->nativeId : 0;
}

Wnd GetParent(Wnd w) {
  WindowRec* r = Live(w);
  if (!r) return nullptr;
  if (r->parent) return r->parent->Handle();
  // The owner may be a wrapped native window; the getters that use Live then treat the returned
  // handle as unknown.
  return r->owner ? reinterpret_cast<Wnd>(r->owner) : nullptr;
}

Wnd GetTopLevel(Wnd w) {
  WindowRec* r = Live(w);
  return r ? TopOf(r)->Handle() : nullptr;
}

intptr_t GetId(Wnd w) {
  WindowRec* r = Live(w);
  return r ? r->ctrlId : 0;
}

const char* GetClassName(Wnd w) {
  WindowRec* r = Live(w);
  return r && r->cls ? r->cls->name.c_str() : "";
}

uint32_t GetStyle(Wnd w) {
  WindowRec* r = Live(w);
  if (!r) return 0;
  return r->style | (r->visible ? uint32_t{StyleVisible} : 0u) | (r->enabled ? 0u : uint32_t{StyleDisabled});
}

void SetStyle(Wnd w, uint32_t style) {
  WindowRec* r = Live(w);
  if (!r) return;
  r->style = style & ~(StyleVisible | StyleDisabled);
  const Insets in = FrameInsets(style);
  // The outer rectangle stays as it is, so a new frame changes the client area: adding a plain
  // border to a 100x100 window leaves 98x98. With equal insets nothing is resized or sent.
  if (in.l == r->frameL && in.t == r->frameT && in.r == r->frameR && in.b == r->frameB) return;
  const uintptr_t id = r->id;
  if (r->visible) DamageOuter(r);
  r->frameL = in.l, r->frameT = in.t, r->frameR = in.r, r->frameB = in.b;
  ResizeSurface(r);
  AddUpdate(r, {0, 0, r->ClientWidth(), r->ClientHeight()});
  if (r->visible) DamageOuter(r);
  SendTo(id, MsgSize, SizeRestored, MakeParam(std::max(0, r->ClientWidth()), std::max(0, r->ClientHeight())));
}

int GetChildren(Wnd w, Wnd* out, int max) {
  WindowRec* r = Live(w);
  if (!r) return 0;
  const int n = static_cast<int>(r->children.size());
  for (int i = 0; i < n && i < max; ++i) out[i] = r->children[i]->Handle();
  // Returns the full count even when the buffer is smaller: with five children and room for two,
  // it fills two and returns 5.
  return n;
}

// Returns whether the window was visible before, not whether the call worked.
bool ShowWindow(Wnd w, bool show) {
  WindowRec* r = Live(w);
  if (!r) return false;
  const bool was = r->visible;
  if (was == show) return was;
  const uintptr_t id = r->id;
  // Sent while the visible flag still has its old value.
  SendTo(id, MsgShowWindow, show ? 1 : 0, 0);
  if (!(r = Find(id))) return was;
  System& s = Sys();
  if (!show) {
    if (s.focus && InSubtree(s.focus, r)) SetFocus(nullptr);
    if (s.capture && InSubtree(s.capture, r)) ReleaseCapture();
    // Giving up the focus or the capture can run handlers that destroy the window.
    if (!(r = Find(id))) return was;
  }
  r->visible = show;
  if (show) AddUpdate(r, {0, 0, r->ClientWidth(), r->ClientHeight()});
  if (r->TopLevel()) {
    if (show) r->damage = {0, 0, r->ClientWidth(), r->ClientHeight()};
    s.backend->TopLevelShown(r, show);
  } else {
    DamageOuter(r);
  }
  return was;
}

bool IsVisible(Wnd w) {
  WindowRec* r = Live(w);
  return r && VisibleChain(r);
}

// Returns whether the window was disabled before, so enabling a disabled window gives true.
bool EnableWindow(Wnd w, bool enable) {
  WindowRec* r = Live(w);
  if (!r) return false;
  const bool wasDisabled = !r->enabled;
  if (r->enabled == enable) return wasDisabled;
  r->enabled = enable;
  const uintptr_t id = r->id;
  if (!enable) {
    System& s = Sys();
    if (s.focus && InSubtree(s.focus, r)) SetFocus(nullptr);
    if ((r = Find(id)) && s.capture && InSubtree(s.capture, r)) ReleaseCapture();
  }
  SendTo(id, MsgEnable, enable ? 1 : 0, 0);
  return wasDisabled;
}

bool IsEnabled(Wnd w) {
  WindowRec* r = Live(w);
  return r && r->enabled;
}

bool SetWindowPos(Wnd w, int x, int y, int width, int height, uint32_t flags) {
  WindowRec* r = Live(w);
  if (!r) return false;
  const uintptr_t id = r->id;
  Rect n = r->rect;
  if (!(flags & PosNoMove)) n = n.Offset(x - n.left, y - n.top);
  if (!(flags & PosNoSize)) {
    n.right = n.left + std::max(0, width);
    n.bottom = n.top + std::max(0, height);
  }
  if (r->folded && !(flags & PosNoSize)) {
    // A folded window stays folded: the new height is stored for unfolding, and the outer height
    // stays at the frame alone. A requested height of 175 with 22 and 3 for the frame stores 150
    // and keeps 25.
    r->unfoldedHeight = std::max(0, n.Height() - r->frameT - r->frameB);
    n.bottom = n.top + r->frameT + r->frameB;
  }
  if ((flags & PosTop) && !(flags & PosNoZOrder)) Raise(r);
  MoveResize(r, n, true);
  return Find(id) != nullptr;
}

bool MoveWindow(Wnd w, int x, int y, int width, int height, bool repaint) {
  WindowRec* r = Live(w);
  if (!r) return false;
  const uintptr_t id = r->id;
  MoveResize(r, {x, y, x + std::max(0, width), y + std::max(0, height)}, repaint);
  // MoveResize returns early when the rectangle is unchanged, so the full repaint is requested
  // here in any case.
  if ((r = Find(id)) && repaint) AddUpdate(r, {0, 0, r->ClientWidth(), r->ClientHeight()});
  return r != nullptr;
}

bool BringToTop(Wnd w) {
  WindowRec* r = Live(w);
  if (!r) return false;
  Raise(r);
  return true;
}

Rect GetClientRect(Wnd w) {
  WindowRec* r = Live(w);
  if (!r) return {};
  return {0, 0, std::max(0, r->ClientWidth()), std::max(0, r->ClientHeight())};
}

Rect GetWindowRect(Wnd w) {
  WindowRec* r = Live(w);
  if (!r) return {};
  if (!r->parent) return r->rect;
  // A child's rectangle is relative to its parent's client area, while a top-level one is already
  // in screen coordinates.
  const Point o = ClientToScreen(r->parent->Handle(), {0, 0});
  return r->rect.Offset(o.x, o.y);
}

Point ClientToScreen(Wnd w, Point p) {
  // Adds up the offsets to the top. A frameless child at 10, 20 in a window at 100, 100 with
  // insets 3 and 22 has its origin at 113, 142. For an unknown window the point comes back
  // unchanged.
  for (WindowRec* r = Live(w); r; r = r->parent) {
    p.x += r->rect.left + r->frameL;
    p.y += r->rect.top + r->frameT;
  }
  return p;
}

Point DisplayOffset(Wnd w) {
  WindowRec* r = Live(w);
  if (!r || !Sys().initialised) return {0, 0};
  WindowRec* top = TopOf(r);
  Point shown;
  if (!Sys().backend->DisplayOrigin(top, &shown)) return {0, 0};
  // How far the place where the backend shows the client area lies from the place the record gives
  // it.
  return {shown.x - (top->rect.left + top->frameL), shown.y - (top->rect.top + top->frameT)};
}

Point ScreenToClient(Wnd w, Point p) {
  const Point o = ClientToScreen(w, {0, 0});
  return {p.x - o.x, p.y - o.y};
}

Rect AdjustWindowRect(Rect client, uint32_t style) {
  const Insets in = FrameInsets(style);
  return {client.left - in.l, client.top - in.t, client.right + in.r, client.bottom + in.b};
}

intptr_t SetUserData(Wnd w, intptr_t value) {
  WindowRec* r = Live(w);
  if (!r) return 0;
  // After the swap the parameter holds the old value, which is returned.
  std::swap(r->userData, value);
  return value;
}

intptr_t GetUserData(Wnd w) {
  WindowRec* r = Live(w);
  return r ? r->userData : 0;
}

bool SetProp(Wnd w, const char* name, intptr_t value) {
  WindowRec* r = Live(w);
  if (!r || !name) return false;
  r->props[name] = value;
  return true;
}

intptr_t GetProp(Wnd w, const char* name) {
  WindowRec* r = Live(w);
  if (!r || !name) return 0;
  auto it = r->props.find(name);
  // A missing property and one stored as 0 look the same to the caller.
  return it == r->props.end() ? 0 : it->second;
}

intptr_t RemoveProp(Wnd w, const char* name) {
  WindowRec* r = Live(w);
  if (!r || !name) return 0;
  auto it = r->props.find(name);
  if (it == r->props.end()) return 0;
  const intptr_t v = it->second;
  r->props.erase(it);
  return v;
}

WndProc SetWindowProc(Wnd w, WndProc proc) {
  WindowRec* r = Live(w);
  if (!r || !proc) return nullptr;
  // A null procedure stands for DefWindowProc, so the caller gets something it can chain to
  // through CallWindowProc.
  WndProc old = r->proc ? r->proc : DefWindowProc;
  r->proc = proc;
  return old;
}

WndProc GetWindowProc(Wnd w) {
  WindowRec* r = Live(w);
  return r ? (r->proc ? r->proc : DefWindowProc) : nullptr;
}

intptr_t CallWindowProc(WndProc proc, Wnd w, uint32_t msg, intptr_t wParam, intptr_t lParam) {
  return proc ? proc(w, msg, wParam, lParam) : DefWindowProc(w, msg, wParam, lParam);
}

intptr_t DefWindowProc(Wnd w, uint32_t msg, intptr_t wParam, intptr_t lParam) {
  WindowRec* r = Live(w);
  if (!r) return 0;
  switch (msg) {
    case MsgClose:
      DestroyWindow(w);
      return 0;
    case MsgPaint: {
      PaintInfo pi;
      EndPaint(w, BeginPaint(w, &pi));
      return 0;
    }
    case MsgSetText:
      r->text = lParam ? reinterpret_cast<const char*>(lParam) : "";
      if (r->TopLevel()) Sys().backend->TopLevelTitle(r);
      return 1;
    case MsgGetText: {
      char* out = reinterpret_cast<char*>(lParam);
      const int cap = static_cast<int>(wParam);
      if (!out || cap <= 0) return 0;
      // One byte of the buffer is kept for the terminator: "Hello" with room for 4 gives "Hel" and
      // returns 3.
      const int n = std::min(cap - 1, static_cast<int>(r->text.size()));
      std::memcpy(out, r->text.data(), static_cast<size_t>(n));
      out[n] = 0;
      return n;
    }
    case MsgGetTextLength:
      return static_cast<intptr_t>(r->text.size());
    // The question climbs to the topmost parent before any class cursor is set, and the first
    // nonzero answer ends it. The pointer window in wParam is passed on unchanged, so a default
    // parent still shows that window's cursor.
    case MsgSetCursor: {
      // The parent may choose the cursor first; otherwise the class cursor shows.
      if (r->parent && SendTo(r->parent->id, MsgSetCursor, wParam, lParam)) return 1;
      // The cursor of the window under the pointer (wParam), whoever answers.
      WindowRec* under = Live(FromValue(wParam));
      if (!under) under = Live(w);
      if (under && under->cls && under->cls->cursor != Cursor::None) {
        SetCursor(under->cls->cursor);
        return 1;
      }
      return 0;
    }
    case MsgMouseWheel:
      // An unhandled wheel goes on to the parent.
      if (r->parent) return SendTo(r->parent->id, msg, wParam, lParam);
      return 0;
    default:
      return 0;
  }
}

bool SetWindowText(Wnd w, const char* text) {
  if (!Live(w)) return false;
  // Goes through the window's procedure, so a control can handle its own text. Null becomes an
  // empty string first.
  return SendMessage(w, MsgSetText, 0, reinterpret_cast<intptr_t>(text ? text : "")) != 0;
}

int GetWindowText(Wnd w, char* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  // Terminated before the window is checked, so the caller can read the buffer even when the
  // handle is dead.
  buffer[0] = 0;
  if (!Live(w)) return 0;
  return static_cast<int>(SendMessage(w, MsgGetText, size, reinterpret_cast<intptr_t>(buffer)));
}

}  // namespace plat
