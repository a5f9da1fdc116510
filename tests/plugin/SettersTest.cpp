// The setting rules: clamps, refusals while running, the order of recomputation, the processing
// lock around replaced buffers and generators, and the host notifications.
#include "Fixture.h"

#include <cmath>

using fixture::PlugInTest;

// Clamp edges of the integer and double settings, each read back through GetParameter.
TEST_F(PlugInTest, SetterClamps) {
  struct IntCase {
    int32_t Id, In, Out;
  } ints[] = {
      {ParamInputChannel, 0, 1},        {ParamInputChannel, 12, 8},
      {ParamMlsOrder, 3, 5},            {ParamMlsOrder, 25, 20},
      {ParamMlsRepetitions, 2, 3},      {ParamMlsRepetitions, 1, 1},
      {ParamSweepLength, 1000, 1024},   {ParamSweepLength, 10, 32},
      {ParamSweepLength, 2000000, 1048576},
      {ParamIrLength, 3, 16},           {ParamIrLength, 100000, 8192},
      {ParamIoLatency, -5, 0},          {ParamIoLatency, 5000000, 1048576},
      {ParamSweepRepetitions, 0, 1},    {ParamSweepRepetitions, 100, 20},
      {ParamSampleRate, -1, 0},         {ParamSampleRate, 500000, 192000},
  };
  for (const IntCase& c : ints) {
    Make();
    Host().SetInt(c.Id, c.In);
    EXPECT_EQ(c.Out, Host().GetInt(c.Id)) << c.Id << " <- " << c.In;
  }
  struct DoubleCase {
    int32_t Id;
    double In, Out;
  } doubles[] = {
      {ParamOutputGain, -23.5, -23.5}, {ParamOutputGain, 3.0, 0.0},
      {ParamOutputGain, -30.0, -24.0}, {ParamToneFrequency, 20000.0, 10000.0},
      {ParamToneFrequency, 50.0, 80.0}, {ParamAverageFactor, 1.5, 1.0},
      {ParamAverageFactor, -0.5, 0.0},  {ParamSignalLength, 100.0, 60.0},
      {ParamSignalLength, -1.0, 0.0},   {ParamInitialSilence, -1.0, 0.0},
      {ParamInitialSilence, 1000.0, 1048576 / 48000.0},
      {ParamOutputGain, NAN, -6.0},     {ParamInitialSilence, NAN, 0.5},
  };
  for (const DoubleCase& c : doubles) {
    Make();
    Host().SetDouble(c.Id, c.In);
    EXPECT_DOUBLE_EQ(c.Out, Host().GetDouble(c.Id)) << c.Id << " <- " << c.In;
  }
}

// Output gain: -23.5 dB is kept with amplitude 0; a gain above -23 dB gives its amplitude.
TEST_F(PlugInTest, OutputAmplitudeFollowsGain) {
  Host().SetDouble(ParamOutputGain, -23.5);
  EXPECT_EQ(0.0, Peek().Derived.OutputAmplitude.Load());
  Host().SetDouble(ParamOutputGain, -20.0);
  EXPECT_DOUBLE_EQ(0.1 * 32768.0, Peek().Derived.OutputAmplitude.Load());
}

// Input gains: clamped to -36..12 per channel, one notification for the array; surviving channels
// keep their gains when the count changes and new channels start at 0 dB.
TEST_F(PlugInTest, InputGainsAndChannelCount) {
  hostlib::Instance& h = Host();
  h.SetInt(ParamInputChannel, 3);
  EXPECT_EQ(3, h.Config.InputPins);  // opcode 2 with the new count
  h.ClearLog();
  h.SetDoubles(ParamInputGain, {6.0, -50.0, 20.0});
  EXPECT_EQ((std::vector<double>{6.0, -36.0, 12.0}), h.GetDoubles(ParamInputGain));
  EXPECT_EQ(1, h.ChangedCount(ParamInputGain));
  EXPECT_EQ(0.0, Peek().Buffers.Channels[1].InputGain.Load());  // below -35 dB: muted
  EXPECT_DOUBLE_EQ(std::pow(10.0, 0.3), Peek().Buffers.Channels[0].InputGain.Load());

  h.ClearLog();
  h.SetInt(ParamInputChannel, 2);
  EXPECT_EQ((std::vector<double>{6.0, -36.0}), h.GetDoubles(ParamInputGain));
  ASSERT_EQ(1u, h.Updates.size());
  EXPECT_EQ(8, h.Updates[0].Mask);
  EXPECT_EQ(ParamInputGain, h.Updates[0].Id);
  EXPECT_EQ(14, h.Updates[0].Type);
  EXPECT_EQ(16, h.Updates[0].Size);
  EXPECT_EQ(1, h.ChangedCount(ParamInputChannel));
  EXPECT_EQ(2, h.Config.InputPins);

  // A count change resets every channel's calibration, its SPL offset with it.
  Peek().Buffers.Channels[0].CalibrationGain = 2.0;
  Peek().Buffers.Channels[3].SplOffsetDb = 94.0;
  h.SetInt(ParamInputChannel, 4);
  EXPECT_EQ((std::vector<double>{6.0, -36.0, 0.0, 0.0}), h.GetDoubles(ParamInputGain));
  EXPECT_EQ(1.0, Peek().Buffers.Channels[0].CalibrationGain.Load());
  EXPECT_EQ(0.0, Peek().Buffers.Channels[3].SplOffsetDb.Load());
}

// Sweep limits: (30000, 5) with stored (10, 24000) at 48000 Hz: the low value becomes 24000, then
// the high value 24000; the limited pair is written back to the caller.
TEST_F(PlugInTest, SweepLimitsAreLimitedAndWrittenBack) {
  hostlib::Instance& h = Host();
  double pair[2] = {30000.0, 5.0};
  h.SetParameter(ParamSweepLimits, pair);
  EXPECT_EQ(24000.0, pair[0]);
  EXPECT_EQ(24000.0, pair[1]);
  EXPECT_EQ((std::vector<double>{24000.0, 24000.0}), h.GetDoubles(ParamSweepLimits));
  double low[2] = {0.2, 24000.0};
  h.ClearLog();
  h.SetParameter(ParamSweepLimits, low);
  EXPECT_EQ(1.0, low[0]);
  EXPECT_EQ(1, h.ChangedCount(ParamSweepLimits));
}

// With the sweep selected, the MLS order changes only the MLS figures; with the MLS selected it
// sets the period sizes and the stimulus length.
TEST_F(PlugInTest, MlsOrderTouchesOnlyItsOwnSignal) {
  hostlib::Instance& h = Host();
  h.SetInt(ParamMlsOrder, 10);
  EXPECT_EQ(16384, Peek().Derived.Period);
  EXPECT_EQ(16384, Peek().Derived.TransformLength);
  EXPECT_EQ(49152, State().StimulusLength);

  h.SetInt(ParamIdentificationSignal, SignalMls);  // 3 * 1023 samples
  EXPECT_EQ(1023, Peek().Derived.Period);
  EXPECT_EQ(1024, Peek().Derived.TransformLength);
  EXPECT_EQ(3069, State().StimulusLength);
  EXPECT_EQ(512, h.GetInt(ParamIrLength));  // lowered to the new maximum

  h.SetInt(ParamMlsOrder, 20);  // 3 * 1048575 samples exceed 60 s and are cut to them
  EXPECT_EQ(2880000, State().StimulusLength);
  EXPECT_EQ(1048576, Peek().Derived.TransformLength);
  EXPECT_EQ(65536, Peek().Derived.MaxIrLength);
  h.SetInt(ParamMlsRepetitions, 1);  // a period ahead of the evaluated one
  EXPECT_EQ(2 * 1048575, State().StimulusLength);
}

// The sweep length sets N, its duration, the repetition limit and, for the sweep, the sizes.
TEST_F(PlugInTest, SweepLengthRecomputes) {
  hostlib::Instance& h = Host();
  h.SetInt(ParamSweepRepetitions, 20);
  h.SetInt(ParamSweepLength, 1048576);  // 21.8 s: at most 2 repetitions
  EXPECT_EQ(2, h.GetInt(ParamSweepRepetitions));
  EXPECT_EQ(2 * 1048576, State().StimulusLength);
  EXPECT_EQ(65536, Peek().Derived.MaxIrLength);
  EXPECT_EQ(1048576u, Peek().Buffers.SweepBuffer.size());
  h.SetInt(ParamSweepLength, 100);
  EXPECT_EQ(128, h.GetInt(ParamSweepLength));
  EXPECT_EQ(64, Peek().Derived.MaxIrLength);
  EXPECT_EQ(64, h.GetInt(ParamIrLength));
  EXPECT_EQ(256, State().StimulusLength);  // still 2 repetitions
}

// A signal length of 1.00001 s at 48000 Hz gives 48001 samples and stores 48001/48000 s.
TEST_F(PlugInTest, SignalLengthRoundsSamplesUp) {
  Host().SetDouble(ParamSignalLength, 1.00001);
  EXPECT_EQ(48001, State().StimulusLength);
  EXPECT_DOUBLE_EQ(48001.0 / 48000.0, Host().GetDouble(ParamSignalLength));
}

// "KORB Sample Rate" 48000 -> 44100: 24000 samples of silence stay (0.5442 s), the repetitions
// return to 3, the upper limit follows fs/2 and the notification goes out.
TEST_F(PlugInTest, SampleRateChangeKeepsSampleCounts) {
  hostlib::Instance& h = Host();
  h.SetInt(ParamSweepRepetitions, 7);
  h.ClearLog();
  h.SetInt(ParamSampleRate, 44100);
  const auto s = State();
  EXPECT_EQ(24000, s.InitialSilence);
  EXPECT_NEAR(0.5442, h.GetDouble(ParamInitialSilence), 5e-5);
  EXPECT_DOUBLE_EQ(24000.0 / 44100.0, h.GetDouble(ParamInitialSilence));
  EXPECT_EQ(3, s.SweepRepetitions);
  EXPECT_EQ(22050.0, s.SweepHigh);
  EXPECT_EQ(3 * 16384, s.StimulusLength);
  EXPECT_EQ(1, h.ChangedCount(ParamSampleRate));
}

// Sample rate 0 is a legal setting: every duration is 0 and nothing divides by it; a rate set
// back afterwards works again.
TEST_F(PlugInTest, SampleRateZeroIsClean) {
  hostlib::Instance& h = Host();
  h.SetInt(ParamSampleRate, 0);
  EXPECT_EQ(0, h.GetInt(ParamSampleRate));
  EXPECT_EQ(0.0, h.GetDouble(ParamSignalLength));
  EXPECT_EQ(0.0, h.GetDouble(ParamInitialSilence));
  EXPECT_EQ(80.0, h.GetDouble(ParamToneFrequency));
  h.SetInt(ParamSweepLength, 4096);
  h.SetInt(ParamSweepRepetitions, 2);
  h.SetInt(ParamMlsOrder, 12);
  h.SetInt(ParamIdentificationSignal, SignalMls);
  h.SetInt(ParamCalibrationSignal, SignalPinkNoise);
  h.SetDouble(ParamSignalLength, 5.0);
  h.SetDouble(ParamInitialSilence, 1.0);
  h.SetInt(ParamSweepDomain, 1);
  hostlib::PinSet in(1, PinFloat64, 1024), out(1, PinFloat64, 1024);
  for (int32_t mode : {ModeCalibration, ModeRealTime}) {
    h.SetInt(ParamMode, mode);
    h.StartProcessing();
    for (int block = 0; block < 3; ++block) EXPECT_EQ(1, h.Process(in.Pins(), out.Pins()));
    h.StopProcessing();
  }
  EXPECT_EQ(1024, Peek().Buffers.RecordLength);  // no silence and no stimulus at 0 Hz: one block
  h.SetInt(ParamSampleRate, 48000);
  EXPECT_EQ(48000, h.GetInt(ParamSampleRate));
  EXPECT_EQ(3 * 4095, State().StimulusLength);
}

// Settings that shape a run are refused while it runs: the value stays and nothing is notified;
// the ones allowed during a run still act.
TEST_F(PlugInTest, RefusalsWhileRunning) {
  hostlib::Instance& h = Host();
  h.SetInt(ParamMode, ModeRealTime);
  h.StartProcessing();
  const auto before = h.SaveState();
  h.ClearLog();
  h.SetInt(ParamMode, ModeCalibration);
  h.SetInt(ParamInputChannel, 2);
  h.SetInt(ParamSampleRate, 44100);
  h.SetInt(ParamMlsOrder, 10);  // refused in mode 1
  h.SetInt(ParamIdentificationSignal, SignalMls);
  h.SetDouble(ParamSignalLength, 3.0);
  h.SetInt(ParamIrLength, 1024);
  h.SetInt(ParamIoLatency, 100);
  h.SetInt(ParamSweepLaw, 0);
  h.SetInt(ParamSweepDomain, 1);
  h.SetInt(ParamSweepRepetitions, 1);
  double limits[2] = {100.0, 1000.0};
  h.SetParameter(ParamSweepLimits, limits);
  h.SetInt(ParamSweepLength, 4096);
  h.SetInt(ParamSweepFade, 0);
  h.SetDouble(ParamInitialSilence, 2.0);
  EXPECT_TRUE(h.Changed.empty());
  EXPECT_EQ(before, h.SaveState());

  h.SetDouble(ParamAverageFactor, 0.5);
  h.SetInt(ParamMute, 1);
  h.SetDouble(ParamOutputGain, -10.0);
  h.SetInt(ParamFilterIrByBandPass, 0);
  EXPECT_EQ(0.5, h.GetDouble(ParamAverageFactor));
  EXPECT_EQ(1, h.GetInt(ParamMute));
  EXPECT_EQ(-10.0, h.GetDouble(ParamOutputGain));
  EXPECT_EQ(0, h.GetInt(ParamFilterIrByBandPass));
  h.StopProcessing();
  h.SetInt(ParamIrLength, 1024);
  EXPECT_EQ(1024, h.GetInt(ParamIrLength));
}

// An equal value changes nothing and tells nobody, except for "Pin Type" and "Filter IR by BP".
TEST_F(PlugInTest, EqualValuesAreSilentExceptTwo) {
  hostlib::Instance& h = Host();
  h.ClearLog();
  h.SetInt(ParamMute, 0);
  h.SetInt(ParamIrLength, 8192);
  h.SetDouble(ParamOutputGain, -6.0);
  h.SetInt(ParamSweepLength, 16384);
  EXPECT_TRUE(h.Changed.empty());
  h.SetInt(ParamFilterIrByBandPass, 1);
  PinFormat f{};
  f.Format = PinFloat64;
  h.SetParameter(ParamPinType, &f);
  EXPECT_EQ((std::vector<int32_t>{ParamFilterIrByBandPass, ParamPinType}), h.Changed);
}

// "Pin Type" accepts 0x02, or 0x01 with one of 0x04/0x08/0x20/0x40; an accepted record goes to
// every pin inside one processing lock, and while running the block arrays take its length.
TEST_F(PlugInTest, PinTypeAcceptanceAndPins) {
  hostlib::HostConfig config;
  config.InputPins = 3;
  config.OutputPins = 2;
  hostlib::Instance& h = Make(config);
  struct Case {
    int32_t Bits;
    bool Accepted;
  } cases[] = {{0x02, true},  {0x05, true},  {0x09, true},  {0x21, true}, {0x41, true},
               {0x04, false}, {0x40, false}, {0x01, false}, {0x00, false}, {0x80, false}};
  for (const Case& c : cases) {
    h.InputPinFormats.clear();
    h.OutputPinFormats.clear();
    h.ClearLog();
    const int32_t locks = h.LockCount();
    PinFormat f{};
    f.Format = c.Bits;
    f.BlockLength = 64;
    h.SetPinFormat(&f);
    EXPECT_EQ(c.Accepted ? 3u : 0u, h.InputPinFormats.size()) << c.Bits;
    EXPECT_EQ(c.Accepted ? 2u : 0u, h.OutputPinFormats.size()) << c.Bits;
    EXPECT_EQ(c.Accepted ? 1 : 0, h.LockCount() - locks) << c.Bits;
    EXPECT_EQ(c.Accepted ? 1 : 0, h.ChangedCount(ParamPinType)) << c.Bits;
    if (c.Accepted) {
      EXPECT_EQ(c.Bits, h.InputPinFormats[2].Format);
    }
  }
  EXPECT_FALSE(h.ProcessingLocked());
  EXPECT_EQ(0, h.UnbalancedUnlocks);

  h.StartProcessing();
  EXPECT_EQ(1024u, Peek().Buffers.InputBlock.size());
  PinFormat f{};
  f.Format = PinInt32 | PinFormatValid;
  f.BlockLength = 512;
  h.SetParameter(ParamPinType, &f);
  EXPECT_EQ(512u, Peek().Buffers.InputBlock.size());
  EXPECT_EQ(512u, Peek().Buffers.OutputBlock.size());
  EXPECT_EQ(512u, Peek().Buffers.MeterScratch.size());
  h.StopProcessing();
}

// Every change of the frequency-domain sweep is synthesised inside one processing-lock bracket.
TEST_F(PlugInTest, FrequencyDomainSweepUnderLock) {
  hostlib::Instance& h = Host();
  int32_t locks = h.LockCount();
  h.SetInt(ParamSweepLaw, 0);  // time domain: nothing to synthesise
  EXPECT_EQ(locks, h.LockCount());
  h.SetInt(ParamSweepDomain, 1);
  h.SetInt(ParamSweepLaw, 1);
  h.SetInt(ParamSweepFade, 0);
  h.SetInt(ParamSweepLength, 2048);
  EXPECT_EQ(locks + 4, h.LockCount());
  EXPECT_FALSE(h.ProcessingLocked());
  EXPECT_EQ(0, h.UnbalancedUnlocks);
}

// The calibration signal and tone replace the scopes of a calibration run under the lock with
// the new scope length.
TEST_F(PlugInTest, CalibrationChangesDuringRunReplaceScopes) {
  hostlib::Instance& h = Host();
  h.StartProcessing();
  EXPECT_EQ(546u, Peek().Buffers.Channels[0].Scope.size());
  int32_t locks = h.LockCount();
  h.SetDouble(ParamToneFrequency, 1000.0);  // ceil(5*48000/1000) = 240
  EXPECT_EQ(240u, Peek().Buffers.Channels[0].Scope.size());
  EXPECT_EQ(240u, Peek().Buffers.OutputScope.size());
  h.SetInt(ParamCalibrationSignal, SignalPinkNoise);  // ceil(0.005*48000) = 240: same length
  EXPECT_EQ(SignalPinkNoise, Peek().Derived.ActiveSignal);
  EXPECT_GT(Peek().Run.PinkNoise.Count, 0);
  h.SetInt(ParamCalibrationSignal, SignalSilence);  // 5 s
  EXPECT_EQ(240000u, Peek().Buffers.OutputScope.size());
  EXPECT_EQ(locks + 4, h.LockCount());  // tone 1, pink noise 1, silence 2 (signal, scopes)
  EXPECT_FALSE(h.ProcessingLocked());
  h.StopProcessing();
  EXPECT_TRUE(Peek().Buffers.OutputScope.empty());
}

// Each setter call tells the host exactly what its rule changes, in the rule's order: its own id
// last, after the settings it adjusts on the way (an IR length or repetition count lowered, the
// signal length, the sweep limits, the silence). Settings that do not change tell nothing.
TEST_F(PlugInTest, NotificationsOfEachSetterCall) {
  using Inst = hostlib::Instance;
  struct Case {
    const char* What;
    void (*Before)(Inst&);
    void (*Call)(Inst&);
    std::vector<int32_t> Expected;
  } cases[] = {
      {"shorter sweep lowers the IR length", nullptr, [](Inst& h) { h.SetInt(ParamSweepLength, 4096); },
       {ParamIrLength, ParamSignalLength, ParamSweepLength}},
      {"longer sweep", nullptr, [](Inst& h) { h.SetInt(ParamSweepLength, 32768); },
       {ParamSignalLength, ParamSweepLength}},
      {"longest sweep lowers the repetitions", nullptr, [](Inst& h) { h.SetInt(ParamSweepLength, 1048576); },
       {ParamSignalLength, ParamSweepRepetitions, ParamSweepLength}},
      {"sweep length with the MLS selected", [](Inst& h) { h.SetInt(ParamIdentificationSignal, SignalMls); },
       [](Inst& h) { h.SetInt(ParamSweepLength, 4096); }, {ParamSweepLength}},
      {"MLS order with the sweep selected", nullptr, [](Inst& h) { h.SetInt(ParamMlsOrder, 10); }, {ParamMlsOrder}},
      {"MLS order with the MLS selected", [](Inst& h) { h.SetInt(ParamIdentificationSignal, SignalMls); },
       [](Inst& h) { h.SetInt(ParamMlsOrder, 10); }, {ParamIrLength, ParamSignalLength, ParamMlsOrder}},
      {"MLS chosen", nullptr, [](Inst& h) { h.SetInt(ParamIdentificationSignal, SignalMls); },
       {ParamSignalLength, ParamIdentificationSignal}},
      {"silence chosen keeps the sizes", nullptr, [](Inst& h) { h.SetInt(ParamIdentificationSignal, SignalSilence); },
       {ParamIdentificationSignal}},
      {"sample rate", nullptr, [](Inst& h) { h.SetInt(ParamSampleRate, 44100); },
       {ParamSweepLimits, ParamSignalLength, ParamInitialSilence, ParamSampleRate}},
      {"sweep repetitions", nullptr, [](Inst& h) { h.SetInt(ParamSweepRepetitions, 5); },
       {ParamSignalLength, ParamSweepRepetitions}},
      {"MLS repetitions with the sweep selected", nullptr, [](Inst& h) { h.SetInt(ParamMlsRepetitions, 1); },
       {ParamMlsRepetitions}},
      {"MLS repetitions with the MLS selected", [](Inst& h) { h.SetInt(ParamIdentificationSignal, SignalMls); },
       [](Inst& h) { h.SetInt(ParamMlsRepetitions, 1); }, {ParamSignalLength, ParamMlsRepetitions}},
      {"channel count keeps a gain", [](Inst& h) { h.SetDoubles(ParamInputGain, {2.0}); },
       [](Inst& h) { h.SetInt(ParamInputChannel, 3); }, {ParamInputGain, ParamInputChannel}},
      {"channel count at 0 dB", nullptr, [](Inst& h) { h.SetInt(ParamInputChannel, 3); }, {ParamInputChannel}},
      {"output gain", nullptr, [](Inst& h) { h.SetDouble(ParamOutputGain, -30.0); }, {ParamOutputGain}},
      {"calibration signal", nullptr, [](Inst& h) { h.SetInt(ParamCalibrationSignal, SignalMls); },
       {ParamCalibrationSignal}},
      {"initial silence", nullptr, [](Inst& h) { h.SetDouble(ParamInitialSilence, 1.0); }, {ParamInitialSilence}},
      {"IR length", nullptr, [](Inst& h) { h.SetInt(ParamIrLength, 100); }, {ParamIrLength}},
  };
  for (const Case& c : cases) {
    Make();
    Inst& h = Host();
    if (c.Before) c.Before(h);
    h.ClearLog();
    c.Call(h);
    EXPECT_EQ(c.Expected, h.Changed) << c.What;
  }
}
