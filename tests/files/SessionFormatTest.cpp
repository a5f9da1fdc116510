// The session file: its byte layout, a load that gives back every field and signal, the max IR
// length rule, and damaged files that are rejected as a whole with the previous session intact.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "files/SessionFormat.h"

using namespace testsupport;

namespace {

// A complete session file image: key, header, inputs, output, IRs, SPL offsets, full scale.
std::vector<uint8_t> SessionBytes(const SessionHeader& h, const char* key = SessionFileKey,
                                  double seed = 0.0) {
  LeBuffer out;
  PutSessionHeader(out, key, h);
  for (int c = 0; c < h.InputChannels; ++c)
    for (int i = 0; i < h.InputLength; ++i) out.F64(seed + c * 1000.0 + i * 0.5);
  for (int i = 0; i < h.OutputLength; ++i) out.F64(seed - i * 0.25);
  for (int c = 0; c < h.InputChannels; ++c)
    for (int i = 0; i < h.IrLength; ++i) out.F64(99.0);
  for (int c = 0; c < h.InputChannels; ++c) out.F64(-3.0);
  out.F64(32768.0);
  return out.Bytes;
}

SessionHeader SmallHeader() {
  SessionHeader h;
  h.HostSampleType = 2;
  h.SampleRate = 44100;
  h.InputChannels = 2;
  h.Signal = 0;
  h.InitialSilence = 3;
  h.StimulusLength = 93;
  h.IrLength = 16;
  h.IoLatency = 5;
  h.BlockLength = 256;
  h.AverageFactor = 0.75;
  h.MlsOrder = 5;
  h.MlsRepetitions = 3;
  h.MlsLength = 31;
  h.SweepLength = 64;
  h.SweepRepetitions = 7;
  h.SweepDomain = 1;
  h.SweepLaw = 0;
  h.SweepLowFrequency = 20.5;
  h.SweepHighFrequency = 20000.25;
  h.SweepFade = 0;
  h.InputLength = 40;
  h.OutputLength = 37;
  return h;
}

SessionLoadResult Load(const std::vector<uint8_t>& bytes, SessionRecord& record) {
  MemorySource source(bytes.data(), bytes.size());
  return ReadSession(source, record);
}

void ExpectSameRecord(const SessionRecord& a, const SessionRecord& b) {
  EXPECT_EQ(a.Channels, b.Channels);
  EXPECT_EQ(a.SampleRate, b.SampleRate);
  EXPECT_EQ(a.IrLength, b.IrLength);
  EXPECT_EQ(a.InputLength, b.InputLength);
  EXPECT_EQ(a.OutputLength, b.OutputLength);
  EXPECT_EQ(a.Signal, b.Signal);
  EXPECT_EQ(a.Inputs, b.Inputs);
  EXPECT_EQ(a.Output, b.Output);
  EXPECT_EQ(a.ImpulseResponses, b.ImpulseResponses);
  EXPECT_EQ(a.Loaded, b.Loaded);
}

}  // namespace

// A one-channel session with Ni = No = 100 and IR length 16 is 1860 bytes, laid out field by field
// at the documented offsets.
TEST(SessionFormat, SizeAndOffsets) {
  SessionHeader h;
  h.InputChannels = 1;
  h.InputLength = 100;
  h.OutputLength = 100;
  h.IrLength = 16;
  EXPECT_EQ(SessionFileBytes(h), 1860u);
  const auto b = SessionBytes(h);
  EXPECT_EQ(b.size(), 1860u);

  const SessionHeader s = SmallHeader();
  const auto f = SessionBytes(s);
  EXPECT_EQ(std::memcmp(f.data(), "QUELLIN_SES\0\0\0\0\0", 16), 0);
  EXPECT_EQ(At<int32_t>(f, 16), 2);
  EXPECT_EQ(At<int32_t>(f, 20), 44100);
  EXPECT_EQ(At<int32_t>(f, 24), 2);
  EXPECT_EQ(At<int32_t>(f, 28), 0);
  EXPECT_EQ(At<int32_t>(f, 32), 3);
  EXPECT_EQ(At<int32_t>(f, 36), 93);
  EXPECT_EQ(At<int32_t>(f, 40), 16);
  EXPECT_EQ(At<int32_t>(f, 44), 5);
  EXPECT_EQ(At<int32_t>(f, 48), 256);
  EXPECT_EQ(At<double>(f, 52), 0.75);
  EXPECT_EQ(At<int32_t>(f, 60), 5);
  EXPECT_EQ(At<int32_t>(f, 64), 3);
  EXPECT_EQ(At<int32_t>(f, 68), 31);
  EXPECT_EQ(At<int32_t>(f, 72), 64);
  EXPECT_EQ(At<int32_t>(f, 76), 7);
  EXPECT_EQ(At<int32_t>(f, 80), 1);
  EXPECT_EQ(At<int32_t>(f, 84), 0);
  EXPECT_EQ(At<double>(f, 88), 20.5);
  EXPECT_EQ(At<double>(f, 96), 20000.25);
  EXPECT_EQ(At<int32_t>(f, 104), 0);
  EXPECT_EQ(At<int32_t>(f, 108), 40);
  EXPECT_EQ(At<int32_t>(f, 112), 37);
  EXPECT_EQ(At<double>(f, 116 + 8 * 40), 1000.0);  // channel 1 follows channel 0
  EXPECT_EQ(f.size(), SessionFileBytes(s));
}

// A load gives back every header field and every signal; the stored impulse responses are not
// read (the record's are zeroed at the IR length).
TEST(SessionFormat, LoadGivesBackEveryField) {
  const SessionHeader h = SmallHeader();
  SessionRecord r;
  ASSERT_EQ(Load(SessionBytes(h), r), SessionLoadResult::Loaded);
  EXPECT_EQ(r.HostSampleType, 2);
  EXPECT_EQ(r.SampleRate, 44100);
  EXPECT_EQ(r.Channels, 2);
  EXPECT_EQ(r.Signal, 0);
  EXPECT_EQ(r.InitialSilence, 3);
  EXPECT_EQ(r.StimulusLength, 93);
  EXPECT_EQ(r.IrLength, 16);
  EXPECT_EQ(r.IoLatency, 5);
  EXPECT_EQ(r.BlockLength, 256);
  EXPECT_EQ(r.AverageFactor, 0.75);
  EXPECT_EQ(r.MlsOrder, 5);
  EXPECT_EQ(r.MlsRepetitions, 3);
  EXPECT_EQ(r.MlsLength, 31);
  EXPECT_EQ(r.SweepLength, 64);
  EXPECT_EQ(r.SweepRepetitions, 7);
  EXPECT_EQ(r.MaxRepetitions, 7);
  EXPECT_EQ(r.SweepDomain, 1);
  EXPECT_EQ(r.SweepLaw, 0);
  EXPECT_EQ(r.SweepLowFrequency, 20.5);
  EXPECT_EQ(r.SweepHighFrequency, 20000.25);
  EXPECT_EQ(r.SweepFade, 0);
  EXPECT_EQ(r.InputLength, 40);
  EXPECT_EQ(r.OutputLength, 37);
  EXPECT_EQ(r.MaxIrLength, 16);  // (31 + 1) / 2
  ASSERT_EQ(r.Inputs.size(), 2u);
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < 40; ++i) ASSERT_EQ(r.Inputs[c][i], c * 1000.0 + i * 0.5);
  ASSERT_EQ(r.Output.size(), 37u);
  for (int i = 0; i < 37; ++i) ASSERT_EQ(r.Output[i], -i * 0.25);
  EXPECT_EQ(r.ImpulseResponses,
            std::vector<std::vector<double>>(2, std::vector<double>(16, 0.0)));
  EXPECT_TRUE(r.Loaded);
  EXPECT_FALSE(r.Computed);

  // Empty recordings are allowed: no arrays, zeroed responses.
  SessionHeader e = h;
  e.InputLength = 0;
  e.OutputLength = 0;
  ASSERT_EQ(Load(SessionBytes(e), r), SessionLoadResult::Loaded);
  EXPECT_TRUE(r.Inputs.empty());
  EXPECT_TRUE(r.Output.empty());
  EXPECT_EQ(r.ImpulseResponses.size(), 2u);
}

// Max IR length: sweep length / 2, or (MLS length + 1) / 2, never above 65536; the stored IR
// length is held within 16 .. max.
TEST(SessionFormat, MaxIrLengthRule) {
  struct Case {
    int kind, sweepLength, mlsOrder, irLength;
    int maxIr, loadedIr;
  } cases[] = {
      {1, 262144, 18, 8192, 65536, 8192},   // not 131072
      {0, 16384, 18, 65536, 65536, 65536},  // (262143 + 1) / 2 = 131072 is above the cap
      {1, 16384, 18, 8192, 8192, 8192},
      {0, 16384, 10, 4096, 512, 512},       // a stored length above the max is limited
      {4, 1024, 7, 16, 64, 16},             // silence follows the MLS rule
      {1, 64, 18, 8, 32, 16},               // the lower bound is 16
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind * 1000000 + c.sweepLength);
    SessionHeader h;
    h.InputChannels = 1;
    h.Signal = c.kind;
    h.SweepLength = c.sweepLength;
    h.MlsOrder = c.mlsOrder;
    h.MlsLength = (1 << c.mlsOrder) - 1;
    h.IrLength = c.irLength;
    SessionRecord r;
    ASSERT_EQ(Load(SessionBytes(h), r), SessionLoadResult::Loaded);
    EXPECT_EQ(r.MaxIrLength, c.maxIr);
    EXPECT_EQ(r.IrLength, c.loadedIr);
    EXPECT_EQ(r.ImpulseResponses[0].size(), static_cast<std::size_t>(c.loadedIr));
  }
}

// A sweep session of one repetition is a single sweep to be deconvolved linearly when its
// recording goes on beyond the silence, latency and stimulus its header names; one that ends with
// the stimulus was recorded before the recording went on after it and is evaluated as it was then.
TEST(SessionFormat, SingleSweepIsKnownByItsRecordingLength) {
  struct Case {
    int kind, repetitions, inputLength;
    bool single;
  } cases[] = {
      {1, 1, 10 + 20 + 64 + 16, true},  // the sweep and the IR length after it
      {1, 1, 10 + 20 + 64, false},      // ends with the sweep
      {1, 2, 10 + 20 + 128 + 16, false},
      {0, 1, 10 + 20 + 64 + 16, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.inputLength);
    SessionHeader h;
    h.InputChannels = 1;
    h.Signal = c.kind;
    h.SweepLength = 64;
    h.SweepRepetitions = c.repetitions;
    h.InitialSilence = 10;
    h.IoLatency = 20;
    h.StimulusLength = 64 * c.repetitions;
    h.IrLength = 16;
    h.InputLength = h.OutputLength = c.inputLength;
    SessionRecord r;
    ASSERT_EQ(Load(SessionBytes(h), r), SessionLoadResult::Loaded);
    EXPECT_EQ(r.SingleSweep, c.single);
  }
}

// Damaged files of every kind are rejected as a whole: the record keeps the session loaded before.
TEST(SessionFormat, DamagedFilesLeavePreviousSessionIntact) {
  const SessionHeader good = SmallHeader();
  const std::vector<uint8_t> goodBytes = SessionBytes(good);
  SessionRecord record;
  ASSERT_EQ(Load(SessionBytes(good, SessionFileKey, 7.0), record), SessionLoadResult::Loaded);
  const SessionRecord before = record;

  struct Damaged {
    std::string what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Damaged> table;
  // Cut at every field boundary of the header, inside the key, and inside each signal block.
  for (std::size_t cut : {0, 1, 8, 15, 16, 20, 24, 28, 32, 36, 40, 44, 48, 52, 60, 64, 68, 72, 76,
                          80, 84, 88, 96, 104, 108, 112, 116})
    table.push_back({"cut at " + std::to_string(cut),
                     std::vector<uint8_t>(goodBytes.begin(), goodBytes.begin() + cut)});
  const std::size_t inputs = 116, output = inputs + 8 * 2 * 40, irs = output + 8 * 37;
  for (std::size_t cut : {inputs + 4, inputs + 8 * 40, inputs + 8 * 40 + 3, output + 8, irs,
                          irs + 8 * 16 + 1, goodBytes.size() - 8, goodBytes.size() - 1})
    table.push_back({"cut at " + std::to_string(cut),
                     std::vector<uint8_t>(goodBytes.begin(), goodBytes.begin() + cut)});
  {
    auto longer = goodBytes;
    longer.push_back(0);
    table.push_back({"one byte too many", longer});
  }
  auto withHeader = [&](const std::string& what, auto change) {
    SessionHeader h = good;
    change(h);
    // The whole file the header describes, when that is small enough to build.
    if (h.InputChannels >= 0 && SessionFileBytes(h) < (1u << 20))
      table.push_back({what, SessionBytes(h)});
    // The same header over the good file's bytes, so that the sizes cannot match by construction.
    auto patched = goodBytes;
    LeBuffer head;
    PutSessionHeader(head, SessionFileKey, h);
    std::copy(head.Bytes.begin(), head.Bytes.end(), patched.begin());
    table.push_back({what + " (good file's size)", patched});
  };
  withHeader("channels 0", [](SessionHeader& h) { h.InputChannels = 0; });
  withHeader("channels 9", [](SessionHeader& h) { h.InputChannels = 9; });
  withHeader("channels 2^31-1", [](SessionHeader& h) { h.InputChannels = 2147483647; });
  withHeader("channels -1", [](SessionHeader& h) { h.InputChannels = -1; });
  withHeader("Ni negative", [](SessionHeader& h) { h.InputLength = -1; });
  withHeader("No negative", [](SessionHeader& h) { h.OutputLength = -40; });
  withHeader("IR length negative", [](SessionHeader& h) { h.IrLength = -16; });
  withHeader("Ni huge", [](SessionHeader& h) { h.InputLength = 2147483647; });
  withHeader("No huge", [](SessionHeader& h) { h.OutputLength = 2147483647; });
  {
    // Counts larger than the file: the header claims more samples than the bytes that follow.
    SessionHeader h = good;
    h.InputLength = 41;
    auto bytes = goodBytes;
    LeBuffer head;
    PutSessionHeader(head, SessionFileKey, h);
    std::copy(head.Bytes.begin(), head.Bytes.end(), bytes.begin());
    table.push_back({"Ni larger than the file", bytes});
  }
  table.push_back({"session-folder key", SessionBytes(good, SessionFolderKey)});
  {
    auto wrong = goodBytes;
    wrong[3] = 'X';
    table.push_back({"wrong key", wrong});
    wrong = goodBytes;
    wrong[11] = 'X';  // "QUELLIN_SESX": the key is compared as NUL-terminated text
    table.push_back({"key with a longer text", wrong});
  }
  withHeader("MLS order 30", [](SessionHeader& h) { h.MlsOrder = 30; });
  withHeader("MLS length not 2^m - 1", [](SessionHeader& h) { h.MlsLength = 32; });
  withHeader("sweep length not a power of two", [](SessionHeader& h) { h.SweepLength = 1000; });
  withHeader("averaging factor NaN", [](SessionHeader& h) { h.AverageFactor = 0.0 / 0.0; });

  for (const auto& d : table) {
    SCOPED_TRACE(d.what);
    EXPECT_NE(Load(d.bytes, record), SessionLoadResult::Loaded);
    ExpectSameRecord(record, before);
  }
}

// Reading from a real file: a missing file fails to open, a good file loads.
TEST(SessionFormat, FileSource) {
  ScratchDir dir;
  const auto bytes = SessionBytes(SmallHeader());
  WriteBytes(dir / "a.ses", bytes);
  FileSource missing(dir / "none.ses");
  EXPECT_FALSE(missing.Ok());
  FileSource file(dir / "a.ses");
  ASSERT_TRUE(file.Ok());
  EXPECT_EQ(file.Remaining(), bytes.size());
  SessionRecord r;
  EXPECT_EQ(ReadSession(file, r), SessionLoadResult::Loaded);
  EXPECT_EQ(r.Inputs[1][39], 1000.0 + 39 * 0.5);
}
