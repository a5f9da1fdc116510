// `quellin-host analyze FILE`: the room-acoustic parameters of every channel's response per band,
// its frequency response and, for a session of a logarithmic sweep, the harmonic distortion; as
// a table, CSV, JSON and pictures.
#include "AnalysisInput.h"
#include "AnalysisPlots.h"
#include "Commands.h"
#include "HostRuntime.h"
#include "Options.h"

#include "analysis/Analysis.h"
#include "analysis/Distortion.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace quellin::host {

namespace {

struct ChannelResult {
  std::string Name;
  analysis::ResponseAnalysis Analysis;
  bool HasDistortion = false;
  analysis::DistortionAnalysis Distortion;
};

// A value of the table: "-" where there is none, a * after a flagged one.
std::string Cell(double v, const char* format, bool flagged = false) {
  if (!std::isfinite(v)) return "-";
  char text[32];
  std::snprintf(text, sizeof text, format, v);
  return std::string(text) + (flagged ? "*" : "");
}

struct Row {
  std::string Band;
  const analysis::DecayAnalysis* Decay;
};

std::vector<Row> RowsOf(const analysis::ResponseAnalysis& a) {
  std::vector<Row> rows;
  for (const auto& b : a.Bands) rows.push_back({analysis::BandName(b.Range.Nominal), &b.Decay});
  rows.push_back({"full", &a.Full});
  return rows;
}

void PrintTable(const ChannelResult& c, long samples, int rate) {
  std::printf("channel %s: %ld samples at %d Hz\n", c.Name.c_str(), samples, rate);
  std::printf("  %-6s %8s %8s %8s %7s %7s %6s %7s %7s %7s\n", "band", "T30", "T20", "EDT", "C50", "C80", "D50", "Ts",
              "trunc", "noise");
  std::printf("  %-6s %8s %8s %8s %7s %7s %6s %7s %7s %7s\n", "Hz", "s", "s", "s", "dB", "dB", "", "ms", "s", "dB");
  for (const Row& r : RowsOf(c.Analysis)) {
    const analysis::DecayAnalysis& d = *r.Decay;
    if (!d.Valid) {
      std::printf("  %-6s %8s\n", r.Band.c_str(), "no decay");
      continue;
    }
    std::printf("  %-6s %8s %8s %8s %7s %7s %6s %7s %7s %7s\n", r.Band.c_str(),
                Cell(d.T30.Seconds, "%.3f", d.T30.Flagged).c_str(), Cell(d.T20.Seconds, "%.3f", d.T20.Flagged).c_str(),
                Cell(d.Edt.Seconds, "%.3f", d.Edt.Flagged).c_str(), Cell(d.C50, "%.2f").c_str(),
                Cell(d.C80, "%.2f").c_str(), Cell(d.D50, "%.3f").c_str(), Cell(1000.0 * d.Ts, "%.1f").c_str(),
                Cell(d.TruncationSeconds, "%.3f").c_str(), Cell(d.NoiseDb, "%.1f").c_str());
  }
  if (c.HasDistortion) {
    const analysis::DistortionAnalysis& d = c.Distortion;
    std::printf("  harmonic distortion (dB relative to the linear response; total in %%):\n");
    std::printf("  %8s %8s %8s %8s %8s %8s\n", "Hz", "order 2", "order 3", "order 4", "order 5", "total");
    for (double at : {100.0, 250.0, 500.0, 1000.0, 2000.0, 4000.0}) {
      size_t i = 0;
      while (i + 1 < d.Frequency.size() && d.Frequency[i] < at) ++i;
      if (d.Frequency.empty() || std::fabs(std::log2(d.Frequency[i] / at)) > 0.1) continue;
      std::printf("  %8.0f", d.Frequency[i]);
      for (int m = 2; m <= 5; ++m) std::printf(" %8s", m <= d.MaxOrder ? Cell(d.RelativeDb(m, i), "%.1f").c_str() : "-");
      std::printf(" %8s\n", Cell(100.0 * d.Total[i], "%.3f").c_str());
    }
  }
}

std::string Number(double v) {
  if (!std::isfinite(v)) return "";
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", v);
  return text;
}

std::string JsonNumber(double v) { return std::isfinite(v) ? Number(v) : "null"; }

std::string JsonString(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\', out += c;
    else if (static_cast<unsigned char>(c) < 0x20) {
      char e[8];
      std::snprintf(e, sizeof e, "\\u%04x", c);
      out += e;
    } else out += c;
  }
  return out + "\"";
}

template <class F>
std::string JsonArray(size_t n, F value) {
  std::string s = "[";
  for (size_t i = 0; i < n; ++i) s += (i ? "," : "") + JsonNumber(value(i));
  return s + "]";
}

bool WriteText(const std::string& path, const std::string& text, std::string* error) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) {
    *error = "cannot write " + path;
    return false;
  }
  return true;
}

std::string Csv(const std::vector<ChannelResult>& channels) {
  std::string s =
      "channel,band_hz,t30_s,t30_r,t30_flagged,t20_s,t20_r,t20_flagged,edt_s,edt_r,edt_flagged,curvature_pct,"
      "c50_db,c80_db,d50,ts_ms,truncation_s,noise_db,range_db\n";
  for (const ChannelResult& c : channels)
    for (const Row& r : RowsOf(c.Analysis)) {
      const analysis::DecayAnalysis& d = *r.Decay;
      std::ostringstream row;
      row << c.Name << "," << r.Band;
      if (!d.Valid) {
        row << ",,,,,,,,,,,,,,,,,\n";
        s += row.str();
        continue;
      }
      for (const analysis::DecayTime* t : {&d.T30, &d.T20, &d.Edt})
        row << "," << Number(t->Seconds) << "," << Number(t->Correlation) << "," << (t->Flagged ? 1 : 0);
      row << "," << Number(d.Curvature) << "," << Number(d.C50) << "," << Number(d.C80) << "," << Number(d.D50) << ","
          << Number(1000.0 * d.Ts) << "," << Number(d.TruncationSeconds) << "," << Number(d.NoiseDb) << ","
          << Number(d.RangeDb) << "\n";
      s += row.str();
    }
  return s;
}

// The frequency response on a grid of 48 points per octave from 20 Hz (the bin nearest each).
std::string JsonResponse(const analysis::ResponseAnalysis& a, double fs) {
  const analysis::FrequencyResponse& r = a.Response;
  std::vector<size_t> bins;
  for (double f = 20.0; f < fs / 2.0 && r.BinHz > 0.0; f *= std::pow(2.0, 1.0 / 48.0)) {
    const size_t k = static_cast<size_t>(std::lround(f / r.BinHz));
    if (k >= 1 && k < r.Power.size() && (bins.empty() || bins.back() != k)) bins.push_back(k);
  }
  auto at = [&](const std::vector<double>& v) { return JsonArray(bins.size(), [&](size_t i) { return v[bins[i]]; }); };
  std::vector<double> hz(r.Power.size());
  for (size_t k = 0; k < hz.size(); ++k) hz[k] = static_cast<double>(k) * r.BinHz;
  return "{\"frequency_hz\":" + at(hz) + ",\"magnitude_db\":" + at(r.MagnitudeDb) + ",\"smoothed_db\":" +
         at(a.SmoothedDb) + ",\"phase_rad\":" + at(r.Phase) + ",\"group_delay_s\":" + at(r.GroupDelay) + "}";
}

std::string JsonDecay(const std::string& band, const analysis::DecayAnalysis& d) {
  std::string s = "{\"band\":" + JsonString(band) + ",\"valid\":" + (d.Valid ? "true" : "false");
  if (d.Valid) {
    for (const auto& [name, t] : {std::pair<const char*, const analysis::DecayTime*>{"t30", &d.T30}, {"t20", &d.T20}, {"edt", &d.Edt}})
      s += ",\"" + std::string(name) + "\":{\"s\":" + JsonNumber(t->Seconds) + ",\"r\":" + JsonNumber(t->Correlation) +
           ",\"flagged\":" + (t->Flagged ? "true" : "false") + "}";
    s += ",\"curvature_pct\":" + JsonNumber(d.Curvature) + ",\"c50_db\":" + JsonNumber(d.C50) + ",\"c80_db\":" +
         JsonNumber(d.C80) + ",\"d50\":" + JsonNumber(d.D50) + ",\"ts_s\":" + JsonNumber(d.Ts) + ",\"truncation_s\":" +
         JsonNumber(d.TruncationSeconds) + ",\"noise_db\":" + JsonNumber(d.NoiseDb) + ",\"range_db\":" +
         JsonNumber(d.RangeDb) + ",\"decay\":{\"step_s\":" + JsonNumber(d.CurveStep) + ",\"level_db\":" +
         JsonArray(d.CurveDb.size(), [&](size_t i) { return d.CurveDb[i]; }) + "}";
  }
  return s + "}";
}

std::string Json(const AnalysisSource& src, const AnalyzeOptions& o, const std::vector<ChannelResult>& channels) {
  std::string s = "{\"file\":" + JsonString(o.File) + ",\"rate\":" + std::to_string(src.SampleRate) + ",\"bands\":\"" +
                  (o.Third ? "third" : "octave") + "\",\"smoothing\":\"1/" + std::to_string(o.Smoothing) +
                  "\",\"channels\":[";
  for (size_t c = 0; c < channels.size(); ++c) {
    const ChannelResult& r = channels[c];
    s += (c ? "," : "") + std::string("{\"channel\":") + JsonString(r.Name) + ",\"bands\":[";
    const auto rows = RowsOf(r.Analysis);
    for (size_t i = 0; i < rows.size(); ++i) s += (i ? "," : "") + JsonDecay(rows[i].Band, *rows[i].Decay);
    s += "],\"response\":" + JsonResponse(r.Analysis, src.SampleRate);
    if (r.HasDistortion) {
      const analysis::DistortionAnalysis& d = r.Distortion;
      s += ",\"distortion\":{\"frequency_hz\":" + JsonArray(d.Frequency.size(), [&](size_t i) { return d.Frequency[i]; }) +
           ",\"linear\":" + JsonArray(d.Linear.size(), [&](size_t i) { return d.Linear[i]; });
      for (int m = 2; m <= d.MaxOrder; ++m) {
        const auto& h = d.Harmonic[static_cast<size_t>(m - 2)];
        s += ",\"order" + std::to_string(m) + "\":" + JsonArray(h.size(), [&](size_t i) { return h[i]; });
      }
      s += ",\"total\":" + JsonArray(d.Total.size(), [&](size_t i) { return d.Total[i]; }) + "}";
    }
    s += "}";
  }
  return s + "]}\n";
}

// The harmonic distortion of a session's channel; throws UsageError when the session cannot have one.
analysis::DistortionAnalysis SessionDistortion(const AnalysisSource& src, size_t channel) {
  const SessionInfo& info = src.Info;
  if (!src.IsSession) throw UsageError("--distortion needs a session (its recording), not an impulse response");
  if (info.Signal != 1) throw UsageError(std::string("--distortion needs a sweep session, not one of an ") + StimulusName(info.Signal));
  if (info.SweepLaw != 1) throw UsageError("--distortion needs a logarithmic sweep: this session's sweep is linear");
  if (src.Inputs.empty() || src.Output.empty()) throw UsageError("--distortion: the session holds no recording");
  analysis::SweepShape shape;
  shape.Length = info.SweepLength;
  shape.SampleRate = info.SampleRate;
  shape.FrequencyDomain = info.SweepDomain == 1;
  shape.Low = info.SweepLow, shape.High = info.SweepHigh;
  std::string why;
  if (analysis::SweepRateConstant(shape, &why) <= 0.0) throw UsageError("--distortion: " + why);
  // The periods start where the stimulus does in the output's recording, which is aligned with the inputs.
  const long start = static_cast<long>(info.IoLatency) + info.InitialSilence;
  const int periods = std::max(1, info.SweepRepetitions);
  const auto played = analysis::SteadyPeriod(src.Output, start, info.SweepLength, periods);
  const auto recorded = analysis::SteadyPeriod(src.Inputs[channel], start, info.SweepLength, periods);
  return analysis::AnalyzeDistortion(recorded.data(), played.data(), shape);
}

int Analyze(const AnalyzeOptions& o) {
  AnalysisSource src;
  std::string error;
  if (!ReadAnalysisSource(o.File, o.Rate, o.FullScale, &src, &error)) throw UsageError(error);
  if (o.Rate && src.SampleRate != o.Rate && !src.IsSession && src.Description.rfind("raw", 0) != 0)
    throw UsageError("--rate belongs to a raw .f64 file; " + o.File + " carries its own rate");
  if (o.Channel > static_cast<int>(src.Responses.size()))
    throw UsageError("--channel " + std::to_string(o.Channel) + ": " + o.File + " has " +
                     std::to_string(src.Responses.size()) + " channel(s)");
  analysis::AnalysisOptions options;
  options.Bands = o.Third ? analysis::BandKind::Third : analysis::BandKind::Octave;
  options.Smoothing = o.Smoothing;
  std::printf("quellin-host analyze: %s, %d Hz, %zu channel%s, %s bands\n", src.Description.c_str(), src.SampleRate,
              src.Responses.size(), src.Responses.size() == 1 ? "" : "s", o.Third ? "third-octave" : "octave");
  std::vector<ChannelResult> results;
  for (size_t c = 0; c < src.Responses.size(); ++c) {
    if (o.Channel && static_cast<int>(c) + 1 != o.Channel) continue;
    ChannelResult r;
    r.Name = src.ChannelNames[c];
    const auto& x = src.Responses[c];
    r.Analysis = analysis::AnalyzeResponse(x.data(), static_cast<long>(x.size()), src.SampleRate, options);
    if (o.Distortion) {
      r.Distortion = SessionDistortion(src, c);
      r.HasDistortion = r.Distortion.Valid;
      if (!r.Distortion.Valid) throw Failure("--distortion: " + r.Distortion.Error);
    }
    PrintTable(r, static_cast<long>(x.size()), src.SampleRate);
    results.push_back(std::move(r));
  }
  std::printf("values marked * are flagged: the decay range does not hold their fit (T20 needs 35 dB, T30 45 dB)\n"
              "or the fit's correlation is below 0.98\n");
  int analysed = 0;
  for (const auto& r : results) analysed += r.Analysis.AnalysedBands();
  if (!o.Csv.empty() && !WriteText(o.Csv, Csv(results), &error)) throw Failure(error);
  if (!o.Json.empty() && !WriteText(o.Json, Json(src, o, results), &error)) throw Failure(error);
  const ChannelResult& first = results.front();
  const std::string title = "channel " + first.Name;
  if (!o.PlotResponse.empty() &&
      !WriteResponsePicture(o.PlotResponse, first.Analysis, src.SampleRate, o.Smoothing, "Frequency response, " + title, &error))
    throw Failure("--plot-response: " + error);
  if (!o.PlotDecay.empty() && !WriteDecayPicture(o.PlotDecay, first.Analysis, "Decay per band, " + title, &error))
    throw Failure("--plot-decay: " + error);
  if (!o.PlotDistortion.empty() &&
      !WriteDistortionPicture(o.PlotDistortion, first.Distortion, "Harmonic distortion, " + title, &error))
    throw Failure("--plot-distortion: " + error);
  std::fflush(stdout);
  if (analysed == 0) throw Failure("no band could be analysed: the response holds no decay");
  return 0;
}

}  // namespace

int RunAnalyze(int argc, char** argv) {
  return RunCommand("analyze", argc, argv, ParseAnalyze, AnalyzeHelp(), Analyze);
}

}  // namespace quellin::host
