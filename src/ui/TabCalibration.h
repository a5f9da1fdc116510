// Page 0, "Calibration": a level meter and gain strip for every input and the output, a scope
// trace of one of them, the test signal's settings, and the "SPL Calibr." switch, with which the
// gains dialled in against a reference sound-level meter become the channels' calibration
// factors.
#pragma once

#include "ui/ChannelControl.h"
#include "ui/TabPage.h"

#include <array>
#include <memory>

namespace ui {

class TabCalibration : public TabPage {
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
  void ClearGraph() { TracePoints = 0; }
  void SetIncrementalDrawing(bool on) { Incremental = on; }

  ChannelControl& Strip(int index) { return *Strips[static_cast<size_t>(index)]; }

  intptr_t OnAppMessage(plat::Wnd wnd, uint32_t msg, intptr_t wParam, intptr_t lParam) override;

 protected:
  void OnRefreshTimer() override;

 private:
  void ApplyEnableRules();

  std::array<std::unique_ptr<ChannelControl>, 9> Strips;
  int SampleRateLabel = -1, ChannelsLabel = -1, SignalLabel = -1, OrderLabel = -1,
      FrequencyLabel = -1, SplLabel = -1;
  bool SplOn = false;
  bool Incremental = false;
  int32_t TracePoints = 0;
};

}  // namespace ui
