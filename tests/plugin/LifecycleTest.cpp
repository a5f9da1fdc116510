// Construction defaults, the start and stop of a run with the buffers of each mode, the host's
// announcements of a new sample rate or block length, and the default paths.
#include "Fixture.h"
#include "support/Environment.h"

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <ctime>
#include <cstdio>
#include <string>

using fixture::PlugInTest;

// At 48000 Hz the derived defaults have their documented values.
TEST_F(PlugInTest, DefaultsAt48000) {
  PlugIn& p = Peek();
  EXPECT_EQ(24000, p.Derived.InitialSilence);
  EXPECT_EQ(546, p.Derived.ScopeLength);
  EXPECT_EQ(20, p.Derived.MaxSweepRepetitions);
  EXPECT_EQ(3, p.Settings.SweepRepetitions);
  EXPECT_EQ(49152, p.Derived.StimulusLength);
  EXPECT_DOUBLE_EQ(1.024, Host().GetDouble(ParamSignalLength));
  EXPECT_EQ(8192, p.Derived.MaxIrLength);
  EXPECT_NEAR(5.4613, p.Derived.MlsDuration, 5e-5);
  EXPECT_EQ(262143, p.Derived.MlsLength);
  EXPECT_EQ(24000.0, p.Settings.SweepHighFrequency);
  EXPECT_EQ(32768.0, p.Derived.FullScale);
  EXPECT_DOUBLE_EQ(std::pow(10.0, -0.3) * 32768.0, p.Derived.OutputAmplitude.Load());
  EXPECT_EQ(16384u, p.Buffers.SweepBuffer.size());
  EXPECT_EQ(SignalPureTone, p.Derived.ActiveSignal);
  EXPECT_EQ(0x858484u, p.Colours.Colour[0]);
  EXPECT_EQ(0xFF848485u, p.Colours.Argb[0]);
  EXPECT_EQ(0xFFFFFFFFu, p.Colours.Argb[3]);
}

// The host's answers shape the instance: latencies sum into IoLatency, sample type 2 selects the
// 32-bit scale, and a rate the setter would not accept is held to its range.
TEST_F(PlugInTest, HostValuesAtConstruction) {
  hostlib::HostConfig config;
  config.InputLatency = 100;
  config.OutputLatency = 28;
  config.SampleType = 2;
  config.SampleRate = 44100;
  Make(config);
  EXPECT_EQ(128, Host().GetInt(ParamIoLatency));
  EXPECT_EQ(2147483392.0, Peek().Derived.FullScale);
  EXPECT_EQ(1.0 / 2147483392.0, Peek().Derived.InverseFullScale);
  EXPECT_EQ(22050.0, Peek().Settings.SweepHighFrequency);

  config.SampleRate = -7;
  config.InputLatency = 2147483647;
  Make(config);
  EXPECT_EQ(0, Host().GetInt(ParamSampleRate));
  EXPECT_EQ(1048576, Host().GetInt(ParamIoLatency));
  EXPECT_EQ(0, Peek().Derived.InitialSilence);
  // The initial silence starts at its default of half a second whatever the rate; only the
  // sample count follows the rate (rounded up).
  EXPECT_EQ(0.5, Host().GetDouble(ParamInitialSilence));
  config.SampleRate = 44101;
  Make(config);
  EXPECT_EQ(22051, Peek().Derived.InitialSilence);
  EXPECT_EQ(0.5, Host().GetDouble(ParamInitialSilence));
}

// The default paths use the user's data folder, the local time and the instance
// number: "<folder>/IR.f64" and "<folder>/session_DDMMYYYY_HHMMSS_<n>.ses".
TEST_F(PlugInTest, DefaultPaths) {
  const testsupport::EnvironmentScope data("XDG_DATA_HOME", "/nonexistent/data");
  hostlib::HostConfig config;
  config.InstanceNumber = 7;
  Make(config);
  const std::string folder = "/nonexistent/data/quellin";
  EXPECT_EQ(folder + "/IR.f64", Peek().Save.Paths.Now().Ir);
  const std::string session = Peek().Save.Paths.Now().Session;
  ASSERT_EQ(0u, session.find(folder + "/session_"));
  const std::string name = session.substr(folder.size() + 1);
  int day = 0, month = 0, year = 0, hour = -1, minute = -1, second = -1, instance = 0;
  char tail[8] = {};
  ASSERT_EQ(8, std::sscanf(name.c_str(), "session_%2d%2d%4d_%2d%2d%2d_%d.%3s", &day, &month,
                           &year, &hour, &minute, &second, &instance, tail))
      << name;
  EXPECT_EQ(std::string("session_") + name.substr(8, 8) + "_" + name.substr(17, 6) + "_7.ses",
            name);
  EXPECT_STREQ("ses", tail);
  EXPECT_EQ(7, instance);
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  EXPECT_EQ(local.tm_year + 1900, year);
  EXPECT_TRUE(day >= 1 && day <= 31 && month >= 1 && month <= 12) << name;
  EXPECT_TRUE(hour <= 23 && minute <= 59 && second <= 60) << name;
}

// A run in mode 1 makes its recordings, period buffers and impulse responses; the stop keeps the
// recordings and responses and releases the rest; the next start replaces them.
TEST_F(PlugInTest, RealTimeRunBuffers) {
  hostlib::HostConfig config;
  config.InputLatency = 1000;
  config.OutputLatency = 24;
  hostlib::Instance& h = Make(config);
  h.SetInt(ParamInputChannel, 2);
  h.SetInt(ParamMode, ModeRealTime);
  h.ClearLog();
  h.StartProcessing();
  PlugIn& p = Peek();
  EXPECT_EQ(1, p.Run.Running.Load());
  EXPECT_EQ(1, h.ChangedCount(ParamSaveDone));
  EXPECT_EQ(24000 + 1024 + 49152, p.Buffers.RecordLength);
  EXPECT_EQ(24000, p.Run.SilenceCountdown.Load());
  EXPECT_EQ(0, p.Run.CutOffset.Load());
  EXPECT_EQ(0, p.Run.CutEnded.Load());
  EXPECT_EQ(-1, p.Run.ProcessingStart.Load());
  EXPECT_EQ(16384, p.Buffers.Plan.N);
  for (int c = 0; c < 2; ++c) {
    EXPECT_EQ(static_cast<size_t>(p.Buffers.RecordLength), p.Buffers.Channels[c].Recording.size());
    EXPECT_EQ(8192u, p.Buffers.Channels[c].ImpulseResponse.size());
  }
  EXPECT_EQ(static_cast<size_t>(p.Buffers.RecordLength), p.Buffers.OutputRecording.size());
  // The worker's two period buffers, with room for the bins, whatever the channel count.
  EXPECT_EQ(16384u + 2, p.Buffers.OutputPeriod.size());
  EXPECT_EQ(16384u + 2, p.Buffers.InputPeriod.size());
  EXPECT_EQ(1024u, p.Buffers.InputBlock.size());
  EXPECT_TRUE(p.Buffers.Channels[0].Scope.empty());
  p.Buffers.Channels[0].ImpulseResponse[5] = 42.0;
  h.StopProcessing();

  EXPECT_EQ(0, p.Run.Running.Load());
  EXPECT_FALSE(p.Buffers.Plan.Valid());
  EXPECT_TRUE(p.Buffers.OutputPeriod.empty());
  EXPECT_TRUE(p.Buffers.InputPeriod.empty());
  EXPECT_TRUE(p.Buffers.InputBlock.empty());
  EXPECT_EQ(42.0, p.Buffers.Channels[0].ImpulseResponse[5]);
  EXPECT_EQ(static_cast<size_t>(p.Buffers.RecordLength), p.Buffers.OutputRecording.size());

  h.SetInt(ParamIrLength, 1024);
  h.StartProcessing();
  EXPECT_EQ(1024u, p.Buffers.Channels[0].ImpulseResponse.size());
  EXPECT_EQ(0.0, p.Buffers.Channels[0].ImpulseResponse[5]);
  h.StopProcessing();
}

// The recording is never shorter than a block, even with no stimulus and no latency.
TEST_F(PlugInTest, RecordLengthAtLeastOneBlock) {
  hostlib::HostConfig config;
  config.BlockLength = 4096;
  hostlib::Instance& h = Make(config);
  h.SetInt(ParamMode, ModeRealTime);
  h.SetInt(ParamIdentificationSignal, SignalSilence);
  h.SetDouble(ParamSignalLength, 0.0);
  h.SetDouble(ParamInitialSilence, 0.0);
  h.StartProcessing();
  EXPECT_EQ(4096, Peek().Buffers.RecordLength);
  EXPECT_EQ(4096u, Peek().Buffers.OutputRecording.size());
  h.StopProcessing();
}

// A calibration run makes the scopes and the active generator; mode 2 runs with nothing of it.
TEST_F(PlugInTest, CalibrationAndOfflineRuns) {
  hostlib::Instance& h = Host();
  h.SetInt(ParamCalibrationSignal, SignalMls);
  h.StartProcessing();
  PlugIn& p = Peek();
  EXPECT_EQ(-1, p.Run.SilenceCountdown.Load());
  EXPECT_EQ(240u, p.Buffers.Channels[0].Scope.size());  // ceil(0.005 * 48000)
  EXPECT_EQ(240u, p.Buffers.OutputScope.size());
  EXPECT_EQ(18, p.Run.Mls.Order);
  EXPECT_TRUE(p.Buffers.Channels[0].Recording.empty());
  h.StopProcessing();
  EXPECT_EQ(0, p.Run.Mls.Order);
  EXPECT_TRUE(p.Buffers.Channels[0].Scope.empty());

  h.SetInt(ParamMode, ModeOffline);
  h.StartProcessing();
  EXPECT_EQ(-1, p.Run.SilenceCountdown.Load());
  EXPECT_TRUE(p.Buffers.OutputScope.empty());
  EXPECT_FALSE(p.Buffers.Plan.Valid());
  h.StopProcessing();
}

// With "SPL Calibr." on, the stop turns a +6 dB input gain into the calibration factor and
// resets the gain to 0 dB without telling the host; with it off the gains stay.
TEST_F(PlugInTest, SplCalibrationAtStop) {
  hostlib::Instance& h = Host();
  h.SetDoubles(ParamInputGain, {6.0});
  h.StartProcessing();
  h.StopProcessing();
  EXPECT_EQ(6.0, h.GetDoubles(ParamInputGain)[0]);
  EXPECT_EQ(1.0, Peek().Buffers.Channels[0].CalibrationGain.Load());

  h.StartProcessing();
  // The switch is the calibration page's, used during the run (the page puts it off at a start).
  Peek().Settings.SplCalibrationOn = 1;
  h.ClearLog();
  h.StopProcessing();
  EXPECT_NEAR(1.9953, Peek().Buffers.Channels[0].CalibrationGain.Load(), 5e-5);
  EXPECT_EQ(0.0, h.GetDoubles(ParamInputGain)[0]);
  EXPECT_EQ(0, h.ChangedCount(ParamInputGain));
}

// Host announcements: kind 0 changes nothing; IoLatency and SampleRate follow the host only while
// the user has not set them to another value.
TEST_F(PlugInTest, HostAnnouncements) {
  hostlib::HostConfig config;
  config.InputLatency = 10;
  config.OutputLatency = 20;
  hostlib::Instance& h = Make(config);
  const auto before = h.SaveState();
  h.SampleRateChanged(96000, 0);
  h.BlockLengthChanged(64, 0);
  EXPECT_EQ(before, h.SaveState());
  EXPECT_EQ(1024, Peek().Host.HostBlockLength);

  h.Config.InputLatency = 40;
  h.SampleRateChanged(96000);
  EXPECT_EQ(96000, h.GetInt(ParamSampleRate));
  EXPECT_EQ(60, h.GetInt(ParamIoLatency));
  EXPECT_EQ(24000.0, Peek().Settings.SweepHighFrequency);  // only a lower fs/2 moves the limit

  h.SetInt(ParamSampleRate, 44100);
  h.SetInt(ParamIoLatency, 5);
  h.Config.OutputLatency = 0;
  h.SampleRateChanged(48000);
  EXPECT_EQ(44100, h.GetInt(ParamSampleRate));
  EXPECT_EQ(5, h.GetInt(ParamIoLatency));
  EXPECT_EQ(48000, Peek().Host.HostSampleRate);

  h.SetInt(ParamIoLatency, 40);  // equal to the host's sum again: it follows
  h.Config.InputLatency = 100;
  h.BlockLengthChanged(256);
  EXPECT_EQ(256, Peek().Host.HostBlockLength);
  EXPECT_EQ(100, h.GetInt(ParamIoLatency));
  PinFormat f{};
  h.GetPinFormat(0, 1, &f);
  EXPECT_EQ(256, f.BlockLength);
}

// Reading "Identification State: Done" works before and after a run, and a start clears it.
TEST_F(PlugInTest, SaveDoneIsClearedAtStart) {
  hostlib::Instance& h = Host();
  h.SetInt(ParamMode, ModeRealTime);
  Peek().Saving.SaveDone = 1;
  EXPECT_EQ(1, h.GetInt(ParamSaveDone));
  h.StartProcessing();
  EXPECT_EQ(0, h.GetInt(ParamSaveDone));
  h.StopProcessing();
}
