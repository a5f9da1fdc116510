// The analysis of an 8-channel, 2-second response at 48 kHz, in octave and in third-octave bands:
// band filters forward and backward, decay with Lundeby's truncation, the parameters, and the
// frequency response with its smoothing (bench/analysis_numpy.py times NumPy/SciPy doing the
// same on the same data).
//
// The responses come from QUELLIN_ANALYSIS_DATA (channels after one another, 64-bit floats,
// QUELLIN_ANALYSIS_CHANNELS of them, 8 by default) when it is set, else they are made here. With
// QUELLIN_ANALYSIS_OUT set, the T30 of every channel and band is written there (one line each).
#include "analysis/Analysis.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr double kRate = 48000;

std::vector<std::vector<double>> Responses() {
  std::vector<std::vector<double>> r;
  const char* path = std::getenv("QUELLIN_ANALYSIS_DATA");
  const char* count = std::getenv("QUELLIN_ANALYSIS_CHANNELS");
  const int channels = count ? std::atoi(count) : 8;
  if (path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    const size_t doubles = static_cast<size_t>(in.tellg()) / 8;
    in.seekg(0);
    std::vector<double> all(doubles);
    in.read(reinterpret_cast<char*>(all.data()), static_cast<std::streamsize>(8 * doubles));
    const size_t n = doubles / static_cast<size_t>(channels);
    for (int c = 0; c < channels; ++c) r.emplace_back(all.begin() + static_cast<long>(c * n), all.begin() + static_cast<long>((c + 1) * n));
    return r;
  }
  std::mt19937_64 rng(1);
  std::normal_distribution<double> g;
  for (int c = 0; c < channels; ++c) {
    std::vector<double> x(static_cast<size_t>(2 * kRate));
    const double T = 0.6 + 0.15 * c;
    for (size_t i = 0; i < x.size(); ++i)
      x[i] = std::exp(-3.0 * std::log(10.0) * static_cast<double>(i) / kRate / T) * g(rng) * 0.1 + 3e-5 * g(rng);
    x[48] += 1.0;
    r.push_back(std::move(x));
  }
  return r;
}

const std::vector<std::vector<double>>& Data() {
  static const auto data = Responses();
  return data;
}

void BM_Analysis(benchmark::State& state) {
  analysis::AnalysisOptions o;
  o.Bands = state.range(0) ? analysis::BandKind::Third : analysis::BandKind::Octave;
  std::vector<analysis::ResponseAnalysis> results;
  for (auto _ : state) {
    results.clear();
    analysis::ResponseAnalyzer analyzer(kRate, o);
    for (const auto& x : Data()) results.push_back(analyzer.Analyze(x.data(), static_cast<long>(x.size())));
    benchmark::DoNotOptimize(results.data());
  }
  state.SetLabel(state.range(0) ? "third" : "octave");
  if (const char* out = std::getenv("QUELLIN_ANALYSIS_OUT")) {
    std::ofstream f(std::string(out) + (state.range(0) ? ".third" : ".octave"));
    for (size_t c = 0; c < results.size(); ++c)
      for (const auto& b : results[c].Bands) f << c << " " << b.Range.Nominal << " " << b.Decay.T30.Seconds << "\n";
  }
}
BENCHMARK(BM_Analysis)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
