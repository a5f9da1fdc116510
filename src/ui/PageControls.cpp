// The pages' value widgets.
#include "ui/PageControls.h"

#include <cmath>

#include "plugin/PlugIn.h"
#include "ui/ItemTexts.h"

namespace ui {

// Builds the choice lists and three kinds of value widget, and gives the widgets one interface. A
// ValueControl holds either an Edit or a Combo, and its methods branch on which pointer is set;
// the Make functions set Kind together with the matching pointer. Choices are handled by item
// value, not by list position, so a list can be refilled with new texts and still keep its
// selection.
ComboItems ChannelCountItems() {
  ComboItems items;
  for (int i = 1; i <= kMaxInputChannels; ++i) items.push_back({i, std::to_string(i)});
  return items;
}

ComboItems MlsOrderItems(int32_t sampleRate) {
  ComboItems items;
  for (int order = kMlsOrderFirst; order <= kMlsOrderLast; ++order)
    items.push_back({order, MlsOrderItemText(order, sampleRate)});
  return items;
}

// Steps of 8 match the eight indices an item covers, so the ranges join without overlap from "0-7"
// to "56-63".
ComboItems FirstIndexItems() {
  ComboItems items;
  for (int first = 0; first <= 56; first += 8) items.push_back({first, IndexItemText(first)});
  return items;
}

using namespace plat;

namespace {

constexpr int kRowHeight = 14;
constexpr int kUnitWidth = 28;

void Dim(widgets::EditBox& box) { box.SetDimColors(ColorRef(kValueFaceDim), ColorRef(kValueTextDim)); }

}  // namespace

double SecondsPerSample(int32_t sampleRate) { return sampleRate > 0 ? 1.0 / sampleRate : 1.0; }

Wnd ValueControl::Wnd() const {
  if (Edit) return Edit->GetWnd();
  return Combo ? Combo->GetWnd() : nullptr;
}

// The cast relies on MakeSamplesEdit, which stores an EditBoxWithUM wherever it sets Kind to
// Samples.
widgets::EditBoxWithUM* ValueControl::Samples() const {
  return Kind == ControlKind::Samples ? static_cast<widgets::EditBoxWithUM*>(Edit.get()) : nullptr;
}

void ValueControl::SetActive(bool active) {
  if (Edit && Edit->IsActive() != active) Edit->SetActive(active);
  if (Combo && Combo->IsEnabledBox() != active) Combo->SetEnabled(active);
}

bool ValueControl::Active() const {
  if (Edit) return Edit->IsActive();
  return Combo && Combo->IsEnabledBox();
}

// The samples case is tested first because such a field also sits in Edit and would otherwise be
// given its value through SetValue.
void ValueControl::Show(double value) {
  if (widgets::EditBoxWithUM* s = Samples()) {
    s->SetSamples(value, true);
  } else if (Edit) {
    Edit->SetValue(value, true);
  } else if (Combo) {
    // Item values are never -1, which marks the end of the items.
    const long wanted = std::lround(value);
    // Looks the value up after rounding; an item already selected is not selected again, and a
    // value with no item leaves the selection as it is.
    for (int i = 0, v = 0; (v = Combo->GetItem(i)) != -1; ++i) {
      if (v == wanted) {
        if (Combo->GetSelected() != i) Combo->Select(i);
        break;
      }
    }
  }
}

void ValueControl::SetItems(const ComboItems& items) {
  if (!Combo) return;
  // Read before the loop overwrites the items, because afterwards the same position may stand for
  // another value.
  const int keep = SelectedValue();
  for (size_t i = 0; i < items.size(); ++i)
    Combo->SetItem(static_cast<int>(i), items[i].first, items[i].second.c_str());
  Show(keep);
}

int ValueControl::SelectedValue() const { return Combo ? Combo->GetItem(Combo->GetSelected()) : 0; }

std::unique_ptr<ValueControl> MakeEdit(plat::Wnd page, int x, int y, int width, double min,
                                       double max, const char* format) {
  auto c = std::make_unique<ValueControl>();
  c->Kind = ControlKind::Edit;
  c->Edit = std::make_unique<widgets::EditBox>(page, 3, 1, x, y, x + width, y + kRowHeight,
                                               ColorRef(kValueFace), "", 0, ColorRef(kValueText));
  c->Edit->SetFont("Palatino", 7);
  c->Edit->SetRange(min, max);
  c->Edit->SetFormat(format);
  Dim(*c->Edit);
  return c;
}

// The unit label takes its 28 out of `width`: with a width of 80 the field itself is 52 wide.
std::unique_ptr<ValueControl> MakeSamplesEdit(plat::Wnd page, int x, int y, int width, double min,
                                              double max, double secondsPerSample) {
  auto c = std::make_unique<ValueControl>();
  c->Kind = ControlKind::Samples;
  // Held as an EditBoxWithUM until the sample range is set, then moved into the base class
  // pointer.
  auto box = std::make_unique<widgets::EditBoxWithUM>(page, 3, 1, x, y, x + width - kUnitWidth,
                                                      y + kRowHeight, kUnitWidth, ColorRef(kValueFace),
                                                      "", 0, ColorRef(kValueText), secondsPerSample);
  box->SetFont("Palatino", 7);
  box->SetSampleRange(min, max);
  Dim(*box);
  c->Edit = std::move(box);
  return c;
}

std::unique_ptr<ValueControl> MakeCombo(plat::Wnd page, int x, int y, int width,
                                        const ComboItems& items) {
  auto c = std::make_unique<ValueControl>();
  c->Kind = ControlKind::Combo;
  c->Combo = std::make_unique<widgets::ZRComboBox>(page, x, y, x + width, y + kRowHeight,
                                                   static_cast<int>(items.size()), 0,
                                                   ColorRef(kValueFace), ColorRef(kValueText));
  c->Combo->SetFont("Palatino", 7);
  c->Combo->SetDisabledColors(ColorRef(kValueFaceDim), ColorRef(kValueTextDim));
  for (size_t i = 0; i < items.size(); ++i)
    c->Combo->SetItem(static_cast<int>(i), items[i].first, items[i].second.c_str());
  c->Combo->Select(0);
  return c;
}

}  // namespace ui
