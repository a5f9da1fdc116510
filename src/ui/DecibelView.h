// The "dB" switch of the identification pages: with it on, a page's graph shows the selected
// channel's response as its energy-time curve in dB re full scale, down to a floor of -120 dB,
// instead of its amplitude.
#pragma once

#include <vector>

namespace graph {
class ZRGraph2D;
}

namespace ui {

// Where the pages put the box (13 x 13) and its label "dB" to its right, below the channel
// buttons.
constexpr int kDecibelBoxX = 549, kDecibelBoxY = 215;

// The energy-time curve of n samples of a response in units where fullScale is full scale: per
// sample, dB re full scale of the squared analytic envelope, never below the floor.
void EnergyTimeCurveDb(const double* samples, int n, double fullScale, std::vector<double>& out);

class DecibelView {
 public:
  bool On() const { return On_; }
  // Switches the view and the graph's y axis (its zoom goes with the old scale), to the floor
  // .. 0 dB or to -fullScale .. fullScale until a response is shown.
  void Set(bool on, graph::ZRGraph2D& g, double fullScale);
  // What the graph shows of the samples: their energy-time curve when on (kept here until the
  // next call, and computed again only when the samples or the scale changed), else the samples
  // themselves.
  const double* Values(const double* samples, int n, double fullScale);

 private:
  bool On_ = false;
  std::vector<double> Curve;
  std::vector<double> From;  // the samples the curve was computed from
  double FromScale = 0;
};

}  // namespace ui
