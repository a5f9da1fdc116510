// The Analysis page: the hand-over of responses to the worker, and the graphs and the table
// that show its results.
//
// Sections: construction; responses and requests; frequency response; decay curves; table.
#include "ui/TabAnalysis.h"

#include "analysis/AnalysisReport.h"
#include "files/ByteIo.h"
#include "files/Dialogs.h"
#include "graph/ImpulseResponseGraph.h"
#include "plugin/PlugIn.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ui {

using namespace plat;

namespace {

// Analyses the responses of one page channel by channel and shows the selected channel. Analyse
// stores the responses, and a channel is handed to the worker when it is selected or when an
// export needs it. Finished results come back through OnAppMessage into Results, and ShowSelected
// rebuilds status line, graphs and table from there. Responses, Results and Requested run in
// parallel, one entry per channel, and are reset together. Generation rises with each reset, so
// that late results of earlier responses or of another smoothing are dropped.
constexpr int32_t ShowSmoothing = 3001;
constexpr uint32_t kDark = 0x191919;
constexpr uint32_t kRawCurve = 0x808080, kSmoothedCurve = 0x1D1DF0;
constexpr uint32_t kFlagged = 0x0000B0;  // COLORREF: dark red
// The decay curves' colours, low bands to high (COLORREF).
constexpr uint32_t kBandColours[] = {0x4040FF, 0x2090FF, 0x20D0F0, 0x30D030, 0xD0C020,
                                     0xFF8040, 0xFF40A0, 0xC060FF, 0xA0A0A0, 0xFFFFFF};
// The order is tied to ShowTable, which fills its cells by position and expects the three decay
// times in columns 1 to 3.
const char* const kColumns[] = {"Band", "T30 s", "T20 s", "EDT s", "C50 dB", "C80 dB", "D50", "Ts ms"};
constexpr int kColumnCount = 8;

// The look the pages' graphs share: dark bands and plot, a grid, no smoothing of the lines,
// a title in the top band and the units in the right one.
void SetUpAnalysisGraph(graph::ZRGraph2D& g, const char* title, const char* xUnit, const char* yUnit) {
  g.SetMargins(0, 24, 18, 0, false);
  g.SetBackgroundColor(kDark, 255, false);
  g.SetBandColor(kDark, 255, false);
  g.SetPlotColor(kDark, 255, false);
  g.SetAxisBands(40, 14, 4, 24, false);  // room on the right for the last x label
  g.SetGrid(1);
  g.SetNoSmoothing(1);
  g.SetLabelFont(0, nullptr, 8, false);
  g.SetLabelText(1, title, false);
  g.SetLabelAnchor(3, 3, false);
  g.SetLabelText(3, xUnit, false);
  g.SetLabelAnchor(5, 3, false);
  g.SetLabelAlignment(5, 1, 1, 0, false);
  g.SetLabelText(5, yUnit, false);
  g.SetYLabelFormat(graph::FormatFixed, false);
  g.SetYLabelPrecision(0, false);
  g.SetReadoutPrecision(2, 1);
  g.PaintFrame(false);
}

// A time that is not finite shows as "-", and a flagged one gets a star: 1.234 flagged becomes
// "1.23*".
std::string Seconds(const analysis::DecayTime& t) {
  if (!std::isfinite(t.Seconds)) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.2f%s", t.Seconds, t.Flagged ? "*" : "");
  return text;
}

// The scale is applied before rounding, so 0.085 seconds with scale 1000 and no decimals gives
// "85".
std::string Fixed(double v, int decimals, double scale = 1.0) {
  if (!std::isfinite(v)) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, v * scale);
  return text;
}

}  // namespace

// ---------------------------------------------------------------- construction

TabAnalysis::TabAnalysis(PlugIn& plugin, Wnd parent, const WindowFlags& flags) : TabPage(plugin, parent, flags) {
  Response = std::make_unique<graph::ZRGraph2D>(Window, 0, 8, 8, 266, 196, "graphFR", StyleBorder);
  SetUpAnalysisGraph(*Response, "Frequency Response", "Hz", "dB");
  Response->SetXLogarithmic(1, 1, false);
  Response->SetXLabelFormat(graph::FormatSiPrefix, false);
  Response->SetXLabelPrecision(0, false);
  // Starts above zero because a logarithmic axis has no place for 0 Hz. ShowResponse replaces both
  // ranges once there is a result.
  Response->SetXRange(20, 24000, false);
  Response->SetYRange(-80, 0, false);
  Response->SetLegendCorner(graph::LegendCorner::BottomLeft, false);  // where a response seldom goes
  Response->ShowLegend(1, false);
  Decay = std::make_unique<graph::ZRGraph2D>(Window, 0, 278, 8, 262, 196, "graphDecay", StyleBorder);
  SetUpAnalysisGraph(*Decay, "Decay (octave bands)", "s", "dB");
  Decay->SetXLabelPrecision(2, false);
  Decay->SetXRange(0, 1, false);
  Decay->SetYRange(-80, 0, false);
  Decay->ShowLegend(1, false);  // a click on a band's row hides its curve

  ComboItems smoothing;
  // The item value is the number below the fraction bar, the form in which SetSmoothing receives
  // it.
  for (int n : {1, 3, 6, 12, 24, 48}) smoothing.push_back({n, "1/" + std::to_string(n)});
  AddControl(MakeCombo(Window, 74, 210, 50, smoothing), "Smoothing", 60, ShowSmoothing).Show(Fraction);
  AddCaption(CaptionAnalysisStatus, "", {134, 210, 543, 224}, false, false, true);
  AddCaption(CaptionAnalysisExport, "Export", {483, 402, 543, 416}, true, true, false);
  Grid = std::make_unique<widgets::GridWindow>(Window, 8, 228, 543, 397, 0, kColumnCount, 0xC1C0C0, 0x303030,
                                               0x8F8E8E, 0xD8D8D8);
  Grid->SetGridFont(12, "Palatino", false);
  Grid->SetHeaderRow(true, false);
  Grid->SetColumnWidth(0, 58, false);
  for (int c = 1; c < kColumnCount; ++c) Grid->SetColumnWidth(c, 68, false);
  for (int c = 0; c < kColumnCount; ++c) Grid->SetCellText(widgets::GridWindow::kHeaderRow, c, kColumns[c], false, 1);
  AddChannelButtons(kChannelButtons, false);
  Worker = std::make_unique<AnalysisWorker>(Window, kMsgAnalysisReady);
  Refresh();
}

// The worker was given this page's window, so it is destroyed first, while the window and the
// other members still exist.
TabAnalysis::~TabAnalysis() { Worker.reset(); }

void TabAnalysis::Refresh() {
  Choice.SetAvailable(static_cast<int>(Responses.Channels.size()), false);
  SetCaptionActive(CaptionAnalysisExport, !Responses.Channels.empty());
  ApplyChannelStates();
  Draw(true);
}

// ---------------------------------------------------------------- responses and requests

void TabAnalysis::Analyse(AnalysisSource source) {
  Responses = std::move(source);
  // Sized from the responses just moved in, so this has to follow the move.
  Results.assign(Responses.Channels.size(), std::nullopt);
  Requested.assign(Responses.Channels.size(), false);
  // Drops an export still waiting for results, which would otherwise be written with the new
  // responses under the old name.
  ExportPath.clear();
  ++Generation;
  // Comes before the request so that Choice knows the new channel count when its selection is
  // read.
  Refresh();
  RequestSelected();
  ShowSelected();
}

void TabAnalysis::SetSmoothing(int fraction) {
  if (!analysis::IsSmoothingFraction(fraction) || fraction == Fraction) return;
  Fraction = fraction;
  if (ValueControl* c = ControlOf(ShowSmoothing)) c->Show(fraction);
  // Every result holds the old smoothing.
  Results.assign(Responses.Channels.size(), std::nullopt);
  // Without this, Request would take the channels for already under way and never ask for the new
  // smoothing.
  Requested.assign(Responses.Channels.size(), false);
  ++Generation;
  // A waiting export needs every channel again, since the results gathered for it were just
  // discarded.
  if (!ExportPath.empty())
    for (size_t c = 0; c < Responses.Channels.size(); ++c) Request(c);
  RequestSelected();
  ShowSelected();
}

// Null while the selected channel has no result. The pointer leads into Results and is valid only
// until that entry is replaced or the list is reset.
const analysis::ResponseAnalysis* TabAnalysis::Shown() const {
  const size_t channel = static_cast<size_t>(Choice.Selected);
  return channel < Results.size() && Results[channel] ? &*Results[channel] : nullptr;
}

void TabAnalysis::RequestSelected() { Request(static_cast<size_t>(Choice.Selected)); }

void TabAnalysis::Request(size_t channel) {
  // A channel is handed over once per generation, however often it is selected or exported.
  if (channel >= Responses.Channels.size() || Results[channel] || Requested[channel]) return;
  Requested[channel] = true;
  analysis::AnalysisOptions options;
  options.Smoothing = Fraction;
  // The tag packs generation and channel into one number: generation 3, channel 2 gives 50, which
  // OnAppMessage splits into 50 / 16 = 3 and 50 % 16 = 2. This holds for channel indices below 16;
  // a larger one would read as the next generation.
  Worker->Request(Generation * 16 + static_cast<int>(channel), Responses.Channels[channel], Responses.SampleRate,
                  options);
}

// Works with or without a result. While the analysis is pending, the status line says so and
// graphs and table are emptied, so the previous channel's data does not stay under the new
// channel's name.
void TabAnalysis::ShowSelected() {
  const analysis::ResponseAnalysis* a = Shown();
  const std::string channel = "IN " + std::to_string(Choice.Selected + 1);
  if (Responses.Channels.empty()) {
    SetCaptionText(CaptionAnalysisStatus, "No response to analyse: measure one, or compute one on the Offline page");
  } else if (!a) {
    SetCaptionText(CaptionAnalysisStatus, "Analysing " + channel + " of the " + Responses.From + " page ...");
  } else if (a->AnalysedBands() == 0) {
    SetCaptionText(CaptionAnalysisStatus, channel + " of the " + Responses.From + " page: no decay in any band");
  } else {
    SetCaptionText(CaptionAnalysisStatus, channel + " of the " + Responses.From + " page, " +
                                              Fixed(Responses.SampleRate, 0) + " Hz; * marks a value the decay " +
                                              "does not hold");
  }
  // ShowResponse addresses its curves as data sets 0 and 1, which is right only on an emptied
  // graph.
  Response->RemoveAllDataSets();
  Decay->RemoveAllDataSets();
  if (a) {
    ShowResponse(*a);
    ShowDecays(*a);
  }
  Response->RedrawPlotAndAxes();
  Decay->RedrawPlotAndAxes();
  ShowTable(a);
}

intptr_t TabAnalysis::OnAppMessage(Wnd wnd, uint32_t msg, intptr_t wParam, intptr_t lParam) {
  if (msg != kMsgAnalysisReady) return TabPage::OnAppMessage(wnd, msg, wParam, lParam);
  bool shown = false;
  // Takes all that is waiting, so one message may deliver several results and a later one may find
  // none. The page is redrawn at most once, after the loop.
  while (std::optional<AnalysisWorker::Result> r = Worker->Take()) {
    const size_t channel = static_cast<size_t>(r->Tag % 16);
    if (r->Tag / 16 != Generation || channel >= Results.size()) continue;  // of older responses
    Results[channel] = std::move(r->Analysis);
    shown |= static_cast<int>(channel) == Choice.Selected;
  }
  if (shown) ShowSelected();
  // Comes after ShowSelected because both write the status line, and the outcome of the export is
  // the one to stay. The test would hold for an empty Results too, but ExportTo sets no path
  // without channels.
  if (!ExportPath.empty() && std::all_of(Results.begin(), Results.end(), [](const auto& r) { return r.has_value(); }))
    WriteExport();
  return 0;
}

void TabAnalysis::OnChosen(ValueControl& control, int value) {
  if (control.Parameter == ShowSmoothing) SetSmoothing(value);
}

void TabAnalysis::OnChannelSelected() {
  RequestSelected();
  ShowSelected();
}

void TabAnalysis::OnCaptionClicked(int key) {
  if (key == CaptionAnalysisExport) ExportClicked();
}

void TabAnalysis::ExportClicked() {
  if (Responses.Channels.empty()) return;
  plat::FileDialogRequest request;
  request.Kind = plat::FileDialogKind::Save;
  request.Title = "Export Analysis";
  request.Types = {{"CSV Files (*.csv)", "*.csv"}};
  request.InitialName = "analysis.csv";
  request.Flags = plat::FileDialogExplorer | plat::FileDialogHideReadOnly | plat::FileDialogOverwritePrompt;
  const plat::FileDialogResult chosen = RunModalFileDialog(Plug, request);
  if (chosen.Confirmed && !chosen.Name.empty()) ExportTo(chosen.Name);
}

// Writes at once when every channel has its result. Otherwise the path stays set as the sign of a
// waiting export, and OnAppMessage writes it when the last result arrives.
void TabAnalysis::ExportTo(const std::string& csvPath) {
  if (Responses.Channels.empty() || csvPath.empty()) return;
  ExportPath = csvPath;
  // The length is tested first because size() - 4 would wrap around for a shorter name. The
  // comparison is case-sensitive, so "a.CSV" becomes "a.CSV.csv".
  if (ExportPath.size() < 4 || ExportPath.compare(ExportPath.size() - 4, 4, ".csv") != 0) ExportPath += ".csv";
  for (size_t c = 0; c < Responses.Channels.size(); ++c) Request(c);
  if (std::all_of(Results.begin(), Results.end(), [](const auto& r) { return r.has_value(); })) WriteExport();
  else SetCaptionText(CaptionAnalysisStatus, "Analysing every channel for the export ...");
}

// Needs a result in every entry of Results, which both callers check beforehand, since each one is
// dereferenced here.
void TabAnalysis::WriteExport() {
  const std::string csv = ExportPath;
  // Cuts the four characters of ".csv" that ExportTo made sure of: "analysis.csv" gives
  // "analysis.json".
  const std::string json = csv.substr(0, csv.size() - 4) + ".json";
  // Cleared after the copy above, so that a later message does not write the export again.
  ExportPath.clear();
  std::vector<analysis::ChannelReport> channels;
  // The reports point into Results instead of copying, so Results must not change until both texts
  // are made.
  for (size_t c = 0; c < Results.size(); ++c) channels.push_back({std::to_string(c + 1), &*Results[c], nullptr});
  analysis::ReportHeader header;
  header.File = Responses.From + " page";
  header.SampleRate = static_cast<int>(std::lround(Responses.SampleRate));
  header.Smoothing = Fraction;
  auto write = [](const std::string& path, const std::string& text) {
    OutFile out;
    // Closing counts as part of success, so a failure there is reported as well.
    return out.Open(path) && out.Write(text.data(), text.size()) && out.Close();
  };
  // If the CSV file fails, the JSON file is not attempted.
  const bool ok = write(csv, analysis::AnalysisCsv(channels)) && write(json, analysis::AnalysisJson(header, channels));
  SetCaptionText(CaptionAnalysisStatus, ok ? "Exported to " + csv + " and " + json : "Could not write " + csv + " or " + json);
}

// ---------------------------------------------------------------- frequency response

void TabAnalysis::ShowResponse(const analysis::ResponseAnalysis& a) {
  const analysis::FrequencyResponse& fr = a.Response;
  // The shorter of the two curves sets the count, so neither is read past its end.
  const int bins = static_cast<int>(std::min(fr.MagnitudeDb.size(), a.SmoothedDb.size()));
  // At least one bin above 0 Hz is needed. The negated comparison also turns away a bin width that
  // is not a number.
  if (bins < 2 || !(fr.BinHz > 0)) return;
  // From the first bin above 0 Hz.
  const int n = bins - 1;
  std::vector<double> x(static_cast<size_t>(n));
  // Entry k belongs to bin k + 1, which is why both curves are passed from their second value on.
  for (int k = 0; k < n; ++k) x[static_cast<size_t>(k)] = (k + 1) * fr.BinHz;
  Response->AddDataSet("raw", n, kRawCurve, 255, 0, 1.0f, 0, 0);
  Response->SetDataSetXY(0, x.data(), fr.MagnitudeDb.data() + 1, n, 0, 0, 0);
  Response->AddDataSet("smoothed", n, kSmoothedCurve, 255, 0, 1.0f, 0, 0);
  Response->SetDataSetXY(1, x.data(), a.SmoothedDb.data() + 1, n, 0, 0, 0);
  double top = -300;
  for (int k = 1; k < bins; ++k)
    if (std::isfinite(a.SmoothedDb[static_cast<size_t>(k)])) top = std::max(top, a.SmoothedDb[static_cast<size_t>(k)]);
  // Rounds up to a multiple of 10 with at least 5 dB of room above the peak: a peak of -3.2 gives
  // 10 and an axis from -70 to 10, a peak of -12 gives 0.
  top = std::ceil((top + 5) / 10) * 10;
  Response->SetYRange(top - 80, top, false);
  // The axis ends at half the sample rate, 24000 for 48000 Hz, but never below 40, so it stays
  // above its lower end of 20.
  Response->SetXRange(20, std::max(40.0, Responses.SampleRate / 2), false);
}

// ---------------------------------------------------------------- decay curves

void TabAnalysis::ShowDecays(const analysis::ResponseAnalysis& a) {
  double end = 0;
  size_t colour = 0;
  for (const analysis::BandDecay& b : a.Bands) {
    const analysis::DecayAnalysis& d = b.Decay;
    // The colour advances before the band can be skipped, so a band keeps its colour whichever
    // others have no curve. After ten bands the colours repeat.
    const uint32_t c = kBandColours[colour++ % (sizeof kBandColours / sizeof kBandColours[0])];
    if (!d.Valid || d.CurveDb.empty() || !(d.CurveStep > 0)) continue;
    const int n = static_cast<int>(d.CurveDb.size());
    // The returned index is used, not the band's position, because skipped bands add no data set.
    const int set = Decay->AddDataSet((analysis::BandName(b.Range.Nominal) + " Hz").c_str(), n, c, 255, 0, 1.0f, 0, 0);
    // No x values are passed: the curve is given by its start at 0 and its step in seconds.
    Decay->SetDataSetXY(set, nullptr, d.CurveDb.data(), n, 0, 0.0, d.CurveStep);
    // The longest curve sets the axis: 101 points with a step of 0.01 s end at 1 s.
    end = std::max(end, (n - 1) * d.CurveStep);
  }
  // With no curve at all the axis falls back to one second, so it never has zero length.
  Decay->SetXRange(0, end > 0 ? end : 1, false);
  Decay->SetYRange(-80, 0, false);
}

// ---------------------------------------------------------------- table

void TabAnalysis::ShowTable(const analysis::ResponseAnalysis* a) {
  // One row per band plus a last row, "All", for the full decay; without a result the table has no
  // rows.
  const int rows = a ? static_cast<int>(a->Bands.size()) + 1 : 0;
  Grid->SetRowCount(rows, false);
  for (int r = 0; r < rows; ++r) {
    const bool whole = r == rows - 1;
    const analysis::DecayAnalysis& d = whole ? a->Full : a->Bands[static_cast<size_t>(r)].Decay;
    const std::string band = whole ? "All" : analysis::BandName(a->Bands[static_cast<size_t>(r)].Range.Nominal);
    // In the order of columns 1 to 3, so that times[c - 1] below is the time shown in column c.
    const analysis::DecayTime* times[] = {&d.T30, &d.T20, &d.Edt};
    // The dashes remain where the decay is not valid.
    std::string cells[kColumnCount] = {band, "-", "-", "-", "-", "-", "-", "-"};
    if (d.Valid) {
      for (int t = 0; t < 3; ++t) cells[1 + t] = Seconds(*times[t]);
      cells[4] = Fixed(d.C50, 1), cells[5] = Fixed(d.C80, 1), cells[6] = Fixed(d.D50, 2);
      cells[7] = Fixed(d.Ts, 0, 1000.0);
    }
    for (int c = 0; c < kColumnCount; ++c) {
      // The column test comes before the lookup, which keeps the index within the three times.
      const bool flagged = d.Valid && c >= 1 && c <= 3 && times[c - 1]->Flagged;
      // Colour and text are set for every cell, so a red mark from the channel shown before does
      // not stay behind.
      Grid->SetCellColor(r, c, flagged ? kFlagged : -1, false);
      Grid->SetCellText(r, c, cells[c].c_str(), false, c == 0 ? 0 : 2);
    }
  }
  Grid->Draw(true);
}

}  // namespace ui
