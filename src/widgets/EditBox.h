// Numeric fields: EditBox shows a number as a text line and turns into the system's edit
// control when clicked; Enter or leaving the field commits the typed number (leading number of
// the text, clamped to the range) and reports it. EditBoxWithUM adds a clickable unit label
// that switches the value between samples and seconds.
#pragma once

#include <cstdint>
#include <memory>

#include "widgets/TextLineWndGDIP.h"

namespace widgets {

// The command code (the high word of a MsgCommand's wParam) with which a subclassed edit control
// reports a key press to its parent. Command codes are a space of their own: the number is also
// that of the slider's NotifyThumbDrag message, and the two never meet.
enum EditCommandCode : int { EditCommandKeyPressed = 0x8047 };

// Subclasses an edit control so that every key pressed in it is first reported to its parent as
// a MsgCommand with EditCommandKeyPressed in the high word and the key in the low word (lParam the
// key message's lParam). The control's own procedure waits in the property "AN_WP" and is put
// back by RestoreKeyReports.
void SubclassKeyReports(plat::Wnd edit);
void RestoreKeyReports(plat::Wnd edit);

class EditBox : public TextLineWndGDIP {
 public:
  static constexpr int kMaxFormat = 11;
  static constexpr int kMaxTyped = 19;  // characters of the edit control read on a commit
  // The window property holding the edit control's own procedure while the box subclasses it.
  static constexpr const char* kSavedProcProp = "AN_WP";

  EditBox(plat::Wnd parent, int originX, int originY, int left, int top, int right, int bottom,
          plat::Argb background, const char* text, int alignment, plat::Argb textColor,
          uint32_t extraStyle = 0);
  ~EditBox() override;

  plat::Wnd GetEditWnd() const { return Edit; }
  bool IsEditing() const { return Editing; }
  bool IsActive() const { return Active; }
  double GetMin() const { return Min; }
  double GetMax() const { return Max; }

  void SetRange(double min, double max);
  // A printf number format of at most kMaxFormat characters with one floating conversion;
  // false (and the old one kept) for anything else.
  bool SetFormat(const char* format);
  void SetStep(double step) { Step = step; }
  void SetDimColors(plat::Argb background, plat::Argb text);
  virtual void SetActive(bool active);
  void SetEditable(bool editable) { Editable = editable; }
  void SetValue(double value, bool show);
  // The typed number while editing, else the shown one; stored and returned.
  double GetValue();
  // Ends editing as Enter does (nothing when not editing).
  void Commit();

  void OnLButtonDown(int x, int y, uint32_t keys) override;  // 3
  void OnMouseWheel(int x, int y, intptr_t wParam) override;  // 5
  void OnCommand(intptr_t wParam, intptr_t lParam) override;  // 6

 protected:
  void BeginEditing();
  void ShowNumber(bool show);  // the value with the number format as the text
  double Clamp(double v) const;
  // The leading number of what the edit control holds (its first kMaxTyped characters).
  double TypedNumber() const;

  plat::Wnd Edit = nullptr;
  plat::Font EditFont;
  plat::Argb NormalBack, NormalText;
  plat::Argb DimBack = plat::MakeArgb(255, 142, 142, 143), DimText = plat::MakeArgb(255, 162, 162, 163);
  char Format[kMaxFormat + 1] = "%.0f";
  double Min = 0.0, Max = 2147483647.0, Value = 0.0, Step = 1.0;
  bool Editable = true, Active = true, Editing = false;

};

class EditBoxWithUM : public EditBox {
 public:
  enum Unit : int { Samples = 0, Seconds = 1 };

  // The box of (left, top, right, bottom) widened by unitWidth for the unit label; factor is
  // seconds per sample. Starts in samples.
  EditBoxWithUM(plat::Wnd parent, int originX, int originY, int left, int top, int right,
                int bottom, int unitWidth, plat::Argb background, const char* text, int alignment,
                plat::Argb textColor, double factor, uint32_t extraStyle = 0);

  void SetSamples(double samples, bool show);
  double GetSamples();
  double GetSeconds();
  void SetSampleRange(double min, double max);
  void SetFactor(double secondsPerSample);
  void SetUnit(int unit);
  int GetUnit() const { return CurrentUnit; }
  void SetActive(bool active) override;
  TextLineWndGDIP* UnitLabel() const { return Label.get(); }

  intptr_t OnAppMessage(plat::Wnd wnd, uint32_t msg, intptr_t wParam, intptr_t lParam) override;  // 11

 private:
  static constexpr plat::Argb kHotUnit = plat::MakeArgb(255, 73, 113, 218);
  double ToSamples(double seconds) const;  // guarded: a factor of 0 keeps the value as it is

  std::unique_ptr<TextLineWndGDIP> Label;
  int CurrentUnit = Samples;
  double SamplesValue = 0, SecondsValue = 0, Factor;
  double SamplesMin = 0, SamplesMax = 2147483647.0;
  // The box's range in its unit: the sample range, or it in seconds.
  void ApplyUnitRange();
};

}  // namespace widgets
