// Sessions written from the plug-in: the session file with every setting, recording, response and
// the full scale, read back field by field; the session folder's files; and paths that cannot be
// created.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "PlugInFixture.h"
#include "support/Environment.h"
#include "files/OfflineSession.h"
#include "files/SessionStore.h"

using namespace testsupport;

namespace {

class SessionStore : public PlugInOnFakeHost {
 protected:
  void Settings() {
    PlugIn& p = *Plugin;
    p.Host.HostSampleType = 1;
    p.Settings.SampleRate = 44100;
    p.Settings.IdentificationSignal = SignalMls;
    p.Derived.InitialSilence = 30;
    p.Derived.StimulusLength = 93;
    p.Settings.IoLatency = 12;
    p.Settings.AverageFactor = 0.25;
    p.Settings.MlsOrder = 5;
    p.Settings.MlsRepetitions = 3;
    p.Derived.MlsLength = 31;
    p.Settings.SweepLength = 128;
    p.Settings.SweepRepetitions = 2;
    p.Settings.SweepDomain = 1;
    p.Settings.SweepLaw = 0;
    p.Settings.SweepLowFrequency = 30.5;
    p.Settings.SweepHighFrequency = 18000.0;
    p.Settings.SweepFade = 0;
    p.Derived.FullScale = 32768.0;
    Host.BlockLength = 333;
  }
};

}  // namespace

// The default IR and session paths lie in the user's data folder ($XDG_DATA_HOME/quellin, else
// ~/.local/share/quellin; a relative XDG_DATA_HOME does not count), which the first save makes;
// without any home folder they stay in the program's folder.
TEST(DefaultFolder, PathsLieInTheDataFolderThatTheFirstSaveMakes) {
  testsupport::ScratchDir dir;
  const std::string xdg = dir / "xdg", home = dir / "home";
  struct Case {
    const char* Xdg;
    const char* Home;
    std::string Folder;  // empty: the program's folder
  };
  const Case cases[] = {{xdg.c_str(), home.c_str(), xdg + "/quellin"},
                        {nullptr, home.c_str(), home + "/.local/share/quellin"},
                        {"relative/data", home.c_str(), home + "/.local/share/quellin"},
                        {nullptr, nullptr, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Folder);
    std::filesystem::remove_all(xdg);
    std::filesystem::remove_all(home);
    testsupport::EnvironmentScope xdgScope("XDG_DATA_HOME", c.Xdg), homeScope("HOME", c.Home);
    testsupport::FakeHost host;
    PlugIn plugin(&testsupport::FakeHost::Callback, 0, 0);
    const std::string ir = plugin.Save.Paths.Now().Ir, session = plugin.Save.Paths.Now().Session;
    if (c.Folder.empty()) {
      EXPECT_EQ(std::string::npos, ir.find("quellin/IR.f64")) << ir;
      continue;
    }
    EXPECT_EQ(c.Folder + "/IR.f64", ir);
    EXPECT_EQ(0u, session.find(c.Folder + "/session_")) << session;
    EXPECT_FALSE(std::filesystem::exists(c.Folder)) << "made before it was used";
    ASSERT_TRUE(WriteSessionFile(plugin));
    EXPECT_TRUE(std::filesystem::is_regular_file(session));
  }
}

// The session file holds the header from the settings (block length asked from the host at the
// moment of writing), the recordings channel after channel, the output, the responses, the SPL
// offsets of the channels' calibration strips and the full scale:
// 116 + 8 (C Ni + No + C R + C + 1) bytes.
TEST_F(SessionStore, FileBytesFromThePlugIn) {
  Settings();
  FillResults(2, 50, 45, 16);
  Plugin->Buffers.Channels[0].SplOffsetDb = 93.5;
  Plugin->Buffers.Channels[1].SplOffsetDb = -12.25;
  ASSERT_TRUE(WriteSessionFile(*Plugin));
  const auto b = ReadBytes(Dir / "s.ses");
  ASSERT_EQ(b.size(), 116u + 8u * (2 * 50 + 45 + 2 * 16 + 2 + 1));
  EXPECT_EQ(std::memcmp(b.data(), "QUELLIN_SES\0\0\0\0\0", 16), 0);
  EXPECT_EQ(At<int32_t>(b, 24), 2);
  EXPECT_EQ(At<int32_t>(b, 48), 333);
  EXPECT_EQ(Host.CallsOf(HostGetPinFormat).size(), 1u);
  EXPECT_EQ(At<int32_t>(b, 108), 50);
  EXPECT_EQ(At<int32_t>(b, 112), 45);
  std::size_t off = 116;
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < 50; ++i, off += 8) ASSERT_EQ(At<double>(b, off), c * 1e4 + i + 0.125);
  for (int i = 0; i < 45; ++i, off += 8) ASSERT_EQ(At<double>(b, off), 0.5 * i - 7.0);
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < 16; ++i, off += 8) ASSERT_EQ(At<double>(b, off), -(c * 100.0 + i));
  EXPECT_EQ(At<double>(b, off), 93.5);
  EXPECT_EQ(At<double>(b, off + 8), -12.25);
  EXPECT_EQ(At<double>(b, off + 16), 32768.0);

  // One channel, Ni = No = 100, IR length 16: 1860 bytes.
  FillResults(1, 100, 100, 16);
  ASSERT_TRUE(WriteSessionFile(*Plugin));
  EXPECT_EQ(ReadBytes(Dir / "s.ses").size(), 1860u);
}

// Writing then loading gives back every header field and signal.
TEST_F(SessionStore, WriteThenLoadGivesEveryField) {
  Settings();
  FillResults(3, 40, 40, 16);
  ASSERT_TRUE(WriteSessionFile(*Plugin));
  OfflineSession offline;
  InitOfflineSession(offline, *Plugin);
  ASSERT_EQ(LoadSessionPath(offline, Plugin->Save.Paths.Now().Session), SessionLoadResult::Loaded);
  const SessionRecord& r = offline.Record;
  const PlugIn& p = *Plugin;
  EXPECT_EQ(r.HostSampleType, p.Host.HostSampleType);
  EXPECT_EQ(r.SampleRate, 44100);
  EXPECT_EQ(r.Channels, 3);
  EXPECT_EQ(r.Signal, SignalMls);
  EXPECT_EQ(r.InitialSilence, 30);
  EXPECT_EQ(r.StimulusLength, 93);
  EXPECT_EQ(r.IrLength, 16);
  EXPECT_EQ(r.IoLatency, 12);
  EXPECT_EQ(r.BlockLength, 333);
  EXPECT_EQ(r.AverageFactor, 0.25);
  EXPECT_EQ(r.MlsOrder, 5);
  EXPECT_EQ(r.MlsRepetitions, 3);
  EXPECT_EQ(r.MlsLength, 31);
  EXPECT_EQ(r.SweepLength, 128);
  EXPECT_EQ(r.SweepRepetitions, 2);
  EXPECT_EQ(r.SweepDomain, 1);
  EXPECT_EQ(r.SweepLaw, 0);
  EXPECT_EQ(r.SweepLowFrequency, 30.5);
  EXPECT_EQ(r.SweepHighFrequency, 18000.0);
  EXPECT_EQ(r.SweepFade, 0);
  EXPECT_EQ(r.InputLength, 40);
  EXPECT_EQ(r.OutputLength, 40);
  auto plain = [](const ZeroedDoubles& v) { return std::vector<double>(v.begin(), v.end()); };
  for (int c = 0; c < 3; ++c) EXPECT_EQ(r.Inputs[c], plain(p.Buffers.Channels[c].Recording));
  EXPECT_EQ(r.Output, plain(p.Buffers.OutputRecording));
}

// The session folder: info.ses (folder key, same header, 116 bytes), output.f64 and one input
// file per channel numbered from the first index; its info file does not load as a session.
TEST_F(SessionStore, FolderFiles) {
  Settings();
  FillResults(2, 10, 12, 16);
  Plugin->Save.FirstIndex = 8;
  Plugin->Save.Paths.SetExternalFolder(Dir.Str());
  ASSERT_TRUE(WriteSessionFolder(*Plugin));
  const auto info = ReadBytes(Dir / "info.ses");
  ASSERT_EQ(info.size(), 116u);
  EXPECT_EQ(std::memcmp(info.data(), "QUELLIN_SES_NUM\0", 16), 0);
  ASSERT_TRUE(WriteSessionFile(*Plugin));
  const auto file = ReadBytes(Dir / "s.ses");
  EXPECT_TRUE(std::equal(info.begin() + 16, info.end(), file.begin() + 16));
  const auto out = ReadBytes(Dir / "output.f64");
  ASSERT_EQ(out.size(), 96u);
  EXPECT_EQ(At<double>(out, 88), 0.5 * 11 - 7.0);
  EXPECT_FALSE(Exists(Dir / "input_ch0.f64"));
  for (int c = 0; c < 2; ++c) {
    const auto in = ReadBytes(Dir / ("input_ch" + std::to_string(8 + c) + ".f64"));
    ASSERT_EQ(in.size(), 80u);
    EXPECT_EQ(At<double>(in, 8), c * 1e4 + 1.125);
  }
  OfflineSession offline;
  EXPECT_EQ(LoadSessionPath(offline, Dir / "info.ses"), SessionLoadResult::WrongKey);
  EXPECT_FALSE(offline.Record.Loaded);

  // Empty recordings give empty files.
  FillResults(1, 0, 0, 16);
  ASSERT_TRUE(WriteSessionFolder(*Plugin));
  EXPECT_EQ(ReadBytes(Dir / "output.f64").size(), 0u);
  EXPECT_EQ(ReadBytes(Dir / "input_ch8.f64").size(), 0u);
}

// A path that cannot be created makes the save fail and leaves no file; a folder that does not
// exist gives false and writes nothing.
TEST_F(SessionStore, UncreatablePaths) {
  FillResults(1, 10, 10, 16);
  EXPECT_FALSE(WriteSessionFileTo(*Plugin, Dir / "missing/s.ses"));
  EXPECT_FALSE(Exists(Dir / "missing"));
  Plugin->Save.Paths.SetExternalFolder(Dir / "missing");
  EXPECT_FALSE(WriteSessionFolder(*Plugin));
  EXPECT_FALSE(Exists(Dir / "missing"));
  Plugin->Save.Paths.SetExternalFolder("");
  EXPECT_FALSE(WriteSessionFolder(*Plugin));
  // Recordings that do not match the recorded length are not written as a session.
  Plugin->Settings.InputChannels = 2;
  EXPECT_FALSE(WriteSessionFile(*Plugin));
  EXPECT_FALSE(Exists(Plugin->Save.Paths.Now().Session));
}

// A session save that runs out of room (here the process's file-size limit) reports failure and
// leaves the session saved before at that path whole and loadable; in the session folder the
// files that did not fit count as not written.
TEST_F(SessionStore, ShortWriteKeepsPreviousSession) {
  Settings();
  FillResults(1, 20, 20, 16);
  ASSERT_TRUE(WriteSessionFile(*Plugin));
  const auto before = ReadBytes(Plugin->Save.Paths.Now().Session);

  FillResults(2, 4000, 4000, 16);
  Plugin->Save.Paths.SetExternalFolder(Dir.Str());
  struct rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  auto previous = signal(SIGXFSZ, SIG_IGN);
  struct rlimit limited = old;
  limited.rlim_cur = 16384;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  const bool file = WriteSessionFile(*Plugin);
  const bool folder = WriteSessionFolder(*Plugin);
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, previous);

  EXPECT_FALSE(file);
  EXPECT_EQ(ReadBytes(Plugin->Save.Paths.Now().Session), before);
  OfflineSession offline;
  EXPECT_EQ(LoadSessionPath(offline, Plugin->Save.Paths.Now().Session), SessionLoadResult::Loaded);
  EXPECT_EQ(offline.Record.InputLength, 20);
  // info.ses fits; 4000 doubles do not.
  EXPECT_FALSE(folder);
  EXPECT_EQ(ReadBytes(Dir / "info.ses").size(), 116u);
  EXPECT_FALSE(Exists(Dir / "output.f64"));
  EXPECT_FALSE(Exists(Dir / "input_ch0.f64"));
}
