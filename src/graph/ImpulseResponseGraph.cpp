// Set-up and refresh of the impulse-response graph.
#include "graph/ImpulseResponseGraph.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace graph {

namespace {

constexpr uint32_t kDark = 0x191919;     // COLORREF of bands and plot
constexpr uint32_t kCurve = 0x1D1DF0;    // COLORREF of the response
constexpr int kCurveAlpha = 220;

// The end of the time axis in milliseconds (1 when the rate is not positive).
double AxisEndMs(int irLength, int sampleRate) {
  return sampleRate > 0 ? static_cast<double>(irLength) / sampleRate * 1000.0 : 1.0;
}

}  // namespace

void SetStartMessage(ZRGraph2D& g, const char* text) {
  g.SetMessage(text, "Palatino", 8, 0xFFFFFF, 255, kDark, 190, 1, 1, 1);
  // The plot shows the new text at once, not at its next repaint.
  g.PaintPlot(true);
}

void ShowTimeAxis(ZRGraph2D& g, int irLength, int sampleRate) {
  g.SetXRange(0, AxisEndMs(irLength, sampleRate), false);
  g.RedrawPlotAndAxes();
}

void SetUpImpulseResponseGraph(ZRGraph2D& g, int irLength, int sampleRate, double fullScale) {
  g.SetMargins(0, 32, 21, 0, false);
  g.SetBackgroundColor(kDark, 255, false);
  g.SetBandColor(kDark, 255, false);
  g.SetPlotColor(kDark, 255, false);
  g.SetAxisBands(52, 20, 6, 27, false);
  g.SetGrid(1);
  SetStartMessage(g, "Press the host's play button to start identification");
  g.ShowMessage(1);
  g.SetNoSmoothing(1);
  g.SetLabelFont(1, nullptr, 8, false);
  g.SetLabelAlignment(1, 1, 1, 0, false);
  g.SetLabelText(1, "Real Time Quellin", false);
  g.SetLabelFont(3, nullptr, 8, false);
  g.SetLabelAnchor(3, 3, false);
  g.SetLabelText(3, "ms", false);
  g.SetReadoutPrecision(2, 2);  // samples lie 0.02 ms apart at 48 kHz
  g.SetXRange(0, AxisEndMs(irLength, sampleRate), false);
  g.SetYRange(-fullScale, fullScale, true);
  g.PaintFrame(true);  // the labels set above, on screen as well
}

void AddResponseSet(ZRGraph2D& g, const char* name, int points) {
  g.AddDataSet(name, points, kCurve, kCurveAlpha, 0, 1.0f, 5, 0);
}

double SymmetricExtent(const double* samples, int n) {
  if (!samples || n <= 0) return 1.0;
  const auto [lo, hi] = std::minmax_element(samples, samples + n);
  const double m = std::max(std::fabs(*lo), std::fabs(*hi));
  return m == 0.0 || !std::isfinite(m) ? 1.0 : m;
}

void StartImpulseResponseSet(ZRGraph2D& g, int irLength, int sampleRate, double fullScale) {
  g.RemoveAllDataSets();
  const int n = std::max(0, irLength);
  AddResponseSet(g, "IR", n);
  if (n == 0) return;
  if (sampleRate > 0) {
    g.SetDataSetXY(0, nullptr, nullptr, n, 0, 0.0, 1000.0 / sampleRate);
  } else {
    // No time scale: all points at 0 but the last, at 1.
    std::vector<double> x(static_cast<size_t>(n), 0.0);
    x.back() = 1.0;
    g.SetDataSetXY(0, x.data(), nullptr, n, 0, 0.0, 0.0);
  }
  const ZRGraph2DData* set = g.GetDataSet(0);
  g.SetXRange(0, set->DataX.back(), false);
  g.SetYRange(-fullScale, fullScale, false);
}

AxisSpan ResponseYRange(const double* values, int n, bool decibels) {
  if (!decibels) {
    const double m = SymmetricExtent(values, n);
    return {-m, m};
  }
  double peak = kResponseFloorDb;
  for (int i = 0; values && i < n; ++i)
    if (std::isfinite(values[i])) peak = std::max(peak, values[i]);
  return {kResponseFloorDb, peak <= 0.0 ? 0.0 : std::ceil(peak / 10.0) * 10.0};
}

void ShowResponse(ZRGraph2D& g, const double* values, int irLength, int sampleRate, bool decibels) {
  if (!values || irLength <= 0) return;
  g.SetDataSetY(0, values, irLength, 0);
  const AxisSpan y = ResponseYRange(values, irLength, decibels);
  g.SetYRange(y.Lo, y.Hi, false);
  g.SetXRange(0, AxisEndMs(irLength, sampleRate), false);
  g.RedrawPlotAndAxes();
}

void ShowImpulseResponse(ZRGraph2D& g, const double* samples, int irLength, int sampleRate) {
  ShowResponse(g, samples, irLength, sampleRate, false);
}

void SetResponseScale(ZRGraph2D& g, bool decibels, bool redraw) {
  g.SetYLabelFormat(decibels ? FormatFixed : FormatSiPrefix, false);
  g.SetYLabelPrecision(decibels ? 0 : 2, false);
  g.SetReadoutPrecision(2, decibels ? 1 : 2);
  // The left band has no room: the unit sits in the right one, beside the plot's middle.
  g.SetLabelFont(5, nullptr, 8, false);
  g.SetLabelAnchor(5, 3, false);
  g.SetLabelAlignment(5, 1, 1, 0, false);
  g.SetLabelText(5, decibels ? "dB" : "", false);
  g.ResetView(false, true, false);
  g.PaintFrame(redraw);
  if (redraw) g.RedrawPlotAndAxes();
}

}  // namespace graph
