// ZRComboBox: a text line showing the selected item, with an arrow at its right end and a
// drop-down list (a ZRListBox, a sibling in the same parent) that opens below the box, or above
// it when there is no room below inside the parent.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "widgets/GridWindow.h"
#include "widgets/TextLineWndGDIP.h"

namespace widgets {

class ZRComboBox : public TextLineWndGDIP {
 public:
  static constexpr int kMaxItemText = 511;
  static constexpr int kArrowWidth = 9;
  enum ArrowState : int { ArrowDisabled = 0, ArrowNormal = 1, ArrowHot = 2 };

  ZRComboBox(plat::Wnd parent, int left, int top, int right, int bottom, int capacity,
             int backgroundBitmapId, plat::Argb background, plat::Argb textColor);
  ~ZRComboBox() override;

  // Sets item `index` (value and text, also the list's row); returns index, or -1 outside
  // 0..capacity-1 (nothing changes then).
  int SetItem(int index, int value, const char* text);
  int SetItemText(int index, const char* text);
  // Selects a valid index (its text is shown); returns -1 in every case.
  int Select(int index);
  int GetSelected() const { return Selected; }
  // The item's value, its text copied into text (size bytes) when given; -1 out of range.
  int GetItem(int index, char* text = nullptr, int size = kMaxItemText + 1) const;
  void SetTextAlignment(int alignment);
  void SetDisabledColors(plat::Argb background, plat::Argb text);
  void SetEnabled(bool enabled);
  bool IsEnabledBox() const { return Enabled; }
  bool IsOpen() const { return Open; }
  int GetArrowState() const { return Arrow; }
  ZRListBox* List() const { return DropDown.get(); }

  // The text line with the arrow in its state at the right end.
  void Draw(bool show) override;
  void OnLButtonDown(int x, int y, uint32_t keys) override;                   // 3
  void OnMouseLeave() override;                                               // 7
  void OnMouseMove(int x, int y, uint32_t keys) override;                     // 10
  intptr_t OnAppMessage(plat::Wnd wnd, uint32_t msg, intptr_t wParam, intptr_t lParam) override;  // 11

 private:
  static constexpr plat::Argb kHotArrow = plat::MakeArgb(255, 73, 113, 218);
  struct Item {
    std::string Text;
    int Value = 0;
  };
  void OnFontChanged() override;
  // The list's rows and font follow the box's font, and its width the longest item.
  void LayOutList();
  void SetArrow(int state);
  void DrawArrow();  // into the back buffer
  bool Valid(int index) const { return index >= 0 && index < static_cast<int>(Items.size()); }

  std::vector<Item> Items;
  int Selected = 0;
  std::unique_ptr<ZRListBox> DropDown;
  bool Open = false, Enabled = true;
  plat::Argb NormalBack, NormalText;
  plat::Argb DisabledBack = plat::MakeArgb(255, 142, 142, 143), DisabledText = plat::MakeArgb(255, 162, 162, 162);
  int Arrow = ArrowNormal;
  plat::Rect Box;  // the box in its parent's client coordinates
};

}  // namespace widgets
