// Where an axis puts its ticks and how its tick labels read: pure functions of the range, the
// axis length in pixels and the label format, tested without any window.
//
// Linear axes step by the decade of their span (halved when that gives three ticks or fewer)
// with quarter- or half-step minor ticks while those stay at least 5 pixels apart; logarithmic
// axes tick at every k * 10^e, k = 1..9, and have no minor ticks.
#pragma once

#include <vector>

namespace graph {

// One axis's ticks. The arrays only grow: a smaller list reuses them and the counts say how
// much of each is in use.
struct TickList {
  int MajorCount = 0;
  int MinorCount = 0;
  std::vector<double> MajorValues;     // data units
  std::vector<double> MajorPositions;  // plot units (log10 of the value on a logarithmic axis)
  std::vector<double> MinorValues;     // data units = plot units (linear axes only)
};

// Fills `ticks` for the plot-unit range min..max on an axis `lengthPx` pixels long.
void ComputeLinearTicks(double min, double max, int lengthPx, TickList& ticks);
// Fills `ticks` for the plot-unit range a..b (log10 of the data range).
void ComputeLogTicks(double a, double b, TickList& ticks);
void ComputeTicks(double min, double max, int lengthPx, bool logarithmic, TickList& ticks);

// The plot unit of a data value on a logarithmic axis.
double LogPosition(double value);

// Label formats.
enum LabelFormat : int {
  FormatFixed = 0,       // F(N)
  FormatScientific = 1,  // mantissa F(N), then "E<exponent>" unless it is 0
  FormatSiPrefix = 2,    // mantissa F(N), then the SI prefix letter of the power of 1000
  FormatMinSec = 3,      // mm:ss and the fraction
  FormatHourMinSec = 4,  // hh:mm:ss and the fraction, "-" in front for negative values
  FormatDecibel = 5,     // 20 log10 |v| as F(N), "- inf" for 0
};

constexpr int kLabelTextRoom = 256;  // a label holds at most 255 characters
constexpr int kMaxLabelPrecision = 20;

// Writes the label of `value` into `out` (kLabelTextRoom bytes) and returns its length. The
// precision is taken within 0..20; an unknown format reads as fixed point.
int FormatLabel(double value, char* out, int precision, int format);

// x tick labels never overlap: walking from left to right, a label is drawn only when the
// floor of its left edge lies right of the ceiling of the last drawn label's right edge.
class XLabelPlacer {
 public:
  // Whether a label spanning left..right is drawn; a drawn label becomes the last one.
  bool Place(float left, float right);

 private:
  long long lastRight_ = 0;
};

// The gap between an x tick label and its axis band's inner edge, for a font of `size` points.
int XLabelGap(int size);

}  // namespace graph
