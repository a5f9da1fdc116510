// The offline page: loading, the evaluation boxes' rules, the computation and its results,
// saving and export.
#include "ui/TabOfflineID.h"

#include "plugin/PlugIn.h"

#include <algorithm>
#include <cmath>

namespace ui {

using namespace plat;

namespace {

enum : int { IdSeparateFiles = 102, IdAutosave = 103 };
enum : int { CommandSaveIr = 1, CommandLoad = 2, CommandExport = 3, CommandStart = 4 };
constexpr uint32_t kProgressFace = 0xC1C0C0;
constexpr uint32_t kProgressBar = 0x0BA3F4;  // 0xF4A30B as a Windows colour value

// A committed box value as a whole number of samples inside lo .. hi.
int Limited(double v, int lo, int hi) {
  if (std::isnan(v)) return lo;
  const double t = std::trunc(std::clamp(v, static_cast<double>(lo), static_cast<double>(std::max(lo, hi))));
  return static_cast<int>(t);
}

}  // namespace

TabOfflineID::TabOfflineID(PlugIn& plugin, Wnd parent, const WindowFlags& flags)
    : TabPage(plugin, parent, flags) {
  InitOfflineSession(State, plugin);
  LatencyLabel = AddLabelLeftOf("IO Latency", 283, 220, 70);
  SilenceLabel = AddLabelLeftOf("Initial Silence", 283, 240, 70);
  IrLengthLabel = AddLabelLeftOf("IR Length", 283, 260, 70);
  RepetitionsLabel = AddLabelLeftOf("Repetitions", 483, 220, 70);
  AverageLabel = AddLabelLeftOf("Average Factor", 483, 240, 70);
  SeparateLabel = AddLabelLeftOf("Save IRs to different files", 113, 340, 110);
  IndexLabel = AddLabelLeftOf("Index IRs Name", 208, 340, 70);
  AddLabelLeftOf("Autosave", 530, 359, 60);
  StartLabel = AddCaption("Start Offline\nIdentification", {436, 322, 496, 354}, CommandStart);
  ReportLabel = AddLabel("", {8, 220, 200, 340});
  SaveIrLabel = AddCaption(SaveIrText, {8, 358, 68, 372}, CommandSaveIr);
  IrLineLabel = AddLabel("", {76, 358, 476, 372});
  AddCaption("Load Session", {8, 378, 68, 392}, CommandLoad);
  SessionLineLabel = AddLabel("", {76, 378, 476, 392});
  ExportLabel = AddCaption("Export", {483, 378, 543, 392}, CommandExport);
  AddChannelLabels(kChannelButtons, false);

  Separate = MakeCheckBox(113, 340, IdSeparateFiles, State.SeparateFiles, false);
  AutosaveSwitch = MakeCheckBox(530, 359, IdAutosave, State.Autosave, true);
  Bar = std::make_unique<PrgBar>(Window, 8, 398, 543, 412, kProgressFace, kProgressBar);
  Bar->StartProgress(100);
  SetCaptions(Checked(AutosaveSwitch));
  Refresh();
}

TabOfflineID::~TabOfflineID() = default;

void TabOfflineID::ShowTexts() {
  SetLabelText(ReportLabel, State.Report);
  SetLabelText(IrLineLabel, State.IrNameLine);
  SetLabelText(SessionLineLabel, State.SessionLine);
}

void TabOfflineID::ApplyEnableRules() {
  const bool loaded = Loaded();
  const bool sweep = loaded && State.Record.StimulusKind == SignalSweep;
  SetLabelActive(LatencyLabel, loaded);
  SetLabelActive(SilenceLabel, loaded);
  SetLabelActive(IrLengthLabel, loaded);
  SetLabelActive(RepetitionsLabel, sweep);
  SetLabelActive(AverageLabel, sweep);
  SetLabelActive(SeparateLabel, EverLoaded);
  if (Separate) EnableWindow(Separate, EverLoaded);
  SetLabelActive(IndexLabel, EverLoaded && State.SeparateFiles);
  SetLabelActive(StartLabel, loaded);
  SetLabelActive(SaveIrLabel, EverLoaded);
  SetLabelActive(IrLineLabel, EverLoaded);
  SetLabelActive(ExportLabel, loaded);
}

void TabOfflineID::Refresh() {
  Choice.SetAvailable(State.Record.Channels, true);
  ApplyChannelStates();
  ShowTexts();
  ApplyEnableRules();
  Draw(true);
}

bool TabOfflineID::LoadPath(const std::string& path) {
  const SessionLoadResult result = LoadSessionPath(State, path);
  AfterLoad();
  return result == SessionLoadResult::Loaded;
}

void TabOfflineID::AfterLoad() {
  if (State.Record.Loaded) {
    EverLoaded = true;
    Bar->ClearProgress();
    Copies.clear();
  }
  Refresh();
}

bool TabOfflineID::StartIdentification() {
  if (!Loaded()) return false;
  Bar->ClearProgress();
  Copies.clear();
  Lamp = true;
  const bool ok = RunOfflineIdentification(Plug, State, [this](double percent) {
    Bar->SetProgress(percent);
  });
  if (ok) HandleResults();
  Lamp = false;
  return ok;
}

void TabOfflineID::HandleResults() {
  SaveOfflineResultsAfterRun(Plug, State);
  Copies = State.Results;
  Bar->SetProgress(100.0);
  ShowTexts();
  Draw(true);
}

OfflineSaveResult TabOfflineID::SaveIrClicked() {
  const OfflineSaveResult r = OfflineSaveIrClicked(Plug, State);
  ShowTexts();
  Draw(true);
  return r;
}

bool TabOfflineID::ExportChosen(int row) {
  if (!Loaded() || row < 0 || row > 1) return false;
  return ExportSessionSignals(Plug, State, row);
}

void TabOfflineID::CommitRepetitions(double v) {
  if (!Loaded()) return;
  SessionRecord& r = State.Record;
  r.SweepRepetitions = Limited(v, 1, r.MaxRepetitions);
  r.StimulusLength = r.SweepLength * r.SweepRepetitions;
}

void TabOfflineID::CommitIrLength(double samples) {
  if (!Loaded()) return;
  SessionRecord& r = State.Record;
  r.IrLength = Limited(samples, 16, r.MaxIrLength);
  // The shown results belong to the old length.
  for (auto& copy : Copies) copy.assign(static_cast<size_t>(r.IrLength), 0.0);
}

void TabOfflineID::CommitIoLatency(double samples) {
  if (Loaded()) State.Record.IoLatency = Limited(samples, 0, State.Record.InputLength);
}

void TabOfflineID::CommitInitialSilence(double samples) {
  if (Loaded()) State.Record.InitialSilence = Limited(samples, 0, State.Record.InputLength);
}

void TabOfflineID::CommitAverageFactor(double v) {
  if (Loaded() && !std::isnan(v)) State.Record.AverageFactor = std::clamp(v, 0.0, 1.0);
}

void TabOfflineID::OnCaptionClicked(int command) {
  switch (command) {
    case CommandLoad:
      if (LoadSessionFile(Plug, State)) AfterLoad();
      break;
    case CommandSaveIr:
      if (EverLoaded) SaveIrClicked();
      break;
    case CommandStart:
      StartIdentification();
      break;
    default:
      break;
  }
}

void TabOfflineID::ShowPathCaptions(bool setPath) {
  SetCaptions(setPath);
  Draw(true);
}

void TabOfflineID::SetCaptions(bool setPath) {
  SaveIrText = setPath ? "Set path IR" : "Save IR";
  SetLabelText(SaveIrLabel, SaveIrText);
}

void TabOfflineID::OnCommand(intptr_t wParam, intptr_t) {
  if (HiWord(wParam) != ButtonClicked) return;
  if (LoWord(wParam) == IdAutosave) {
    State.Autosave = Checked(AutosaveSwitch);
    SetCaptions(Checked(AutosaveSwitch));
    Draw(true);
  } else if (LoWord(wParam) == IdSeparateFiles) {
    const bool on = Checked(Separate);
    if (on == State.SeparateFiles) return;
    State.SeparateFiles = on;
    UpdateSessionReport(State);
    ApplyEnableRules();
    ShowTexts();
    Draw(true);
  }
}

}  // namespace ui
