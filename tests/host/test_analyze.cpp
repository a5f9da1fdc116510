// `quellin-host analyze` end to end: a room of known reverberation measured with measure and
// analysed from its session folder and from its WAV file; the distortion of a known polynomial
// through a flat room; the three pictures read back; and the exit status of every kind of bad
// input.
#include "PngPicture.h"
#include "RunProcess.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string Host = QUELLIN_HOST_BIN;

class AnalyzeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir = fs::temp_directory_path() / ("quellin-analyze-" + std::to_string(getpid()));
    fs::remove_all(Dir);
    fs::create_directories(Dir);
  }
  void TearDown() override { fs::remove_all(Dir); }
  std::string At(const std::string& name) const { return (Dir / name).string(); }
  fs::path Dir;
};

// One CSV row per band: its fields by the header's names.
std::map<std::string, std::map<std::string, std::string>> ReadCsv(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::vector<std::string> header;
  std::map<std::string, std::map<std::string, std::string>> rows;
  auto split = [](const std::string& s) {
    std::vector<std::string> out;
    std::stringstream ss(s);
    std::string field;
    while (std::getline(ss, field, ',')) out.push_back(field);
    if (!s.empty() && s.back() == ',') out.push_back("");
    return out;
  };
  if (std::getline(in, line)) header = split(line);
  while (std::getline(in, line)) {
    const auto fields = split(line);
    std::map<std::string, std::string> row;
    for (size_t i = 0; i < header.size() && i < fields.size(); ++i) row[header[i]] = fields[i];
    rows[row["channel"] + "/" + row["band_hz"]] = row;
  }
  return rows;
}

using hosttest::Picture;
const auto Load = hosttest::LoadPng;

// A 1.5 s room measured with the settings the README names for it: T30 of every octave band
// within 3 % of 1.5 s and not flagged, the same from the session folder and from the WAV file;
// the pictures of the WAV's analysis show their curves and the legend.
TEST_F(AnalyzeTest, KnownReverberationEndToEnd) {
  const double T = 1.5;
  const hosttest::Outcome m =
      hosttest::Run({Host, "measure", "--out", At("run"), "--no-progress", "--room-decay", "1.5", "--sweep-length",
                     "131072", "--sweep-reps", "2", "--ir-length", "65536", "--wav"});
  ASSERT_EQ(m.Status, 0) << m.Out << m.Err;
  const hosttest::Outcome a = hosttest::Run({Host, "analyze", At("run"), "--csv", At("session.csv")});
  ASSERT_EQ(a.Status, 0) << a.Out << a.Err;
  const hosttest::Outcome w =
      hosttest::Run({Host, "analyze", At("run/IR.wav"), "--csv", At("wav.csv"), "--json", At("wav.json"),
                     "--plot-response", At("response.png"), "--plot-decay", At("decay.png")});
  ASSERT_EQ(w.Status, 0) << w.Out << w.Err;
  const auto session = ReadCsv(At("session.csv")), wav = ReadCsv(At("wav.csv"));
  std::string errors;
  for (const char* band : {"31.5", "63", "125", "250", "500", "1k", "2k", "4k", "8k", "16k"}) {
    const auto& row = session.at(std::string("0/") + band);
    const double t30 = std::stod(row.at("t30_s"));
    EXPECT_NEAR(t30, T, 0.03 * T) << band;
    EXPECT_EQ(row.at("t30_flagged"), "0") << band;
    EXPECT_NEAR(std::stod(wav.at(std::string("1/") + band).at("t30_s")), t30, 0.002 * t30) << band;
    char e[48];
    std::snprintf(e, sizeof e, " %s %+.2f%%", band, 100.0 * (t30 / T - 1.0));
    errors += e;
  }
  std::printf("T30 error per octave band:%s\n", errors.c_str());
  EXPECT_NE(a.Out.find("channel 0: 65536 samples at 48000 Hz"), std::string::npos) << a.Out;
  EXPECT_NE(hosttest::ReadText(At("wav.json")).find("\"smoothed_db\":["), std::string::npos);

  // The response: the smoothed curve in its colour over the raw one, and the legend's swatches.
  const Picture r = Load(At("response.png"));
  ASSERT_EQ(r.Width, 760);
  ASSERT_EQ(r.Height, 460);
  EXPECT_GT(r.Count(0xFFFFA82F), 400) << "the smoothed curve";
  EXPECT_GT(r.Count(0xFF8C8C8C) + r.Count(0xFFFFA82F), 1000);
  // The decay curves: each band's colour shows, the whole band's white line too.
  const Picture d = Load(At("decay.png"));
  ASSERT_EQ(d.Width, 760);
  for (uint32_t color : {0xFFF01D1Du, 0xFFF2D633u, 0xFFFFFFFFu}) EXPECT_GT(d.Count(color), 100) << std::hex << color;
}

// A flat room behind y = x + a2 x^2 + a3 x^3 (x in full-scale units): each order's distortion
// against the linear response is that of the polynomial at the sweep's amplitude A (output gain
// -6 dB): (a2 A / 2) and (a3 A^2 / 4) over 1 + 3 a3 A^2 / 4.
TEST_F(AnalyzeTest, DistortionOfAKnownPolynomial) {
  {
    SF_INFO info{};
    info.samplerate = 48000, info.channels = 1, info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(At("flat.wav").c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    const float taps[4] = {0.0f, 1.0f, 0.0f, 0.0f};
    sf_writef_float(f, taps, 4);
    sf_close(f);
  }
  const double a2 = 0.1, a3 = 0.05, A = std::pow(10.0, -6.0 / 20.0);
  const hosttest::Outcome m =
      hosttest::Run({Host, "measure", "--out", At("run"), "--no-progress", "--room", At("flat.wav"),
                     "--room-distortion", "0.1,0.05", "--sweep-range", "20,4000", "--sweep-length", "65536",
                     "--sweep-reps", "3"});
  ASSERT_EQ(m.Status, 0) << m.Out << m.Err;
  const hosttest::Outcome a = hosttest::Run({Host, "analyze", At("run"), "--distortion", "--plot-distortion", At("d.png")});
  ASSERT_EQ(a.Status, 0) << a.Out << a.Err;
  const double linear = 1.0 + 0.75 * a3 * A * A;
  const double h2 = 20.0 * std::log10(a2 * A / 2.0 / linear), h3 = 20.0 * std::log10(a3 * A * A / 4.0 / linear);
  int rows = 0;
  const size_t table = a.Out.find("harmonic distortion");
  ASSERT_NE(table, std::string::npos) << a.Out;
  std::istringstream lines(a.Out.substr(table));
  for (std::string line; std::getline(lines, line);) {
    double f = 0, o2 = 0, o3 = 0;
    if (std::sscanf(line.c_str(), " %lf %lf %lf", &f, &o2, &o3) != 3 || f < 90 || f > 600) continue;
    EXPECT_NEAR(o2, h2, 0.15) << line;  // 1 % of the magnitude is 0.09 dB; the table has tenths
    EXPECT_NEAR(o3, h3, 0.15) << line;
    ++rows;
  }
  EXPECT_EQ(rows, 3) << a.Out;
  const Picture p = Load(At("d.png"));
  EXPECT_GT(p.Count(0xFFF01D1D), 100) << "order 2";
}

// Bad arguments and files that are not what they claim end with status 2; a response with no
// decay in any band with status 1.
TEST_F(AnalyzeTest, ExitStatusOfBadInput) {
  std::ofstream(At("text.wav")) << "not a sound file";
  std::ofstream(At("odd.f64")) << "12345";
  {
    std::ofstream zeros(At("zeros.f64"), std::ios::binary);
    const std::vector<double> z(4800, 0.0);
    zeros.write(reinterpret_cast<const char*>(z.data()), static_cast<std::streamsize>(8 * z.size()));
  }
  const hosttest::Outcome mls =
      hosttest::Run({Host, "measure", "--out", At("mls"), "--no-progress", "--signal", "mls", "--mls-order", "12"});
  ASSERT_EQ(mls.Status, 0) << mls.Err;
  struct Case {
    std::vector<std::string> Args;
    int Status;
    const char* Says;
  };
  const Case cases[] = {
      {{At("missing.wav")}, 2, "no such file"},
      {{At("text.wav")}, 2, "no sound file"},
      {{At("odd.f64"), "--rate", "48000"}, 2, "odd.f64"},
      {{At("zeros.f64")}, 2, "--rate"},
      {{At("zeros.f64"), "--rate", "48000"}, 1, "no band could be analysed"},
      {{At("mls"), "--distortion"}, 2, "sweep session"},
      {{At("mls/IR.f64"), "--rate", "48000", "--distortion"}, 2, "needs a session"},
      {{At("mls"), "--channel", "2"}, 2, "1 channel"},
      {{At("mls"), "--smoothing", "1/5"}, 2, "--smoothing"},
      {{At("mls"), "--bands", "fifth"}, 2, "--bands"},
      {{At("mls"), "--plot-distortion", At("x.png")}, 2, "--distortion"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {Host, "analyze"};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    const hosttest::Outcome o = hosttest::Run(args);
    EXPECT_EQ(o.Status, c.Status) << c.Args.front() << "\n" << o.Out << o.Err;
    EXPECT_NE(o.Err.find(c.Says), std::string::npos) << o.Err;
  }
  // The MLS session itself analyses, from its folder, in thirds.
  const hosttest::Outcome ok = hosttest::Run({Host, "analyze", At("mls"), "--bands", "third"});
  EXPECT_EQ(ok.Status, 0) << ok.Err;
  EXPECT_NE(ok.Out.find("  20k "), std::string::npos) << ok.Out;
}

}  // namespace
