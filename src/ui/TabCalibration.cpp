// The calibration page: strips, selection of the trace, value controls and their enable rules,
// the SPL switch and the meter and scope refresh.
#include "ui/TabCalibration.h"

#include "graph/ImpulseResponseGraph.h"
#include "plugin/PlugIn.h"
#include "resources/Resources.h"
#include "ui/ItemTexts.h"
#include "widgets/Notifications.h"

#include <algorithm>
#include <cmath>

namespace ui {

using namespace plat;

namespace {


// Each entry pairs the signal value with its text. The chosen value goes through OnChosen to the
// plug-in, and ApplyEnableRules compares the same values.
ComboItems SignalItems() {
  return {{SignalMls, "MLS"}, {SignalPinkNoise, "Pink Noise"}, {SignalPureTone, "Pure Tone"}, {SignalSilence, "Silence"}};
}

// The calibration graph has the look of the impulse-response graph, with its own message, title
// and ranges (0 .. 1 ms, -100 .. 100 per cent of full scale).
void SetUpGraph(graph::ZRGraph2D& g, const PlugIn& plugin) {
  // The shared set-up has to come first, because the calls below replace its message, title and
  // ranges with those of this page.
  graph::SetUpImpulseResponseGraph(g, 0, 0, 100.0);
  graph::SetStartMessage(g, StartMessage(plugin, "calibration").c_str());
  g.SetLabelText(1, "Calibration Mode", false);
  g.SetXRange(0, 1, false);
  g.SetYRange(-100, 100, true);
}

}  // namespace

// The scope, controls, switch and strips are built before the closing Refresh, which uses the
// strips without a null check. The parameter id given to AddControl ties a box to its cases in
// ShowValues, ApplyEnableRules, OnCommitted and OnChosen.
TabCalibration::TabCalibration(PlugIn& plugin, Wnd parent, const WindowFlags& flags)
    : TabPage(plugin, parent, flags) {
  const PlugInSettings& s = plugin.Settings;
  Scope = std::make_unique<graph::QuellinGraph2D>(this, ColorRef(0xFFFFFF), Window, 8, 8, 535, 200, "graph");
  SetUpGraph(*Scope, plugin);

  AddControl(MakeEdit(Window, 66, 220, 60, 0, 192000, "%.0f"), "Sample Rate", 60, ParamSampleRate);
  AddControl(MakeCombo(Window, 66, 240, 60, ChannelCountItems()), "Input Channel", 60, ParamInputChannel);
  AddControl(MakeCombo(Window, 283, 220, 60, SignalItems()), "Test Signal", 60, ParamCalibrationSignal);
  AddControl(MakeCombo(Window, 483, 220, 60, MlsOrderItems(s.SampleRate)), "MLS Order", 60, ParamMlsOrder);
  AddControl(MakeEdit(Window, 483, 240, 60, FrequencyLow(), FrequencyHigh(), "%.1f"), "Frequency", 60,
             ParamToneFrequency);
  SplLabel = AddLabel("SPL Calibr.", {5, 261, 65, 275});
  Switch = std::make_unique<widgets::ChkWnd>(Window, 66, 260, 2, res::IdBitmapSwitch, true);
  AddLabel("INPUTs", {232, 270, 272, 284}, true);
  AddLabel("OUT", {538, 270, 578, 284});
  AddChannelButtons(kChannelButtons, true);

  // Input strips stand 60 pixels apart, so strip 3 starts at x = 190. The index given to a strip
  // is the one its messages are matched against in OnAppMessage.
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

// Half the sample rate, capped at 10 kHz: 16000 Hz gives 8000, while 48000 Hz gives 10000 rather
// than 24000.
double TabCalibration::FrequencyHigh() const { return std::min(Plug.Settings.SampleRate / 2.0, 10000.0); }

void TabCalibration::CommitFrequency(double hz) {
  if (std::isnan(hz)) return;
  // The upper limit is raised to at least the lower one because std::clamp requires ordered
  // bounds: a rate of 100 Hz would otherwise give 80 .. 50. NaN is turned away above, as clamp
  // would let it through.
  Plug.SetToneFrequency(std::clamp(hz, FrequencyLow(), std::max(FrequencyLow(), FrequencyHigh())));
  ShowValues();
}

bool TabCalibration::SplSwitchUsable() const { return Plug.Run.Running.Load() == 1; }

void TabCalibration::ApplyEnableRules() {
  const bool idle = Plug.Run.Running.Load() != 1;
  const int32_t signal = Plug.Settings.CalibrationSignal;
  // A control is on unless a rule below says otherwise: rate and channel count are locked during a
  // run, while MLS order and frequency follow the chosen signal.
  for (const auto& c : Controls) {
    bool on = true;
    if (c->Parameter == ParamSampleRate || c->Parameter == ParamInputChannel) on = idle;
    if (c->Parameter == ParamMlsOrder) on = signal == SignalMls;
    if (c->Parameter == ParamToneFrequency) on = signal == SignalPureTone;
    SetControlActive(*c, on);
  }
  SetLabelActive(SplLabel, SplSwitchUsable());
  if (Switch) Switch->Enable(SplSwitchUsable());
}

// Reads everything back from the plug-in's settings, so after a commit the boxes show the value
// that was kept, not the one typed.
void TabCalibration::ShowValues() {
  const PlugInSettings& s = Plug.Settings;
  for (const auto& c : Controls) {
    switch (c->Parameter) {
      case ParamSampleRate: c->Show(s.SampleRate); break;
      case ParamInputChannel: c->Show(s.InputChannels); break;
      case ParamCalibrationSignal: c->Show(s.CalibrationSignal); break;
      case ParamMlsOrder: c->Show(s.MlsOrder); break;
      case ParamToneFrequency: c->Show(s.ToneFrequency.Load()); break;
      default: break;
    }
  }
}

void TabCalibration::Refresh() {
  const int channels = Plug.Settings.InputChannels;
  Choice.SetAvailable(channels);
  ApplyChannelStates();
  for (int i = 0; i < kChannelButtons; ++i) {
    ChannelControl& s = *Strips[static_cast<size_t>(i)];
    const bool on = i < channels;
    // The state is compared first, so a strip is switched only when its channel comes into or goes
    // out of use.
    if (on != s.StripEnabled()) s.EnableStrip(on);
    if (on) s.SetGain(Plug.Buffers.Channels[static_cast<size_t>(i)].InputGainDb.Load());
  }
  // The switch is off at every refresh; it can be used only while running. A switch the user
  // turned on is off for the next stop too, so a calibration is handed over once.
  if (SplOn) {
    // Goes over every input strip, not just those in use, since the channel count may have dropped
    // since SPL mode was entered. SwitchSplCalibration(false) would not do here: it returns early
    // once the run has ended, and otherwise hands the gains over.
    for (int i = 0; i < kChannelButtons; ++i) Strips[static_cast<size_t>(i)]->SetSplMode(false);
    Plug.SetSplCalibrationSwitch(false);
  }
  SplOn = false;
  if (Switch) Switch->SetFrame(widgets::ChkWnd::Unchecked);
  ShowValues();
  ApplyEnableRules();
  Draw(true);
}

void TabCalibration::SettingChanged(int32_t id) {
  // Other channels are other strips and buttons: the whole page follows.
  if (id == ParamInputChannel) {
    Refresh();
    return;
  }
  if (id == ParamOutputGain) Strips[kOutputStrip]->SetGain(Plug.Settings.OutputGainDb.Load());
  if (id == ParamSampleRate) {
    // The selectable MLS orders and the frequency limit depend on the rate, so both are renewed
    // before ShowValues puts the current values in.
    if (ValueControl* order = ControlOf(ParamMlsOrder)) order->SetItems(MlsOrderItems(Plug.Settings.SampleRate));
    if (ValueControl* f = ControlOf(ParamToneFrequency)) f->Edit->SetRange(FrequencyLow(), std::max(FrequencyLow(), FrequencyHigh()));
  }
  ShowValues();
  ApplyEnableRules();
  Draw(true);
}

void TabCalibration::OnCommitted(ValueControl& c, double value) {
  if (c.Parameter == ParamSampleRate) Plug.SetSampleRate(static_cast<int32_t>(value));
  if (c.Parameter == ParamToneFrequency) CommitFrequency(value);
  ShowValues();
}

void TabCalibration::OnChosen(ValueControl& c, int value) {
  if (c.Parameter == ParamInputChannel) Plug.SetInputChannels(value);
  if (c.Parameter == ParamCalibrationSignal) Plug.SetCalibrationSignal(value);
  if (c.Parameter == ParamMlsOrder) Plug.SetMlsOrder(value);
  ShowValues();
}

void TabCalibration::OnWidgetClicked(Wnd widget, intptr_t wParam) {
  // The switch reports its new frame: 1 on, 0 off.
  if (Switch && widget == Switch->GetWnd()) SwitchSplCalibration((wParam & 1) != 0);
}

// The output strip's index is turned away here too; its gain arrives through SettingChanged with
// ParamOutputGain.
void TabCalibration::ShowChannelGain(int32_t channel) {
  if (channel < 0 || channel >= kChannelButtons) return;
  Strips[static_cast<size_t>(channel)]->SetGain(Plug.Buffers.Channels[static_cast<size_t>(channel)].InputGainDb.Load());
}

void TabCalibration::LeaveSplMode(int32_t channel) {
  if (channel >= 0 && channel < kChannelButtons) Strips[static_cast<size_t>(channel)]->SetSplMode(false);
}

void TabCalibration::SwitchSplCalibration(bool on) {
  // Asking for the state already set does nothing, so a repeated "off" cannot hand the gains over
  // a second time.
  if (!SplSwitchUsable() || on == SplOn) return;
  SplOn = on;
  if (Switch) Switch->SetFrame(on ? widgets::ChkWnd::Checked : widgets::ChkWnd::Unchecked);
  const int channels = std::min<int>(Plug.Settings.InputChannels, kChannelButtons);
  if (on) {
    Plug.SetSplCalibrationSwitch(true);
    for (int i = 0; i < channels; ++i) Strips[static_cast<size_t>(i)]->SetSplMode(true);
    return;
  }
  // Switching off hands the dialled-in gains over as calibration factors, as a stop does.
  Plug.HandOverSplCalibration();
  // Cleared after the hand-over, which therefore still runs with the plug-in's switch on.
  Plug.SetSplCalibrationSwitch(false);
}

void TabCalibration::StartGraph(int32_t scopeLength, int32_t sampleRate) {
  const int n = std::max(0, scopeLength);
  Trace.assign(static_cast<size_t>(n), 0.0);
  Scope->RemoveAllDataSets();
  graph::AddResponseSet(*Scope, "signalCal", n);
  if (n > 0) {
    // Point spacing in milliseconds: 48000 Hz gives about 0.0208. With no valid rate the points
    // are spread over one unit instead. The axis ends at dx * (n - 1) because n points have n - 1
    // gaps between them.
    const double dx = sampleRate > 0 ? 1000.0 / sampleRate : 1.0 / n;
    Scope->SetDataSetXY(0, nullptr, nullptr, n, 0, 0.0, dx);
    Scope->SetXRange(0, dx * (n - 1), false);
  }
  Scope->SetYRange(-100, 100, false);
  Scope->ShowMessage(0);
  Scope->Redraw();
}

// With the data set gone DrawTrace returns false, so the refresh timer leaves the message standing
// until StartGraph adds a set again.
void TabCalibration::ClearGraph() {
  Scope->RemoveAllDataSets();
  Scope->ShowMessage(1);
  Scope->Redraw();
}

void TabCalibration::SetIncrementalDrawing(bool on) { Scope->SetIncrementalMode(on ? 1 : 0); }

// Replaces just the y values; the x spacing stays as StartGraph set it. The buffer takes the size
// of the data set, and when ReadScope delivers fewer points, that smaller count is passed on.
bool TabCalibration::DrawTrace() {
  if (Scope->GetDataSetCount() == 0) return false;
  const int selected = Choice.Selected;
  const bool output = selected == kOutputStrip;
  // Choice.Selected is checked before it serves as a scope index; the output was already
  // recognised by its own strip index.
  if (!output && (selected < 0 || selected >= kChannelButtons)) return false;
  const size_t points = static_cast<size_t>(Scope->GetDataSetSize(0));
  Trace.resize(points);
  const size_t n = Plug.ReadScope(output ? PlugIn::kOutputScope : selected, Trace.data(), points);
  if (n == 0) return false;
  Scope->SetDataSetY(0, Trace.data(), static_cast<int>(n), 0);
  return true;
}

// The channel argument is ignored: the trace drawn is the one selected on the page.
void TabCalibration::RefreshGraph(int) {
  if (DrawTrace()) Scope->RedrawPlotAndAxes();
}

intptr_t TabCalibration::OnAppMessage(Wnd wnd, uint32_t msg, intptr_t wParam, intptr_t lParam) {
  if (msg == kMsgSplCommitted && wParam >= 0 && wParam < kChannelButtons) {
    // The offset goes with the channel (sessions store it).
    Plug.SetSplOffset(static_cast<int32_t>(wParam), Strips[static_cast<size_t>(wParam)]->SplOffsetDb());
    return 0;
  }
  // lParam carries the address of the gain, which is read before this call returns. A null pointer
  // falls through to the base class.
  if (msg == kMsgStripGain && lParam) {
    const double gain = *reinterpret_cast<const double*>(lParam);
    if (wParam >= 0 && wParam < kChannelButtons) Plug.SetChannelGain(static_cast<int32_t>(wParam), gain, true);
    if (wParam == kOutputStrip) Plug.SetOutputGain(gain);
    return 0;
  }
  return TabPage::OnAppMessage(wnd, msg, wParam, lParam);
}

void TabCalibration::OnRefreshTimer() {
  const int channels = std::min<int>(Plug.Settings.InputChannels, kChannelButtons);
  for (int i = 0; i < channels; ++i)
    Strips[static_cast<size_t>(i)]->SetLevel(Plug.InputLevelDb(i));
  Strips[kOutputStrip]->SetLevel(Plug.OutputLevelDb());
  // DrawTrace stands first in the condition so the data set is updated even when GetCheckState
  // holds back the redraw.
  if (DrawTrace() && Scope->GetCheckState()) Scope->RedrawPlotAndAxes();
}

}  // namespace ui
