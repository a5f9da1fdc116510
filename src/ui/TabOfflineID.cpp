// The offline page: loading, the evaluation boxes' rules, the computation and its results,
// the graph of the selected channel, saving and export.
#include "ui/TabOfflineID.h"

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

enum : int { IdSeparateFiles = 102, IdAutosave = 103, IdDecibels = 104 };
// Posted by the page to itself when the export list hid: everything the same press posted
// before it has been handled by then.
constexpr uint32_t kMsgExportHideSettled = MsgApp + 0x121;
// Values the page shows that are no parameter of the plug-in: the record's own.
enum : int32_t {
  ShowLatency = 2001, ShowSilence, ShowIrLength, ShowRepetitions, ShowAverage, ShowFirstIndex
};

// A committed box value as a whole number inside lo .. hi.
int Limited(double v, int lo, int hi) {
  if (std::isnan(v)) return lo;
  return static_cast<int>(std::trunc(std::clamp(v, static_cast<double>(lo), static_cast<double>(std::max(lo, hi)))));
}

}  // namespace

TabOfflineID::TabOfflineID(PlugIn& plugin, Wnd parent, const WindowFlags& flags)
    : TabPage(plugin, parent, flags) {
  InitOfflineSession(State, plugin);
  const PlugInSettings& s = plugin.Settings;
  GraphIR = std::make_unique<graph::QuellinGraph2D>(static_cast<graph::GraphRefreshTarget*>(nullptr),
                                                    ColorRef(0xFFFFFF), Window, 8, 8, 535, 200, "graphIRol");
  graph::SetUpImpulseResponseGraph(*GraphIR, s.IrLength, s.SampleRate, plugin.Derived.FullScale);
  // This graph has no message: the real-time one's text is taken away before anything paints
  // the frame again, so no later redraw can bring it back.
  GraphIR->SetMessage("", "Palatino", 8, 0xFFFFFF, 255, 0x191919, 190, 1, 1, 1);
  GraphIR->ShowMessage(0);
  GraphIR->SetLabelText(1, "Offline Quellin", false);
  // Painted while the page is still hidden (a redraw would wait until it is shown).
  GraphIR->PaintFrame(false);
  GraphIR->PaintPlot(true);

  const double factor = SecondsPerSample(State.Record.SampleRate);
  AddControl(MakeSamplesEdit(Window, 283, 220, 66, 0, 1048576, factor), "IO Latency", 70, ShowLatency);
  AddControl(MakeSamplesEdit(Window, 283, 240, 66, 0, 1048576, factor), "Initial Silence", 70, ShowSilence);
  AddControl(MakeSamplesEdit(Window, 283, 260, 66, 16, 65536, factor), "IR Length", 70, ShowIrLength);
  AddControl(MakeEdit(Window, 483, 220, 60, 1, 20, "%.0f"), "Repetitions", 70, ShowRepetitions);
  AddControl(MakeEdit(Window, 483, 240, 60, 0, 1, "%.2f"), "Average Factor", 70, ShowAverage).Edit->SetStep(0.05);
  AddControl(MakeCombo(Window, 208, 340, 60, FirstIndexItems()), "Index IRs Name", 70, ShowFirstIndex);
  SeparateLabel = AddLabelLeftOf("Save IRs to different files", 113, 340, 110);
  AddLabelLeftOf("Autosave", 530, 359, 50);
  StartLabel = AddLabel("Start Offline\nIdentification", {436, 322, 496, 354});
  // The report field is a text window of its own, so that its text can be read from it.
  AddCaption(CaptionOfflineReport, "", {8, 220, 200, 340}, false, false, true);
  AddCaption(CaptionOfflineSaveIr, "Save IR", {8, 358, 68, 372}, true, true, false);
  AddCaption(CaptionOfflineIrLine, "", {76, 358, 476, 372}, false, false, false);
  AddCaption(CaptionLoad, "Load Session", {8, 378, 68, 392}, true, true, true);
  AddCaption(CaptionOfflineSessionLine, "", {76, 378, 476, 392}, false, false, true);
  AddCaption(CaptionExport, "Export", {483, 378, 543, 392}, true, true, false);
  AddChannelButtons(kChannelButtons, false);

  Separate = MakeCheckBox(113, 340, IdSeparateFiles, State.SeparateFiles, false);
  AutosaveSwitch = MakeCheckBox(530, 359, IdAutosave, State.Autosave, true);
  AddLabel("dB", {kDecibelBoxX + 17, kDecibelBoxY, kDecibelBoxX + 47, kDecibelBoxY + 14});
  DbBox = MakeCheckBox(kDecibelBoxX, kDecibelBoxY, IdDecibels, false, true);
  Start = std::make_unique<widgets::BtnWnd>(Window, 499, 316, 2, res::IdBitmapStartButton, true);
  Lamp = std::make_unique<widgets::ChkWnd>(Window, 549, 393, 2, res::IdBitmapLamp, true);
  Bar = std::make_unique<PrgBar>(Window, 8, 398, 543, 412, kPageProgressFace, kPageProgressBar);
  Bar->StartProgress(100);
  Export = std::make_unique<widgets::ZRListBox>(Window, 483, 393, 85, 13, 2, 0xFFFFFF, 0x000000);
  // A line of the font fits the 13-pixel rows, and the list is as wide as "Mic In Recording".
  Export->SetGridFont(12, "Palatino", false);
  Export->SetCellText(0, 0, "Mic In Recording", false);
  Export->SetCellText(1, 0, "Stimulus", false);
  Export->PlaceWithin(483, 393, 377, 85);
  ShowPathCaptions(State.Autosave);
  Refresh();
}

TabOfflineID::~TabOfflineID() = default;

void TabOfflineID::ShowTexts() {
  // Why the last load failed comes first; the session still loaded, if any, stays below it.
  SetCaptionText(CaptionOfflineReport,
                 LoadFailure.empty() ? State.Report : LoadFailure + (State.Report.empty() ? "" : "\n\n" + State.Report));
  SetCaptionText(CaptionOfflineIrLine, State.IrNameLine);
  SetCaptionText(CaptionOfflineSessionLine, State.SessionLine);
}

void TabOfflineID::ShowValues() {
  const SessionRecord& r = State.Record;
  for (const auto& c : Controls) {
    switch (c->Parameter) {
      case ShowLatency: c->Show(r.IoLatency); break;
      case ShowSilence: c->Show(r.InitialSilence); break;
      case ShowIrLength: c->Show(r.IrLength); break;
      case ShowRepetitions: c->Show(r.SweepRepetitions); break;
      case ShowAverage: c->Show(r.AverageFactor); break;
      case ShowFirstIndex: c->Show(State.FirstIndex); break;
      default: break;
    }
  }
}

void TabOfflineID::ApplyEnableRules() {
  const bool loaded = Loaded();
  const bool sweep = loaded && State.Record.Signal == SignalSweep;
  for (const auto& c : Controls) {
    bool on = loaded;
    if (c->Parameter == ShowRepetitions || c->Parameter == ShowAverage) on = sweep;
    if (c->Parameter == ShowFirstIndex) on = EverLoaded && State.SeparateFiles;
    SetControlActive(*c, on);
  }
  SetLabelActive(SeparateLabel, EverLoaded);
  if (Separate) EnableWindow(Separate, EverLoaded);
  SetLabelActive(StartLabel, loaded);
  SetCaptionActive(CaptionOfflineSaveIr, EverLoaded);
  SetCaptionActive(CaptionOfflineIrLine, EverLoaded);
  SetCaptionActive(CaptionExport, loaded);
}

void TabOfflineID::Refresh() {
  Choice.SetAvailable(State.Record.Channels, true);
  ApplyChannelStates();
  const SessionRecord& r = State.Record;
  // After a load the boxes' limits are the record's.
  const double factor = SecondsPerSample(r.SampleRate);
  for (const auto& c : Controls) {
    widgets::EditBoxWithUM* box = c->Samples();
    if (!box) continue;
    box->SetFactor(factor);
    if (Loaded() && c->Parameter != ShowIrLength) box->SetSampleRange(0, r.InputLength);
    if (Loaded() && c->Parameter == ShowIrLength) box->SetSampleRange(16, r.MaxIrLength);
  }
  ShowTexts();
  ShowValues();
  ApplyEnableRules();
  Draw(true);
}

bool TabOfflineID::LoadPath(const std::string& path) {
  const SessionLoadResult result = LoadSessionPath(State, path);
  AfterLoad(result, path);
  return result == SessionLoadResult::Loaded;
}

void TabOfflineID::AfterLoad(SessionLoadResult result, const std::string& path) {
  // A file that is no session changes nothing but the report field, which says why.
  LoadFailure = LoadFailureText(result, path);
  if (result == SessionLoadResult::Loaded) {
    EverLoaded = true;
    Bar->ClearProgress();
    Copies.clear();
    GraphIR->RemoveAllDataSets();
    GraphIR->Redraw();
  }
  Refresh();
}

bool TabOfflineID::StartIdentification() {
  if (!Loaded()) return false;
  Bar->ClearProgress();
  Copies.clear();
  GraphIR->RemoveAllDataSets();
  GraphIR->Redraw();
  Lamp->SetFrame(widgets::ChkWnd::Checked);
  // The computation runs here, on the window thread; the bar is painted as it goes.
  const bool ok = RunOfflineIdentification(Plug, State, [this](double percent) { Bar->SetProgress(percent); });
  if (ok) HandleResults();
  Lamp->SetFrame(widgets::ChkWnd::Unchecked);
  return ok;
}

void TabOfflineID::HandleResults() {
  SaveOfflineResultsAfterRun(Plug, State);
  Copies = State.Results;
  const int n = std::max(0, State.Record.IrLength);
  const int rate = State.Record.SampleRate;
  TimeAxis.assign(static_cast<size_t>(n), 0.0);
  for (int i = 0; i < n; ++i) TimeAxis[static_cast<size_t>(i)] = rate > 0 ? i * 1000.0 / rate : 0.0;
  if (rate <= 0 && n > 0) TimeAxis.back() = 1.0;
  GraphIR->RemoveAllDataSets();
  graph::AddResponseSet(*GraphIR, "IR", n);
  ShowSelected();
  Bar->SetProgress(100.0);
  ShowTexts();
  Draw(true);
}

void TabOfflineID::ShowSelected() {
  const size_t channel = static_cast<size_t>(Choice.Selected);
  if (channel >= Copies.size() || GraphIR->GetDataSetCount() == 0) return;
  const std::vector<double>& ir = Copies[channel];
  const int n = static_cast<int>(std::min(ir.size(), TimeAxis.size()));
  if (n == 0) return;
  const double* values = Db.Values(ir.data(), n, Plug.Derived.FullScale);
  GraphIR->SetDataSetXY(0, TimeAxis.data(), values, n, 0, 0.0, 0.0);
  const graph::AxisSpan y = graph::ResponseYRange(values, n, Db.On());
  GraphIR->SetYRange(y.Lo, y.Hi, false);
  GraphIR->SetXRange(0, TimeAxis[static_cast<size_t>(n) - 1], false);
  GraphIR->RedrawPlotAndAxes();
}

void TabOfflineID::OnChannelSelected() { ShowSelected(); }

OfflineSaveResult TabOfflineID::SaveIrClicked() {
  const OfflineSaveResult r = OfflineSaveIrClicked(Plug, State);
  ShowTexts();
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
  ShowValues();
}

void TabOfflineID::CommitIrLength(double samples) {
  if (!Loaded()) return;
  SessionRecord& r = State.Record;
  r.IrLength = Limited(samples, 16, r.MaxIrLength);
  // The shown results belong to the old length.
  for (auto& copy : Copies) copy.assign(static_cast<size_t>(r.IrLength), 0.0);
  ShowValues();
}

void TabOfflineID::CommitIoLatency(double samples) {
  if (Loaded()) State.Record.IoLatency = Limited(samples, 0, State.Record.InputLength);
  ShowValues();
}

void TabOfflineID::CommitInitialSilence(double samples) {
  if (Loaded()) State.Record.InitialSilence = Limited(samples, 0, State.Record.InputLength);
  ShowValues();
}

void TabOfflineID::CommitAverageFactor(double v) {
  if (Loaded() && !std::isnan(v)) State.Record.AverageFactor = std::clamp(v, 0.0, 1.0);
  ShowValues();
}

void TabOfflineID::OnCommitted(ValueControl& c, double value) {
  widgets::EditBoxWithUM* box = c.Samples();
  const double samples = box ? box->GetSamples() : value;
  switch (c.Parameter) {
    case ShowLatency: CommitIoLatency(samples); break;
    case ShowSilence: CommitInitialSilence(samples); break;
    case ShowIrLength: CommitIrLength(samples); break;
    case ShowRepetitions: CommitRepetitions(value); break;
    case ShowAverage: CommitAverageFactor(value); break;
    default: break;
  }
}

void TabOfflineID::OnChosen(ValueControl& c, int value) {
  if (c.Parameter != ShowFirstIndex || value == State.FirstIndex) return;
  State.FirstIndex = value;
  UpdateSessionReport(State);
  ShowTexts();
}

void TabOfflineID::OnWidgetClicked(Wnd widget, intptr_t) {
  if (Start && widget == Start->GetWnd()) StartIdentification();
}

void TabOfflineID::OnCaptionClicked(int key) {
  switch (key) {
    case CaptionLoad:
    {
      SessionLoadResult result = SessionLoadResult::Loaded;
      std::string path;
      if (LoadSessionFile(Plug, State, &result, &path)) AfterLoad(result, path);
    }
      break;
    case CaptionOfflineSaveIr:
      SaveIrClicked();
      break;
    case CaptionExport:
      if (!Loaded()) break;
      // A press on the caption takes the focus from an open list, which hides itself before
      // the click arrives here: that press closes the list and does not open it again.
      if (ExportHiddenByPress) {
        ExportHiddenByPress = false;
        break;
      }
      if (Export->IsShown()) Export->Hide();
      else Export->Show(true);
      break;
    default:
      break;
  }
}

intptr_t TabOfflineID::OnAppMessage(Wnd wnd, uint32_t msg, intptr_t wParam, intptr_t lParam) {
  if (msg == widgets::NotifyListHidden && widgets::NotificationSender(lParam) == Export->GetWnd()) {
    ExportHiddenByPress = true;
    PostMessage(Window, kMsgExportHideSettled, 0, 0);
    return 0;
  }
  if (msg == kMsgExportHideSettled) {
    ExportHiddenByPress = false;
    return 0;
  }
  if (msg == widgets::NotifyRowChosen && widgets::NotificationSender(lParam) == Export->GetWnd()) {
    Export->Hide();
    ExportChosen(static_cast<int>(wParam));
    return 0;
  }
  return TabPage::OnAppMessage(wnd, msg, wParam, lParam);
}

void TabOfflineID::ShowPathCaptions(bool setPath) {
  SetCaptionText(CaptionOfflineSaveIr, setPath ? "Set path IR" : "Save IR");
}

void TabOfflineID::OnCommand(intptr_t wParam, intptr_t) {
  if (HiWord(wParam) != ButtonClicked) return;
  if (LoWord(wParam) == IdDecibels) {
    Db.Set(Checked(DbBox), *GraphIR, Plug.Derived.FullScale);
    if (Copies.empty()) GraphIR->RedrawPlotAndAxes();
    else ShowSelected();
  } else if (LoWord(wParam) == IdAutosave) {
    State.Autosave = Checked(AutosaveSwitch);
    ShowPathCaptions(State.Autosave);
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
