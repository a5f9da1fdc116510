// The dB view of a page's response graph.
#include "ui/DecibelView.h"

#include <algorithm>
#include <cmath>

#include "analysis/FrequencyResponse.h"
#include "graph/ImpulseResponseGraph.h"
#include "graph/ZRGraph2D.h"

namespace ui {

// Turns a response into a dB curve for the graph and caches it between refreshes. Set switches the
// graph's scale, and Values then returns either the caller's samples or the cached curve. Input
// that cannot be used gives a curve lying wholly on the floor.
void EnergyTimeCurveDb(const double* samples, int n, double fullScale, std::vector<double>& out) {
  out.assign(static_cast<size_t>(std::max(0, n)), graph::kResponseFloorDb);
  if (!samples || n <= 0 || !(fullScale > 0) || !std::isfinite(fullScale)) return;
  std::vector<double> unit(samples, samples + n);
  for (double& v : unit) v = std::isfinite(v) ? v / fullScale : 0.0;
  const std::vector<double> etc = analysis::EnergyTimeCurve(unit.data(), n);
  // Silence can give minus infinity, which is not finite and so leaves the floor value already in
  // out.
  for (size_t i = 0; i < etc.size() && i < out.size(); ++i)
    if (std::isfinite(etc[i])) out[i] = std::max(graph::kResponseFloorDb, etc[i]);
}

void DecibelView::Set(bool on, graph::ZRGraph2D& g, double fullScale) {
  On_ = on;
  graph::SetResponseScale(g, on, true);
  if (on) g.SetYRange(graph::kResponseFloorDb, 0, false);
  else g.SetYRange(-fullScale, fullScale, false);
}

const double* DecibelView::Values(const double* samples, int n, double fullScale) {
  if (!On_) return samples;
  // The pages refresh every 120 ms whether or not the response changed.
  const size_t count = static_cast<size_t>(std::max(0, n));
  // The samples are compared by value, not by pointer, because a page may reuse its buffer. A NaN
  // sample never compares equal, so such a response is computed anew each time.
  if (samples && count == From.size() && fullScale == FromScale && Curve.size() == count &&
      std::equal(From.begin(), From.end(), samples))
    return Curve.data();
  EnergyTimeCurveDb(samples, n, fullScale, Curve);
  From.assign(samples, samples + (samples ? count : 0));
  FromScale = fullScale;
  return Curve.data();
}

}  // namespace ui
