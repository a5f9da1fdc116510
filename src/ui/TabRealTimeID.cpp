// The real-time identification page: its control table, enable rules, switches, path lines and
// the refresh of progress while the host runs.
#include "ui/TabRealTimeID.h"

#include "files/ImpulseResponseFiles.h"
#include "files/SaveThreads.h"
#include "plugin/PlugIn.h"

namespace ui {

using namespace plat;

namespace {

enum : int { IdFade = 101, IdSeparateFiles = 102, IdAutosave = 103 };
enum : int { CommandSaveIr = 1, CommandSaveSession = 2 };

// One setting control: its label, the widget's place (x, y of a 14-pixel row), the label's
// width, the parameter it shows and sets, and when it is usable.
struct Row {
  const char* Label;
  int X, Y, LabelWidth;
  int32_t Parameter;
  EnableRule Rule;
};

constexpr Row kRows[] = {
    {"Sample Rate", 66, 220, 60, ParamSampleRate, EnableRule::NotRunning},
    {"Input Channel", 66, 240, 60, ParamInputChannel, EnableRule::NotRunning},
    {"IO Latency", 66, 260, 60, ParamIoLatency, EnableRule::NotRunning},
    {"Initial Silence", 66, 280, 60, ParamInitialSilence, EnableRule::NotRunning},
    {"Stimulus", 208, 220, 70, ParamIdentificationSignal, EnableRule::NotRunning},
    {"Stimulus Length", 208, 240, 70, ParamSignalLength, EnableRule::SilenceNotRunning},
    {"IR Length", 208, 260, 70, ParamIrLength, EnableRule::NotRunning},
    {"IR Length Max", 208, 280, 70, -1, EnableRule::Never},
    {"MLS Order", 333, 220, 60, ParamMlsOrder, EnableRule::MlsNotRunning},
    {"Repetitions", 333, 240, 60, ParamMlsRepetitions, EnableRule::MlsNotRunning},
    {"Domain Construct", 481, 220, 80, ParamSweepDomain, EnableRule::SweepNotRunning},
    {"Type", 481, 240, 80, ParamSweepLaw, EnableRule::SweepNotRunning},
    {"Repetitions", 481, 260, 80, ParamSweepRepetitions, EnableRule::SweepNotRunning},
    {"Length", 453, 280, 80, ParamSweepLength, EnableRule::SweepNotRunning},
    {"Average Factor", 481, 300, 80, ParamAverageFactor, EnableRule::Sweep},
    {"Frequency Range", 453, 320, 80, ParamSweepLimits, EnableRule::SweepTimeNotRunning},
    {"Fade In/Out", 530, 340, 60, ParamSweepFade, EnableRule::SweepFreqNotRunning},
};

constexpr uint32_t kProgressFace = 0xC1C0C0;
// 0xF4A30B as a Windows colour value (blue, green, red from the top).
constexpr uint32_t kProgressBar = 0x0BA3F4;

}  // namespace

TabRealTimeID::TabRealTimeID(PlugIn& plugin, Wnd parent, const WindowFlags& flags)
    : TabPage(plugin, parent, flags) {
  for (const Row& r : kRows) RowLabels.push_back(AddLabelLeftOf(r.Label, r.X, r.Y, r.LabelWidth));
  SeparateLabel = AddLabelLeftOf("Save IRs to different files", 113, 340, 110);
  IndexLabel = AddLabelLeftOf("Index IRs Name", 208, 340, 70);
  AddLabelLeftOf("Autosave", 530, 359, 60);
  SaveIrLabel = AddCaption(SaveIrText, {8, 358, 68, 372}, CommandSaveIr);
  SaveSessionLabel = AddCaption(SaveSessionText, {8, 378, 68, 392}, CommandSaveSession);
  IrLineText = plugin.Save.IrPath;
  SessionLineText = plugin.Save.SessionPath;
  IrLineLabel = AddLabel(IrLineText, {76, 358, 476, 372});
  SessionLineLabel = AddLabel(SessionLineText, {76, 378, 476, 392});
  AddChannelLabels(kChannelButtons, false);

  Fade = MakeCheckBox(530, 340, IdFade, plugin.Settings.SweepFade != 0, false);
  Separate = MakeCheckBox(113, 340, IdSeparateFiles, plugin.Save.SeparateFiles.Load() != 0, false);
  AutosaveSwitch = MakeCheckBox(530, 359, IdAutosave, plugin.Save.Autosave.Load() != 0, true);

  Bar = std::make_unique<PrgBar>(Window, 8, 398, 543, 412, kProgressFace, kProgressBar);
  Bar->StartProgress(100);
  SetCaptions(Checked(AutosaveSwitch));
  Refresh();
}

TabRealTimeID::~TabRealTimeID() = default;

bool TabRealTimeID::RuleHolds(EnableRule rule) const {
  const bool idle = Plug.Run.Running.Load() != 1;
  const int32_t signal = Plug.Settings.IdentificationSignal;
  switch (rule) {
    case EnableRule::Always: return true;
    case EnableRule::NotRunning: return idle;
    case EnableRule::SilenceNotRunning: return idle && signal == SignalSilence;
    case EnableRule::MlsNotRunning: return idle && signal == SignalMls;
    case EnableRule::SweepNotRunning: return idle && signal == SignalSweep;
    case EnableRule::Sweep: return signal == SignalSweep;
    case EnableRule::SweepTimeNotRunning:
      return idle && signal == SignalSweep && Plug.Settings.SweepDomain == 0;
    case EnableRule::SweepFreqNotRunning:
      return idle && signal == SignalSweep && Plug.Settings.SweepDomain == 1;
    case EnableRule::Never: return false;
    case EnableRule::SeparateFiles: return Plug.Save.SeparateFiles.Load() != 0;
  }
  return false;
}

void TabRealTimeID::ApplyEnableRules() {
  for (size_t i = 0; i < RowLabels.size(); ++i)
    SetLabelActive(RowLabels[i], RuleHolds(kRows[i].Rule));
  const bool fadeUsable = RuleHolds(EnableRule::SweepFreqNotRunning);
  if (Fade) {
    // The box takes the setting's state whenever it becomes usable.
    if (fadeUsable && !IsEnabled(Fade)) SetChecked(Fade, Plug.Settings.SweepFade != 0);
    EnableWindow(Fade, fadeUsable);
  }
  SetLabelActive(SeparateLabel, ResultsReady);
  if (Separate) EnableWindow(Separate, ResultsReady);
  SetLabelActive(IndexLabel, ResultsReady && RuleHolds(EnableRule::SeparateFiles));
  SetLabelActive(SaveIrLabel, ResultsReady);
  SetLabelActive(SaveSessionLabel, ResultsReady);
  SetLabelActive(IrLineLabel, ResultsReady);
  SetLabelActive(SessionLineLabel, ResultsReady);
}

void TabRealTimeID::Refresh() {
  Choice.SetAvailable(Plug.Settings.InputChannels);
  ApplyChannelStates();
  RebuildIrNameLine();
  ApplyEnableRules();
  Draw(true);
}

void TabRealTimeID::SettingChanged(int32_t id) {
  switch (id) {
    case ParamSweepFade:
      if (Fade) SetChecked(Fade, Plug.Settings.SweepFade != 0);
      break;
    default:
      break;
  }
  ApplyEnableRules();
  Draw(true);
}

void TabRealTimeID::EnableResults() {
  ResultsReady = true;
  ApplyEnableRules();
  Draw(true);
}

void TabRealTimeID::ShowProgress(double percent) {
  if (percent <= 0.0) Bar->ClearProgress();
  else Bar->SetProgress(percent);
}

void TabRealTimeID::StartGraph(int32_t irLength, int32_t, double) { GraphPoints = irLength; }

bool TabRealTimeID::Autosave() const { return Checked(AutosaveSwitch); }

void TabRealTimeID::ShowPathCaptions(bool setPath) {
  SetCaptions(setPath);
  Draw(true);
}

void TabRealTimeID::SetCaptions(bool setPath) {
  SaveIrText = setPath ? "Set path IR" : "Save IR";
  SaveSessionText = setPath ? "Set path Ses" : "Save Session";
  SetLabelText(SaveIrLabel, SaveIrText);
  SetLabelText(SaveSessionLabel, SaveSessionText);
}

void TabRealTimeID::ChooseFirstIndex(int firstIndex) {
  if (firstIndex == Plug.Save.FirstIndex.Load()) return;
  Plug.SetFirstChannel(firstIndex);
  RebuildIrNameLine();
  Draw(true);
}

void TabRealTimeID::RebuildIrNameLine() {
  SetIrLine(FormatImpulseResponseNames(Plug.Save.IrPath, Plug.Save.SeparateFiles.Load() != 0,
                                       Plug.Save.FirstIndex.Load(), Plug.Settings.InputChannels));
}

void TabRealTimeID::SetIrLine(const std::string& text) {
  IrLineText = text;
  SetLabelText(IrLineLabel, text);
  Draw(true);
}

void TabRealTimeID::SetSessionLine(const std::string& text) {
  SessionLineText = text;
  SetLabelText(SessionLineLabel, text);
  Draw(true);
}

void TabRealTimeID::OnCommand(intptr_t wParam, intptr_t) {
  if (HiWord(wParam) != ButtonClicked) return;
  switch (LoWord(wParam)) {
    case IdFade:
      Plug.SetSweepFade(Checked(Fade) ? 1 : 0);
      break;
    case IdAutosave:
      Plug.Save.Autosave = Checked(AutosaveSwitch) ? 1 : 0;
      SetCaptions(Checked(AutosaveSwitch));
      Draw(true);
      break;
    case IdSeparateFiles: {
      const int32_t on = Checked(Separate) ? 1 : 0;
      if (on == Plug.Save.SeparateFiles.Load()) break;
      Plug.SetSeparateFiles(on);
      ApplyEnableRules();
      RebuildIrNameLine();
      break;
    }
    default:
      break;
  }
}

void TabRealTimeID::OnCaptionClicked(int command) {
  if (!ResultsReady) return;
  if (command == CommandSaveIr) RealTimeSaveIrClicked(Plug);
  if (command == CommandSaveSession) RealTimeSaveSessionClicked(Plug);
}

void TabRealTimeID::OnRefreshTimer() {
  // The processing routine publishes its progress as a number; it is painted here.
  const double progress = Plug.Run.Progress.Load();
  if (progress != Bar->Shown() && progress > 0.0) Bar->SetProgress(progress);
}

}  // namespace ui
