// The decay of a response and the room-acoustic parameters read from it.
//
// From the start of the response (the first sample within 20 dB of its largest squared value)
// the squared response is integrated backwards (Schroeder). With the truncation on, Lundeby's
// iterative method first finds the noise floor and the point where the decay meets it; the
// integration starts there, and the energy the decay would still have carried beyond that point
// (its late slope continued) is added back. Reverberation times are least-squares fits of the
// decay curve in dB: EDT over 0 to -10 dB, T20 over -5 to -25 dB, T30 over -5 to -35 dB, each
// scaled to 60 dB of decay.
#pragma once

#include <cstddef>
#include <vector>

namespace analysis {

// A reverberation time with the correlation coefficient of its fit. Flagged when the decay range
// does not hold the fit's span with 10 dB to spare above the noise (EDT 20 dB, T20 35 dB, T30
// 45 dB), when the curve does not reach the span's end, or when |r| is below 0.98. Seconds is NaN
// when no fit could be made.
struct DecayTime {
  double Seconds = 0;
  double Correlation = 0;
  bool Flagged = true;
};

struct DecayOptions {
  bool Truncate = true;  // Lundeby's truncation and the energy correction; off: integrate it all
};

struct DecayAnalysis {
  bool Valid = false;       // the response has energy and a start
  long Onset = 0;           // sample index of the start
  long Truncation = 0;      // sample index where the integration starts (the end without truncation)
  double TruncationSeconds = 0;  // from the start
  double NoiseDb = 0;       // mean square of the noise floor, dB relative to full scale squared
  double RangeDb = 0;       // the decay range: peak of the smoothed squared response above the noise
  double CorrectionShare = 0;  // the added energy as a share of the total
  DecayTime Edt, T20, T30;
  double Curvature = 0;     // 100 (T30 / T20 - 1), per cent
  double C50 = 0, C80 = 0;  // dB
  double D50 = 0;
  double Ts = 0;            // centre time, seconds
  // The decay curve in dB (0 at the start) from the start to the truncation, one value every
  // CurveStep seconds (about a millisecond; the fits read it on a grid of 8000 points a second).
  std::vector<double> CurveDb;
  double CurveStep = 0;
};

// `onset` below 0: found from x itself; otherwise that sample is the start (the bands of one
// response share the broadband response's start).
DecayAnalysis AnalyzeDecay(const double* x, long n, double sampleRate, const DecayOptions& options = {},
                           long onset = -1);
// The same on a response the caller gives away: its storage is reused.
DecayAnalysis AnalyzeDecay(std::vector<double>&& x, double sampleRate, const DecayOptions& options = {},
                           long onset = -1);

// The first sample whose square is within 20 dB of the largest; -1 when x is all zeros.
long DecayOnset(const double* x, long n);

// Least-squares line through y[i] = curve value at time i / rate for the values between hiDb and
// loDb (the first sample at or below hiDb up to the last at or above loDb).
struct LineFit {
  double Slope = 0;      // dB per second
  double Intercept = 0;  // dB at time 0
  double Correlation = 0;
  long Points = 0;
};
LineFit FitDecay(const std::vector<double>& curveDb, double sampleRate, double hiDb, double loDb);

}  // namespace analysis
