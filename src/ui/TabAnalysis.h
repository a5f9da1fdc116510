// Page 3, "Analysis": a view of the last responses of the Identification or Offline page, not a
// mode of its own. For the selected channel it shows the frequency response (log frequency, dB,
// smoothed by the chosen fraction of an octave over the raw curve), the decay curves of the
// octave bands, and a table of T30, T20, EDT, C50, C80, D50 and Ts per band with flagged values
// marked. The analysis runs on the page's worker; the window thread only hands responses over
// and shows results.
#pragma once

#include "graph/ZRGraph2D.h"
#include "ui/AnalysisWorker.h"
#include "ui/TabPage.h"
#include "widgets/GridWindow.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

// What the page analyses: the responses of one page's channels, 1.0 = full scale.
struct AnalysisSource {
  std::string From;  // "Identification" or "Offline"
  double SampleRate = 0;
  std::vector<std::vector<double>> Channels;
};

enum AnalysisCaption : int { CaptionAnalysisStatus = 1, CaptionAnalysisExport };

// Posted by the worker to the page when a result is ready.
constexpr uint32_t kMsgAnalysisReady = plat::MsgApp + 0x131;

class TabAnalysis : public TabPage {
 public:
  TabAnalysis(PlugIn& plugin, plat::Wnd parent, const WindowFlags& flags);
  ~TabAnalysis() override;

  void Refresh() override;
  void SettingChanged(int32_t) override {}

  // Takes new responses to analyse (earlier results are dropped) and starts on the selected
  // channel.
  void Analyse(AnalysisSource source);
  // The smoothing, 1/N octave (N of 1, 3, 6, 12, 24, 48).
  void SetSmoothing(int fraction);
  int Smoothing() const { return Fraction; }

  // What is shown: the analysis of the selected channel (null while it is computed or when
  // there is nothing to analyse) and the page's parts.
  const analysis::ResponseAnalysis* Shown() const;
  bool Working() const { return Worker && Worker->Busy(); }
  const AnalysisSource& Source() const { return Responses; }
  graph::ZRGraph2D& ResponseGraph() { return *Response; }
  graph::ZRGraph2D& DecayGraph() { return *Decay; }
  widgets::GridWindow& Table() { return *Grid; }
  std::string Status() const { return CaptionText(CaptionAnalysisStatus); }
  // "Export": asks where, analyses every channel and writes the table as CSV at that path and
  // the table with the curves as JSON beside it (the same name ending in .json).
  void ExportClicked();
  // The export to `csvPath` without the dialog.
  void ExportTo(const std::string& csvPath);

  intptr_t OnAppMessage(plat::Wnd wnd, uint32_t msg, intptr_t wParam, intptr_t lParam) override;

 protected:
  void OnChosen(ValueControl& control, int value) override;
  void OnChannelSelected() override;
  void OnCaptionClicked(int key) override;

 private:
  void RequestSelected();
  void ShowSelected();
  void ShowResponse(const analysis::ResponseAnalysis& a);
  void ShowDecays(const analysis::ResponseAnalysis& a);
  void ShowTable(const analysis::ResponseAnalysis* a);
  void Request(size_t channel);
  void WriteExport();

  AnalysisSource Responses;
  std::vector<std::optional<analysis::ResponseAnalysis>> Results;  // per channel
  std::vector<bool> Requested;                                      // per channel, of this generation
  std::string ExportPath;  // the CSV an export waits to write, empty for none
  int Fraction = 6;
  int Generation = 0;  // tags the worker's results: those of older responses are dropped
  std::unique_ptr<graph::ZRGraph2D> Response, Decay;
  std::unique_ptr<widgets::GridWindow> Grid;
  std::unique_ptr<AnalysisWorker> Worker;
};

}  // namespace ui
