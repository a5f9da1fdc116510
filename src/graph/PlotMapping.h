// The mapping from plot units to the pixels of the plot rectangle and back: x grows to the
// right from the rectangle's left edge, y grows upwards from its bottom edge.
#pragma once

#include "platform/Canvas.h"

namespace graph {

struct PlotRect {
  float Left = 0, Top = 0, Width = 0, Height = 0;
  float Right() const { return Left + Width; }
  float Bottom() const { return Top + Height; }
};

class PlotMapping {
 public:
  PlotMapping() = default;
  // A range of zero span maps as if it were one unit wide, so that nothing divides by zero.
  PlotMapping(const PlotRect& plot, double xmin, double xmax, double ymin, double ymax) {
    const double xs = xmax - xmin, ys = ymax - ymin;
    const double sx = plot.Width / (xs != 0.0 ? xs : 1.0);
    const double sy = -plot.Height / (ys != 0.0 ? ys : 1.0);
    toPixel_ = {sx, 0, 0, sy, plot.Left - xmin * sx, plot.Bottom() - ymin * sy};
    toData_ = toPixel_;
    toData_.Invert();
  }

  float PixelX(double x) const { return static_cast<float>(toPixel_.xx * x + toPixel_.x0); }
  float PixelY(double y) const { return static_cast<float>(toPixel_.yy * y + toPixel_.y0); }
  plat::PointF ToPixel(double x, double y) const { return {PixelX(x), PixelY(y)}; }
  double DataX(double px) const { return toData_.xx * px + toData_.x0; }
  double DataY(double py) const { return toData_.yy * py + toData_.y0; }

  // The data-to-pixel matrix and its inverse, as the user drawing hook gets them.
  const plat::Matrix& ToPixelMatrix() const { return toPixel_; }
  const plat::Matrix& ToDataMatrix() const { return toData_; }

 private:
  plat::Matrix toPixel_, toData_;
};

}  // namespace graph
