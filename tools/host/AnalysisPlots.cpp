// The three pictures of `analyze` on the plug-in's graph.
#include "AnalysisPlots.h"

#include "ResponsePlot.h"

#include "analysis/BandFilters.h"
#include "graph/ZRGraph2D.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace quellin::host {

namespace {

// Draws frequency response, decay and distortion into picture files. Each writer first refuses
// data it cannot draw, then opens a PictureHolder, builds a graph in its window with MakeGraph,
// adds its curves, sets the axis ranges and hands both to Finish, which paints and saves. Data
// sets are addressed by number in the order they were added, so AddDataSet and SetDataSetXY must
// stay in step. The graph is declared after the holder and so is destroyed before the window it
// sits in.
constexpr int kWidth = 760, kHeight = 460;
constexpr uint32_t kDark = 0x191919;  // COLORREF of bands and plot

// Distinct curve colours (COLORREF 0x00BBGGRR) for up to a dozen sets; more repeat them.
constexpr uint32_t kPalette[] = {0x1D1DF0, 0x2FA8FF, 0x33D6F2, 0x4DD67A, 0xC9C93A, 0xF2A13A,
                                 0xF25C8C, 0xC66BD9, 0xB0B0B0, 0x7A7AFF, 0x8CF2C9, 0x3A8CF2};

// Wraps round: index 12 gives the first colour again.
uint32_t PaletteColor(size_t i) { return kPalette[i % (sizeof kPalette / sizeof kPalette[0])]; }

// A graph in the pages' dark look with a title, axis units, a grid and a legend.
std::unique_ptr<graph::ZRGraph2D> MakeGraph(plat::Wnd holder, const std::string& title, const char* xUnit,
                                            const char* yUnit) {
  auto g = std::make_unique<graph::ZRGraph2D>(holder, 0, 0, 0, kWidth, kHeight, "analysis");
  g->SetMargins(20, 24, 26, 22, false);
  g->SetBackgroundColor(kDark, 255, false);
  g->SetBandColor(kDark, 255, false);
  g->SetPlotColor(kDark, 255, false);
  g->SetAxisBands(44, 8, 4, 22, false);
  g->SetGrid(1);
  g->SetLabelText(1, title.c_str(), false);
  g->SetLabelText(3, xUnit, false);
  g->SetLabelAnchor(3, 1, false);
  g->SetLabelText(5, yUnit, false);
  // These label settings suit the two frequency pictures; WriteDecayPicture overrides them for its
  // axis in seconds.
  g->SetXLabelFormat(2, false);
  g->SetXLabelPrecision(0, false);
  g->SetYLabelFormat(0, false);
  g->SetYLabelPrecision(0, false);
  g->ShowLegend(1, false);
  return g;
}

// Call it last, when curves and ranges are set: what is painted here is what Save writes.
bool Finish(PictureHolder& holder, graph::ZRGraph2D& g, const std::string& path, std::string* error) {
  g.PaintFrame(false);
  g.PaintPlotAndAxes(true);
  return holder.Save(path, error);
}

// Always returns false, so a caller can set the reason and leave in one statement; a null error is
// accepted.
bool Fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

}  // namespace

bool WriteResponsePicture(const std::string& path, const analysis::ResponseAnalysis& a, double fs, int smoothing,
                          const std::string& title, std::string* error) {
  const analysis::FrequencyResponse& r = a.Response;
  if (r.Power.size() < 2) return Fail(error, "there is no frequency response to draw");
  PictureHolder holder(kWidth, kHeight);
  if (!holder.Window()) return Fail(error, holder.Why());
  auto g = MakeGraph(holder.Window(), title, "Hz", "dB");
  if (!g->GetWnd()) return Fail(error, "the graph could not be drawn");
  g->SetXLogarithmic(1, 1, false);
  // The bins from 20 Hz up, raw and smoothed.
  std::vector<double> f, raw, smooth;
  // Bin 0 is 0 Hz, which has no place on a logarithmic axis. MagnitudeDb and SmoothedDb are read
  // at the same index, so they need an entry for every bin of Power.
  for (size_t k = 1; k < r.Power.size(); ++k) {
    const double hz = static_cast<double>(k) * r.BinHz;
    if (hz < 20.0) continue;
    f.push_back(hz), raw.push_back(r.MagnitudeDb[k]), smooth.push_back(a.SmoothedDb[k]);
  }
  // Also keeps max_element below from being dereferenced on an empty vector.
  if (f.size() < 2) return Fail(error, "the response is too short for a frequency axis from 20 Hz");
  const int n = static_cast<int>(f.size());
  g->AddDataSet("raw", n, 0x8C8C8C, 170, 0, 1.0f, 0, 0);
  const std::string name = "smoothed 1/" + std::to_string(smoothing) + " octave";
  g->AddDataSet(name.c_str(), n, 0x2FA8FF, 255, 0, 2.0f, 0, 0);
  g->SetDataSetXY(0, f.data(), raw.data(), n, 0, 0, 0);
  g->SetDataSetXY(1, f.data(), smooth.data(), n, 0, 0, 0);
  const double top = *std::max_element(smooth.begin(), smooth.end());
  // Rounds up to a multiple of 10 that leaves at least 5 dB above the peak: a top of 3 dB gives
  // 10, a top of 6 dB gives 20. Only the smoothed curve counts, so a sharp raw peak does not move
  // the scale.
  const double ceiling = 10.0 * std::ceil(top / 10.0 + 0.5);
  g->SetXRange(20.0, fs / 2.0, false);
  g->SetYRange(ceiling - 70.0, ceiling, false);
  return Finish(holder, *g, path, error);
}

bool WriteDecayPicture(const std::string& path, const analysis::ResponseAnalysis& a, const std::string& title,
                       std::string* error) {
  // Decay points into the caller's analysis, which outlives the list, so no curve is copied.
  struct Curve {
    std::string Name;
    const analysis::DecayAnalysis* Decay;
  };
  std::vector<Curve> curves;
  for (const auto& b : a.Bands)
    if (b.Decay.Valid && !b.Decay.CurveDb.empty()) curves.push_back({analysis::BandName(b.Range.Nominal) + " Hz", &b.Decay});
  // Added last on purpose: the loop below recognises the whole band partly by its position.
  if (a.Full.Valid && !a.Full.CurveDb.empty()) curves.push_back({"whole band", &a.Full});
  if (curves.empty()) return Fail(error, "no band has a decay to draw");
  PictureHolder holder(kWidth, kHeight);
  if (!holder.Window()) return Fail(error, holder.Window() ? "" : holder.Why());
  auto g = MakeGraph(holder.Window(), title, "s", "dB");
  if (!g->GetWnd()) return Fail(error, "the graph could not be drawn");
  g->SetXLabelFormat(0, false);
  g->SetXLabelPrecision(1, false);
  g->SetLegendCorner(graph::LegendCorner::BottomLeft, false);  // the decays leave it empty
  double longest = 0.0;
  for (size_t i = 0; i < curves.size(); ++i) {
    const analysis::DecayAnalysis& d = *curves[i].Decay;
    const int n = static_cast<int>(d.CurveDb.size());
    // Being last is not enough, because a band is last when the whole band has no valid decay; the
    // address settles it.
    const bool whole = i + 1 == curves.size() && curves[i].Decay == &a.Full;
    g->AddDataSet(curves[i].Name.c_str(), n, whole ? 0xFFFFFF : PaletteColor(i), 255, 0, whole ? 2.0f : 1.0f, 0, 0);
    // No x values are passed; the points are evenly spaced from 0.0 by CurveStep.
    g->SetDataSetXY(static_cast<int>(i), nullptr, d.CurveDb.data(), n, 0, 0.0, d.CurveStep);
    // The time axis fits the longest curve: 480 points at a step of 0.01 s make 4.8 s.
    longest = std::max(longest, d.CurveStep * n);
  }
  g->SetXRange(0.0, longest, false);
  g->SetYRange(-80.0, 0.0, false);
  return Finish(holder, *g, path, error);
}

bool WriteDistortionPicture(const std::string& path, const analysis::DistortionAnalysis& d, const std::string& title,
                            std::string* error) {
  if (!d.Valid || d.Frequency.size() < 2) return Fail(error, "there is no distortion to draw");
  PictureHolder holder(kWidth, kHeight);
  if (!holder.Window()) return Fail(error, holder.Why());
  auto g = MakeGraph(holder.Window(), title, "Hz", "dB");
  if (!g->GetWnd()) return Fail(error, "the graph could not be drawn");
  g->SetXLogarithmic(1, 1, false);
  int sets = 0;
  // A floor for the running maximum, replaced by any higher curve value.
  double high = -200.0;
  auto add = [&](const std::string& name, const std::vector<double>& ratio, uint32_t color, float width) {
    // The points where the order has a value, in dB relative to the linear response.
    std::vector<double> f, db;
    // A zero linear response makes the ratio infinite or NaN, and zero has no logarithm, so such
    // points are left out. A ratio of 0.01 becomes -40 dB.
    for (size_t i = 0; i < d.Frequency.size(); ++i)
      if (std::isfinite(ratio[i]) && ratio[i] > 0.0) f.push_back(d.Frequency[i]), db.push_back(20.0 * std::log10(ratio[i]));
    if (f.size() < 2) return;
    g->AddDataSet(name.c_str(), static_cast<int>(f.size()), color, 255, 0, width, 0, 0);
    // The number advances only when a set was really added, so an order skipped for having fewer
    // than two points leaves no gap.
    g->SetDataSetXY(sets++, f.data(), db.data(), static_cast<int>(f.size()), 0, 0, 0);
    high = std::max(high, *std::max_element(db.begin(), db.end()));
  };
  add("total", d.Total, 0xFFFFFF, 2.0f);  // under the orders it sums
  for (int m = 2; m <= d.MaxOrder; ++m) {
    std::vector<double> ratio(d.Frequency.size());
    // Harmonic starts at order 2, hence m - 2. Orders are divided by the linear response here,
    // while Total is passed on as a ratio already.
    for (size_t i = 0; i < ratio.size(); ++i) ratio[i] = d.Harmonic[static_cast<size_t>(m - 2)][i] / d.Linear[i];
    add("order " + std::to_string(m), ratio, PaletteColor(static_cast<size_t>(m - 2)), 1.5f);
  }
  if (sets == 0) return Fail(error, "no order has a value to draw");
  // Same rounding as in the response picture: a highest value of -38 dB gives a ceiling of -30, so
  // the axis runs from -110 to -30.
  const double ceiling = 10.0 * std::ceil(high / 10.0 + 0.5);
  g->SetXRange(d.Frequency.front(), d.Frequency.back(), false);
  g->SetYRange(ceiling - 80.0, ceiling, false);
  return Finish(holder, *g, path, error);
}

}  // namespace quellin::host
