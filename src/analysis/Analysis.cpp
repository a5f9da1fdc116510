// The analysis of one response, band by band.
#include "analysis/Analysis.h"

#include <utility>

namespace analysis {

int ResponseAnalysis::AnalysedBands() const {
  int count = Full.Valid ? 1 : 0;
  for (const BandDecay& b : Bands) count += b.Decay.Valid ? 1 : 0;
  return count;
}

ResponseAnalysis AnalyzeResponse(const double* x, long n, double fs, const AnalysisOptions& options) {
  return ResponseAnalyzer(fs, options).Analyze(x, n);
}

ResponseAnalyzer::ResponseAnalyzer(double fs, const AnalysisOptions& options)
    : Rate_(fs), Options_(options), Bank_(options.Bands, fs) {}

ResponseAnalysis ResponseAnalyzer::Analyze(const double* x, long n) {
  ResponseAnalysis r;
  const double fs = Rate_;
  const AnalysisOptions& options = Options_;
  // Input that cannot be analysed gives a result without bands. The negated comparison also turns
  // away a rate that is NaN.
  if (!x || n < 2 || !(fs > 0.0)) return r;
  r.Full = AnalyzeDecay(x, n, fs, options.Decay);
  const long onset = r.Full.Valid ? r.Full.Onset : -1;
  BandFilterBank& bank = Bank_;
  std::vector<std::vector<double>> filtered = bank.Apply(x, n);
  for (size_t b = 0; b < bank.Bands().size(); ++b) {
    BandDecay band;
    band.Range = bank.Bands()[b];
    // Given a negative onset, AnalyzeDecay would search the band for a start of its own, so
    // without a valid full decay the band is listed with its range alone. The samples are moved in
    // because AnalyzeDecay squares and shortens them in their own storage; filtered[b] is not read
    // again.
    if (onset >= 0) band.Decay = AnalyzeDecay(std::move(filtered[b]), fs, options.Decay, onset);
    r.Bands.push_back(std::move(band));
  }
  r.Response = ComputeFrequencyResponse(x, n, fs);
  const std::vector<double> smoothed = SmoothPower(r.Response.Power, options.Smoothing);
  r.SmoothedDb.reserve(smoothed.size());
  for (double p : smoothed) r.SmoothedDb.push_back(PowerDb(p));
  return r;
}

}  // namespace analysis
