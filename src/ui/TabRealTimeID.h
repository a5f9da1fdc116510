// Page 1, "Identification": the set-up of a real-time identification (stimulus, lengths, latency,
// averaging), the impulse response of the selected channel while the host runs, and the saving
// of impulse responses and sessions.
//
// The setting controls are bound to the plug-in's parameters through one table (label, place,
// parameter, enable rule); a control's label follows the control's enabled state.
#pragma once

#include "ui/PrgBar.h"
#include "ui/TabPage.h"

#include <memory>
#include <string>

namespace ui {

// When a setting control of an identification page is usable.
enum class EnableRule : int {
  Always,
  NotRunning,
  SilenceNotRunning,     // stimulus Silence, not running
  MlsNotRunning,         // stimulus MLS, not running
  SweepNotRunning,       // stimulus Sweep, not running
  Sweep,                 // stimulus Sweep, also while running
  SweepTimeNotRunning,   // stimulus Sweep, built in the time domain, not running
  SweepFreqNotRunning,   // stimulus Sweep, built in the frequency domain, not running
  Never,
  SeparateFiles,         // the separate-files switch is on
};

class TabRealTimeID : public TabPage {
 public:
  TabRealTimeID(PlugIn& plugin, plat::Wnd parent, const WindowFlags& flags);
  ~TabRealTimeID() override;

  void Refresh() override;
  void SettingChanged(int32_t id) override;

  // First real-time start: the save buttons, the path lines and the file switches become active.
  void EnableResults();
  bool ResultsActive() const { return ResultsReady; }
  void ShowProgress(double percent);
  void SetLamp(bool on) { Lamp = on; }
  bool LampLit() const { return Lamp; }
  // A run's start: the graph's data set of irLength points over -fullScale .. fullScale.
  void StartGraph(int32_t irLength, int32_t sampleRate, double fullScale);
  void SetIncrementalDrawing(bool on) { Incremental = on; }
  // The captions of the save buttons: "Set path IR" / "Set path Ses" when only the paths are
  // set (the "Autosave" box, or the host's path mode), "Save IR" / "Save Session" otherwise.
  void ShowPathCaptions(bool setPath);
  bool Autosave() const;
  // "Index IRs Name": the first index of the files (0, 8 .. 56).
  void ChooseFirstIndex(int firstIndex);
  // The line of file names, from the plug-in's IR path, switch and first index.
  void RebuildIrNameLine();
  void SetIrLine(const std::string& text);
  void SetSessionLine(const std::string& text);
  const std::string& IrLine() const { return IrLineText; }
  const std::string& SessionLine() const { return SessionLineText; }
  const std::string& SaveIrCaption() const { return SaveIrText; }
  const std::string& SaveSessionCaption() const { return SaveSessionText; }

  PrgBar& Progress() { return *Bar; }
  plat::Wnd FadeBox() const { return Fade; }
  plat::Wnd SeparateFilesBox() const { return Separate; }
  plat::Wnd AutosaveBox() const { return AutosaveSwitch; }
  bool RuleHolds(EnableRule rule) const;

  void OnCommand(intptr_t wParam, intptr_t lParam) override;

 protected:
  void OnRefreshTimer() override;
  void OnCaptionClicked(int command) override;

 private:
  void ApplyEnableRules();
  void SetCaptions(bool setPath);

  std::unique_ptr<PrgBar> Bar;
  plat::Wnd Fade = nullptr, Separate = nullptr, AutosaveSwitch = nullptr;
  std::vector<int> RowLabels;  // label index of each table row
  int SeparateLabel = -1, IndexLabel = -1, SaveIrLabel = -1, SaveSessionLabel = -1;
  int IrLineLabel = -1, SessionLineLabel = -1;
  std::string IrLineText, SessionLineText, SaveIrText = "Save IR", SaveSessionText = "Save Session";
  bool ResultsReady = false;
  bool Lamp = false;
  bool Incremental = false;
  int32_t GraphPoints = 0;
};

}  // namespace ui
