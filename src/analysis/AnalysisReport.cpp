// The CSV and JSON texts of an analysis.
#include "analysis/AnalysisReport.h"

#include <cmath>
#include <cstdio>
#include <utility>

namespace analysis {

namespace {

// JSON has no NaN or infinity, and the empty text ReportNumber gives for them would leave a key
// without a value.
std::string JsonNumber(double v) { return std::isfinite(v) ? ReportNumber(v) : "null"; }

// Quotes and backslashes get a backslash, control characters a four-digit hex escape (a newline
// ends in 000a). The cast to unsigned char keeps bytes from 0x80 up, which are negative where char
// is signed, out of the control branch, so UTF-8 passes unchanged.
std::string JsonString(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char e[8];
      std::snprintf(e, sizeof e, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
      out += e;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

template <class F>
std::string JsonArray(size_t n, F value) {
  std::string s = "[";
  for (size_t i = 0; i < n; ++i) s += (i ? "," : "") + JsonNumber(value(i));
  return s + "]";
}

std::string JsonResponse(const ResponseAnalysis& a, double rate) {
  const FrequencyResponse& r = a.Response;
  std::vector<size_t> bins;
  // Low grid points lie closer together than the bins: with 1 Hz bins, 20, 20.29 and 20.59 Hz
  // round to bins 20, 20 and 21. The bins never decrease, so comparing with the last one drops
  // every repeat. The BinHz test prevents a division by zero for an empty response.
  for (double f = 20.0; f < rate / 2.0 && r.BinHz > 0.0; f *= std::pow(2.0, 1.0 / 48.0)) {
    const size_t k = static_cast<size_t>(std::lround(f / r.BinHz));
    if (k >= 1 && k < r.Power.size() && (bins.empty() || bins.back() != k)) bins.push_back(k);
  }
  // Every curve is read at the same bins, so equal positions in the arrays belong to one
  // frequency. A curve shorter than the power spectrum yields null there, which keeps the lengths
  // equal.
  auto at = [&](const std::vector<double>& v) {
    return JsonArray(bins.size(), [&](size_t i) { return bins[i] < v.size() ? v[bins[i]] : NAN; });
  };
  // The frequencies written are those of the bins themselves, not the grid points that were
  // rounded to them.
  std::vector<double> hz(r.Power.size());
  for (size_t k = 0; k < hz.size(); ++k) hz[k] = static_cast<double>(k) * r.BinHz;
  return "{\"frequency_hz\":" + at(hz) + ",\"magnitude_db\":" + at(r.MagnitudeDb) + ",\"smoothed_db\":" +
         at(a.SmoothedDb) + ",\"phase_rad\":" + at(r.Phase) + ",\"group_delay_s\":" + at(r.GroupDelay) + "}";
}

// A band without a valid decay gets only its name and "valid":false, so readers must test that
// before looking for the other keys.
std::string JsonDecay(const std::string& band, const DecayAnalysis& d) {
  std::string s = "{\"band\":" + JsonString(band) + ",\"valid\":" + (d.Valid ? "true" : "false");
  if (d.Valid) {
    const std::pair<const char*, const DecayTime*> times[] = {{"t30", &d.T30}, {"t20", &d.T20}, {"edt", &d.Edt}};
    for (const auto& [name, t] : times)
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

std::string JsonDistortion(const DistortionAnalysis& d) {
  std::string s = "{\"frequency_hz\":" + JsonArray(d.Frequency.size(), [&](size_t i) { return d.Frequency[i]; }) +
                  ",\"linear\":" + JsonArray(d.Linear.size(), [&](size_t i) { return d.Linear[i]; });
  // Harmonic[0] holds order 2. The loop ends at MaxOrder or at the last stored harmonic, whichever
  // comes first: MaxOrder 5 with three curves writes orders 2 to 4.
  for (int m = 2; m <= d.MaxOrder && static_cast<size_t>(m - 2) < d.Harmonic.size(); ++m) {
    const std::vector<double>& h = d.Harmonic[static_cast<size_t>(m - 2)];
    s += ",\"order" + std::to_string(m) + "\":" + JsonArray(h.size(), [&](size_t i) { return h[i]; });
  }
  return s + ",\"total\":" + JsonArray(d.Total.size(), [&](size_t i) { return d.Total[i]; }) + "}";
}

}  // namespace

// The rows point into a, so it must outlive them and its Bands must not be resized meanwhile.
std::vector<ReportRow> ReportRows(const ResponseAnalysis& a) {
  std::vector<ReportRow> rows;
  for (const BandDecay& b : a.Bands) rows.push_back({BandName(b.Range.Nominal), &b.Decay});
  rows.push_back({"full", &a.Full});
  return rows;
}

std::string ReportNumber(double v) {
  if (!std::isfinite(v)) return "";
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", v);
  return text;
}

std::string AnalysisCsv(const std::vector<ChannelReport>& channels) {
  std::string s =
      "channel,band_hz,t30_s,t30_r,t30_flagged,t20_s,t20_r,t20_flagged,edt_s,edt_r,edt_flagged,curvature_pct,"
      "c50_db,c80_db,d50,ts_ms,truncation_s,noise_db,range_db\n";
  for (const ChannelReport& c : channels) {
    if (!c.Analysis) continue;
    for (const ReportRow& r : ReportRows(*c.Analysis)) {
      const DecayAnalysis& d = *r.Decay;
      s += c.Name + "," + r.Band;
      if (!d.Valid) {
        // One comma for each value column after band_hz keeps the row as wide as the header; a new
        // column needs another here.
        s += ",,,,,,,,,,,,,,,,,\n";
        continue;
      }
      // The order of the times and of the values after them must follow the header line. Ts is
      // turned into milliseconds for ts_ms, so 0.085 s prints as 85, while the JSON keeps seconds.
      for (const DecayTime* t : {&d.T30, &d.T20, &d.Edt})
        s += "," + ReportNumber(t->Seconds) + "," + ReportNumber(t->Correlation) + "," + (t->Flagged ? "1" : "0");
      s += "," + ReportNumber(d.Curvature) + "," + ReportNumber(d.C50) + "," + ReportNumber(d.C80) + "," +
           ReportNumber(d.D50) + "," + ReportNumber(1000.0 * d.Ts) + "," + ReportNumber(d.TruncationSeconds) + "," +
           ReportNumber(d.NoiseDb) + "," + ReportNumber(d.RangeDb) + "\n";
    }
  }
  return s;
}

std::string AnalysisJson(const ReportHeader& header, const std::vector<ChannelReport>& channels) {
  std::string s = "{\"file\":" + JsonString(header.File) + ",\"rate\":" + std::to_string(header.SampleRate) +
                  ",\"bands\":\"" + (header.Third ? "third" : "octave") + "\",\"smoothing\":\"1/" +
                  std::to_string(header.Smoothing) + "\",\"channels\":[";
  // A flag rather than the index decides the comma, since skipped channels would otherwise leave
  // one at the front of the array.
  bool first = true;
  for (const ChannelReport& c : channels) {
    if (!c.Analysis) continue;
    s += (first ? "" : ",") + std::string("{\"channel\":") + JsonString(c.Name) + ",\"bands\":[";
    first = false;
    const std::vector<ReportRow> rows = ReportRows(*c.Analysis);
    for (size_t i = 0; i < rows.size(); ++i) s += (i ? "," : "") + JsonDecay(rows[i].Band, *rows[i].Decay);
    s += "],\"response\":" + JsonResponse(*c.Analysis, header.SampleRate);
    if (c.Distortion) s += ",\"distortion\":" + JsonDistortion(*c.Distortion);
    s += "}";
  }
  return s + "]}\n";
}

}  // namespace analysis
