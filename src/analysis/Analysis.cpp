// The analysis of one response, band by band.
#include "analysis/Analysis.h"

namespace analysis {

int ResponseAnalysis::AnalysedBands() const {
  int count = Full.Valid ? 1 : 0;
  for (const BandDecay& b : Bands) count += b.Decay.Valid ? 1 : 0;
  return count;
}

ResponseAnalysis AnalyzeResponse(const double* x, long n, double fs, const AnalysisOptions& options) {
  ResponseAnalysis r;
  if (!x || n < 2 || !(fs > 0.0)) return r;
  r.Full = AnalyzeDecay(x, n, fs, options.Decay);
  const long onset = r.Full.Valid ? r.Full.Onset : -1;
  const BandFilterBank bank(options.Bands, fs);
  const std::vector<std::vector<double>> filtered = bank.Apply(x, n);
  for (size_t b = 0; b < bank.Bands().size(); ++b) {
    BandDecay band;
    band.Range = bank.Bands()[b];
    if (onset >= 0) band.Decay = AnalyzeDecay(filtered[b].data(), n, fs, options.Decay, onset);
    r.Bands.push_back(std::move(band));
  }
  r.Response = ComputeFrequencyResponse(x, n, fs);
  const std::vector<double> smoothed = SmoothPower(r.Response.Power, options.Smoothing);
  r.SmoothedDb.reserve(smoothed.size());
  for (double p : smoothed) r.SmoothedDb.push_back(PowerDb(p));
  return r;
}

}  // namespace analysis
