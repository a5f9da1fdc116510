// TextLineWndGDIP: one line of anti-aliased text on a coloured or bitmap background that
// reports clicks, double clicks and the pointer entering and leaving to its parent. The root of
// the text widgets (edit boxes, the unit label, combo boxes), which share its window class
// "ZR_TEXTLINEFX_Quellin" and its table of 12 operations.
//
// Texts are UTF-8.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Platform.h"
#include "widgets/WidgetClass.h"

namespace widgets {

class TextLineWndGDIP {
 public:
  static constexpr int kMaxText = 1023;  // a formatted text this long or longer is refused
  static constexpr int kMaxFace = 200;

  // The window lies at (left, top) with size (right - left, bottom - top); the text is anchored
  // at (originX, originY) by the alignment (0 near, 1 centre, 2 far). A background bitmap
  // (resource number, 0 for none) is drawn under the text instead of the background colour.
  // Colours are ARGB.
  TextLineWndGDIP(plat::Wnd parent, int originX, int originY, int left, int top, int right,
                  int bottom, int backgroundBitmapId, plat::Argb background, const char* text,
                  int alignment, plat::Argb textColor, uint32_t extraStyle = 0,
                  uint32_t exStyle = 0);
  TextLineWndGDIP(const TextLineWndGDIP&) = delete;
  TextLineWndGDIP& operator=(const TextLineWndGDIP&) = delete;
  virtual ~TextLineWndGDIP();

  plat::Wnd GetWnd() const { return Window; }
  plat::Wnd GetParentWnd() const { return ParentWindow; }
  const char* GetText() const { return Text.c_str(); }
  plat::Argb GetTextColor() const { return TextBrush; }
  plat::Argb GetBackColor() const { return BackBrush; }
  const plat::Font& GetFontInfo() const { return TextFont; }

  // Formats the text printf-style; a result of kMaxText characters or more (or a format error)
  // keeps the old text. Redraws. The window's text (GetWindowText) follows it.
  bool SetText(bool show, const char* format, ...) __attribute__((format(printf, 3, 4)));
  // Face (at most kMaxFace characters), size in points, style (bit 0 bold, bit 1 italic).
  void SetFont(const char* face, float points, int style = 0);
  int GetFont(char* buffer, float* points) const;  // copies the face, returns its length
  void SetTextColor(plat::Argb color, bool show);
  void SetBackColor(plat::Argb color, bool show);
  void SetAlignment(int alignment, int originX, int originY, bool show);
  void SetTextRendering(plat::TextHint hint, bool show);
  // The part of the background copied under the text at each draw (null: the client area).
  void SetArea(const plat::Rect* area, bool show);
  // The width in pixels the text must fit into (0: none): a text wider than that in the
  // widget's font is drawn in the largest smaller size that fits, so that it is read whole.
  void SetFitWidth(int pixels, bool show);
  // The font the text was last drawn in (the widget's font, or the smaller one that fits).
  const plat::Font& GetShownFont() const { return ShownFont; }

  // ---- The operation table, in slot order ----
  virtual void OnPaint(plat::Canvas& screen, const plat::PaintInfo& paint);  // 0
  virtual intptr_t OnKeyDown(intptr_t vk, intptr_t lParam);                  // 1
  virtual intptr_t OnKeyUp(intptr_t vk, intptr_t lParam);                    // 2
  virtual void OnLButtonDown(int x, int y, uint32_t keys);                   // 3
  virtual void OnLButtonDblClk(int x, int y, uint32_t keys);                 // 4
  virtual void OnMouseWheel(int x, int y, intptr_t wParam);                  // 5 client x, y
  virtual void OnCommand(intptr_t wParam, intptr_t lParam);                  // 6
  virtual void OnMouseLeave();                                               // 7
  virtual void OnKillFocus();                                                // 8
  virtual void OnSetFocus();                                                 // 9
  virtual void OnMouseMove(int x, int y, uint32_t keys);                     // 10
  // 11: every message from 0x8000 up; its result is returned.
  virtual intptr_t OnAppMessage(plat::Wnd wnd, uint32_t msg, intptr_t wParam, intptr_t lParam);
  // Background into the back buffer, then the text; on screen when show is set.
  virtual void Draw(bool show);

  static intptr_t WindowProc(plat::Wnd wnd, uint32_t msg, intptr_t wParam, intptr_t lParam);

 protected:
  bool Inside(int x, int y) const;  // inside the client area
  // After SetFont has changed the font, before the redraw.
  virtual void OnFontChanged() {}
  void FillBackground();  // the background context from the bitmap or the colour
  // Gives the window a new size (same place) with buffers of that size, and redraws.
  void Resize(int width, int height);

  plat::Wnd Window = nullptr;
  plat::Wnd ParentWindow = nullptr;
  int BackgroundBitmapId = 0;
  std::string Text;
  plat::Align Alignment = plat::Align::Near;
  plat::PointF Origin;
  plat::Font TextFont = plat::Font::Points("Palatino", 8);
  plat::TextHint Hint = plat::TextHint::AntiAliasGridFit;
  plat::Rect Area;  // empty: the client area
  int FitWidth = 0;
  plat::Font ShownFont = TextFont;
  plat::Argb BackBrush = 0, TextBrush = 0;
  plat::Surface BackBuffer, Background;
  bool PointerInside = false;

 private:
  template <class T>
  friend intptr_t RouteToWidget(plat::Wnd, uint32_t, intptr_t, intptr_t);
  intptr_t Dispatch(plat::Wnd wnd, uint32_t msg, intptr_t wParam, intptr_t lParam);
  intptr_t OnCreate(plat::Wnd wnd);
  WindowClassHold ClassHold;
};

// The font, in steps of a quarter point down to half its size, in which `text` is at most `width`
// pixels wide (the smallest of those steps when none is).
plat::Font FittingFont(plat::Canvas& c, const char* text, const plat::Font& font, float width, plat::TextHint hint);

// The alignment code of the text widgets (0 near, 1 centre, 2 far; others near).
plat::Align AlignmentFromCode(int code);

}  // namespace widgets
