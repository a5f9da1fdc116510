// Page 2, "Offline": loads a saved session, shows its report, evaluates its recording again with
// other settings, shows each channel's impulse response and saves them, and exports the raw
// recording. The page owns the loaded session and its results, apart from the plug-in's arrays;
// everything runs on the window thread, the computation included.
#pragma once

#include "files/OfflineSession.h"
#include "ui/PrgBar.h"
#include "ui/TabPage.h"

#include <memory>
#include <string>

namespace ui {

class TabOfflineID : public TabPage {
 public:
  TabOfflineID(PlugIn& plugin, plat::Wnd parent, const WindowFlags& flags);
  ~TabOfflineID() override;

  void Refresh() override;
  void SettingChanged(int32_t) override {}

  OfflineSession& Session() { return State; }
  bool Loaded() const { return State.Record.Loaded; }

  // "Load Session" with a path already chosen (the dialog's step is LoadSessionFile).
  bool LoadPath(const std::string& path);
  // The start button: computes the impulse responses and handles the results.
  bool StartIdentification();
  // "Save IR" and "Export" (row 0 inputs, 1 stimulus) as their clicks do.
  OfflineSaveResult SaveIrClicked();
  bool ExportChosen(int row);

  // Values committed in the evaluation boxes; each is limited and stored in the record.
  void CommitRepetitions(double v);
  void CommitIrLength(double samples);
  void CommitIoLatency(double samples);
  void CommitInitialSilence(double samples);
  void CommitAverageFactor(double v);

  // The "Save IR" caption: "Set path IR" when only the path is set.
  void ShowPathCaptions(bool setPath);
  PrgBar& Progress() { return *Bar; }
  plat::Wnd SeparateFilesBox() const { return Separate; }
  plat::Wnd AutosaveBox() const { return AutosaveSwitch; }
  const std::string& SaveIrCaption() const { return SaveIrText; }

  void OnCommand(intptr_t wParam, intptr_t lParam) override;

 protected:
  void OnCaptionClicked(int command) override;

 private:
  void AfterLoad();
  void HandleResults();
  void ApplyEnableRules();
  void SetCaptions(bool setPath);
  void ShowTexts();

  OfflineSession State;
  std::unique_ptr<PrgBar> Bar;
  plat::Wnd Separate = nullptr, AutosaveSwitch = nullptr;
  int LatencyLabel = -1, SilenceLabel = -1, IrLengthLabel = -1, RepetitionsLabel = -1,
      AverageLabel = -1, SeparateLabel = -1, IndexLabel = -1, StartLabel = -1, SaveIrLabel = -1,
      ReportLabel = -1, IrLineLabel = -1, SessionLineLabel = -1, ExportLabel = -1;
  std::string SaveIrText = "Set path IR";
  bool EverLoaded = false;
  bool Lamp = false;
  std::vector<std::vector<double>> Copies;  // the impulse responses shown, one per channel
};

}  // namespace ui
