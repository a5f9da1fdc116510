// The calibration page: strips, selection of the trace, enable rules, the SPL switch and the
// meter refresh.
#include "ui/TabCalibration.h"

#include "engine/Engine.h"
#include "plugin/PlugIn.h"
#include "resources/Resources.h"

#include <algorithm>
#include <cmath>

namespace ui {

using namespace plat;

TabCalibration::TabCalibration(PlugIn& plugin, Wnd parent, const WindowFlags& flags)
    : TabPage(plugin, parent, flags) {
  SampleRateLabel = AddLabelLeftOf("Sample Rate", 66, 220, 60);
  ChannelsLabel = AddLabelLeftOf("Input Channel", 66, 240, 60);
  SignalLabel = AddLabelLeftOf("Test Signal", 283, 220, 60);
  OrderLabel = AddLabelLeftOf("MLS Order", 483, 220, 60);
  FrequencyLabel = AddLabelLeftOf("Frequency", 483, 240, 60);
  SplLabel = AddLabel("SPL Calibr.", {5, 261, 65, 275});
  AddLabel("INPUTs", {232, 270, 272, 284}, true);
  AddLabel("OUT", {538, 270, 578, 284});
  AddChannelLabels(kChannelButtons, true);

  for (int i = 0; i < kChannelButtons; ++i)
    Strips[static_cast<size_t>(i)] = std::make_unique<ChannelControl>(
        Window, i, 10 + 60 * i, 285, res::IdBitmapStripInput, -36.0, 12.0);
  Strips[kOutputStrip] = std::make_unique<ChannelControl>(Window, kOutputStrip, 524, 285,
                                                          res::IdBitmapStripOutput, -24.0, 0.0);
  for (int i = 0; i < kChannelButtons; ++i) ShowChannelGain(i);
  Strips[kOutputStrip]->SetGain(plugin.Settings.OutputGainDb.Load());
  Refresh();
}

TabCalibration::~TabCalibration() = default;

double TabCalibration::FrequencyHigh() const {
  return std::min(Plug.Settings.SampleRate / 2.0, 10000.0);
}

void TabCalibration::CommitFrequency(double hz) {
  if (std::isnan(hz)) return;
  Plug.SetToneFrequency(std::clamp(hz, FrequencyLow(), std::max(FrequencyLow(), FrequencyHigh())));
}

bool TabCalibration::SplSwitchUsable() const { return Plug.Run.Running.Load() == 1; }

void TabCalibration::ApplyEnableRules() {
  const bool idle = Plug.Run.Running.Load() != 1;
  SetLabelActive(SampleRateLabel, idle);
  SetLabelActive(ChannelsLabel, idle);
  SetLabelActive(SignalLabel, true);
  SetLabelActive(OrderLabel, Plug.Settings.CalibrationSignal == SignalMls);
  SetLabelActive(FrequencyLabel, Plug.Settings.CalibrationSignal == SignalPureTone);
  SetLabelActive(SplLabel, SplSwitchUsable());
}

void TabCalibration::Refresh() {
  const int channels = Plug.Settings.InputChannels;
  Choice.SetAvailable(channels);
  ApplyChannelStates();
  for (int i = 0; i < kChannelButtons; ++i) {
    ChannelControl& s = *Strips[static_cast<size_t>(i)];
    const bool on = i < channels;
    if (on != s.StripEnabled()) s.EnableStrip(on);
    if (on) s.SetGain(Plug.Buffers.Channels[static_cast<size_t>(i)].InputGainDb.Load());
  }
  // The switch is off at every refresh; it can be used only while running.
  if (SplOn) {
    for (int i = 0; i < kChannelButtons; ++i) Strips[static_cast<size_t>(i)]->SetSplMode(false);
  }
  SplOn = false;
  ApplyEnableRules();
  Draw(true);
}

void TabCalibration::SettingChanged(int32_t id) {
  if (id == ParamOutputGain) Strips[kOutputStrip]->SetGain(Plug.Settings.OutputGainDb.Load());
  ApplyEnableRules();
  Draw(true);
}

void TabCalibration::ShowChannelGain(int32_t channel) {
  if (channel < 0 || channel >= kChannelButtons) return;
  Strips[static_cast<size_t>(channel)]->SetGain(
      Plug.Buffers.Channels[static_cast<size_t>(channel)].InputGainDb.Load());
}

void TabCalibration::LeaveSplMode(int32_t channel) {
  if (channel >= 0 && channel < kChannelButtons)
    Strips[static_cast<size_t>(channel)]->SetSplMode(false);
}

void TabCalibration::SwitchSplCalibration(bool on) {
  if (!SplSwitchUsable() || on == SplOn) return;
  SplOn = on;
  const int channels = std::min<int>(Plug.Settings.InputChannels, kChannelButtons);
  if (on) {
    Plug.Settings.SplCalibrationOn = 1;
    for (int i = 0; i < channels; ++i) Strips[static_cast<size_t>(i)]->SetSplMode(true);
    return;
  }
  // Switching off hands the dialled-in gains over as calibration factors, as a stop does.
  SplCalibration(Plug);
  Plug.Settings.SplCalibrationOn = 0;
}

void TabCalibration::StartGraph(int32_t scopeLength, int32_t) { TracePoints = scopeLength; }

intptr_t TabCalibration::OnAppMessage(Wnd, uint32_t msg, intptr_t wParam, intptr_t) {
  if (msg == kMsgSplCommitted && wParam >= 0 && wParam < kChannelButtons) {
    // The offset goes with the channel (sessions store it).
    Plug.Buffers.Channels[static_cast<size_t>(wParam)].SplOffsetDb =
        Strips[static_cast<size_t>(wParam)]->SplOffsetDb();
  }
  return 0;
}

void TabCalibration::OnRefreshTimer() {
  const int channels = std::min<int>(Plug.Settings.InputChannels, kChannelButtons);
  for (int i = 0; i < channels; ++i)
    Strips[static_cast<size_t>(i)]->SetLevel(Plug.Buffers.Channels[static_cast<size_t>(i)].LevelDb.Load());
  Strips[kOutputStrip]->SetLevel(Plug.Run.OutputLevelDb.Load());
}

}  // namespace ui
