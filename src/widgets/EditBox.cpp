// The numeric fields: editing through the subclassed edit control, commits, wheel steps, the
// active and dimmed looks, and the unit label of the samples/seconds field.
#include "widgets/EditBox.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "widgets/Notifications.h"

namespace widgets {

using namespace plat;

namespace {

// One printf conversion of a floating value (flags, width, precision allowed), any text around
// it, "%%" as a literal.
bool IsNumberFormat(const char* f) {
  int conversions = 0;
  for (const char* p = f; *p; ++p) {
    if (*p != '%') continue;
    if (p[1] == '%') {
      ++p;
      continue;
    }
    ++p;
    while (*p && std::strchr("-+ #0", *p)) ++p;
    while (*p >= '0' && *p <= '9') ++p;
    if (*p == '.') {
      ++p;
      while (*p >= '0' && *p <= '9') ++p;
    }
    if (!*p || !std::strchr("fFeEgG", *p)) return false;
    ++conversions;
  }
  return conversions == 1;
}

}  // namespace

EditBox::EditBox(Wnd parent, int originX, int originY, int left, int top, int right, int bottom,
                 Argb background, const char* text, int alignment, Argb textColor,
                 uint32_t extraStyle)
    : TextLineWndGDIP(parent, originX, originY, left, top, right, bottom, 0, background, text,
                      alignment, textColor, extraStyle),
      NormalBack(background),
      NormalText(textColor) {
  if (!Window) return;
  const Rect client = GetClientRect(Window);
  Edit = CreateWindow(0, EditClass, "", StyleChild | StyleClipSiblings | StyleClipChildren, 0, 0,
                      client.Width(), client.Height(), Window, 0, 0);
  if (!Edit) return;
  SubclassKeyReports(Edit);
}

EditBox::~EditBox() {
  // An edit in progress is dropped, not committed: the edit control losing the focus as it goes
  // would otherwise post the parent a pointer to this box's value after the box is gone.
  Editing = false;
  if (Edit && IsWindow(Edit)) {
    RestoreKeyReports(Edit);
    DestroyWindow(Edit);
  }
  Edit = nullptr;
}

namespace {
intptr_t KeyReportProc(Wnd w, uint32_t msg, intptr_t wParam, intptr_t lParam) {
  const auto saved = reinterpret_cast<WndProc>(GetProp(w, EditBox::kSavedProcProp));
  if (msg == MsgKeyDown) {
    SendMessage(GetParent(w), MsgCommand, MakeParam(static_cast<int>(wParam), EditCommandKeyPressed), lParam);
    if (!IsWindow(w)) return 0;
  }
  return saved ? CallWindowProc(saved, w, msg, wParam, lParam) : DefWindowProc(w, msg, wParam, lParam);
}
}  // namespace

void SubclassKeyReports(Wnd edit) {
  if (!edit || GetProp(edit, EditBox::kSavedProcProp)) return;
  SetProp(edit, EditBox::kSavedProcProp, reinterpret_cast<intptr_t>(SetWindowProc(edit, &KeyReportProc)));
}

void RestoreKeyReports(Wnd edit) {
  const auto saved = reinterpret_cast<WndProc>(RemoveProp(edit, EditBox::kSavedProcProp));
  if (saved) SetWindowProc(edit, saved);
}

double EditBox::Clamp(double v) const {
  if (std::isnan(v)) return Min;
  return v < Min ? Min : v > Max ? Max : v;
}

void EditBox::SetRange(double min, double max) {
  Min = min;
  Max = max;
}

bool EditBox::SetFormat(const char* format) {
  if (!format || strnlen(format, kMaxFormat + 1) > kMaxFormat || !IsNumberFormat(format)) return false;
  std::strcpy(Format, format);
  return true;
}

void EditBox::SetDimColors(Argb background, Argb text) {
  DimBack = background;
  DimText = text;
  if (!Active) SetActive(false);
}

void EditBox::SetActive(bool active) {
  Active = active;
  SetBackColor(active ? NormalBack : DimBack, false);
  SetTextColor(active ? NormalText : DimText, true);
}

void EditBox::ShowNumber(bool show) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, Format, Value);
  SetText(show, "%s", buffer);
}

void EditBox::SetValue(double value, bool show) {
  Value = value;
  ShowNumber(show);
}

double EditBox::GetValue() {
  Value = Edit && IsVisible(Edit) ? TypedNumber() : std::atof(Text.c_str());
  return Value;
}

double EditBox::TypedNumber() const {
  char typed[kMaxTyped + 1] = "";
  if (Edit) GetWindowText(Edit, typed, sizeof typed);
  return std::atof(typed);
}

void EditBox::BeginEditing() {
  if (!Edit) return;
  EditFont = Font::Cell(TextFont.face, static_cast<int>(TextFont.size) + 5);
  // A box that fits its text to its width edits in a font in which the value shown fits too, so
  // that its sign is not scrolled out of view.
  if (FitWidth > 0 && BackBuffer.Valid() && !Text.empty()) {
    Canvas c(BackBuffer);
    // The edit control keeps a margin of 2 pixels each side and a pixel for the caret.
    EditFont = FittingFont(c, Text.c_str(), EditFont, static_cast<float>(FitWidth - 3), Hint);
  }
  SendMessage(Edit, MsgSetFont, reinterpret_cast<intptr_t>(&EditFont), 0);
  SetWindowText(Edit, Text.c_str());
  Editing = true;
  ShowWindow(Edit, true);
  SetFocus(Edit);
  SendMessage(Edit, MsgEditSetSel, 0, -1);
}

void EditBox::Commit() {
  if (!Editing || !Edit) return;
  // Cleared first: the focus moving away from the edit control below comes back as a commit.
  Editing = false;
  Value = Clamp(TypedNumber());
  ShowNumber(false);
  ShowWindow(Edit, false);
  SetFocus(Window);
  Draw(true);
  PostValueCommitted(ParentWindow, Window, &Value);
}

void EditBox::OnLButtonDown(int, int, uint32_t) {
  if (Editable && Active && !Editing) BeginEditing();
}

void EditBox::OnMouseWheel(int, int, intptr_t wParam) {
  // A dimmed box takes no input, from the wheel no more than from a click.
  if (!Editable || !Active) return;
  const int delta = WheelDistance(wParam);
  if (delta == 0) return;
  const double base = Editing ? TypedNumber() : Value;
  Value = Clamp(delta > 0 ? base + Step : base - Step);
  ShowNumber(!Editing);
  if (Editing) {
    SetWindowText(Edit, Text.c_str());
    SendMessage(Edit, MsgEditSetSel, 0, -1);
  }
  PostValueCommitted(ParentWindow, Window, &Value);
}

void EditBox::OnCommand(intptr_t wParam, intptr_t lParam) {
  const bool fromEdit = FromValue(lParam) == Edit;
  if ((fromEdit && HiWord(wParam) == EditKillFocus) ||
      (HiWord(wParam) == EditCommandKeyPressed && LoWord(wParam) == KeyReturn))
    Commit();
}

// ---- EditBoxWithUM ----

namespace {
constexpr const char* kUnitNames[2] = {"sam", "s"};
constexpr const char* kUnitFormats[2] = {"%.0f", "%.3f"};
constexpr double kUnitSteps[2] = {10.0, 0.05};
}  // namespace

EditBoxWithUM::EditBoxWithUM(Wnd parent, int originX, int originY, int left, int top, int right,
                             int bottom, int unitWidth, Argb background, const char* text,
                             int alignment, Argb textColor, double factor, uint32_t extraStyle)
    : EditBox(parent, originX, originY, left, top, right, bottom, background, text, alignment,
              textColor, extraStyle),
      Factor(factor) {
  if (!Window) return;
  const Rect client = GetClientRect(Window);
  const Rect outer = GetWindowRect(Window);
  Resize(outer.Width() + unitWidth, outer.Height());
  Label = std::make_unique<TextLineWndGDIP>(Window, unitWidth / 2 - 1, originY - 1, client.Width(), 0,
                              client.Width() + unitWidth, client.Height(), 0, background,
                              kUnitNames[Samples], 1, textColor);
  Label->SetFont(TextFont.face, TextFont.size);
  SetUnit(Samples);
}

double EditBoxWithUM::ToSamples(double seconds) const {
  return Factor != 0 && std::isfinite(Factor) ? seconds / Factor : seconds;
}

void EditBoxWithUM::SetSamples(double samples, bool show) {
  SamplesValue = samples;
  SecondsValue = samples * Factor;
  SetValue(CurrentUnit == Samples ? SamplesValue : SecondsValue, show);
}

double EditBoxWithUM::GetSamples() {
  const double v = GetValue();
  return CurrentUnit == Seconds ? ToSamples(v) : v;
}

double EditBoxWithUM::GetSeconds() {
  const double v = GetValue();
  return CurrentUnit == Samples ? v * Factor : v;
}

void EditBoxWithUM::SetSampleRange(double min, double max) {
  SamplesMin = min;
  SamplesMax = max;
  ApplyUnitRange();
}

void EditBoxWithUM::ApplyUnitRange() {
  if (CurrentUnit == Samples) SetRange(SamplesMin, SamplesMax);
  else SetRange(SamplesMin * Factor, SamplesMax * Factor);
}

void EditBoxWithUM::SetFactor(double secondsPerSample) {
  Factor = secondsPerSample;
  if (CurrentUnit == Seconds) {
    ApplyUnitRange();
    SamplesValue = ToSamples(SecondsValue);
  } else {
    SecondsValue = SamplesValue * Factor;
  }
}

void EditBoxWithUM::SetUnit(int unit) {
  CurrentUnit = unit == Seconds ? Seconds : Samples;
  if (Label) Label->SetText(true, "%s", kUnitNames[CurrentUnit]);
  ApplyUnitRange();
  SetFormat(kUnitFormats[CurrentUnit]);
  SetStep(kUnitSteps[CurrentUnit]);
  SetValue(CurrentUnit == Samples ? SamplesValue : SecondsValue, true);
}

void EditBoxWithUM::SetActive(bool active) {
  EditBox::SetActive(active);
  if (!Label) return;
  Label->SetBackColor(GetBackColor(), false);
  Label->SetTextColor(GetTextColor(), true);
}

intptr_t EditBoxWithUM::OnAppMessage(Wnd, uint32_t msg, intptr_t, intptr_t lParam) {
  if (!Label || NotificationSender(lParam) != Label->GetWnd()) return 0;
  switch (msg) {
    case NotifyClicked:
      if (!Active) return 1;
      Commit();
      SetUnit(CurrentUnit == Samples ? Seconds : Samples);
      PostNotification(ParentWindow, NotifyUnitSwitched, Window, CurrentUnit);
      return 1;
    case NotifyPointerEntered:
      if (Active) Label->SetTextColor(kHotUnit, true);
      return 1;
    case NotifyPointerLeft:
      if (Active) Label->SetTextColor(GetTextColor(), true);
      return 1;
    default: return 0;
  }
}

}  // namespace widgets
