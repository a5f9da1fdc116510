// Page 2, "Offline": loads a saved session, shows its report, evaluates its recording again with
// other settings, shows each channel's impulse response and saves them, and exports the raw
// recording. The page owns the loaded session and its results, apart from the plug-in's arrays;
// everything runs on the window thread, the computation included.
#pragma once

#include "files/OfflineSession.h"
#include "graph/QuellinGraph2D.h"
#include "ui/DecibelView.h"
#include "ui/PrgBar.h"
#include "ui/TabPage.h"
#include "widgets/Buttons.h"
#include "widgets/GridWindow.h"

#include <memory>
#include <string>

namespace ui {

// Keys of the page's captions and lines.
enum OfflineCaption : int {
  CaptionOfflineSaveIr = 1, CaptionLoad, CaptionExport, CaptionOfflineIrLine, CaptionOfflineSessionLine,
  CaptionOfflineReport
};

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
  // "Save IR" and the export list's rows (0 inputs, 1 stimulus) as their clicks do.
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
  graph::QuellinGraph2D& Graph() { return *GraphIR; }
  plat::Wnd SeparateFilesBox() const { return Separate; }
  plat::Wnd AutosaveBox() const { return AutosaveSwitch; }
  plat::Wnd DecibelBox() const { return DbBox; }
  plat::Wnd StartButton() const { return Start ? Start->GetWnd() : nullptr; }
  widgets::ZRListBox& ExportList() { return *Export; }
  std::string SaveIrCaption() const { return CaptionText(CaptionOfflineSaveIr); }
  bool LampLit() const { return Lamp && Lamp->IsChecked(); }

  void OnCommand(intptr_t wParam, intptr_t lParam) override;
  intptr_t OnAppMessage(plat::Wnd wnd, uint32_t msg, intptr_t wParam, intptr_t lParam) override;

 protected:
  void OnCaptionClicked(int key) override;
  void OnCommitted(ValueControl& control, double value) override;
  void OnChosen(ValueControl& control, int value) override;
  void OnWidgetClicked(plat::Wnd widget, intptr_t wParam) override;
  void OnChannelSelected() override;

 private:
  void AfterLoad(SessionLoadResult result, const std::string& path);
  void HandleResults();
  void ShowSelected();
  void ApplyEnableRules();
  void ShowTexts();
  void ShowValues();

  OfflineSession State;
  std::unique_ptr<graph::QuellinGraph2D> GraphIR;
  std::unique_ptr<PrgBar> Bar;
  std::unique_ptr<widgets::ChkWnd> Lamp;
  std::unique_ptr<widgets::BtnWnd> Start;
  std::unique_ptr<widgets::ZRListBox> Export;
  plat::Wnd Separate = nullptr, AutosaveSwitch = nullptr, DbBox = nullptr;
  DecibelView Db;
  int SeparateLabel = -1, StartLabel = -1;
  bool EverLoaded = false;
  std::string LoadFailure;  // why the last load failed; empty after a good one
  // The export list has just hidden itself; a click on "Export" from the same press is ignored.
  bool ExportHiddenByPress = false;
  std::vector<std::vector<double>> Copies;  // the impulse responses shown, one per channel
  std::vector<double> TimeAxis;             // ms of each sample
};

}  // namespace ui
