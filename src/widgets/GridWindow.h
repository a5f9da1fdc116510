// GridWindow: a table of text cells drawn with the plain, pixel-exact drawing: rows and
// columns, a colour for selected rows and a vertical scroll position. ZRListBox: a one-column
// grid used as a pop-up list (a combo box's drop-down, or a pop-up of its own) that highlights
// the row under the pointer and reports the chosen row to its owner window.
//
// A grid may have a header row above its body: cells of the row number kHeaderRow, drawn as
// push buttons in an extra-bold font, that stay in place while the body scrolls. Header clicks,
// column resizing and horizontal scrolling are not built: nothing in the plug-in uses them. The
// slots they would take stay in the table and do nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "widgets/WidgetClass.h"

namespace widgets {

class GridWindow {
 public:
  static constexpr int kMaxCellText = 1023;
  static constexpr int kDefaultRowHeight = 14;
  static constexpr int kDefaultColumnWidth = 80;
  static constexpr int kHeaderRow = -9999;

  // Colours are COLORREF values (0x00BBGGRR).
  GridWindow(plat::Wnd parent, int left, int top, int right, int bottom, int rows, int columns,
             uint32_t background, uint32_t text, uint32_t border, uint32_t header);
  GridWindow(const GridWindow&) = delete;
  GridWindow& operator=(const GridWindow&) = delete;
  virtual ~GridWindow();

  plat::Wnd GetWnd() const { return Window; }
  int RowCount() const { return static_cast<int>(Rows.size()) - (HasHeaderRow() ? 1 : 0); }  // body rows
  int ColumnCount() const { return static_cast<int>(Columns.size()); }

  // Copies at most kMaxCellText characters into an existing cell; returns the length copied,
  // 0 when the cell does not exist (nothing is drawn then). Alignment 0 left, 1 centre, 2 right.
  int SetCellText(int row, int column, const char* text, bool redraw, int alignment = 0);
  const char* GetCellText(int row, int column) const;  // null when the cell does not exist
  // The colour of a cell's text (COLORREF), or -1 for the grid's text colour.
  void SetCellColor(int row, int column, int64_t colorref, bool redraw);
  // Adds the header row (row number kHeaderRow, one cell per column) or takes it away.
  void SetHeaderRow(bool on, bool redraw);
  bool HasHeaderRow() const { return !Rows.empty() && Rows.front().Number == kHeaderRow; }
  void SetGridFont(int height, const char* face, bool redraw);
  void SelectRow(int row, bool keepOthers, bool selected, bool redraw);
  bool IsRowSelected(int row) const;
  void SetRowHeight(int row, int height, bool redraw);
  void SetColumnWidth(int column, int width, bool redraw);
  int GetScrollY() const { return ScrollY; }

  // ---- The operation table, in slot order ----
  virtual void OnLButtonDown(int x, int y);                   // 0
  virtual void OnLButtonUp(int x, int y);                     // 1
  virtual void OnLButtonDblClk(int x, int y);                 // 2
  virtual void OnRButtonDown(int x, int y);                   // 3
  virtual void OnMouseMove(int x, int y, uint32_t keys);      // 4
  virtual void OnMouseLeave();                                // 5
  virtual void OnMouseHover(int x, int y);                    // 6
  virtual void OnMouseWheel(int delta);                       // 7
  virtual void Draw(bool show);                               // 8
  virtual void OnKillFocus();                                 // 9
  virtual void OnRowClick(int x, int y);                      // 10
  virtual void OnHeaderClick(int x, int y, int column);       // 11
  virtual void OnColumnResize(int column, int startWidth, int dx, int x, int y);  // 12
  virtual void OnDestroy();                                   // 13
  virtual void Unused14();                                    // 14 never called
  virtual void OnCommand(plat::Wnd wnd, intptr_t wParam, intptr_t lParam);  // 15
  virtual void OnShowWindow(intptr_t shown);                  // 16
  virtual void OnTimer(intptr_t id);                          // 17
  virtual void Unused18();                                    // 18 never called
  virtual void OnKeyDown(intptr_t vk, intptr_t lParam);       // 19
  virtual void OnKeyUp(intptr_t vk, intptr_t lParam);         // 20
  virtual void SetColumnCount(int count, bool redraw);        // 21
  virtual void SetRowCount(int count, bool redraw);           // 22

  static intptr_t WindowProc(plat::Wnd wnd, uint32_t msg, intptr_t wParam, intptr_t lParam);

 protected:
  struct Cell {
    int Column;
    std::string Text;
    int Alignment = 0;
    int64_t Color = -1;  // -1: the grid's text colour
  };
  struct Row {
    int Number;
    int Height = kDefaultRowHeight;
    bool Selected = false;
    std::vector<Cell> Cells{};
  };
  struct Column {
    int Number;
    int Width = kDefaultColumnWidth;
  };

  Cell* FindCell(int row, int column);
  const Cell* FindCell(int row, int column) const;

  plat::Wnd Window = nullptr;
  plat::Wnd ParentWindow = nullptr;
  plat::Surface BackBuffer;
  plat::Argb SelectionBrush = plat::ColorRef(0xFFB396);  // RGB(150,179,255)
  plat::Argb BackgroundBrush, HeaderBrush, BorderPen, TextColor;
  plat::Font GridFont = plat::Font::Cell("Palatino", 14);
  std::vector<Row> Rows;
  std::vector<Column> Columns;
  bool VerticalScrolling = true;
  int ScrollY = 0;

 private:
  template <class T>
  friend intptr_t RouteToWidget(plat::Wnd, uint32_t, intptr_t, intptr_t);
  intptr_t Dispatch(plat::Wnd wnd, uint32_t msg, intptr_t wParam, intptr_t lParam);
  WindowClassHold ClassHold;
};

class ZRListBox : public GridWindow {
 public:
  ZRListBox(plat::Wnd owner, int x, int y, int width, int rowHeight, int rows, uint32_t background,
            uint32_t text);

  // Shows the list on top of its siblings, with the focus when asked, with no current row.
  void Show(bool takeFocus);
  // When shown: tells the owner (0x8064) and hides.
  void Hide();
  void SetOwner(plat::Wnd owner) { Owner = owner; }
  plat::Wnd GetOwner() const { return Owner; }
  bool IsShown() const { return Shown; }
  int GetCurrentRow() const { return Current; }
  int GetRowHeight() const { return RowHeight; }
  const plat::Font& GetGridFont() const { return GridFont; }
  int GetColumnWidth() const { return Columns.empty() ? 0 : Columns[0].Width; }

  // Every row `rowHeight` high, the list's height following.
  void SetRowLayout(int rowHeight);
  // The width in pixels of the widest item text in the list's font.
  int WidestText();
  // Places the list in its parent at x, as wide as its widest item (kTextRoom more than the
  // text) but at least minWidth, moved left where it would pass the parent's right edge; its
  // top at yBelow, or its bottom at yAbove where it would pass the parent's bottom edge.
  static constexpr int kTextRoom = 8;  // the cell's 2-pixel indent, its border and some air
  void PlaceWithin(int x, int yBelow, int yAbove, int minWidth);

  void OnRButtonDown(int x, int y) override;
  void OnMouseMove(int x, int y, uint32_t keys) override;
  void OnMouseWheel(int delta) override;
  void OnKillFocus() override;
  void OnRowClick(int x, int y) override;
  void OnKeyDown(intptr_t vk, intptr_t lParam) override;
  void OnKeyUp(intptr_t vk, intptr_t lParam) override;

 private:
  void MakeCurrent(int row);
  int RowAt(int y) const;  // -1 outside the rows

  plat::Wnd Owner = nullptr;
  int Count = 0;
  int RowHeight = 0;
  int Current = -1;
  bool Shown = false;
};

}  // namespace widgets
