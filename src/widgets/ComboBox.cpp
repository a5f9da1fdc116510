// The combo box: items, the arrow and its states, opening and closing the drop-down list, and
// the list's reports.
#include "widgets/ComboBox.h"

#include <cstring>

#include "widgets/Notifications.h"

namespace widgets {

using namespace plat;

namespace {
// A COLORREF (0x00BBGGRR) from an ARGB colour, for the list's plain drawing.
uint32_t ToColorRef(Argb c) { return ((c >> 16) & 0xFF) | (c & 0xFF00) | ((c & 0xFF) << 16); }
}  // namespace

ZRComboBox::ZRComboBox(Wnd parent, int left, int top, int right, int bottom, int capacity,
                       int backgroundBitmapId, Argb background, Argb textColor)
    : TextLineWndGDIP(parent, 1, 0, left, top, right, bottom, backgroundBitmapId, background, "", 0,
                      textColor, StyleBorder),
      Items(static_cast<size_t>(capacity > 0 ? capacity : 0)),
      NormalBack(background),
      NormalText(textColor) {
  if (!Window) return;
  Box = {left, top, right, bottom};
  const int rowHeight = static_cast<int>(TextFont.size) + 4;
  DropDown = std::make_unique<ZRListBox>(parent, left, bottom + 1, right - left, rowHeight,
                                         static_cast<int>(Items.size()), 0xFFFFFF, ToColorRef(textColor));
  if (!DropDown->GetWnd()) return;
  DropDown->SetOwner(Window);
  // The shown item ends before the arrow.
  SetFitWidth(GetClientRect(Window).Width() - kArrowWidth - 2, false);
  LayOutList();
  Draw(true);
}

void ZRComboBox::OnFontChanged() { LayOutList(); }

void ZRComboBox::LayOutList() {
  if (!DropDown || !DropDown->GetWnd()) return;
  // The rows are the box's font size plus 4 pixels high, or higher where a line of the box's
  // font needs more; their text is the box's size, so that every item reads as it does in the
  // box.
  int cell = 1;
  while (cell < 200 && Font::Cell(TextFont.face, cell, TextFont.weight).EmPixels() < TextFont.EmPixels()) ++cell;
  DropDown->SetGridFont(cell, TextFont.face, false);
  DropDown->SetRowLayout(std::max(static_cast<int>(TextFont.size) + 4, cell + 1));
  // Below the box, or above it, its bottom one pixel above the box, when there is no room below.
  DropDown->PlaceWithin(Box.left, Box.bottom + 1, Box.top - 1, Box.Width());
}

ZRComboBox::~ZRComboBox() = default;

int ZRComboBox::SetItem(int index, int value, const char* text) {
  if (!Valid(index)) return -1;
  Items[index].Value = value;
  SetItemText(index, text);
  return index;
}

int ZRComboBox::SetItemText(int index, const char* text) {
  if (!Valid(index)) return -1;
  Items[index].Text = text ? std::string(text, strnlen(text, kMaxItemText)) : std::string();
  if (DropDown) {
    DropDown->SetCellText(index, 0, Items[index].Text.c_str(), false, 0);
    LayOutList();
  }
  if (index == Selected) SetText(true, "%s", Items[index].Text.c_str());
  return index;
}

int ZRComboBox::Select(int index) {
  if (Valid(index)) {
    Selected = index;
    SetText(true, "%s", Items[index].Text.c_str());
  }
  return -1;
}

int ZRComboBox::GetItem(int index, char* text, int size) const {
  if (!Valid(index)) return -1;
  if (text && size > 0) {
    const size_t n = std::min(Items[index].Text.size(), static_cast<size_t>(size - 1));
    std::memcpy(text, Items[index].Text.data(), n);
    text[n] = 0;
  }
  return Items[index].Value;
}

void ZRComboBox::SetTextAlignment(int alignment) {
  const int width = Window ? GetClientRect(Window).Width() : 0;
  const int x = alignment == 1 ? width / 2 : alignment == 2 ? width - 1 : 1;
  SetAlignment(alignment, x, 0, true);
}

void ZRComboBox::SetDisabledColors(Argb background, Argb text) {
  DisabledBack = background;
  DisabledText = text;
  if (!Enabled) SetEnabled(false);
}

void ZRComboBox::SetEnabled(bool enabled) {
  Enabled = enabled;
  SetBackColor(enabled ? NormalBack : DisabledBack, false);
  Arrow = enabled ? ArrowNormal : ArrowDisabled;
  SetTextColor(enabled ? NormalText : DisabledText, true);
}

void ZRComboBox::SetArrow(int state) {
  if (state == Arrow) return;
  Arrow = state;
  DrawArrow();
  ShowNow(Window);
}

void ZRComboBox::DrawArrow() {
  if (!Window || !BackBuffer.Valid()) return;
  {
    Canvas c(BackBuffer);
    const Rect client = GetClientRect(Window);
    const Rect area{client.right - kArrowWidth, 0, client.right, client.bottom};
    const Argb back = Arrow == ArrowDisabled ? DisabledBack : GetBackColor();
    const Argb ink = Arrow == ArrowDisabled ? DisabledText : Arrow == ArrowHot ? kHotArrow : NormalText;
    c.FillRect(area, back);
    const float m = static_cast<float>(client.Height() / 2 - 1), left = static_cast<float>(area.left);
    const PointF tri[3] = {{left, m}, {left + 6, m}, {left + 3, m + 3}};
    c.SetAntialias(false);
    c.FillPolygon(tri, 3, ink);
  }
}

void ZRComboBox::Draw(bool show) {
  TextLineWndGDIP::Draw(false);
  DrawArrow();
  if (show) ShowNow(Window);
}

void ZRComboBox::OnLButtonDown(int x, int y, uint32_t) {
  if (!Inside(x, y) || !DropDown) return;
  if (!Enabled) {
    // A disabled box stays closed: a later click, once enabled, opens it.
    SetArrow(ArrowDisabled);
    return;
  }
  if (Open) {
    SetArrow(ArrowNormal);
    DropDown->Hide();
  } else {
    SetArrow(ArrowHot);
    DropDown->Show(true);
  }
  Open = !Open;
}

void ZRComboBox::OnMouseLeave() {
  TextLineWndGDIP::OnMouseLeave();
  if (Enabled && DropDown && !DropDown->IsShown()) SetArrow(ArrowNormal);
}

void ZRComboBox::OnMouseMove(int x, int y, uint32_t keys) {
  TextLineWndGDIP::OnMouseMove(x, y, keys);
  if (Enabled && Inside(x, y)) SetArrow(ArrowHot);
}

intptr_t ZRComboBox::OnAppMessage(Wnd, uint32_t msg, intptr_t wParam, intptr_t lParam) {
  if (!DropDown || NotificationSender(lParam) != DropDown->GetWnd()) return 0;
  if (msg == NotifyRowChosen) {
    const int row = NotifiedIndex(wParam);
    if (Enabled && row >= 0) {
      Select(row);
      SendNotification(ParentWindow, NotifyItemChosen, Window, row);
    }
    DropDown->Hide();
    return 1;
  }
  if (msg == NotifyListHidden) {
    SetArrow(Enabled ? ArrowNormal : ArrowDisabled);
    Open = false;
    return 1;
  }
  return 0;
}

}  // namespace widgets
