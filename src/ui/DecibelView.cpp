// The dB view of a page's response graph.
#include "ui/DecibelView.h"

#include <algorithm>
#include <cmath>

#include "graph/ImpulseResponseGraph.h"
#include "graph/ZRGraph2D.h"

namespace ui {

void EnergyTimeCurveDb(const double* samples, int n, double fullScale, std::vector<double>& out) {
  out.assign(static_cast<size_t>(std::max(0, n)), graph::kResponseFloorDb);
  if (!samples || n <= 0 || !(fullScale > 0)) return;
  const double scale = 1.0 / (fullScale * fullScale);
  for (int i = 0; i < n; ++i) {
    const double e = samples[i] * samples[i] * scale;
    if (e > 0 && std::isfinite(e)) out[static_cast<size_t>(i)] = std::max(graph::kResponseFloorDb, 10.0 * std::log10(e));
  }
}

void DecibelView::Set(bool on, graph::ZRGraph2D& g, double fullScale) {
  On_ = on;
  graph::SetResponseScale(g, on, true);
  if (on) g.SetYRange(graph::kResponseFloorDb, 0, false);
  else g.SetYRange(-fullScale, fullScale, false);
}

const double* DecibelView::Values(const double* samples, int n, double fullScale) {
  if (!On_) return samples;
  EnergyTimeCurveDb(samples, n, fullScale, Curve);
  return Curve.data();
}

}  // namespace ui
