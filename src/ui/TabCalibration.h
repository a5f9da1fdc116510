// Page 0, "Calibration": a level meter and gain strip for every input and the output, a scope
// trace of one of them, the test signal's settings, and the "SPL Calibr." switch, with which the
// gains dialled in against a reference sound-level meter become the channels' calibration
// factors.
#pragma once

#include "graph/QuellinGraph2D.h"
#include "ui/ChannelControl.h"
#include "ui/TabPage.h"
#include "widgets/Buttons.h"

#include <array>
#include <memory>
#include <vector>

namespace ui {

class TabCalibration : public TabPage, public graph::GraphRefreshTarget {
 public:
  static constexpr int kOutputStrip = 8;

  TabCalibration(PlugIn& plugin, plat::Wnd parent, const WindowFlags& flags);
  ~TabCalibration() override;

  void Refresh() override;
  void SettingChanged(int32_t id) override;

  // The gain of a channel changed in the plug-in: its strip shows it.
  void ShowChannelGain(int32_t channel);
  // SPL calibration ended on a channel (at stop): its strip leaves SPL mode.
  void LeaveSplMode(int32_t channel);
  // "SPL Calibr." switched by the user (only while running).
  void SwitchSplCalibration(bool on);
  bool SplSwitchOn() const { return SplOn; }
  bool SplSwitchUsable() const;

  // The range "Frequency" accepts at the current rate, and a committed value (limited to it).
  double FrequencyLow() const { return 80.0; }
  double FrequencyHigh() const;
  void CommitFrequency(double hz);

  // A run's start: the trace's data set of scopeLength points; at stop it goes.
  void StartGraph(int32_t scopeLength, int32_t sampleRate);
  void ClearGraph();
  void SetIncrementalDrawing(bool on);
  graph::QuellinGraph2D& Graph() { return *Scope; }
  void RefreshGraph(int channel) override;

  ChannelControl& Strip(int index) { return *Strips[static_cast<size_t>(index)]; }

  intptr_t OnAppMessage(plat::Wnd wnd, uint32_t msg, intptr_t wParam, intptr_t lParam) override;

 protected:
  void OnRefreshTimer() override;
  void OnCommitted(ValueControl& control, double value) override;
  void OnChosen(ValueControl& control, int value) override;
  void OnWidgetClicked(plat::Wnd widget, intptr_t wParam) override;

 private:
  void ApplyEnableRules();
  void ShowValues();
  // The selected trace into the graph's data set; false when there is none.
  bool DrawTrace();

  std::unique_ptr<graph::QuellinGraph2D> Scope;
  std::array<std::unique_ptr<ChannelControl>, 9> Strips;
  std::unique_ptr<widgets::ChkWnd> Switch;
  int SplLabel = -1;
  bool SplOn = false;
  std::vector<double> Trace;
};

}  // namespace ui
