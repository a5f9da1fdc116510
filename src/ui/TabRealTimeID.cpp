// The real-time identification page: its control table and enable rules, the control updates of
// the setters, the switches, the save captions and path lines, and the refresh of progress and
// graph while the host runs.
#include "ui/TabRealTimeID.h"

#include "files/ImpulseResponseFiles.h"
#include "files/SaveThreads.h"
#include "graph/ImpulseResponseGraph.h"
#include "plugin/Numbers.h"
#include "plugin/PlugIn.h"
#include "resources/Resources.h"
#include "ui/ItemTexts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

namespace ui {

using namespace plat;

namespace {

// These numbers are given to MakeCheckBox and come back in the low word of wParam in OnCommand, so
// each must be unique on the page.
enum : int { IdFade = 101, IdSeparateFiles = 102, IdAutosave = 103, IdDecibels = 104 };
// Values the page shows that are no host parameter of their own.
enum : int32_t { ShowMaxIrLength = 1000, ShowHighFrequency = 1001, ShowFirstIndex = 1002 };

// One setting control: its label and the label's width, the widget's place (x, y of a 14-pixel
// row) and width, its kind, the value it shows and sets, when it is usable, and for numeric
// fields their range and format.
struct Row {
  const char* Label;
  int LabelWidth, X, Y, Width;
  ControlKind Kind;
  int32_t Shows;
  EnableRule Rule;
  // The constructor reads the range for Samples and Edit rows and the format for Edit rows only;
  // the zeros and empty text of Combo rows are never used.
  double Min, Max;
  const char* Format;
};

// ApplyEnableRules pairs control i with row i, so each row must produce exactly one control, and
// controls may not be added to the page from elsewhere. The numeric rows with a range of 0 to 0
// depend on the sample rate and get their real range from UpdateRateDependents. The row with an
// empty label is the upper end of "Frequency Range" beside it.
constexpr Row kRows[] = {
    {"Sample Rate", 60, 66, 220, 60, ControlKind::Edit, ParamSampleRate, EnableRule::NotRunning, 0, 192000, "%.0f"},
    {"Input Channel", 60, 66, 240, 60, ControlKind::Combo, ParamInputChannel, EnableRule::NotRunning, 0, 0, ""},
    {"IO Latency", 60, 66, 260, 60, ControlKind::Samples, ParamIoLatency, EnableRule::NotRunning, 0, 1048576, "%.0f"},
    {"Initial Silence", 60, 66, 280, 60, ControlKind::Samples, ParamInitialSilence, EnableRule::NotRunning, 0, 1048576, "%.0f"},
    {"Stimulus", 70, 208, 220, 60, ControlKind::Combo, ParamIdentificationSignal, EnableRule::NotRunning, 0, 0, ""},
    {"Stimulus Length", 70, 208, 240, 60, ControlKind::Samples, ParamSignalLength, EnableRule::SilenceNotRunning, 0, 0, "%.0f"},
    {"IR Length", 70, 208, 260, 60, ControlKind::Samples, ParamIrLength, EnableRule::NotRunning, 16, 65536, "%.0f"},
    {"IR Length Max", 70, 208, 280, 60, ControlKind::Samples, ShowMaxIrLength, EnableRule::Never, 16, 65536, "%.0f"},
    {"MLS Order", 60, 333, 220, 60, ControlKind::Combo, ParamMlsOrder, EnableRule::MlsNotRunning, 0, 0, ""},
    {"Repetitions", 60, 333, 240, 60, ControlKind::Combo, ParamMlsRepetitions, EnableRule::MlsNotRunning, 0, 0, ""},
    {"Domain Construct", 80, 481, 220, 62, ControlKind::Combo, ParamSweepDomain, EnableRule::SweepNotRunning, 0, 0, ""},
    {"Type", 80, 481, 240, 62, ControlKind::Combo, ParamSweepLaw, EnableRule::SweepNotRunning, 0, 0, ""},
    {"Repetitions", 80, 481, 260, 62, ControlKind::Edit, ParamSweepRepetitions, EnableRule::SweepNotRunning, 1, 20, "%.0f"},
    {"Length", 80, 453, 280, 90, ControlKind::Combo, ParamSweepLength, EnableRule::SweepNotRunning, 0, 0, ""},
    {"Average Factor", 80, 481, 300, 62, ControlKind::Edit, ParamAverageFactor, EnableRule::Sweep, 0, 1, "%.2f"},
    {"Frequency Range", 80, 453, 320, 46, ControlKind::Edit, ParamSweepLimits, EnableRule::SweepTimeNotRunning, 0, 0, "%.1f"},
    {"", 0, 503, 320, 40, ControlKind::Edit, ShowHighFrequency, EnableRule::SweepTimeNotRunning, 0, 0, "%.1f"},
    {"Index IRs Name", 70, 208, 340, 60, ControlKind::Combo, ShowFirstIndex, EnableRule::SeparateFiles, 0, 0, ""},
};

// Why an IR length stops at `limit`: half of one repetition of the stimulus, or the longest
// response of all.
std::string IrLengthLimitText(int32_t limit, const PlugInSettings& s, const DerivedValues& d) {
  char text[128];
  // The overall maximum is tested first, because at that limit the stimulus is no longer the
  // reason. With a sweep of 8192 and a limit of 4096 the text names both numbers. With silence
  // there is no length to quote, so the last branch refers to the earlier stimulus.
  if (limit >= kMaxIrLengthLimit)
    std::snprintf(text, sizeof text, "IR length limited to %d samples, the longest response", limit);
  else if (s.IdentificationSignal == SignalSweep)
    std::snprintf(text, sizeof text, "IR length limited to %d samples: at most half of one sweep (%d)", limit,
                  s.SweepLength);
  else if (s.IdentificationSignal == SignalMls)
    std::snprintf(text, sizeof text, "IR length limited to %d samples: at most half of one MLS period (%d)", limit,
                  d.MlsLength);
  else
    std::snprintf(text, sizeof text, "IR length limited to %d samples by the stimulus chosen before", limit);
  return text;
}

// The first member of each item is the setting's value that OnChosen later receives, the second
// its text. Only the order and sweep length lists depend on the rate, which is why
// UpdateRateDependents rebuilds just those two.
ComboItems ItemsOf(int32_t shows, int32_t rate) {
  switch (shows) {
    case ParamInputChannel: return ChannelCountItems();
    case ParamIdentificationSignal: return {{SignalMls, "MLS"}, {SignalSweep, "Sweep"}, {SignalSilence, "Silence"}};
    case ParamMlsRepetitions: return {{1, "1"}, {3, "3"}};
    case ParamSweepDomain: return {{0, "Time"}, {1, "Frequency"}};
    case ParamSweepLaw: return {{0, "Linear"}, {1, "Logarithmic"}};
    case ParamMlsOrder: return MlsOrderItems(rate);
    case ParamSweepLength: {
      ComboItems items;
      // Each length is twice the one before, and the last constant is itself offered if doubling
      // reaches it exactly.
      for (int length = kSweepLengthFirst; length <= kSweepLengthLast; length *= 2)
        items.push_back({length, SweepLengthItemText(length, rate)});
      return items;
    }
    case ShowFirstIndex: return FirstIndexItems();
    default: return {};
  }
}


}  // namespace

TabRealTimeID::TabRealTimeID(PlugIn& plugin, Wnd parent, const WindowFlags& flags)
    : TabPage(plugin, parent, flags) {
  const PlugInSettings& s = plugin.Settings;
  GraphIR = std::make_unique<graph::QuellinGraph2D>(this, ColorRef(0xFFFFFF), Window,
                                                    graph::kImpulseResponseGraphX, graph::kImpulseResponseGraphY,
                                                    graph::kImpulseResponseGraphWidth,
                                                    graph::kImpulseResponseGraphHeight, "graphIR");
  // The graph is set up with the current length and rate, so its axes fit the settings before a
  // run has delivered any data.
  graph::SetUpImpulseResponseGraph(*GraphIR, s.IrLength, s.SampleRate, plugin.Derived.FullScale);
  graph::SetStartMessage(*GraphIR, StartMessage(plugin, "identification").c_str());

  // The factor turns samples into seconds: at 48000 Hz, 480 samples are 0.01 s.
  const double factor = SecondsPerSample(s.SampleRate);
  for (const Row& r : kRows) {
    std::unique_ptr<ValueControl> c;
    if (r.Kind == ControlKind::Combo) c = MakeCombo(Window, r.X, r.Y, r.Width, ItemsOf(r.Shows, s.SampleRate));
    else if (r.Kind == ControlKind::Samples) c = MakeSamplesEdit(Window, r.X, r.Y, r.Width, r.Min, r.Max, factor);
    else c = MakeEdit(Window, r.X, r.Y, r.Width, r.Min, r.Max, r.Format);
    ValueControl& added = AddControl(std::move(c), r.Label, r.LabelWidth, r.Shows);
    // The range of 0 to 1 is crossed in twenty steps.
    if (r.Shows == ParamAverageFactor) added.Edit->SetStep(0.05);
  }
  FadeLabel = AddLabelLeftOf("Fade In/Out", 530, 340, 60);
  SeparateLabel = AddLabelLeftOf("Save IRs to different files", 113, 340, 110);
  IrNoteLabel = AddLabel("", {8, 301, 398, 315});
  // This must hold the current length before Refresh runs below. UpdateIrLengthNote compares
  // against it, and an unset or larger value could pass for a length that the stimulus had
  // lowered.
  ShownIrLength = s.IrLength;
  AddLabelLeftOf("Autosave", 530, 359, 50);
  AddCaption(CaptionSaveIr, "Save IR", {8, 358, 68, 372}, true, true, false);
  AddCaption(CaptionSaveSession, "Save Session", {8, 378, 68, 392}, true, true, false);
  // Both lines are filled from one reading of the paths. Refresh then replaces the first with the
  // formatted file names.
  const SavePaths paths = plugin.Save.Paths.Now();
  AddCaption(CaptionIrLine, paths.Ir.c_str(), {76, 358, 476, 372}, false, false, false);
  AddCaption(CaptionSessionLine, paths.Session.c_str(), {76, 378, 476, 392}, false, false, false);
  AddChannelButtons(kChannelButtons, false);

  // Fade and Separate start disabled and get their real state from the enable rules in Refresh;
  // the autosave and dB boxes are usable from the start and no rule touches them.
  Fade = MakeCheckBox(530, 340, IdFade, s.SweepFade != 0, false);
  Separate = MakeCheckBox(113, 340, IdSeparateFiles, plugin.Save.SeparateFiles.Load() != 0, false);
  AutosaveSwitch = MakeCheckBox(530, 359, IdAutosave, plugin.Save.Autosave.Load() != 0, true);
  AddLabel("dB", {kDecibelBoxX + 17, kDecibelBoxY, kDecibelBoxX + 47, kDecibelBoxY + 14});
  DbBox = MakeCheckBox(kDecibelBoxX, kDecibelBoxY, IdDecibels, false, true);
  Lamp = std::make_unique<widgets::ChkWnd>(Window, 549, 393, 2, res::IdBitmapLamp, true);

  Bar = std::make_unique<PrgBar>(Window, 8, 398, 543, 412, kPageProgressFace, kPageProgressBar);
  Bar->StartProgress(100);
  // The ranges and the rate-dependent list items have to be in place before Refresh puts the
  // values into the controls.
  UpdateRateDependents();
  Refresh();
}

TabRealTimeID::~TabRealTimeID() = default;

bool TabRealTimeID::RuleHolds(EnableRule rule) const {
  // Only the value 1 counts as running; every other value leaves the controls usable.
  const bool idle = Plug.Run.Running.Load() != 1;
  const PlugInSettings& s = Plug.Settings;
  const int32_t signal = s.IdentificationSignal;
  switch (rule) {
    case EnableRule::Always: return true;
    case EnableRule::NotRunning: return idle;
    case EnableRule::SilenceNotRunning: return idle && signal == SignalSilence;
    case EnableRule::MlsNotRunning: return idle && signal == SignalMls;
    case EnableRule::SweepNotRunning: return idle && signal == SignalSweep;
    // This rule leaves out the idle test, so the average factor can still be changed while a sweep
    // is running.
    case EnableRule::Sweep: return signal == SignalSweep;
    case EnableRule::SweepTimeNotRunning: return idle && signal == SignalSweep && s.SweepDomain == 0;
    case EnableRule::SweepFreqNotRunning: return idle && signal == SignalSweep && s.SweepDomain == 1;
    case EnableRule::Never: return false;
    // The index list needs both finished results and the switch for separate files, whereas the
    // switch itself needs only the results.
    case EnableRule::SeparateFiles: return ResultsReady && Plug.Save.SeparateFiles.Load() != 0;
  }
  return false;
}

// Marks the controls, boxes and captions from RuleHolds. Labels are painted by Draw, so a caller
// that may have changed a state has to draw the page afterwards.
void TabRealTimeID::ApplyEnableRules() {
  // The controls were added in the order of the rows.
  for (size_t i = 0; i < Controls.size(); ++i) SetControlActive(*Controls[i], RuleHolds(kRows[i].Rule));
  const bool fadeUsable = RuleHolds(EnableRule::SweepFreqNotRunning);
  if (Fade) {
    // The box takes the setting's state whenever it becomes usable.
    if (fadeUsable && !IsEnabled(Fade)) SetChecked(Fade, Plug.Settings.SweepFade != 0);
    EnableWindow(Fade, fadeUsable);
  }
  SetLabelActive(FadeLabel, fadeUsable);
  // The SeparateFiles rule would be wrong for this box: while the switch is off it would disable
  // the one control that can turn it on.
  SetLabelActive(SeparateLabel, ResultsReady);
  if (Separate) EnableWindow(Separate, ResultsReady);
  for (int key : {CaptionSaveIr, CaptionSaveSession, CaptionIrLine, CaptionSessionLine})
    SetCaptionActive(key, ResultsReady);
}

// The values of every control, from the settings they show.
void TabRealTimeID::ShowValues() {
  // Initial silence, stimulus length and the longest IR come from the derived values, in samples;
  // the other fields show the settings directly. OnCommitted hands the first two over in seconds,
  // so their sample counts are worked out elsewhere and read back here.
  const PlugInSettings& s = Plug.Settings;
  const DerivedValues& d = Plug.Derived;
  for (const auto& c : Controls) {
    switch (c->Parameter) {
      case ParamSampleRate: c->Show(s.SampleRate); break;
      case ParamInputChannel: c->Show(s.InputChannels); break;
      case ParamIoLatency: c->Show(s.IoLatency); break;
      case ParamInitialSilence: c->Show(d.InitialSilence); break;
      case ParamIdentificationSignal: c->Show(s.IdentificationSignal); break;
      case ParamSignalLength: c->Show(d.StimulusLength); break;
      case ParamIrLength: c->Show(s.IrLength); break;
      case ShowMaxIrLength: c->Show(d.MaxIrLength); break;
      case ParamMlsOrder: c->Show(s.MlsOrder); break;
      case ParamMlsRepetitions: c->Show(s.MlsRepetitions.Load()); break;
      case ParamSweepDomain: c->Show(s.SweepDomain); break;
      case ParamSweepLaw: c->Show(s.SweepLaw); break;
      case ParamSweepRepetitions: c->Show(s.SweepRepetitions); break;
      case ParamSweepLength: c->Show(s.SweepLength); break;
      case ParamAverageFactor: c->Show(s.AverageFactor.Load()); break;
      case ParamSweepLimits: c->Show(s.SweepLowFrequency); break;
      case ShowHighFrequency: c->Show(s.SweepHighFrequency); break;
      case ShowFirstIndex: c->Show(Plug.Save.FirstIndex.Load()); break;
      default: break;
    }
  }
  if (Fade) SetChecked(Fade, s.SweepFade != 0);
  // Runs with every display of the values, because both the length and its limit may have changed
  // since the last one.
  UpdateIrLengthNote();
}

// Decides whether the current IR length is a cut-down wish. If 8192 was shown and a shorter
// stimulus lowers both length and limit to 4096, AskedIrLength becomes 8192 and the note appears.
// If 2048 is then committed, the length is below the limit, the wish is dropped and the note
// empties.
void TabRealTimeID::UpdateIrLengthNote() {
  const int32_t ir = Plug.Settings.IrLength, limit = Plug.Derived.MaxIrLength;
  // A shorter stimulus that lowered the IR length to its limit lowered what the user had.
  if (ir < ShownIrLength && ir == limit) AskedIrLength = std::max(AskedIrLength, ShownIrLength);
  // Stored only after the comparison above, which needs the length of the previous call.
  ShownIrLength = ir;
  // Both conditions are needed: a length equal to the limit that was asked for as such is no
  // restriction and gets no note.
  const bool limited = AskedIrLength > ir && ir == limit;
  // Forgetting the wish keeps an old, larger request from bringing the note back when the length
  // later happens to meet the limit.
  if (!limited) AskedIrLength = 0;
  SetLabelText(IrNoteLabel, limited ? IrLengthLimitText(limit, Plug.Settings, Plug.Derived) : std::string());
}

// Works because LabelTexts returns the texts in index order.
std::string TabRealTimeID::IrLengthNote() const { return LabelTexts()[static_cast<size_t>(IrNoteLabel)]; }

// The rate decides the unit factor of the samples fields, the ranges of the stimulus length and
// of the frequencies, and the durations in the texts of the order and length lists.
void TabRealTimeID::UpdateRateDependents() {
  // At 48000 Hz the stimulus length may reach 2880000 samples, which is 60 s, and the frequencies
  // 24000 Hz, half the rate. A negative rate counts as 0. Both callers here show the values again
  // afterwards, which the new ranges and lists require.
  const int32_t rate = Plug.Settings.SampleRate;
  const double factor = SecondsPerSample(rate);
  for (const auto& c : Controls) {
    if (widgets::EditBoxWithUM* box = c->Samples()) box->SetFactor(factor);
    if (c->Parameter == ParamSignalLength && c->Samples())
      c->Samples()->SetSampleRange(0, 60.0 * std::max(0, rate));
    if ((c->Parameter == ParamSweepLimits || c->Parameter == ShowHighFrequency) && c->Edit)
      c->Edit->SetRange(0, std::max(0, rate) / 2.0);
    if (c->Parameter == ParamMlsOrder || c->Parameter == ParamSweepLength)
      c->SetItems(ItemsOf(c->Parameter, rate));
  }
}

void TabRealTimeID::Refresh() {
  // The number of input channels decides which buttons can be clicked; a selection beyond it moves
  // to the last available channel before the states are painted.
  Choice.SetAvailable(Plug.Settings.InputChannels);
  ApplyChannelStates();
  // A save thread's notice or failure stays readable through the refreshes of the stop.
  if (!IrLineHeld) RebuildIrNameLine();
  // Values come before the rules and Draw comes last, so the IR length note and the label states
  // are painted together. Refresh does not touch the rate-dependent ranges and lists; those follow
  // a new rate in SettingChanged.
  ShowValues();
  ApplyEnableRules();
  Draw(true);
}

void TabRealTimeID::SettingChanged(int32_t id) {
  // Other channels are other buttons and file names: the whole page follows, once.
  if (id == ParamInputChannel) {
    Refresh();
    return;
  }
  // Done first, so that ShowValues below works with the new unit factor, ranges and items.
  if (id == ParamSampleRate) UpdateRateDependents();
  // The time axis follows the response's length and rate at once, not at the next run.
  if (id == ParamIrLength || id == ParamSampleRate)
    graph::ShowTimeAxis(*GraphIR, Plug.Settings.IrLength, Plug.Settings.SampleRate);
  ShowValues();
  ApplyEnableRules();
  Draw(true);
}

void TabRealTimeID::OnCommitted(ValueControl& c, double value) {
  PlugIn& p = Plug;
  // Only a samples field has this box, which gives the same entry in both units. For a plain
  // number field seconds and samples both fall back to the committed value.
  widgets::EditBoxWithUM* box = c.Samples();
  const double seconds = box ? box->GetSeconds() : value;
  // The conversion cuts off a fraction, so 100.9 becomes 100.
  const int32_t samples = static_cast<int32_t>(box ? box->GetSamples() : value);
  switch (c.Parameter) {
    case ParamSampleRate: p.SetSampleRate(static_cast<int32_t>(value)); break;
    case ParamIoLatency: p.SetIoLatency(samples); break;
    // The silence and the stimulus length are passed on as durations, the latency and the IR
    // length as sample counts. At 48000 Hz an entry of 480 samples arrives here as 0.01.
    case ParamInitialSilence: p.SetInitialSilence(seconds); break;
    case ParamSignalLength: p.SetSignalLength(seconds); break;
    case ParamIrLength:
      // Recorded before the setter runs, because a SettingChanged it causes reaches
      // UpdateIrLengthNote. With a limit of 4096, an entry of 10000 can then be recognised as cut
      // down.
      AskedIrLength = samples;
      p.SetIrLength(samples);
      break;
    case ParamSweepRepetitions: p.SetSweepRepetitions(static_cast<int32_t>(value)); break;
    case ParamAverageFactor: p.SetAverageFactor(value); break;
    case ParamSweepLimits:
    case ShowHighFrequency: {
      // The two frequency fields always go to the setter together.
      ValueControl* low = ControlOf(ParamSweepLimits);
      ValueControl* high = ControlOf(ShowHighFrequency);
      // Neither pointer is tested: both fields are rows of kRows and so exist for as long as the
      // page does. The values are read from the boxes, so the field not being edited contributes
      // what it shows.
      double limits[2] = {low->Edit->GetValue(), high->Edit->GetValue()};
      p.SetSweepLimits(limits);
      break;
    }
    default: break;
  }
  // A refused or limited value shows what the setting holds.
  ShowValues();
}

void TabRealTimeID::OnChosen(ValueControl& c, int value) {
  PlugIn& p = Plug;
  switch (c.Parameter) {
    case ParamInputChannel: p.SetInputChannels(value); break;
    case ParamIdentificationSignal: p.SetIdentificationSignal(value); break;
    case ParamMlsOrder: p.SetMlsOrder(value); break;
    case ParamMlsRepetitions: p.SetMlsRepetitions(value); break;
    case ParamSweepDomain: p.SetSweepDomain(value); break;
    case ParamSweepLaw: p.SetSweepLaw(value); break;
    case ParamSweepLength: p.SetSweepLength(value); break;
    case ShowFirstIndex: ChooseFirstIndex(value); break;
    default: break;
  }
  // Puts the list back to the setting's value when the setter did not take the choice.
  ShowValues();
}

void TabRealTimeID::OnUnitSwitched(ValueControl& c, int unit) {
  // "IR Length Max" shows its value in the unit of "IR Length".
  if (c.Parameter != ParamIrLength) return;
  if (ValueControl* max = ControlOf(ShowMaxIrLength))
    if (max->Samples()) max->Samples()->SetUnit(unit);
}

void TabRealTimeID::OnWidgetClicked(Wnd, intptr_t) {}

void TabRealTimeID::EnableResults() {
  // Set before the rules run, since the captions, the separate-files box and the index list all
  // depend on it.
  ResultsReady = true;
  ApplyEnableRules();
  Draw(true);
}

void TabRealTimeID::ShowProgress(double percent) {
  // Zero or less empties the bar, which OnRefreshTimer does not do.
  if (percent <= 0.0) Bar->ClearProgress();
  else Bar->SetProgress(percent);
}

void TabRealTimeID::SetLamp(bool on) { Lamp->SetFrame(on ? widgets::ChkWnd::Checked : widgets::ChkWnd::Unchecked); }

bool TabRealTimeID::LampLit() const { return Lamp->IsChecked(); }

// Prepares the graph for a new run: the buffer is zeroed at the new length, with a negative length
// counted as 0, and a fresh data set is started for DrawLatestResponse to fill.
void TabRealTimeID::StartGraph(int32_t irLength, int32_t sampleRate, double fullScale) {
  Shown.assign(static_cast<size_t>(std::max(0, irLength)), 0.0);
  graph::StartImpulseResponseSet(*GraphIR, irLength, sampleRate, fullScale);
  // Applied after the set has been started with the linear full scale, so that the axis matches
  // the decibel values drawn later.
  if (Db.On()) GraphIR->SetYRange(graph::kResponseFloorDb, 0, false);
  GraphIR->ShowMessage(0);
  GraphIR->Redraw();
  // A notice left by a save of the previous run gives way to the file names here.
  if (IrLineHeld) RebuildIrNameLine();
}

void TabRealTimeID::SetIncrementalDrawing(bool on) { GraphIR->SetIncrementalMode(on ? 1 : 0); }

// Copies the selected channel's latest response into Shown and draws it in the current scale. It
// returns false without touching the graph when no set has been started, the length is 0 or the
// plug-in has no response to read; the caller then decides whether to repaint.
bool TabRealTimeID::DrawLatestResponse() {
  if (GraphIR->GetDataSetCount() == 0) return false;
  // The setting may have changed since the set was started, so the shorter one counts: a setting
  // of 8192 with a set of 4096 draws 4096 samples.
  const int32_t length = std::min<int32_t>(Plug.Settings.IrLength, GraphIR->GetDataSetSize(0));
  if (length <= 0) return false;
  Shown.resize(static_cast<size_t>(length));
  if (!Plug.ReadImpulseResponse(Choice.Selected, Shown.data(), Shown.size())) return false;
  graph::ShowResponse(*GraphIR, Db.Values(Shown.data(), length, Plug.Derived.FullScale), length,
                      Plug.Settings.SampleRate, Db.On());
  return true;
}

// The argument is ignored; the channel drawn is the one selected on the page.
void TabRealTimeID::RefreshGraph(int) { DrawLatestResponse(); }

void TabRealTimeID::OnChannelSelected() {
  // During a run the drawing is left to OnRefreshTimer, which redraws when the graph's check state
  // asks for it.
  if (Plug.Run.Running.Load() != 1) DrawLatestResponse();
}

void TabRealTimeID::ShowPathCaptions(bool setPath) {
  SetCaptionText(CaptionSaveIr, setPath ? "Set path IR" : "Save IR");
  SetCaptionText(CaptionSaveSession, setPath ? "Set path Ses" : "Save Session");
}

void TabRealTimeID::ChooseFirstIndex(int firstIndex) {
  // Choosing the same index again must not reach RebuildIrNameLine, which would wipe a notice held
  // in the line.
  if (firstIndex == Plug.Save.FirstIndex.Load()) return;
  Plug.SetFirstChannel(firstIndex);
  RebuildIrNameLine();
}

std::string TabRealTimeID::IrNames() const {
  // The save thread's own dialog may be setting the path.
  return FormatImpulseResponseNames(Plug.Save.Paths.Now().Ir, Plug.Save.SeparateFiles.Load() != 0, Plug.Save.FirstIndex.Load(),
                                    Plug.Settings.InputChannels);
}

void TabRealTimeID::RebuildIrNameLine() {
  // Releases the line, so later calls of Refresh keep it in step with the file names again.
  IrLineHeld = false;
  SetIrLine(IrNames());
}

// The text is compared with freshly built names, so names must arrive in exactly the form IrNames
// gives or they are held like a notice. While IrLineHeld is set, Refresh leaves the line alone;
// RebuildIrNameLine releases it.
void TabRealTimeID::ShowSaveThreadIrLine(const std::string& text) {
  // Anything but the file names (the external-save notice, a failure) is kept until the names
  // change or the next run starts.
  IrLineHeld = text != IrNames();
  SetIrLine(text);
}

void TabRealTimeID::SetIrLine(const std::string& text) { SetCaptionText(CaptionIrLine, text); }

void TabRealTimeID::SetSessionLine(const std::string& text) { SetCaptionText(CaptionSessionLine, text); }

void TabRealTimeID::OnCommand(intptr_t wParam, intptr_t) {
  // The high word carries the notification code and the low word the box's id; codes other than a
  // click are ignored.
  if (HiWord(wParam) != ButtonClicked) return;
  switch (LoWord(wParam)) {
    case IdFade:
      Plug.SetSweepFade(Checked(Fade) ? 1 : 0);
      break;
    case IdDecibels:
      // The scale is switched first, so that the response drawn next is already converted to match
      // it.
      Db.Set(Checked(DbBox), *GraphIR, Plug.Derived.FullScale);
      // With no response to draw, the axes still have to be repainted for the new scale.
      if (!DrawLatestResponse()) GraphIR->RedrawPlotAndAxes();
      break;
    case IdAutosave:
      Plug.Save.Autosave = Checked(AutosaveSwitch) ? 1 : 0;
      // With autosave on, the captions offer to set the paths instead of saving.
      ShowPathCaptions(Checked(AutosaveSwitch));
      break;
    case IdSeparateFiles: {
      const int32_t on = Checked(Separate) ? 1 : 0;
      // An unchanged state stops here, which also spares a held notice in the IR line.
      if (on == Plug.Save.SeparateFiles.Load()) break;
      // The setter has to run before the next two calls, since the enable rule of the index list
      // and the file names both read the switch from the plug-in.
      Plug.SetSeparateFiles(on);
      ApplyEnableRules();
      RebuildIrNameLine();
      Draw(true);
      break;
    }
    default:
      break;
  }
}

void TabRealTimeID::OnCaptionClicked(int key) {
  // The base class already drops clicks on dim captions; this test ties saving to the results
  // themselves as well.
  if (!ResultsReady) return;
  if (key == CaptionSaveIr) RealTimeSaveIrClicked(Plug);
  if (key == CaptionSaveSession) RealTimeSaveSessionClicked(Plug);
}

void TabRealTimeID::OnRefreshTimer() {
  // The processing routine publishes its progress as a number; it is painted here.
  const double progress = Plug.Progress();
  // Equal progress is not painted again. A value of 0 is passed over, so the bar keeps its last
  // position until ShowProgress clears it.
  if (progress != Bar->Shown() && progress > 0.0) Bar->SetProgress(progress);
  // The response is read and drawn only when the graph's check state asks for it, not on every
  // tick. StopRefreshTimer calls this method once more after the timer ends, if the page is shown.
  if (GraphIR->GetCheckState()) DrawLatestResponse();
}

}  // namespace ui
