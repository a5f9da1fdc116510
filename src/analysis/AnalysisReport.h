// The analysis of responses as text: a CSV table with one row per channel and band, and a JSON
// document holding the same with the curves (the frequency response on a grid of 48 points per
// octave from 20 Hz, each band's decay curve, and the harmonic distortion where there is one).
// Pure formatting: writing the text is the caller's.
#pragma once

#include "analysis/Analysis.h"
#include "analysis/Distortion.h"

#include <string>
#include <vector>

namespace analysis {

struct ChannelReport {
  std::string Name;                                // "1", "ch0", ...
  const ResponseAnalysis* Analysis = nullptr;      // channels without one are left out
  const DistortionAnalysis* Distortion = nullptr;  // optional
};

struct ReportHeader {
  std::string File;  // what was analysed
  int SampleRate = 0;
  bool Third = false;  // one-third-octave bands (else octaves)
  int Smoothing = 6;   // 1/N octave
};

// The rows of a table: every band by its name, then "full" for the whole band.
struct ReportRow {
  std::string Band;
  const DecayAnalysis* Decay;
};
std::vector<ReportRow> ReportRows(const ResponseAnalysis& a);

// A number as the CSV and JSON carry it ("%.6g"); empty (CSV) or null (JSON) when not finite.
std::string ReportNumber(double v);

std::string AnalysisCsv(const std::vector<ChannelReport>& channels);
std::string AnalysisJson(const ReportHeader& header, const std::vector<ChannelReport>& channels);

}  // namespace analysis
