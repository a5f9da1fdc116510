// `quellin-host analyze FILE`: the room-acoustic parameters of every channel's response per band,
// its frequency response and, for a session of a logarithmic sweep, the harmonic distortion; as
// a table, CSV, JSON and pictures.
#include "AnalysisInput.h"
#include "AnalysisPlots.h"
#include "Commands.h"
#include "HostRuntime.h"
#include "Options.h"

#include "analysis/Analysis.h"
#include "analysis/AnalysisReport.h"
#include "analysis/Distortion.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace quellin::host {

namespace {

// One per analysed channel. Reports() hands out pointers into these, so the vector holding them
// must stay alive and unchanged while a report text is being built.
struct ChannelResult {
  std::string Name;
  analysis::ResponseAnalysis Analysis;
  bool HasDistortion = false;
  analysis::DistortionAnalysis Distortion;
};

// A value of the table: "-" where there is none, a * after a flagged one.
std::string Cell(double v, const char* format, bool flagged = false) {
  // NaN and both infinities become "-", and the flag is dropped with them, so "-*" never appears.
  if (!std::isfinite(v)) return "-";
  char text[32];
  std::snprintf(text, sizeof text, format, v);
  return std::string(text) + (flagged ? "*" : "");
}

void PrintTable(const ChannelResult& c, long samples, int rate) {
  std::printf("channel %s: %ld samples at %d Hz\n", c.Name.c_str(), samples, rate);
  std::printf("  %-6s %8s %8s %8s %7s %7s %6s %7s %7s %7s\n", "band", "T30", "T20", "EDT", "C50", "C80", "D50", "Ts",
              "trunc", "noise");
  std::printf("  %-6s %8s %8s %8s %7s %7s %6s %7s %7s %7s\n", "Hz", "s", "s", "s", "dB", "dB", "", "ms", "s", "dB");
  for (const analysis::ReportRow& r : analysis::ReportRows(c.Analysis)) {
    const analysis::DecayAnalysis& d = *r.Decay;
    // An invalid decay gets a short row and leaves the loop early, so none of its figures reach
    // the cells below.
    if (!d.Valid) {
      std::printf("  %-6s %8s\n", r.Band.c_str(), "no decay");
      continue;
    }
    // Each Cell() is a temporary string that lives until this call ends, so its c_str() may be
    // passed here but not stored for later. Ts is held in seconds and shown in ms: 0.0853 prints
    // as 85.3.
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
      // The scan stops at the first frequency not below the wanted one, or at the last entry.
      // Writing the bound as i + 1 < size() keeps it right for an empty list, where size() - 1
      // would wrap around.
      size_t i = 0;
      while (i + 1 < d.Frequency.size() && d.Frequency[i] < at) ++i;
      // The emptiness test must come first, since it guards the read of Frequency[i]. The entry
      // found must lie within a tenth of an octave, a factor of about 1.072: for 1000 Hz that is
      // roughly 933 to 1072 Hz. If the list ends at 3000 Hz, the 4000 Hz row is dropped, as
      // log2(0.75) is about -0.42.
      if (d.Frequency.empty() || std::fabs(std::log2(d.Frequency[i] / at)) > 0.1) continue;
      std::printf("  %8.0f", d.Frequency[i]);
      // Orders above MaxOrder print "-" without asking RelativeDb for them, which keeps the
      // columns aligned.
      for (int m = 2; m <= 5; ++m) std::printf(" %8s", m <= d.MaxOrder ? Cell(d.RelativeDb(m, i), "%.1f").c_str() : "-");
      // Total is a ratio, so 0.005 prints as 0.500 percent.
      std::printf(" %8s\n", Cell(100.0 * d.Total[i], "%.3f").c_str());
    }
  }
}

bool WriteText(const std::string& path, const std::string& text, std::string* error) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // Closing before the test matters: buffered text may reach the disk only now, so a full disk can
  // show up here. A failed open is caught by the same test.
  out.close();
  if (!out) {
    *error = "cannot write " + path;
    return false;
  }
  return true;
}

// The channels as the report texts take them.
std::vector<analysis::ChannelReport> Reports(const std::vector<ChannelResult>& channels) {
  // The entries point at the analyses inside the caller's channels. A null distortion pointer
  // marks a channel without one.
  std::vector<analysis::ChannelReport> out;
  for (const ChannelResult& c : channels)
    out.push_back({c.Name, &c.Analysis, c.HasDistortion ? &c.Distortion : nullptr});
  return out;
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
  // Only the sign of the constant is used here; a result of zero or less means the sweep cannot be
  // used, with the reason in why.
  if (analysis::SweepRateConstant(shape, &why) <= 0.0) throw UsageError("--distortion: " + why);
  // The periods start where the stimulus does in the output's recording, which is aligned with the inputs.
  const long start = static_cast<long>(info.IoLatency) + info.InitialSilence;
  // A repetition count of zero or less is treated as one period.
  const int periods = std::max(1, info.SweepRepetitions);
  // Stimulus and recording are cut with the same start, length and period count, so they stay
  // aligned sample for sample.
  const auto played = analysis::SteadyPeriod(src.Output, start, info.SweepLength, periods);
  const auto recorded = analysis::SteadyPeriod(src.Inputs[channel], start, info.SweepLength, periods);
  // Only bare pointers are passed, so the one length given is shape.Length, the same SweepLength
  // used for both cuts.
  return analysis::AnalyzeDistortion(recorded.data(), played.data(), shape);
}

int Analyze(const AnalyzeOptions& o) {
  AnalysisSource src;
  std::string error;
  if (!ReadAnalysisSource(o.File, o.Rate, o.FullScale, &src, &error)) throw UsageError(error);
  // A rate of 0 means none was given, and a rate equal to the file's own is accepted. rfind with
  // position 0 tests only whether the description begins with "raw".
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
  analysis::ResponseAnalyzer analyzer(src.SampleRate, options);
  for (size_t c = 0; c < src.Responses.size(); ++c) {
    // The option counts from 1 and c from 0, with 0 meaning all channels: --channel 2 keeps c ==
    // 1.
    if (o.Channel && static_cast<int>(c) + 1 != o.Channel) continue;
    ChannelResult r;
    r.Name = src.ChannelNames[c];
    const auto& x = src.Responses[c];
    r.Analysis = analyzer.Analyze(x.data(), static_cast<long>(x.size()));
    if (o.Distortion) {
      r.Distortion = SessionDistortion(src, c);
      r.HasDistortion = r.Distortion.Valid;
      // This ends the whole command at the first channel without valid distortion; tables of
      // earlier channels are already printed, but no file has been written.
      if (!r.Distortion.Valid) throw Failure("--distortion: " + r.Distortion.Error);
    }
    PrintTable(r, static_cast<long>(x.size()), src.SampleRate);
    // The move comes last because r must still be intact for PrintTable.
    results.push_back(std::move(r));
  }
  std::printf("values marked * are flagged: the decay range does not hold their fit (T20 needs 35 dB, T30 45 dB)\n"
              "or the fit's correlation is below 0.98\n");
  // The band total is only judged at the very end, so a response without any decay still gets its
  // report files and pictures.
  int analysed = 0;
  for (const auto& r : results) analysed += r.Analysis.AnalysedBands();
  const analysis::ReportHeader header{o.File, src.SampleRate, o.Third, o.Smoothing};
  if (!o.Csv.empty() && !WriteText(o.Csv, analysis::AnalysisCsv(Reports(results)), &error)) throw Failure(error);
  if (!o.Json.empty() && !WriteText(o.Json, analysis::AnalysisJson(header, Reports(results)), &error))
    throw Failure(error);
  // The pictures show one channel only: the first analysed, which is the chosen one when --channel
  // is given.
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
  // Flushed before the possible throw below, so the tables come out ahead of the failure's
  // message.
  std::fflush(stdout);
  if (analysed == 0) throw Failure("no band could be analysed: the response holds no decay");
  return 0;
}

}  // namespace

int RunAnalyze(int argc, char** argv) {
  return RunCommand("analyze", argc, argv, ParseAnalyze, AnalyzeHelp(), Analyze);
}

}  // namespace quellin::host
