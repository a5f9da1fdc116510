// The value widgets of the pages, bound to what they show: a numeric field (EditBox), a field in
// samples or seconds (EditBoxWithUM) or a choice list (ZRComboBox), each with its label on the
// page, the parameter id it shows and sets, and the colours of the pages' value widgets.
#pragma once

#include "widgets/ComboBox.h"
#include "widgets/EditBox.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ui {

enum class ControlKind : int { Edit, Samples, Combo };

// Colours of the value widgets: face and text, dimmed face and text (Windows colour values).
constexpr uint32_t kValueFace = 0xC1C0C0, kValueText = 0x474646;
constexpr uint32_t kValueFaceDim = 0x8F8E8E, kValueTextDim = 0xB7B6B6;

using ComboItems = std::vector<std::pair<int, std::string>>;

// Lists more than one page shows: "1" .. "8" input channels, the MLS orders with their
// durations at the rate, and the first file indices of "Index IRs Name".
ComboItems ChannelCountItems();
ComboItems MlsOrderItems(int32_t sampleRate);
ComboItems FirstIndexItems();

struct ValueControl {
  ControlKind Kind = ControlKind::Edit;
  int32_t Parameter = -1;  // the parameter id shown and set (-1: the page's own value)
  int Label = -1;          // the page's label index
  std::unique_ptr<widgets::EditBox> Edit;  // Edit and Samples
  std::unique_ptr<widgets::ZRComboBox> Combo;

  plat::Wnd Wnd() const;
  widgets::EditBoxWithUM* Samples() const;
  void SetActive(bool active);
  bool Active() const;
  // Edit: the value; Samples: the value in samples; Combo: selects the item with that value.
  void Show(double value);
  // The item values and texts of a combo; the selection keeps its value where it still exists.
  void SetItems(const ComboItems& items);
  int SelectedValue() const;
};

// A numeric field over (x, y) .. (x + width, y + 14) with range and number format.
std::unique_ptr<ValueControl> MakeEdit(plat::Wnd page, int x, int y, int width, double min,
                                       double max, const char* format);
// A field in samples (unit label 28 wide after it) with the seconds per sample.
std::unique_ptr<ValueControl> MakeSamplesEdit(plat::Wnd page, int x, int y, int width, double min,
                                              double max, double secondsPerSample);
std::unique_ptr<ValueControl> MakeCombo(plat::Wnd page, int x, int y, int width,
                                        const ComboItems& items);

// The unit factor of the samples fields: 1 / rate, 1 when the rate is not positive.
double SecondsPerSample(int32_t sampleRate);

}  // namespace ui
