// Tick placement and label texts of the graph's axes.
#include "graph/AxisTicks.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace graph {

namespace {

// More ticks than this never come out of a sane range; it bounds what a degenerate one (huge
// or non-finite values) could make the arrays grow to.
constexpr int kMaxTicks = 4096;

// Rounding slack for the decade arithmetic: 10^log10(20) is 20.000000000000004, which must
// still count as the multiple 2 of its decade.
constexpr double kSlack = 1e-9;

void Grow(std::vector<double>& v, int n) {
  if (static_cast<int>(v.size()) < n) v.resize(static_cast<size_t>(n));
}

void SetMajorCount(TickList& t, int n) {
  Grow(t.MajorValues, n);
  Grow(t.MajorPositions, n);
  t.MajorCount = n;
}

void Clear(TickList& t) {
  t.MajorCount = 0;
  t.MinorCount = 0;
}

}  // namespace

double LogPosition(double value) { return std::log10(std::fabs(value) + 1e-20); }

void ComputeLinearTicks(double min, double max, int lengthPx, TickList& t) {
  Clear(t);
  const double span = std::fabs(max - min);
  if (!std::isfinite(min) || !std::isfinite(max)) return;
  const double d = span == 0.0 ? 1.0 : std::pow(10.0, std::floor(std::log10(span)));
  double first = std::ceil(min / d) * d;
  const double last = std::floor(max / d) * d;
  const double count = std::trunc((0.01 * d + last - first) / d) + 1.0;
  if (!std::isfinite(count)) return;
  int n = static_cast<int>(std::clamp(count, -1.0 * kMaxTicks, 1.0 * kMaxTicks));
  double step = d;
  const bool halved = n <= 3;
  if (halved) {
    n = 2 * n + 1;
    step = d / 2;
    first -= d / 2;
  }
  if (n <= 0) return;
  SetMajorCount(t, n);
  for (int i = 0; i < n; ++i) {
    t.MajorValues[static_cast<size_t>(i)] = first + i * step;
    t.MajorPositions[static_cast<size_t>(i)] = t.MajorValues[static_cast<size_t>(i)];
  }

  int perInterval = halved ? 1 : 3;
  double fraction = halved ? 0.5 : 0.25;
  int minors = (n + 1) * perInterval;
  if (lengthPx / minors < 5) {
    if (halved) {
      perInterval = 0;
    } else {
      perInterval = 1;
      fraction = 0.5;
    }
    minors = (n + 1) * perInterval;
  }
  Grow(t.MinorValues, minors);
  t.MinorCount = minors;
  int k = 0;
  for (int j = 1; j <= perInterval; ++j) t.MinorValues[static_cast<size_t>(k++)] = first - step + j * fraction * step;
  for (int i = 0; i < n; ++i)
    for (int j = 1; j <= perInterval; ++j)
      t.MinorValues[static_cast<size_t>(k++)] = t.MajorValues[static_cast<size_t>(i)] + j * fraction * step;
}

void ComputeLogTicks(double a, double b, TickList& t) {
  Clear(t);
  if (!std::isfinite(a) || !std::isfinite(b)) return;
  const double fa = std::floor(a), fb = std::floor(b);
  const double first = std::pow(10.0, fa) * std::ceil(std::pow(10.0, a) / std::pow(10.0, fa) - kSlack);
  const double last = std::pow(10.0, fb) * std::floor(std::pow(10.0, b) / std::pow(10.0, fb) + kSlack);
  // Ranges beyond what a double holds as a power of ten give no ticks.
  if (!(first > 0) || !(last > 0) || !std::isfinite(first) || !std::isfinite(last)) return;
  if (!(first < last)) {
    SetMajorCount(t, 1);
    t.MajorValues[0] = last;
    t.MajorPositions[0] = LogPosition(last);
    return;
  }
  // Walk k * 10^e from the leading digit of first to that of last.
  int e = static_cast<int>(std::floor(std::log10(first) + kSlack));
  int k = static_cast<int>(std::lround(first / std::pow(10.0, e)));
  const int eLast = static_cast<int>(std::floor(std::log10(last) + kSlack));
  const int kLast = static_cast<int>(std::lround(last / std::pow(10.0, eLast)));
  if (k >= 10) k = 1, ++e;
  int n = 0;
  for (int ee = e, kk = k; (ee < eLast || (ee == eLast && kk <= kLast)) && n < kMaxTicks; ++n) {
    if (++kk > 9) kk = 1, ++ee;
  }
  SetMajorCount(t, n);
  for (int i = 0; i < n; ++i) {
    const double v = k * std::pow(10.0, e);
    t.MajorValues[static_cast<size_t>(i)] = v;
    t.MajorPositions[static_cast<size_t>(i)] = LogPosition(v);
    if (++k > 9) k = 1, ++e;
  }
}

void ComputeTicks(double min, double max, int lengthPx, bool logarithmic, TickList& ticks) {
  if (logarithmic) ComputeLogTicks(min, max, ticks);
  else ComputeLinearTicks(min, max, lengthPx, ticks);
}

// ---------------------------------------------------------------- label texts

namespace {

__attribute__((format(printf, 1, 2))) std::string Print(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return n < 0 ? std::string() : std::string(text, std::min<size_t>(static_cast<size_t>(n), sizeof text - 1));
}

// F(N): the value with N decimals.
std::string Fixed(double v, int n) { return Print("%.*f", n, v); }

// Seconds as two digits, then the decimals of their fraction alone (".4" for 0.4 at one
// decimal, nothing at none).
std::string Seconds(double s, int n) {
  const double whole = std::floor(s);
  std::string fraction;
  if (n > 0) {
    const std::string f = Fixed(s - whole, n);
    const size_t point = f.find('.');
    if (point != std::string::npos) fraction = f.substr(point);
  }
  return Print(whole < 10 ? "0%.0f%s" : "%.0f%s", whole, fraction.c_str());
}

std::string Field(double v) { return Print(v < 10 ? "0%.0f:" : "%.0f:", v); }

// Rounds to N decimals first, so that a fraction that rounds up (59.96 s at one decimal)
// carries into the seconds instead of reading ".0" on the old second.
double RoundTo(double v, int n) {
  const double scale = std::pow(10.0, std::min(n, 15));
  const double r = std::round(v * scale) / scale;
  return std::isfinite(r) ? r : v;
}

int Exponent(double v) {
  return v == 0.0 || !std::isfinite(v) ? 0 : static_cast<int>(std::floor(std::log10(std::fabs(v))));
}

std::string Label(double value, int n, int format) {
  switch (format) {
    case FormatScientific: {
      const int e = Exponent(value);
      const std::string mantissa = Fixed(value / std::pow(10.0, e), n);
      return e != 0 ? Print("%sE%d", mantissa.c_str(), e) : mantissa;
    }
    case FormatSiPrefix: {
      static const char kPrefix[] = "yzafpnum kMGTPEZY";
      const int e = Exponent(value);
      int p = e >= 0 ? static_cast<int>(std::floor(e / 3.0)) * 3 : static_cast<int>(std::ceil(e / 3.0)) * 3;
      p = std::clamp(p, -24, 24);
      const std::string mantissa = Fixed(value / std::pow(10.0, p), n);
      return p != 0 ? Print("%s%c", mantissa.c_str(), kPrefix[(p + 24) / 3]) : mantissa;
    }
    case FormatMinSec: {
      const double v = RoundTo(value, n);
      const double m = std::floor(v / 60);
      return Field(m) + Seconds(v - 60 * m, n);
    }
    case FormatHourMinSec: {
      const double a = RoundTo(std::fabs(value), n);
      const double h = std::floor(a / 3600);
      const double m = std::floor((a - 3600 * h) / 60);
      return (value < 0 ? "-" : "") + Field(h) + Field(m) + Seconds(a - 3600 * h - 60 * m, n);
    }
    case FormatDecibel:
      return value == 0.0 ? std::string("- inf") : Fixed(20.0 * std::log10(std::fabs(value)), n);
    default:
      return Fixed(value, n);
  }
}

}  // namespace

int FormatLabel(double value, char* out, int precision, int format) {
  if (!out) return 0;
  const std::string text = Label(value, std::clamp(precision, 0, kMaxLabelPrecision), format);
  const size_t n = std::min<size_t>(text.size(), kLabelTextRoom - 1);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
  return static_cast<int>(n);
}

bool XLabelPlacer::Place(float left, float right) {
  // A label at no real place (an overflowing mapping) is not drawn.
  if (!std::isfinite(left) || !std::isfinite(right) || std::fabs(left) > 1e15f || std::fabs(right) > 1e15f)
    return false;
  if (static_cast<long long>(std::floor(left)) <= lastRight_) return false;
  lastRight_ = static_cast<long long>(std::ceil(right));
  return true;
}

int XLabelGap(int size) {
  const int gap = (size + 1) / 2;
  return gap < 3 ? 2 : gap;
}

}  // namespace graph
