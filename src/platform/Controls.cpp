// The system's own controls, registered as built-in classes: the tab strip (labels, font,
// selection, a selection-changed notification), the button with its auto check box style
// (checked state, click notification) and the single-line edit (text, caret, selection, keys,
// focus notifications, font). Each keeps its state beside the window and paints itself in
// MsgPaint; they talk to their parent as the application's own widgets do.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/Core.h"
#include "platform/Utf8.h"

namespace plat {

// Three window procedures take messages and share one pattern. MsgCreate puts a state object into
// a map keyed by the window handle, later messages look it up there, and MsgDestroy erases it; a
// window without a state falls through to DefWindowProc. Font messages are answered before each
// switch. Handlers change the state and call InvalidateRect, and drawing happens in MsgPaint from
// the state alone plus what the window itself holds. Parents hear of user actions after the state
// has changed, so they can query the control from inside their handler.
const char* const TabControlClass = "SysTabControl32";
const char* const ButtonClass = "Button";
const char* const EditClass = "Edit";

namespace {

constexpr Argb kFace = 0xFFF0F0F0;
constexpr Argb kText = 0xFF000000;
constexpr Argb kGrayText = 0xFF6D6D6D;
constexpr Argb kWindow = 0xFFFFFFFF;
constexpr Argb kHighlight = 0xFF0078D7;
constexpr Argb kShadow = 0xFFA0A0A0;
constexpr Argb kDark = 0xFF696969;

Font DefaultFont() { return Font::Points("Arial", 9); }

uintptr_t IdOf(Wnd w) { return reinterpret_cast<uintptr_t>(w); }

// Returns null when the window has no state. The pointer stays good while other windows come and
// go, because the map holds each state through a unique_ptr and a rehash moves only that pointer;
// it dies when the window's own entry is erased.
template <typename State>
State* StateOf(std::unordered_map<uintptr_t, std::unique_ptr<State>>& m, Wnd w) {
  auto it = m.find(IdOf(w));
  return it == m.end() ? nullptr : it->second.get();
}

// Measuring needs no surface, so the canvas is built on a null context. The default text hint used
// here equals the default of TextFormat, which EditPaint draws with, so that caret positions match
// the drawn glyphs.
SizeF Measure(const char* text, const Font& f) {
  Canvas measuring(static_cast<cairo_t*>(nullptr));
  return measuring.MeasureString(text, f);
}

// The wParam packs the control's id with the code and the lParam carries the window. The parent
// may do anything in its handler, even destroy the control, so callers should not touch the
// control's state afterwards.
void Notify(Wnd w, int code) {
  Wnd parent = GetParent(w);
  if (parent) SendMessage(parent, MsgCommand, MakeParam(static_cast<int>(GetId(w)), code), ToValue(w));
}

// Shows the parent's pixels under a control, so that parts it does not paint look transparent.
void ParentBackground(Wnd w, Canvas& c, const Rect& client) {
  Wnd parent = GetParent(w);
  const Surface* ps = parent ? GetWindowSurface(parent) : nullptr;
  // Without a valid parent surface, or for a window that is not a child, there are no pixels to
  // borrow and the plain face colour stands in.
  if (!ps || !ps->Valid() || (GetStyle(w) & StyleChild) == 0) {
    c.FillRect(client, kFace);
    return;
  }
  // The control's client origin is expressed in the parent's client coordinates: a control placed
  // at (20, 30) copies from (20, 30). The copy is of what the parent's surface holds at this
  // moment, so a later change of the parent shows only after the control paints again.
  const Point o = ScreenToClient(parent, ClientToScreen(w, {0, 0}));
  c.Copy(0, 0, client.Width(), client.Height(), *ps, o.x, o.y);
}

// Shared first stop of the three window procedures: true means the message was a font message and
// *result is the answer to return. The font is copied in and out by value, so the control keeps no
// pointer to the caller's Font. A null wParam in MsgSetFont brings back the default font.
bool FontMessage(Font& font, Wnd w, uint32_t msg, intptr_t wParam, intptr_t lParam, intptr_t* result) {
  if (msg == MsgSetFont) {
    font = wParam ? *reinterpret_cast<const Font*>(wParam) : DefaultFont();
    if (lParam) InvalidateRect(w, nullptr);
    *result = 0;
    return true;
  }
  if (msg == MsgGetFont) {
    if (lParam) *reinterpret_cast<Font*>(lParam) = font;
    *result = 1;
    return true;
  }
  return false;
}

// ---------------------------------------------------------------- tab control

struct TabState {
  std::vector<std::string> labels;
  // Index into labels, or -1 as long as there are none; the first insertion makes it 0.
  int sel = -1;
  Font font = DefaultFont();
};
std::unordered_map<uintptr_t, std::unique_ptr<TabState>> g_tabs;

// Space on each side of a label: text 30 pixels wide gives a tab of 42.
constexpr int kTabPad = 6;

// The label rectangles along the strip; the selected one stands out by two pixels.
Rect TabRect(Wnd w, const TabState& s, int index) {
  const Rect client = GetClientRect(w);
  // Starting at 2 leaves room for the first tab to grow to the left edge when it is selected. Text
  // widths of 30 and 40 give tabs from 2 to 44 and from 44 to 96; with the second selected, its
  // rectangle becomes 42 to 98 and starts at row 0 instead of 2.
  int x = 2;
  for (int i = 0; i < static_cast<int>(s.labels.size()); ++i) {
    const int width = static_cast<int>(Measure(s.labels[i].c_str(), s.font).width + 0.5f) + 2 * kTabPad;
    if (i == index) {
      Rect r{x, 2, x + width, client.bottom};
      if (i == s.sel) r = {r.left - 2, 0, r.right + 2, r.bottom};
      return r;
    }
    x += width;
  }
  // An index outside the labels gives an empty rectangle, which contains no point.
  return {};
}

// An index out of range or equal to the current one is dropped without a notification, so callers
// may pass sel - 1 or sel + 1 unchecked. The new index is stored before the parent is told.
void TabSelect(Wnd w, TabState& s, int index, bool notify) {
  if (index < 0 || index >= static_cast<int>(s.labels.size()) || index == s.sel) return;
  s.sel = index;
  InvalidateRect(w, nullptr);
  if (notify) {
    // The header lives in this stack frame, so the parent may read it only while it handles the
    // message.
    NotifyHeader h{w, GetId(w), TabSelChange};
    if (Wnd parent = GetParent(w)) SendMessage(parent, MsgNotify, GetId(w), reinterpret_cast<intptr_t>(&h));
  }
}

void TabPaint(Wnd w, TabState& s) {
  PaintInfo pi;
  Canvas* c = BeginPaint(w, &pi);
  if (!c) return;
  const Rect client = GetClientRect(w);
  ParentBackground(w, *c, client);
  const bool enabled = IsEnabled(w);
  // Pass 0 paints the unselected labels and pass 1 the selected one. Its rectangle reaches two
  // pixels into each neighbour, so in a single pass the next label would cover its right edge.
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < static_cast<int>(s.labels.size()); ++i) {
      if ((i == s.sel) != (pass == 1)) continue;  // the selected label is drawn last, on top
      const Rect r = TabRect(w, s, i);
      c->FillRect(r, i == s.sel ? kWindow : kFace);
      c->HLine(r.left, r.right, r.top, kShadow);
      c->VLine(r.left, r.top, r.bottom, kShadow);
      c->VLine(r.right - 1, r.top, r.bottom, kDark);
      c->DrawCellText(s.labels[i].c_str(), r, s.font, enabled ? kText : kGrayText,
                      TextCenter | TextVCenter | TextSingleLine);
    }
  }
  EndPaint(w, c);
}

intptr_t TabProc(Wnd w, uint32_t msg, intptr_t wParam, intptr_t lParam) {
  if (msg == MsgCreate) {
    g_tabs[IdOf(w)] = std::make_unique<TabState>();
    return 0;
  }
  // MsgCreate is handled above because the lookup can only succeed once the state exists.
  TabState* s = StateOf(g_tabs, w);
  if (!s) return DefWindowProc(w, msg, wParam, lParam);
  intptr_t result = 0;
  if (FontMessage(s->font, w, msg, wParam, lParam, &result)) return result;
  const int count = static_cast<int>(s->labels.size());
  switch (msg) {
    case MsgDestroy:
      // This frees the object s points to, so nothing may use s from here on.
      g_tabs.erase(IdOf(w));
      return 0;
    case MsgPaint:
      TabPaint(w, *s);
      return 0;
    case MsgEnable:
      InvalidateRect(w, nullptr);
      return 0;
    case MsgTabInsertItem: {
      // Positions past the end append and negative ones insert at the front. Here count is still
      // the number of labels before the insertion.
      const int at = std::clamp(static_cast<int>(wParam), 0, count);
      s->labels.insert(s->labels.begin() + at, lParam ? reinterpret_cast<const char*>(lParam) : "");
      // The selection follows its label: with label 1 selected, inserting at 0 or 1 makes it 2,
      // while inserting at 2 leaves it at 1. The parent gets no notification for this, nor for the
      // first label becoming selected.
      if (s->sel < 0) s->sel = 0;
      else if (at <= s->sel && count > 0) ++s->sel;
      InvalidateRect(w, nullptr);
      return at;
    }
    case MsgTabGetItemCount:
      return count;
    case MsgTabGetCurSel:
      return s->sel;
    case MsgTabSetCurSel: {
      const int prev = s->sel;
      // The range is checked on the full wParam, before the cast to int could cut it down.
      if (wParam < 0 || wParam >= count) return -1;
      // A selection set by message is silent; clicks and arrow keys notify the parent.
      TabSelect(w, *s, static_cast<int>(wParam), false);
      return prev;
    }
    case MsgTabGetItemRect:
      if (wParam < 0 || wParam >= count || !lParam) return 0;
      *reinterpret_cast<Rect*>(lParam) = TabRect(w, *s, static_cast<int>(wParam));
      return 1;
    case MsgLButtonDown:
    case MsgLButtonDblClk: {
      const int x = ParamX(lParam), y = ParamY(lParam);
      // The selected label overlaps its neighbours: it wins where it covers them.
      if (s->sel >= 0 && TabRect(w, *s, s->sel).Contains(x, y)) return 0;
      for (int i = 0; i < count; ++i)
        if (TabRect(w, *s, i).Contains(x, y)) {
          SetFocus(w);
          TabSelect(w, *s, i, true);
          break;
        }
      return 0;
    }
    case MsgKeyDown:
      // At either end TabSelect rejects the index, so the arrows stop there instead of wrapping
      // round.
      if (wParam == KeyLeft) TabSelect(w, *s, s->sel - 1, true);
      if (wParam == KeyRight) TabSelect(w, *s, s->sel + 1, true);
      return 0;
    case MsgSetFocus:
    case MsgKillFocus:
      InvalidateRect(w, nullptr);
      return 0;
    default:
      return DefWindowProc(w, msg, wParam, lParam);
  }
}

// ---------------------------------------------------------------- button and check box

struct ButtonState {
  bool checked = false;
  bool pressed = false;   // held down with the pointer inside (or by the space bar)
  // During a mouse press this stays true while pressed follows the pointer in and out of the
  // button. A press by the space bar sets pressed alone, and that difference tells the two kinds
  // apart on release and on loss of focus.
  bool tracking = false;  // the pointer is captured by a press
  Font font = DefaultFont();
};
std::unordered_map<uintptr_t, std::unique_ptr<ButtonState>> g_buttons;

// The low four bits of the style hold the kind of button; every kind other than the auto check box
// is drawn and handled as a push button.
bool IsCheckBox(Wnd w) { return (GetStyle(w) & 0x0F) == ButtonAutoCheckBox; }

// The check flips before the parent is told, so MsgButtonGetCheck answers with the new state
// inside its handler. Notify must stay last, since the handler may destroy the button and s with
// it.
void ButtonClick(Wnd w, ButtonState& s) {
  if (IsCheckBox(w)) s.checked = !s.checked;
  InvalidateRect(w, nullptr);
  Notify(w, ButtonClicked);
}

void ButtonPaint(Wnd w, ButtonState& s) {
  PaintInfo pi;
  Canvas* c = BeginPaint(w, &pi);
  if (!c) return;
  const Rect client = GetClientRect(w);
  const bool enabled = IsEnabled(w);
  char text[256];
  GetWindowText(w, text, sizeof text);
  if (IsCheckBox(w)) {
    ParentBackground(w, *c, client);
    const int box = 13;
    // Centres the box vertically: a height of 20 gives top 3 and a box over rows 3 to 15.
    const int top = (client.Height() - box) / 2;
    const Rect b{0, top, box, top + box};
    c->FillRect(b, s.pressed || !enabled ? kFace : kWindow);
    c->FrameRect(b, enabled ? 0xFF333333 : kShadow);
    if (s.checked) {
      const Argb mark = enabled ? kText : kGrayText;
      // A check mark of three-pixel strokes, as the system draws it at this size.
      for (int i = 0; i < 7; ++i) {
        const int x = 3 + i;
        // Relative to top, the strokes start at rows 5, 6, 7 in columns 3 to 5 and at 6, 5, 4, 3
        // in columns 6 to 9: a short arm down, then a long one up.
        const int y = i < 3 ? top + 5 + i : top + 7 - (i - 2);
        c->VLine(x, y, y + 3, mark);
      }
    }
    if (*text)
      c->DrawCellText(text, {box + 4, 0, client.right, client.bottom}, s.font, enabled ? kText : kGrayText,
                      TextLeft | TextVCenter | TextSingleLine);
  } else {
    c->FillRect(client, kFace);
    c->DrawEdge(client, s.pressed ? Edge::Sunken : Edge::Raised);
    Rect t = client;
    // The label moves one pixel right and down with the sunken edge, so the face seems to go in.
    if (s.pressed) t = t.Offset(1, 1);
    c->DrawCellText(text, t, s.font, enabled ? kText : kGrayText, TextCenter | TextVCenter | TextSingleLine);
  }
  EndPaint(w, c);
}

intptr_t ButtonProc(Wnd w, uint32_t msg, intptr_t wParam, intptr_t lParam) {
  if (msg == MsgCreate) {
    g_buttons[IdOf(w)] = std::make_unique<ButtonState>();
    return 0;
  }
  ButtonState* s = StateOf(g_buttons, w);
  if (!s) return DefWindowProc(w, msg, wParam, lParam);
  intptr_t result = 0;
  if (FontMessage(s->font, w, msg, wParam, lParam, &result)) return result;
  switch (msg) {
    case MsgDestroy:
      g_buttons.erase(IdOf(w));
      return 0;
    case MsgPaint:
      ButtonPaint(w, *s);
      return 0;
    case MsgEnable:
    case MsgSetText:
      // The default handler runs first because ButtonPaint reads the caption back from the window
      // through GetWindowText.
      DefWindowProc(w, msg, wParam, lParam);
      InvalidateRect(w, nullptr);
      return 1;
    case MsgButtonGetCheck:
      return s->checked ? 1 : 0;
    case MsgButtonSetCheck:
      // Any non-zero value means checked. The parent is not notified, so it can set the check from
      // its own click handler without causing another click.
      if (s->checked != (wParam != 0)) {
        s->checked = wParam != 0;
        InvalidateRect(w, nullptr);
      }
      return 0;
    case MsgLButtonDown:
    case MsgLButtonDblClk:  // a quick second click is one more click
      SetFocus(w);
      // The capture brings moves and the release here even when the pointer has left the button,
      // which the next two mouse cases depend on.
      SetCapture(w);
      s->tracking = s->pressed = true;
      InvalidateRect(w, nullptr);
      return 0;
    case MsgMouseMove:
      if (s->tracking) {
        const bool in = GetClientRect(w).Contains(ParamX(lParam), ParamY(lParam));
        if (in != s->pressed) {
          s->pressed = in;
          InvalidateRect(w, nullptr);
        }
      }
      return 0;
    case MsgLButtonUp:
      if (s->tracking) {
        const bool in = GetClientRect(w).Contains(ParamX(lParam), ParamY(lParam));
        // Both flags are cleared before the capture is given up, so a MsgCaptureChanged caused by
        // the release finds no press to cancel. A release outside the button ends the press
        // without a click.
        s->tracking = s->pressed = false;
        ReleaseCapture();
        if (in) ButtonClick(w, *s);
        else InvalidateRect(w, nullptr);
      }
      return 0;
    // Losing the capture in the middle of a press cancels it without a click.
    case MsgCaptureChanged:
      if (s->tracking) {
        s->tracking = s->pressed = false;
        InvalidateRect(w, nullptr);
      }
      return 0;
    case MsgKeyDown:
      // Testing pressed ignores the repeats of a held key. The click itself comes when the key
      // goes up.
      if (wParam == KeySpace && !s->pressed) {
        s->pressed = true;
        InvalidateRect(w, nullptr);
      }
      return 0;
    case MsgKeyUp:
      // While the mouse holds the button, letting go of the space bar must not complete the click.
      if (wParam == KeySpace && s->pressed && !s->tracking) {
        s->pressed = false;
        ButtonClick(w, *s);
      }
      return 0;
    case MsgKillFocus:
      // With the focus gone, the key's release may never arrive here, so a press by the space bar
      // is dropped. A mouse press is left to the capture messages.
      if (s->pressed && !s->tracking) {
        s->pressed = false;
        InvalidateRect(w, nullptr);
      }
      return 0;
    default:
      return DefWindowProc(w, msg, wParam, lParam);
  }
}

// ---------------------------------------------------------------- single-line edit

struct EditState {
  std::string text;
  // Byte offsets into the UTF-8 text, both from 0 to its size. The selection lies between them in
  // either order, and equal values mean no selection; the caret is the end that moves.
  int caret = 0, anchor = 0;
  // Counted in bytes and applied only in EditReplace, that is to typing and pasting; text given at
  // creation or by MsgSetText is taken whole.
  int limit = 32767;
  int scroll = 0;  // pixels of text scrolled out on the left
  bool focused = false;
  // True during a mouse drag, from the press until the release or the loss of the capture.
  bool selecting = false;
  Font font = DefaultFont();
};
std::unordered_map<uintptr_t, std::unique_ptr<EditState>> g_edits;
std::string g_clipboard;  // the window system's own clipboard, for cut, copy and paste

constexpr int kEditMargin = 2;

// The distance from the start of the text, before scrolling and margin; the client position is
// kEditMargin - scroll plus this. The index should be a character boundary, or the measured prefix
// would end in half a character.
int TextX(const EditState& s, int index) {
  return static_cast<int>(Measure(s.text.substr(0, static_cast<size_t>(index)).c_str(), s.font).width + 0.5f);
}

// The character boundary nearest to a client x position.
int IndexAt(const EditState& s, int x) {
  // Undoes the margin and the scroll: a click at x = 10 with 30 pixels scrolled out is at 38 in
  // the text.
  const int tx = x - kEditMargin + s.scroll;
  const int n = static_cast<int>(s.text.size());
  int best = 0, bestDist = std::abs(tx);
  for (int i = 0; i < n;) {
    i = NextCharBoundary(s.text, i);
    const int d = std::abs(TextX(s, i) - tx);
    // Only a smaller distance wins, so a tie goes to the left boundary. With boundaries at 0, 8
    // and 16, a position of 11 has distances 11, 3 and 5 and picks the one at 8.
    if (d < bestDist) best = i, bestDist = d;
  }
  return best;
}

// Scrolls just far enough to show the caret. It always invalidates, even when the scroll stays as
// it was, because EditReplace and EditMove leave the repaint to it.
void EditReveal(Wnd w, EditState& s) {
  const int width = GetClientRect(w).Width() - 2 * kEditMargin;
  const int cx = TextX(s, s.caret);
  // With 100 visible pixels, no scroll and the caret at 150, the scroll becomes 51 and the caret
  // lands in the last column, 99.
  if (cx - s.scroll > width - 1) s.scroll = cx - width + 1;
  if (cx < s.scroll) s.scroll = cx;
  if (s.scroll < 0) s.scroll = 0;
  InvalidateRect(w, nullptr);
}

void EditSelection(const EditState& s, int* a, int* b) {
  *a = std::min(s.caret, s.anchor);
  *b = std::max(s.caret, s.anchor);
}

// Replaces the selection with text (as far as the limit allows); true when the text changed.
bool EditReplace(Wnd w, EditState& s, const std::string& in) {
  int a, b;
  EditSelection(s, &a, &b);
  // The selected bytes make room as they are about to go: limit 10 and 8 bytes of text with 3
  // selected leave room for 5.
  const int room = s.limit - (static_cast<int>(s.text.size()) - (b - a));
  std::string add = Utf8Prefix(in, room);
  // Nothing to remove and nothing that fits: no repaint and no EditChange.
  if (a == b && add.empty()) return false;
  s.text.replace(static_cast<size_t>(a), static_cast<size_t>(b - a), add);
  s.caret = s.anchor = a + static_cast<int>(add.size());
  EditReveal(w, s);
  // Sent once text, caret and scroll agree, as the parent is likely to read the text now. No
  // caller uses the state after this.
  Notify(w, EditChange);
  return true;
}

// Clamps the target to the text but does not align it, so callers pass a character boundary. With
// extend the anchor stays and the selection grows or shrinks; without it the selection collapses
// to the caret.
void EditMove(Wnd w, EditState& s, int to, bool extend) {
  s.caret = std::clamp(to, 0, static_cast<int>(s.text.size()));
  if (!extend) s.anchor = s.caret;
  EditReveal(w, s);
}

void EditPaint(Wnd w, EditState& s) {
  PaintInfo pi;
  Canvas* c = BeginPaint(w, &pi);
  if (!c) return;
  const Rect client = GetClientRect(w);
  const bool enabled = IsEnabled(w);
  c->FillRect(client, enabled ? kWindow : kFace);
  // The height comes from a fixed sample, so the line stays in place whatever the text is, and an
  // empty edit still has a caret of full height.
  const float lineH = Measure("Xg", s.font).height;
  const float y = (client.Height() - lineH) / 2;
  const float x0 = static_cast<float>(kEditMargin - s.scroll);
  TextFormat fmt;
  c->Save();
  // Keeps scrolled text out of the outermost pixel column on each side.
  c->ClipRect({kEditMargin - 1, 0, client.right - kEditMargin + 1, client.bottom});
  c->DrawString(s.text.c_str(), s.font, PointF{x0, y}, fmt, enabled ? kText : kGrayText);
  int a, b;
  EditSelection(s, &a, &b);
  if (s.focused && a != b) {
    const int xa = TextX(s, a), xb = TextX(s, b);
    const Rect sel{static_cast<int>(x0) + xa, static_cast<int>(y), static_cast<int>(x0) + xb,
                   static_cast<int>(y + lineH + 0.5f)};
    // The band covers the text already drawn, and the whole string is then drawn again from the
    // same origin, clipped to the band. Drawing only the selected part could place its glyphs
    // differently from the first pass.
    c->FillRect(sel, kHighlight);
    c->Save();
    c->ClipRect(sel);
    c->DrawString(s.text.c_str(), s.font, PointF{x0, y}, fmt, kWindow);
    c->Restore();
  }
  if (s.focused) {
    const int cx = static_cast<int>(x0) + TextX(s, s.caret);
    c->VLine(cx, static_cast<int>(y), static_cast<int>(y + lineH + 0.5f), kText);
  }
  c->Restore();
  EndPaint(w, c);
}

intptr_t EditProc(Wnd w, uint32_t msg, intptr_t wParam, intptr_t lParam) {
  if (msg == MsgCreate) {
    auto st = std::make_unique<EditState>();
    const auto* ci = reinterpret_cast<const CreateInfo*>(lParam);
    if (ci && ci->text) st->text = ci->text;
    g_edits[IdOf(w)] = std::move(st);
    return 0;
  }
  EditState* s = StateOf(g_edits, w);
  if (!s) return DefWindowProc(w, msg, wParam, lParam);
  intptr_t result = 0;
  if (FontMessage(s->font, w, msg, wParam, lParam, &result)) return result;
  // Holds for the text as it was when the message came in; a case that changes the text must not
  // use it afterwards.
  const int len = static_cast<int>(s->text.size());
  const bool shift = IsKeyDown(KeyShift), ctrl = IsKeyDown(KeyControl);
  switch (msg) {
    case MsgDestroy:
      g_edits.erase(IdOf(w));
      return 0;
    case MsgPaint:
      EditPaint(w, *s);
      return 0;
    case MsgEnable:
      InvalidateRect(w, nullptr);
      return 0;
    case MsgSetText:
      // The text lives in this state, not in the default handler, so the get-text messages below
      // are answered from it too.
      s->text = lParam ? reinterpret_cast<const char*>(lParam) : "";
      s->caret = s->anchor = 0;
      s->scroll = 0;
      InvalidateRect(w, nullptr);
      Notify(w, EditChange);
      return 1;
    case MsgGetText: {
      char* out = reinterpret_cast<char*>(lParam);
      if (!out || wParam <= 0) return 0;
      // The wParam is the size of the buffer with its terminator: a size of 5 and the text
      // "abcdefg" copy 4 bytes, add the zero and return 4.
      const int n = std::min(static_cast<int>(wParam) - 1, len);
      std::memcpy(out, s->text.data(), static_cast<size_t>(n));
      out[n] = 0;
      return n;
    }
    case MsgGetTextLength:
      return len;
    case MsgGetDlgCode:
      return DlgCodeWantChars | DlgCodeWantArrows;
    case MsgEditSetSel: {
      const int start = static_cast<int>(wParam), end = static_cast<int>(lParam);
      // A negative start drops the selection at the caret, and a negative end means the end of the
      // text: 0 and -1 select everything, with the caret at the end.
      if (start < 0) {
        s->anchor = s->caret;
      } else {
        s->anchor = std::clamp(start, 0, len);
        s->caret = end < 0 ? len : std::clamp(end, 0, len);
      }
      EditReveal(w, *s);
      return 0;
    }
    case MsgEditGetSel: {
      int a, b;
      EditSelection(*s, &a, &b);
      if (wParam) *reinterpret_cast<int*>(wParam) = a;
      if (lParam) *reinterpret_cast<int*>(lParam) = b;
      return MakeParam(a, b);
    }
    case MsgEditSetLimit:
      // Zero or less lifts the limit to just under the largest int. Text that is already longer is
      // not cut.
      s->limit = wParam > 0 ? static_cast<int>(wParam) : 0x7FFFFFFE;
      return 0;
    case MsgEditGetCaret:
      return s->caret;
    case MsgSetFocus:
      s->focused = true;
      InvalidateRect(w, nullptr);
      Notify(w, EditSetFocus);
      return 0;
    case MsgKillFocus:
      // Only the caret and the highlight vanish with the focus; the selection itself is kept and
      // shows again when the focus returns.
      s->focused = false;
      s->selecting = false;
      InvalidateRect(w, nullptr);
      Notify(w, EditKillFocus);
      return 0;
    case MsgLButtonDown: {
      SetFocus(w);
      // Taking the focus sends notifications, and a handler may destroy this window; the state is
      // looked up again instead of trusting the old pointer.
      if (!(s = StateOf(g_edits, w))) return 0;
      EditMove(w, *s, IndexAt(*s, ParamX(lParam)), (wParam & KeyFlagShift) != 0);
      s->selecting = true;
      SetCapture(w);
      return 0;
    }
    case MsgLButtonDblClk: {
      // A double click selects the word under the pointer.
      const int at = IndexAt(*s, ParamX(lParam));
      // Grows both ways up to a space: in "one two" a click near offset 5 selects 4 to 7.
      // Comparing single bytes works in UTF-8, because no byte of a multi-byte character equals a
      // space.
      int a = at, b = at;
      while (a > 0 && s->text[static_cast<size_t>(a - 1)] != ' ') --a;
      while (b < len && s->text[static_cast<size_t>(b)] != ' ') ++b;
      s->anchor = a;
      EditMove(w, *s, b, true);
      return 0;
    }
    case MsgMouseMove:
      if (s->selecting) EditMove(w, *s, IndexAt(*s, ParamX(lParam)), true);
      return 0;
    case MsgLButtonUp:
      if (s->selecting) {
        // Cleared before the capture is released, so the drag is already over when the capture
        // message comes.
        s->selecting = false;
        ReleaseCapture();
      }
      return 0;
    case MsgCaptureChanged:
      s->selecting = false;
      return 0;
    case MsgKeyDown: {
      int a, b;
      EditSelection(*s, &a, &b);
      switch (wParam) {
        case KeyLeft:
          // Without shift, an arrow key first collapses a selection to its left or right end; only
          // with none does it step by one character.
          if (!shift && a != b) EditMove(w, *s, a, false);
          else EditMove(w, *s, PrevCharBoundary(s->text, s->caret), shift);
          break;
        case KeyRight:
          if (!shift && a != b) EditMove(w, *s, b, false);
          else EditMove(w, *s, NextCharBoundary(s->text, s->caret), shift);
          break;
        case KeyHome:
          EditMove(w, *s, 0, shift);
          break;
        case KeyEnd:
          EditMove(w, *s, len, shift);
          break;
        case KeyDelete:
          // With no selection, one is made over the next character, and EditReplace removes it
          // like any other. At the end of the text it stays empty, so nothing changes and nothing
          // is sent. Backspace does the same to the left.
          if (a == b && s->caret < len) s->anchor = NextCharBoundary(s->text, s->caret);
          EditReplace(w, *s, "");
          break;
        case KeyBack:
          if (a == b && s->caret > 0) s->anchor = PrevCharBoundary(s->text, s->caret);
          EditReplace(w, *s, "");
          break;
        case 'A':
          if (ctrl) {
            s->anchor = 0;
            EditMove(w, *s, len, true);
          }
          break;
        case 'C':
        case 'X':
          if (ctrl && a != b) {
            // The copy is taken before a cut removes the bytes. Without a selection the clipboard
            // keeps what it had.
            g_clipboard = s->text.substr(static_cast<size_t>(a), static_cast<size_t>(b - a));
            if (wParam == 'X') EditReplace(w, *s, "");
          }
          break;
        case 'V':
          if (ctrl) EditReplace(w, *s, g_clipboard);
          break;
        default:
          break;
      }
      return 0;
    }
    case MsgChar: {
      const intptr_t ch = wParam;
      // Testing ctrl keeps a shortcut such as Ctrl+V from also typing its letter after the key
      // message has done the work.
      if (ch < 0x20 || (ch >= 0x7F && ch < 0xA0) || ctrl) return 0;  // control keys were handled as keys
      EditReplace(w, *s, EncodeUtf8(static_cast<int>(ch)));
      return 0;
    }
    default:
      return DefWindowProc(w, msg, wParam, lParam);
  }
}

}  // namespace

namespace detail {

void RegisterControls() {
  // Starts with no states at all, so that a repeated registration cannot find an entry of an
  // earlier window under a reused handle. The clipboard text is left as it is.
  g_tabs.clear();
  g_buttons.clear();
  g_edits.clear();
  // Only the edit asks for double clicks, as there they select a word; the tab strip and the
  // button treat MsgLButtonDblClk just like a press.
  const ClassInfo classes[] = {
      {TabControlClass, TabProc, 0, Cursor::Arrow, nullptr},
      {ButtonClass, ButtonProc, 0, Cursor::Arrow, nullptr},
      {EditClass, EditProc, ClassDblClks, Cursor::IBeam, nullptr},
  };
  for (const ClassInfo& c : classes) {
    RegisterWindowClass(c);
    MarkBuiltin(c.name);
  }
}

}  // namespace detail
}  // namespace plat
