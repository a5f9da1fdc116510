// The report of a loaded session, exactly as printed, and the offline page's load of a session
// file: report, session line and IR name line on success, nothing changed on failure.
#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"
#include "files/OfflineSession.h"
#include "files/Paths.h"

using namespace testsupport;

namespace {

void SweepExample(OfflineSession& s) {
  SessionRecord& r = s.Record;
  r.SampleRate = 48000;
  r.Channels = 1;
  r.StimulusLength = 49152;
  r.IoLatency = 1024;
  r.InitialSilence = 24000;
  r.IrLength = 8192;
  r.InputLength = 74176;
  r.Signal = 1;
  r.SweepLaw = 1;
  r.SweepDomain = 0;
  r.SweepLowFrequency = 10.0;
  r.SweepHighFrequency = 24000.0;
  r.SweepLength = 16384;
}

const char* const SweepHead =
    "Sample Rate = 48000\n"
    "Input Channel = 1\n"
    "Stimulus Length = 49152 (1.024 s)\n"
    "IO Latency = 1024 (0.021 s)\n"
    "Initial Silence = 24000 (0.500 s)\n"
    "IR length = 8192 (0.171 s)\n"
    "Recording Total Time = 1.545 s\n";

}  // namespace

// The sweep example reads exactly as printed, line by line.
TEST(SessionReport, SweepExample) {
  OfflineSession s;
  SweepExample(s);
  UpdateSessionReport(s);
  EXPECT_EQ(s.Report, std::string(SweepHead) +
                          "Stimulus: LOG-SWEEP\n"
                          "created in Time domain: [10.0 - 24000.0]Hz\n"
                          "length = 16384 (0.341 s)");
}

// The endings of the other stimulus kinds and sweep variants.
TEST(SessionReport, Endings) {
  struct Case {
    int kind, law, domain, fade;
    const char* ending;
  } cases[] = {
      {1, 0, 1, 1,
       "Stimulus: LINEAR-SWEEP\ncreated in Frequecy domain\twith Fade-In/Out\n"
       "length = 16384 (0.341 s)"},
      {1, 1, 1, 0, "Stimulus: LOG-SWEEP\ncreated in Frequecy domain\nlength = 16384 (0.341 s)"},
      {0, 1, 0, 1, "Stimulus: MLS\nOrder = 16\nlength = 65535 (1.365 s)\nrepetitions = 1"},
      {4, 1, 0, 1, "\nSILENCE Stimulus"},
      {2, 1, 0, 1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ending);
    OfflineSession s;
    SweepExample(s);
    s.Record.Signal = c.kind;
    s.Record.SweepLaw = c.law;
    s.Record.SweepDomain = c.domain;
    s.Record.SweepFade = c.fade;
    s.Record.MlsOrder = 16;
    s.Record.MlsLength = 65535;
    s.Record.MlsRepetitions = 1;
    UpdateSessionReport(s);
    std::string expected = std::string(SweepHead) + c.ending;
    if (c.kind == 2) expected.pop_back();  // no kind section: the text ends with the total time
    EXPECT_EQ(s.Report, expected);
  }
}

// A sample rate of 0 gives zero seconds instead of dividing by zero; the IR name line follows the
// page's path and options for the record's channel count.
TEST(SessionReport, ZeroRateAndNameLine) {
  OfflineSession s;
  SweepExample(s);
  s.Record.SampleRate = 0;
  s.Record.Channels = 3;
  s.IrPath = "/m/IR_offline.f64";
  s.FirstIndex = 8;
  UpdateSessionReport(s);
  EXPECT_NE(s.Report.find("IO Latency = 1024 (0.000 s)"), std::string::npos);
  EXPECT_NE(s.Report.find("Recording Total Time = 0.000 s"), std::string::npos);
  EXPECT_EQ(s.IrNameLine, "/m/IR_offline_ch8.f64 ... IR_offline_ch10.f64");
  s.SeparateFiles = false;
  UpdateSessionReport(s);
  EXPECT_EQ(s.IrNameLine, "/m/IR_offline.f64");
}

namespace {

std::vector<uint8_t> SmallSession(int channels, int sampleRate) {
  SessionHeader h;
  h.InputChannels = channels;
  h.SampleRate = sampleRate;
  h.Signal = 4;
  h.IrLength = 16;
  h.InputLength = 8;
  h.OutputLength = 8;
  LeBuffer out;
  PutSessionHeader(out, SessionFileKey, h);
  for (int i = 0; i < channels * 8 + 8 + channels * 16 + channels + 1; ++i) out.F64(i);
  return out.Bytes;
}

}  // namespace

// A successful load replaces the record, shows the path and rebuilds the report; a failed one
// (wrong key, session-folder info file, damaged, missing) changes none of it.
TEST(SessionReport, LoadSessionPathKeepsPreviousOnFailure) {
  ScratchDir dir;
  WriteBytes(dir / "a.ses", SmallSession(2, 48000));
  auto folderInfo = SmallSession(1, 44100);
  folderInfo.resize(116);
  std::copy_n("QUELLIN_SES_NUM", 16, folderInfo.begin());
  WriteBytes(dir / "info.ses", folderInfo);
  auto cut = SmallSession(1, 44100);
  cut.pop_back();
  WriteBytes(dir / "cut.ses", cut);

  OfflineSession s;
  s.IrPath = "/m/IR_offline.f64";
  s.Results = {{1.0}};
  s.ResultsPresent = true;
  ASSERT_EQ(LoadSessionPath(s, dir / "a.ses"), SessionLoadResult::Loaded);
  EXPECT_EQ(s.SessionLine, dir / "a.ses");
  EXPECT_EQ(s.Record.Channels, 2);
  EXPECT_FALSE(s.ResultsPresent);
  EXPECT_EQ(s.Report.substr(0, 38), "Sample Rate = 48000\nInput Channel = 2\n");
  EXPECT_EQ(s.IrNameLine, "/m/IR_offline_ch0.f64 ... IR_offline_ch1.f64");

  const std::string report = s.Report;
  for (const char* bad : {"info.ses", "cut.ses", "none.ses"}) {
    SCOPED_TRACE(bad);
    EXPECT_NE(LoadSessionPath(s, dir / bad), SessionLoadResult::Loaded);
    EXPECT_EQ(s.SessionLine, dir / "a.ses");
    EXPECT_EQ(s.Record.Channels, 2);
    EXPECT_EQ(s.Record.SampleRate, 48000);
    EXPECT_EQ(s.Report, report);
    EXPECT_TRUE(s.Record.Loaded);
  }
}
