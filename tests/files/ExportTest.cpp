// The export of a loaded session's recordings: the dialog and its panel, the file layout for
// inputs and stimulus, the host's sample type for WAV words, and cancelled or empty names.
#include <gtest/gtest.h>

#include "PlugInFixture.h"
#include "files/OfflineSession.h"
#include "files/SampleFile.h"

using namespace testsupport;

namespace {

constexpr int SeparateBox = 1002;

class Export : public PlugInOnFakeHost {
 protected:
  Export() {
    SessionRecord& r = Offline.Record;
    r.Channels = 2;
    r.SampleRate = 44100;
    r.InputLength = 100;
    r.Inputs.assign(2, std::vector<double>(100));
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < 100; ++i) r.Inputs[c][i] = (c ? -1.0 : 1.0) * (i * 300.0 + 0.9);
    r.OutputLength = 1000;
    r.Output.assign(1000, 0.0);
    for (int i = 0; i < 1000; ++i) r.Output[i] = i * 0.5;
    r.Loaded = true;
  }
  OfflineSession Offline;
};

}  // namespace

// The stimulus of a session with No = 1000 exported as type 5 is one 4000-byte file; its dialog
// has no panel and is titled "Export Session", preselected at the export type.
TEST_F(Export, StimulusAsFloat32) {
  Offline.ExportFileType = 4;
  Dialogs->Push(Answer::Confirmed(Dir / "stim", {{Step::SelectType, 5}}));
  ASSERT_TRUE(ExportSessionSignals(*Plugin, Offline, 1));
  const auto b = ReadBytes(Dir / "stim.f32");
  ASSERT_EQ(b.size(), 4000u);
  EXPECT_EQ(At<float>(b, 4 * 999), 499.5f);
  EXPECT_EQ(Offline.ExportFileType, 5);
  const auto seen = Dialogs->Seen().back();
  EXPECT_EQ(seen.Title, "Export Session");
  EXPECT_EQ(seen.TypeIndex, 4);
  EXPECT_EQ(seen.PanelTemplate, 0);
  EXPECT_EQ(seen.Types.size(), 6u);
  EXPECT_EQ(Host.CallsOf(HostModalDialog).size(), 2u);
}

// Two input channels of 100 samples to rec.wav: with separate channels rec_ch0.wav and rec_ch1.wav
// of 44 + 200 bytes; without, one two-channel rec.wav with 400 data bytes. The panel's box shows
// the option and its state at confirmation is kept.
TEST_F(Export, InputsAsWav) {
  Offline.ExportFileType = 1;
  Dialogs->Push(Answer::Confirmed(Dir / "rec.wav"));
  ASSERT_TRUE(ExportSessionSignals(*Plugin, Offline, 0));
  auto seen = Dialogs->Seen().back();
  EXPECT_EQ(seen.PanelTemplate, 9);
  const auto* box = seen.PanelAtOpen.Find(SeparateBox);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->Text, "Save Channels to different files");
  EXPECT_TRUE(box->Checked && box->Enabled && box->Visible);
  EXPECT_EQ((std::vector<int>{box->X, box->Y, box->Width, box->Height}),
            (std::vector<int>{130, 0, 112, 12}));
  EXPECT_FALSE(Exists(Dir / "rec.wav"));
  for (int c = 0; c < 2; ++c) {
    const auto f = ReadBytes(Dir / ("rec_ch" + std::to_string(c) + ".wav"));
    ASSERT_EQ(f.size(), 244u);
    EXPECT_EQ(At<uint16_t>(f, 22), 1u);
    EXPECT_EQ(At<uint32_t>(f, 24), 44100u);
    EXPECT_EQ(At<int16_t>(f, 44 + 2 * 3), (c ? -1 : 1) * 900);
  }

  Dialogs->Push(Answer::Confirmed(Dir / "one.wav", {{Step::Click, SeparateBox}}));
  ASSERT_TRUE(ExportSessionSignals(*Plugin, Offline, 0));
  EXPECT_FALSE(Offline.ExportSeparateChannels);
  const auto f = ReadBytes(Dir / "one.wav");
  ASSERT_EQ(f.size(), 444u);
  EXPECT_EQ(At<uint16_t>(f, 22), 2u);
  EXPECT_EQ(At<uint32_t>(f, 40), 400u);
  EXPECT_EQ(At<int16_t>(f, 44 + 4 * 2), 600);
  EXPECT_EQ(At<int16_t>(f, 46 + 4 * 2), -600);
  EXPECT_TRUE(Dialogs->Seen().back().PanelAtOpen.IsChecked(SeparateBox));
}

// WAV words and integer words narrower than the session's scale follow the scale the session was
// recorded in, whatever the running host's: a 32-bit-scale session's full scale becomes the full
// scale of a 16-bit (or 8-bit) word, a 16-bit-scale session's values stay as they are in 16 bits.
// (Converting by the host's type saturated nearly every sample of a 32-bit session.)
TEST_F(Export, WordsFollowTheSessionsOwnScale) {
  struct Case {
    int HostType, SessionType, FileType;
    std::vector<int> Words;  // of full scale, minus full scale and 5 in the 16-bit scale
  };
  // Raw integer words truncate toward zero; the WAV conversion shifts 32-bit samples right.
  const Case cases[] = {
      {1, 2, 1, {32767, -32768, 5}},
      {2, 2, 3, {32767, -32767, 5}},
      {1, 2, 2, {127, -127, 0}},
      {2, 1, 1, {32767, -32768, 5}},
      {2, 1, 3, {32767, -32768, 5}},
      {1, 1, 2, {127, -128, 0}},
      {1, 1, 4, {32768, -32768, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "host " << c.HostType << ", session " << c.SessionType << ", type " << c.FileType);
    Host.SampleType = c.HostType;
    Offline.Record.HostSampleType = c.SessionType;
    const double fullScale = c.SessionType == 2 ? 2147483392.0 : 32768.0;
    Offline.Record.Output = {fullScale, -fullScale, c.SessionType == 2 ? 5 * 65536.0 : 5.0};
    Offline.Record.OutputLength = 3;
    Offline.ExportFileType = c.FileType;
    const std::string name = "s" + std::to_string(&c - cases);
    Dialogs->Push(Answer::Confirmed(Dir / name));
    ASSERT_TRUE(ExportSessionSignals(*Plugin, Offline, 1));
    const std::string extension = SampleFileTypeOf(c.FileType).Extension;
    const auto f = ReadBytes(Dir / (name + extension));
    const size_t header = c.FileType == 1 ? 44 : 0;
    const size_t word = static_cast<size_t>(SampleFileTypeOf(c.FileType).Width);
    ASSERT_EQ(f.size(), header + 3 * word);
    for (size_t i = 0; i < 3; ++i) {
      const size_t at = header + i * word;
      const int got = word == 1 ? At<int8_t>(f, at) : word == 2 ? At<int16_t>(f, at) : At<int32_t>(f, at);
      EXPECT_EQ(got, c.Words[i]) << "sample " << i;
    }
  }
}

// Cancel and a confirmed empty name write nothing and give false; raw types keep the values as
// they are (integer words truncated), a file that cannot be created is skipped.
TEST_F(Export, CancelEmptyAndRaw) {
  Dialogs->Push(Answer::Cancelled());
  Dialogs->Push(Answer::Confirmed(""));
  EXPECT_FALSE(ExportSessionSignals(*Plugin, Offline, 0));
  EXPECT_FALSE(ExportSessionSignals(*Plugin, Offline, 0));
  EXPECT_TRUE(std::filesystem::is_empty(Dir.Path));

  Offline.ExportSeparateChannels = false;
  Dialogs->Push(Answer::Confirmed(Dir / "in", {{Step::SelectType, 3}}));
  ASSERT_TRUE(ExportSessionSignals(*Plugin, Offline, 0));
  const auto b = ReadBytes(Dir / "in.i16");
  ASSERT_EQ(b.size(), 400u);
  EXPECT_EQ(At<int16_t>(b, 4 * 10), 3000);
  EXPECT_EQ(At<int16_t>(b, 4 * 10 + 2), -3000);
  EXPECT_EQ(At<int16_t>(b, 4 * 99), 29700);

  IrSaveOutcome outcome;
  Dialogs->Push(Answer::Confirmed(Dir / "none/x.f64"));
  EXPECT_TRUE(ExportSessionSignals(*Plugin, Offline, 1, &outcome));
  EXPECT_EQ(outcome.Failed, std::vector<std::string>{Dir / "none/x.f64"});
}
