// The saved state in the host project: its items and byte counts, the round trip, and a stream
// that ends early.
#include "Fixture.h"

#include <cstring>

using fixture::PlugInTest;

// One channel writes 25 values in 124 bytes, two channels 26 values in 132 bytes, in the
// documented order.
TEST_F(PlugInTest, SavedStateSizesAndOrder) {
  hostlib::Instance& h = Host();
  EXPECT_EQ(124u, h.SaveState().size());
  size_t writes = 0;
  for (const auto& c : h.Calls) writes += c.Opcode == HostWriteState;
  EXPECT_EQ(25u, writes);

  h.SetInt(ParamInputChannel, 2);
  h.SetDoubles(ParamInputGain, {3.0, -4.0});
  h.SetInt(ParamMute, 1);
  h.SetInt(ParamSweepLaw, 0);
  h.SetInt(ParamMode, ModeRealTime);
  h.ClearLog();
  const auto bytes = h.SaveState();
  EXPECT_EQ(132u, bytes.size());
  writes = 0;
  for (const auto& c : h.Calls) writes += c.Opcode == HostWriteState;
  EXPECT_EQ(26u, writes);

  const auto s = fixture::Decode(bytes);
  EXPECT_EQ(ModeRealTime, s.Mode);
  EXPECT_EQ(2, s.InputChannels);
  EXPECT_EQ(1, s.Mute);
  EXPECT_EQ(48000, s.SampleRate);
  EXPECT_EQ(SignalPureTone, s.CalibrationSignal);
  EXPECT_EQ(-6.0, s.OutputGainDb);
  EXPECT_EQ((std::vector<double>{3.0, -4.0}), s.InputGainDb);
  EXPECT_EQ(440.0, s.ToneFrequency);
  EXPECT_EQ(18, s.MlsOrder);
  EXPECT_EQ(3, s.MlsRepetitions);
  EXPECT_EQ(1.0, s.AverageFactor);
  EXPECT_EQ(3, s.SweepRepetitions);
  EXPECT_EQ(16384, s.SweepLength);
  EXPECT_EQ(0, s.SweepDomain);
  EXPECT_EQ(0, s.SweepLaw);
  EXPECT_EQ(10.0, s.SweepLow);
  EXPECT_EQ(24000.0, s.SweepHigh);
  EXPECT_EQ(1, s.SweepFade);
  EXPECT_EQ(49152, s.StimulusLength);
  EXPECT_EQ(8192, s.IrLength);
  EXPECT_EQ(0, s.IoLatency);
  EXPECT_EQ(24000, s.InitialSilence);
  EXPECT_EQ(SignalSweep, s.IdentificationSignal);
  EXPECT_EQ(1, s.SeparateFiles);
  EXPECT_EQ(0, s.FirstChannel);
}

// SaveState -> LoadState into a fresh instance -> SaveState gives identical bytes.
TEST_F(PlugInTest, SavedStateRoundTrip) {
  hostlib::Instance& h = Host();
  h.SetInt(ParamInputChannel, 3);
  h.SetDoubles(ParamInputGain, {1.5, -12.0, 7.25});
  h.SetInt(ParamCalibrationSignal, SignalPinkNoise);
  h.SetDouble(ParamOutputGain, -12.5);
  h.SetDouble(ParamToneFrequency, 1234.5);
  h.SetInt(ParamMlsOrder, 12);
  h.SetInt(ParamMlsRepetitions, 1);
  h.SetDouble(ParamAverageFactor, 0.7);
  h.SetInt(ParamSweepLength, 8192);
  h.SetInt(ParamSweepDomain, 1);
  h.SetInt(ParamSweepLaw, 0);
  double limits[2] = {50.0, 15000.0};
  h.SetParameter(ParamSweepLimits, limits);
  h.SetInt(ParamSweepFade, 0);
  h.SetInt(ParamIrLength, 2048);
  h.SetInt(ParamIoLatency, 321);
  h.SetDouble(ParamInitialSilence, 0.25);
  h.SetInt(ParamMode, ModeRealTime);
  h.SetInt(ParamFirstChannel, 4);
  const auto saved = h.SaveState();

  hostlib::Instance& fresh = Make();
  fresh.LoadState(saved);
  EXPECT_EQ(saved, fresh.SaveState());
  EXPECT_EQ((std::vector<double>{1.5, -12.0, 7.25}), fresh.GetDoubles(ParamInputGain));
  EXPECT_EQ(ModeRealTime, fresh.GetInt(ParamMode));
  EXPECT_FALSE(fresh.Parameters.empty());  // the mode setter registered the mode's list
}

// The IR length survives a load whatever signal the loading instance had selected: the loaded
// sweep length or MLS order may first lower it below what the loaded signal allows.
TEST_F(PlugInTest, IrLengthSurvivesLoadAcrossSignals) {
  struct Case {
    int32_t SweepLength, MlsOrder, Signal, IrLength, LoaderSignal;
  } cases[] = {
      {128, 12, SignalMls, 1024, SignalSweep},  // the short sweep would cut it to 64
      {64, 7, SignalMls, 64, SignalSweep},      // to 32
      {8192, 6, SignalSweep, 2000, SignalMls},  // the order-6 MLS would cut it to 32
  };
  for (const Case& c : cases) {
    hostlib::Instance& h = Make();
    h.SetInt(ParamSweepLength, c.SweepLength);
    h.SetInt(ParamMlsOrder, c.MlsOrder);
    h.SetInt(ParamIdentificationSignal, c.Signal);
    h.SetInt(ParamIrLength, c.IrLength);
    ASSERT_EQ(c.IrLength, h.GetInt(ParamIrLength));
    const auto saved = h.SaveState();

    hostlib::Instance& loader = Make();
    loader.SetInt(ParamIdentificationSignal, c.LoaderSignal);
    loader.LoadState(saved);
    EXPECT_EQ(c.IrLength, loader.GetInt(ParamIrLength)) << c.SweepLength << " " << c.MlsOrder;
    EXPECT_EQ(saved, loader.SaveState()) << c.SweepLength << " " << c.MlsOrder;
  }
}

// A silence setup keeps its stimulus count across the round trip.
TEST_F(PlugInTest, SilenceLengthSurvivesRoundTrip) {
  hostlib::Instance& h = Host();
  h.SetInt(ParamIdentificationSignal, SignalSilence);
  h.SetDouble(ParamSignalLength, 2.5);
  const auto saved = h.SaveState();
  hostlib::Instance& fresh = Make();
  fresh.LoadState(saved);
  EXPECT_EQ(120000, State().StimulusLength);
  EXPECT_EQ(saved, fresh.SaveState());
}

// A stream that ends early keeps every value it could not read; an empty stream changes nothing.
TEST_F(PlugInTest, ShortStreamKeepsUnreadValues) {
  hostlib::Instance& h = Host();
  h.SetDouble(ParamToneFrequency, 900.0);
  h.SetInt(ParamIrLength, 1000);
  const auto current = h.SaveState();
  h.LoadState({});
  EXPECT_EQ(current, h.SaveState());

  // Mode 2, two channels, mute on, then the stream ends inside the sample rate.
  std::vector<uint8_t> bytes(14, 0);
  const int32_t mode = 2, channels = 2, mute = 1;
  std::memcpy(bytes.data(), &mode, 4);
  std::memcpy(bytes.data() + 4, &channels, 4);
  std::memcpy(bytes.data() + 8, &mute, 4);
  h.LoadState(bytes);
  const auto s = State();
  EXPECT_EQ(ModeOffline, s.Mode);
  EXPECT_EQ(2, s.InputChannels);
  EXPECT_EQ(1, s.Mute);
  EXPECT_EQ(48000, s.SampleRate);
  EXPECT_EQ(900.0, s.ToneFrequency);
  EXPECT_EQ(1000, s.IrLength);
  EXPECT_EQ(24000, s.InitialSilence);
  EXPECT_EQ(49152, s.StimulusLength);
}

// The final forced sample-rate setter brings the repetitions back to at most 3 whatever the
// stream says; impossible values are clamped by their setters.
TEST_F(PlugInTest, LoadedValuesPassTheSetters) {
  hostlib::Instance& h = Host();
  auto s = h.SaveState();
  auto put = [&](size_t offset, int32_t v) { std::memcpy(s.data() + offset, &v, 4); };
  // Offsets for one channel: SweepRepetitions at 60, SweepLength at 64.
  put(60, 15);
  put(64, 100);
  put(4, 99);    // channels: clamped to 8, and 8 gains are then expected in the stream
  put(12, -5);   // sample rate
  Make().LoadState(s);
  const auto loaded = State();
  EXPECT_LE(loaded.SweepRepetitions, 3);
  EXPECT_EQ(8, loaded.InputChannels);
  EXPECT_EQ(0, loaded.SampleRate);

  hostlib::Instance& again = Make();
  auto t = again.SaveState();
  std::memcpy(t.data() + 60, "\x0f\0\0\0", 4);  // 15 repetitions
  again.LoadState(t);
  EXPECT_EQ(3, State().SweepRepetitions);
}

// A load during a run leaves what shapes the run alone (the rate, the sweep limits and with them
// the repetitions and the stimulus length) and still applies what may change during a run.
TEST_F(PlugInTest, LoadDuringRunKeepsTheRunsSettings) {
  hostlib::Instance& other = Make();
  other.SetInt(ParamSampleRate, 44100);
  double limits[2] = {100.0, 8000.0};
  other.SetParameter(ParamSweepLimits, limits);
  other.SetDouble(ParamOutputGain, -12.0);
  const auto saved = other.SaveState();

  hostlib::Instance& h = Make();
  h.SetInt(ParamMode, ModeRealTime);
  h.SetInt(ParamSweepRepetitions, 1);
  h.StartProcessing();
  const auto before = State();
  h.LoadState(saved);
  const auto during = State();
  EXPECT_EQ(48000, during.SampleRate);
  EXPECT_EQ(1, during.SweepRepetitions);
  EXPECT_EQ(before.StimulusLength, during.StimulusLength);
  EXPECT_EQ(before.InitialSilence, during.InitialSilence);
  EXPECT_EQ(before.SweepLow, during.SweepLow);
  EXPECT_EQ(before.SweepHigh, during.SweepHigh);
  EXPECT_EQ(-12.0, during.OutputGainDb);
  h.StopProcessing();

  h.LoadState(saved);  // idle again: everything is taken
  EXPECT_EQ(saved, h.SaveState());
}
