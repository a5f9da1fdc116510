// The whole analysis of one impulse response: the decay parameters in every band the rate allows
// and over the whole band, and the frequency response with its smoothed copy.
#pragma once

#include "analysis/BandFilters.h"
#include "analysis/Decay.h"
#include "analysis/FrequencyResponse.h"

#include <vector>

namespace analysis {

struct AnalysisOptions {
  BandKind Bands = BandKind::Octave;
  int Smoothing = 6;  // 1/N octave
  DecayOptions Decay;
};

struct BandDecay {
  Band Range;
  DecayAnalysis Decay;
};

struct ResponseAnalysis {
  std::vector<BandDecay> Bands;
  DecayAnalysis Full;              // the unfiltered response
  FrequencyResponse Response;
  std::vector<double> SmoothedDb;  // the smoothed magnitude per bin
  // Bands (the whole band included) whose decay could be analysed.
  int AnalysedBands() const;
};

// x: n samples at the rate, 1.0 = full scale. Every band shares the whole response's start.
ResponseAnalysis AnalyzeResponse(const double* x, long n, double sampleRate, const AnalysisOptions& options);

// The same for responses of one rate one after another: the band filters and their work array
// are made once.
class ResponseAnalyzer {
 public:
  ResponseAnalyzer(double sampleRate, const AnalysisOptions& options);
  ResponseAnalysis Analyze(const double* x, long n);

 private:
  double Rate_;
  AnalysisOptions Options_;
  BandFilterBank Bank_;
};

}  // namespace analysis
