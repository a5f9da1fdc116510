// The grid and the pop-up list: the table, its drawing and the list's pointer and keys.
#include "widgets/GridWindow.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "widgets/Notifications.h"

namespace widgets {

using namespace plat;

// Keeps a table of rows and columns in memory, paints it whole into BackBuffer and copies that
// buffer to the screen on MsgPaint. The constructor sizes the table before it creates the window,
// because MsgCreate binds the window to the object and draws at once. Dispatch turns window
// messages into virtual calls, and ZRListBox overrides some of them to move a highlighted row and
// post the choice to Owner. The setters change the table and call Draw only when asked, so a
// caller can batch changes and redraw with the last one.
GridWindow::GridWindow(Wnd parent, int left, int top, int right, int bottom, int rows, int columns,
                       uint32_t background, uint32_t text, uint32_t border, uint32_t header)
    : ParentWindow(parent),
      BackgroundBrush(ColorRef(background)),
      HeaderBrush(ColorRef(header)),
      BorderPen(ColorRef(border)),
      TextColor(ColorRef(text)) {
  SetRowCount(rows, false);
  SetColumnCount(columns, false);
  // Leaving early keeps Window null but the table intact, so cell, row and column calls still work
  // and Draw stops at its BackBuffer check.
  if (!ClassHold.Acquire(kGridWinClass, &GridWindow::WindowProc)) return;
  const Wnd w = CreateWindow(0, kGridWinClass, "", StyleChild | StyleClipSiblings | StyleClipChildren,
                             left, top, right - left, bottom - top, parent, 0,
                             reinterpret_cast<intptr_t>(this));
  if (!w) return;
  ShowWindow(w, true);
}

GridWindow::~GridWindow() { DestroyWidgetWindow(Window); }

intptr_t GridWindow::WindowProc(Wnd wnd, uint32_t msg, intptr_t wParam, intptr_t lParam) {
  return RouteToWidget<GridWindow>(wnd, msg, wParam, lParam);
}

intptr_t GridWindow::Dispatch(Wnd wnd, uint32_t msg, intptr_t wParam, intptr_t lParam) {
  const int x = ParamX(lParam), y = ParamY(lParam);
  switch (msg) {
    case MsgCreate:
      BindWidget(wnd, Window, this, BackBuffer);
      Draw(false);
      return 0;
    case MsgPaint:
      return HandlePaint(wnd, [this](Canvas& screen, const PaintInfo& paint) {
        CopyUpdateRect(screen, paint, BackBuffer);
      });
    case MsgLButtonDown: OnLButtonDown(x, y); return 0;
    case MsgLButtonUp: OnLButtonUp(x, y); return 0;
    case MsgLButtonDblClk: OnLButtonDblClk(x, y); return 0;
    case MsgRButtonDown: OnRButtonDown(x, y); return 0;
    case MsgMouseMove: OnMouseMove(x, y, static_cast<uint32_t>(wParam)); return 0;
    case MsgMouseLeave: OnMouseLeave(); return 0;
    case MsgMouseHover: OnMouseHover(x, y); return 0;
    case MsgMouseWheel: OnMouseWheel(WheelDistance(wParam)); return 0;
    case MsgKillFocus: OnKillFocus(); return 0;
    case MsgCommand: OnCommand(wnd, wParam, lParam); return 0;
    case MsgShowWindow: OnShowWindow(wParam); return 0;
    case MsgTimer: OnTimer(wParam); return 0;
    case MsgKeyDown: OnKeyDown(wParam, lParam); return 0;
    case MsgKeyUp: OnKeyUp(wParam, lParam); return 0;
    case MsgGetDlgCode: return DlgCodeWantAllKeys;
    // The buffer follows the client size, and its contents must be drawn again before the next
    // MsgPaint copies from it.
    case MsgSize: {
      const Rect client = GetClientRect(wnd);
      BackBuffer.Reset(client.Width(), client.Height(), true);
      Draw(false);
      return 0;
    }
    case MsgNcLButtonDown:
      SetFocus(wnd);
      return DefWindowProc(wnd, msg, wParam, lParam);
    // OnDestroy runs first, while the object still has its Window.
    case MsgDestroy:
      OnDestroy();
      return HandleDestroy(wnd, Window, wParam, lParam);
    default: return DefWindowProc(wnd, msg, wParam, lParam);
  }
}

GridWindow::Cell* GridWindow::FindCell(int row, int column) {
  return const_cast<Cell*>(static_cast<const GridWindow*>(this)->FindCell(row, column));
}

// Rows are matched by Number, not by position: with a header in place, body row 0 sits at Rows[1].
// Passing kHeaderRow reaches the header's cells in the same way.
const GridWindow::Cell* GridWindow::FindCell(int row, int column) const {
  for (const Row& r : Rows)
    if (r.Number == row)
      for (const Cell& c : r.Cells)
        if (c.Column == column) return &c;
  return nullptr;
}

int GridWindow::SetCellText(int row, int column, const char* text, bool redraw, int alignment) {
  Cell* c = FindCell(row, column);
  if (!c) return 0;
  // strnlen bounds both the read and the copy, so a 1500-character text is cut to 1023 and null
  // clears the cell. A return value of 0 can therefore also mean an existing cell that is now
  // empty.
  c->Text = text ? std::string(text, strnlen(text, kMaxCellText)) : std::string();
  c->Alignment = alignment;
  if (redraw) Draw(true);
  return static_cast<int>(c->Text.size());
}

// The pointer belongs to the cell's string, so it must not be kept across a later SetCellText or a
// change in the number of rows or columns.
const char* GridWindow::GetCellText(int row, int column) const {
  const Cell* c = FindCell(row, column);
  return c ? c->Text.c_str() : nullptr;
}

void GridWindow::SetCellColor(int row, int column, int64_t colorref, bool redraw) {
  Cell* c = FindCell(row, column);
  if (!c) return;
  // The 64-bit type leaves room for -1 beside every 32-bit colour; any negative input is stored as
  // -1, which Draw resolves to TextColor.
  c->Color = colorref < 0 ? -1 : static_cast<int64_t>(ColorRef(static_cast<uint32_t>(colorref)));
  if (redraw) Draw(true);
}

void GridWindow::SetHeaderRow(bool on, bool redraw) {
  // The header has to be the first element, since HasHeaderRow and Draw look for it only at
  // Rows.front(). Asking for the state that already holds leaves the rows, and any header texts,
  // as they are.
  if (on && !HasHeaderRow()) {
    Row header{kHeaderRow};
    for (const Column& c : Columns) header.Cells.push_back({c.Number, {}});
    Rows.insert(Rows.begin(), std::move(header));
  } else if (!on && HasHeaderRow()) {
    Rows.erase(Rows.begin());
  }
  if (redraw) Draw(true);
}

void GridWindow::SetGridFont(int height, const char* face, bool redraw) {
  GridFont = Font::Cell(face ? face : "Palatino", height);
  if (redraw) Draw(true);
}

void GridWindow::SelectRow(int row, bool keepOthers, bool selected, bool redraw) {
  for (Row& r : Rows) {
    // Clearing comes before setting within each pass, so the wanted row ends with the requested
    // state. A number that matches no row, such as -1, with keepOthers false simply clears the
    // whole selection.
    if (!keepOthers) r.Selected = false;
    if (r.Number == row) r.Selected = selected;
  }
  if (redraw) Draw(true);
}

bool GridWindow::IsRowSelected(int row) const {
  for (const Row& r : Rows)
    if (r.Number == row) return r.Selected;
  return false;
}

void GridWindow::SetRowHeight(int row, int height, bool redraw) {
  for (Row& r : Rows)
    if (r.Number == row) r.Height = std::max(0, height);
  if (redraw) Draw(true);
}

void GridWindow::SetColumnWidth(int column, int width, bool redraw) {
  for (Column& c : Columns)
    if (c.Number == column) c.Width = std::max(0, width);
  if (redraw) Draw(true);
}

void GridWindow::SetColumnCount(int count, bool redraw) {
  count = std::max(0, count);
  while (ColumnCount() > count) Columns.pop_back();
  while (ColumnCount() < count) Columns.push_back({ColumnCount()});
  // The header is one of Rows, so it gains and loses cells together with the body, and surviving
  // cells keep their text and colour.
  for (Row& r : Rows) {
    // The min lets this resize only shrink, so the filler cell is never used. Growth is left to
    // the loop below, which gives each new cell its own column number.
    r.Cells.resize(std::min(r.Cells.size(), Columns.size()), Cell{0, {}});
    while (r.Cells.size() < Columns.size()) r.Cells.push_back({static_cast<int>(r.Cells.size()), {}});
  }
  if (redraw) Draw(true);
}

void GridWindow::SetRowCount(int count, bool redraw) {
  // RowCount leaves out the header, so removal from the end never reaches it: a header with three
  // body rows and a count of 1 leaves two elements in Rows.
  count = std::max(0, count);
  while (RowCount() > count) Rows.pop_back();
  while (RowCount() < count) {
    Row r{RowCount()};  // body rows are numbered from 0, after the header
    for (const Column& c : Columns) r.Cells.push_back({c.Number, {}});
    Rows.push_back(std::move(r));
  }
  if (redraw) Draw(true);
}

void GridWindow::Draw(bool show) {
  if (!BackBuffer.Valid()) return;
  {
    // The inner block ends the Canvas before ShowNow puts the finished buffer on the screen.
    Canvas c(BackBuffer);
    const Rect client{0, 0, BackBuffer.Width(), BackBuffer.Height()};
    c.FillRect(client, BackgroundBrush);
    c.FrameRect(client, BorderPen);
    // The body starts below the header, which does not scroll.
    const int headerHeight = HasHeaderRow() ? Rows.front().Height : 0;
    // Rows above the view are stepped over, not drawn. With a 14-pixel header, 14-pixel rows and
    // ScrollY 20, row 0 covers -6 to 8 and is skipped, while row 1 covers 8 to 22 and is drawn,
    // its upper part to be hidden by the header.
    int y = headerHeight - ScrollY;
    bool drawn = false;
    for (const Row& r : Rows) {
      if (r.Number == kHeaderRow) continue;
      // Heights are never negative, so y cannot come back into view once it has passed the bottom
      // edge.
      if (y >= client.bottom && drawn) break;
      if (y + r.Height > headerHeight && y < client.bottom) {
        drawn = true;
        int x = 0;
        for (size_t i = 0; i < r.Cells.size() && i < Columns.size(); ++i) {
          const Cell& cell = r.Cells[i];
          // The extra pixel makes neighbouring boxes overlap by one, so they share a border line:
          // an 80-pixel column spans 0 to 81 and the next one starts at 80.
          const Rect box{x, y, x + Columns[i].Width + 1, y + r.Height + 1};
          if (r.Selected) c.FillRect(box, SelectionBrush);
          c.FrameRect(box, BorderPen);
          if (!cell.Text.empty()) {
            const uint32_t align = cell.Alignment == 1 ? TextCenter : cell.Alignment == 2 ? TextRight : TextLeft;
            const Rect textBox{box.left + 2, box.top, box.right, box.bottom};
            c.DrawCellText(cell.Text.c_str(), textBox, GridFont,
                           cell.Color < 0 ? TextColor : static_cast<Argb>(cell.Color),
                           align | TextSingleLine | TextVCenter | TextWordEllipsis | TextNoClip);
          }
          x += Columns[i].Width;
        }
      }
      y += r.Height;
    }
    // The header is painted last and at a fixed y of 0, which covers any body row scrolled partly
    // beneath it.
    if (headerHeight > 0) {
      // A copy is made bold, so the body's GridFont stays unchanged.
      Font bold = GridFont;
      bold.weight = 800;
      const Row& header = Rows.front();
      int x = 0;
      for (size_t i = 0; i < header.Cells.size() && i < Columns.size(); ++i) {
        const Rect box{x, 0, x + Columns[i].Width + 1, headerHeight + 1};
        c.FillRect(box, HeaderBrush);
        c.DrawEdge(box, Edge::Raised);
        const Cell& cell = header.Cells[i];
        if (!cell.Text.empty())
          c.DrawCellText(cell.Text.c_str(), {box.left + 3, box.top, box.right - 3, box.bottom}, bold,
                         ColorRef(0x646464), TextCenter | TextSingleLine | TextVCenter | TextWordEllipsis);
        x += Columns[i].Width;
      }
    }
  }
  if (show) ShowNow(Window);
}

void GridWindow::OnLButtonDown(int x, int y) {
  if (Window) SetFocus(Window);
  OnRowClick(x, y);
}

void GridWindow::OnMouseWheel(int delta) {
  if (!VerticalScrolling) return;
  // A delta of one WheelDelta moves 20 pixels, and half of that moves 10 because the
  // multiplication comes first. A positive delta scrolls towards the top and stops at 0.
  ScrollY = std::max(0, ScrollY - delta * 20 / WheelDelta);
  Draw(true);
}

// Empty bodies let Dispatch call the handlers without a check. From this block ZRListBox overrides
// OnRButtonDown, OnMouseMove, OnKillFocus, OnRowClick, OnKeyDown and OnKeyUp.
void GridWindow::OnLButtonUp(int, int) {}
void GridWindow::OnLButtonDblClk(int, int) {}
void GridWindow::OnRButtonDown(int, int) {}
void GridWindow::OnMouseMove(int, int, uint32_t) {}
void GridWindow::OnMouseLeave() {}
void GridWindow::OnMouseHover(int, int) {}
void GridWindow::OnKillFocus() {}
void GridWindow::OnRowClick(int, int) {}
void GridWindow::OnHeaderClick(int, int, int) {}
void GridWindow::OnColumnResize(int, int, int, int, int) {}
void GridWindow::OnDestroy() {}
void GridWindow::Unused14() {}
void GridWindow::OnCommand(Wnd, intptr_t, intptr_t) {}
void GridWindow::OnShowWindow(intptr_t) {}
void GridWindow::OnTimer(intptr_t) {}
void GridWindow::Unused18() {}
void GridWindow::OnKeyDown(intptr_t, intptr_t) {}
void GridWindow::OnKeyUp(intptr_t, intptr_t) {}

// ---- ZRListBox ----

ZRListBox::ZRListBox(Wnd owner, int x, int y, int width, int rowHeight, int rows, uint32_t background,
                     uint32_t text)
    : GridWindow(owner, x, y, x + width, y + rowHeight * rows, rows, 1, background, text, background,
                 background),
      Owner(owner),
      Count(rows),
      RowHeight(rowHeight) {
  // The base constructor has just shown the window. Hide would return at once because Shown is
  // still false, so the window is hidden directly.
  if (Window) ShowWindow(Window, false);
  // The rows must have the height that RowAt divides by; until here they have kDefaultRowHeight.
  for (int i = 0; i < rows; ++i) SetRowHeight(i, rowHeight, false);
  SetColumnWidth(0, width, false);
  Draw(false);
}

void ZRListBox::SetRowLayout(int rowHeight) {
  // At least 1, because RowAt divides by it. The window keeps its old size until PlaceWithin
  // computes the height again.
  RowHeight = std::max(1, rowHeight);
  for (int i = 0; i < Count; ++i) SetRowHeight(i, RowHeight, false);
}

int ZRListBox::WidestText() {
  if (!BackBuffer.Valid()) return 0;
  Canvas c(BackBuffer);
  float widest = 0;
  for (const Row& r : Rows)
    for (const Cell& cell : r.Cells)
      if (!cell.Text.empty()) widest = std::max(widest, c.MeasureString(cell.Text.c_str(), GridFont).width);
  // Rounded up, so a text 41.2 pixels wide gets 42.
  return static_cast<int>(std::ceil(widest));
}

void ZRListBox::PlaceWithin(int x, int yBelow, int yAbove, int minWidth) {
  if (!Window) return;
  const int width = std::max(minWidth, WidestText() + kTextRoom), height = RowHeight * Count;
  // Without a parent the rectangle is made to end exactly where the list does, so neither test
  // below moves it.
  const Rect parent = ParentWindow ? GetClientRect(ParentWindow) : Rect{0, 0, x + width, yBelow + height};
  if (x + width > parent.right) x = std::max(parent.left, parent.right - width);
  // The list flips above only when it fits there. With a height of 80, a parent from 0 to 200 and
  // yBelow 150, a yAbove of 130 gives 50, but a yAbove of 60 would give -20, so the top stays at
  // 150.
  const int y = yBelow + height > parent.bottom && yAbove - height >= parent.top ? yAbove - height : yBelow;
  MoveWindow(Window, x, y, width, height, false);
  // A MsgSize brought by the move draws with the old column width, so the width is set afterwards
  // and the list drawn again.
  SetColumnWidth(0, width, false);
  Draw(IsShown());
}

void ZRListBox::Show(bool takeFocus) {
  if (!Window) return;
  ShowWindow(Window, true);
  RaiseToTop(Window);
  if (takeFocus) SetFocus(Window);
  Current = -1;
  // No row has the number -1, so this only clears the highlight left from the last showing.
  SelectRow(-1, false, false, false);
  Shown = true;
  Draw(true);
}

void ZRListBox::Hide() {
  if (!Shown) return;
  // Cleared before the window is hidden: losing the focus then leads through OnKillFocus back to
  // Hide, which must not notify the owner twice.
  Shown = false;
  PostNotification(Owner, NotifyListHidden, Window);
  if (Window) ShowWindow(Window, false);
}

int ZRListBox::RowAt(int y) const {
  // The constructor stores the row height as given, so the division needs this check.
  if (RowHeight <= 0 || y < 0) return -1;
  const int row = (y + ScrollY) / RowHeight;
  return row < Count ? row : -1;
}

// Keeps Current and the single highlighted row in step.
void ZRListBox::MakeCurrent(int row) {
  Current = row;
  SelectRow(row, false, true, true);
}

void ZRListBox::OnRButtonDown(int, int) { PostNotification(Owner, NotifyListRightButton, Window, Current); }

void ZRListBox::OnMouseMove(int x, int y, uint32_t) {
  if (!Window || !GetClientRect(Window).Contains(x, y)) return;
  const int row = RowAt(y);
  // Skipping the current row avoids a redraw for every small move; below the last row the old
  // highlight stays.
  if (row >= 0 && row != Current) MakeCurrent(row);
}

void ZRListBox::OnMouseWheel(int delta) {
  if (Count <= 0) return;
  // Only the sign of delta counts, and the ends wrap. With five rows, down goes from 4 to 0 and up
  // from 0 to 4; with no current row, down gives 0 and up gives 4.
  if (delta <= 0) MakeCurrent(Current + 1 >= Count ? 0 : Current + 1);
  else MakeCurrent(Current - 1 < 0 ? Count - 1 : Current - 1);
}

void ZRListBox::OnKillFocus() {
  if (Window && IsVisible(Window)) Hide();
}

void ZRListBox::OnRowClick(int x, int y) {
  // The row under the pointer is the one chosen, even when no move came before the press.
  if (Window && GetClientRect(Window).Contains(x, y) && RowAt(y) >= 0) Current = RowAt(y);
  // The list stays shown after the choice, and the row is -1 when none was ever current.
  PostNotification(Owner, NotifyRowChosen, Window, Current);
}

void ZRListBox::OnKeyDown(intptr_t vk, intptr_t) {
  switch (vk) {
    // The arrow keys borrow the wheel's stepping, so they wrap in the same way.
    case KeyUp: OnMouseWheel(1); break;
    case KeyDown: OnMouseWheel(-1); break;
    case KeyEscape: Hide(); break;
    case KeyReturn: PostNotification(Owner, NotifyRowChosen, Window, Current); break;
    default: PostShiftKey(Owner, Window, vk, true);
  }
}

void ZRListBox::OnKeyUp(intptr_t vk, intptr_t) {
  PostShiftKey(Owner, Window, vk, false);
}

}  // namespace widgets
