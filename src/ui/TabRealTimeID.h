// Page 1, "Identification": the set-up of a real-time identification (stimulus, lengths, latency,
// averaging), the impulse response of the selected channel while the host runs, and the saving
// of impulse responses and sessions.
//
// The setting controls are bound to the plug-in's parameters through one table (label, place,
// widget, parameter, enable rule); a control's label follows the control's enabled state, and
// every setter's change reaches the control that shows it.
#pragma once

#include "graph/QuellinGraph2D.h"
#include "ui/DecibelView.h"
#include "ui/PrgBar.h"
#include "ui/TabPage.h"
#include "widgets/Buttons.h"

#include <memory>
#include <string>
#include <vector>

namespace ui {

// When a setting control of the real-time page is usable.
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
  SeparateFiles,         // the separate-files switch is on (and the results are ready)
};

// Keys of the page's captions and lines.
enum RealTimeCaption : int { CaptionSaveIr = 1, CaptionSaveSession, CaptionIrLine, CaptionSessionLine };

class TabRealTimeID : public TabPage, public graph::GraphRefreshTarget {
 public:
  TabRealTimeID(PlugIn& plugin, plat::Wnd parent, const WindowFlags& flags);
  ~TabRealTimeID() override;

  void Refresh() override;
  void SettingChanged(int32_t id) override;

  // First real-time start: the save buttons, the path lines and the file switches become active.
  void EnableResults();
  void ShowProgress(double percent);
  void SetLamp(bool on);
  bool LampLit() const;
  // A run's start: the graph's "IR" data set of irLength points over -fullScale .. fullScale.
  void StartGraph(int32_t irLength, int32_t sampleRate, double fullScale);
  void SetIncrementalDrawing(bool on);
  // The captions of the save buttons: "Set path IR" / "Set path Ses" when only the paths are
  // set (the "Autosave" box, or the host's path mode), "Save IR" / "Save Session" otherwise.
  void ShowPathCaptions(bool setPath);
  // "Index IRs Name": the first index of the files (0, 8 .. 56).
  void ChooseFirstIndex(int firstIndex);
  // The line of file names, from the plug-in's IR path, switch and first index.
  void RebuildIrNameLine();
  void SetIrLine(const std::string& text);
  // A line of the save threads: file names, or a notice or failure that the refreshes keep.
  void ShowSaveThreadIrLine(const std::string& text);
  void SetSessionLine(const std::string& text);
  std::string IrLine() const { return CaptionText(CaptionIrLine); }
  std::string SessionLine() const { return CaptionText(CaptionSessionLine); }
  std::string SaveIrCaption() const { return CaptionText(CaptionSaveIr); }
  std::string SaveSessionCaption() const { return CaptionText(CaptionSaveSession); }
  // The note under the lengths when the IR length asked for was limited, and by which rule; empty
  // otherwise.
  std::string IrLengthNote() const;

  PrgBar& Progress() { return *Bar; }
  graph::QuellinGraph2D& Graph() { return *GraphIR; }
  plat::Wnd FadeBox() const { return Fade; }
  plat::Wnd SeparateFilesBox() const { return Separate; }
  plat::Wnd AutosaveBox() const { return AutosaveSwitch; }
  plat::Wnd DecibelBox() const { return DbBox; }
  bool RuleHolds(EnableRule rule) const;

  // The graph's "Update" box asks for the latest response.
  void RefreshGraph(int channel) override;

  void OnCommand(intptr_t wParam, intptr_t lParam) override;

 protected:
  void OnRefreshTimer() override;
  void OnCaptionClicked(int key) override;
  void OnCommitted(ValueControl& control, double value) override;
  void OnChosen(ValueControl& control, int value) override;
  void OnUnitSwitched(ValueControl& control, int unit) override;
  void OnWidgetClicked(plat::Wnd widget, intptr_t wParam) override;
  void OnChannelSelected() override;

 private:
  void ApplyEnableRules();
  void ShowValues();
  void UpdateRateDependents();
  // Copies the selected channel's published response and shows it; false when none was ready.
  bool DrawLatestResponse();
  // The file names of the IR path with the switch, first index and channel count.
  std::string IrNames() const;

  std::unique_ptr<graph::QuellinGraph2D> GraphIR;
  std::unique_ptr<PrgBar> Bar;
  std::unique_ptr<widgets::ChkWnd> Lamp;
  plat::Wnd Fade = nullptr, Separate = nullptr, AutosaveSwitch = nullptr, DbBox = nullptr;
  DecibelView Db;
  int SeparateLabel = -1, FadeLabel = -1, IrNoteLabel = -1;
  // The IR length the user last asked for (typed, or held before a shorter stimulus lowered it),
  // and the one shown: the note tells while the setting stays below the asked one at its limit.
  int32_t AskedIrLength = 0, ShownIrLength = 0;
  void UpdateIrLengthNote();
  std::vector<double> Shown;  // the response copied from the processing routine's view
  bool ResultsReady = false;
  bool IrLineHeld = false;  // the IR line shows a save thread's notice, not the file names
};

}  // namespace ui
