// The calibration meters and scopes as a host sees them: levels of a full-scale tone on an input
// and on the output, unconnected pins, the scope traces, SPL calibration at stop, and blocks longer
// than the plug-in's arrays.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Rig.h"

using namespace rig;

namespace {

// A calibration rig playing a tone that fits a 1024-sample block a whole number of times, so that
// every block's mean square is exactly the tone's.
Rig& ToneRig(Rig& r, double outputGainDb) {
  r.Host().SetInt(ParamMode, ModeCalibration);
  r.Host().SetInt(ParamCalibrationSignal, SignalPureTone);
  r.Host().SetDouble(ParamToneFrequency, 375.0);  // 128 samples per period at 48000 Hz
  r.Host().SetDouble(ParamOutputGain, outputGainDb);
  return r;
}

}  // namespace

// A full-scale sine settles at -3.01 dB on an input (mean square 1/2) and at 0 dB on the output
// (power smoothed to twice the mean square); at -6 dB output gain the output reads -6.0 dB. The
// levels are relative to the host's full scale in either integer scale and any pin word.
TEST(Meters, FullScaleSineOnInputAndOutput) {
  struct Case { double GainDb, InputDb, OutputDb; PinWord Pins; int SampleType; };
  for (const Case c : {Case{0.0, -3.0103, 0.0, PinWord::Float64, 1},
                       Case{-6.0, -9.0103, -6.0, PinWord::Float64, 1},
                       Case{0.0, -3.0103, 0.0, PinWord::Int16, 1},
                       Case{0.0, -3.0103, 0.0, PinWord::Int32, 2},
                       Case{-6.0, -9.0103, -6.0, PinWord::Float32, 2}}) {
    RigSetup s;
    s.Pins = c.Pins;
    s.SampleType = c.SampleType;
    Rig r(s);
    ToneRig(r, c.GainDb);
    r.Host().StartProcessing();
    r.RunBlocks(40);
    PlugIn& p = r.Peek();
    EXPECT_NEAR(p.Channels[0].LevelDb, c.InputDb, 0.001) << "gain " << c.GainDb;
    EXPECT_NEAR(p.OutputLevelDb, c.OutputDb, 0.001) << "gain " << c.GainDb;
    EXPECT_NEAR(p.Channels[0].MeanSquare, 0.5 * std::pow(10.0, c.GainDb / 10.0),
                c.Pins == PinWord::Int16 ? 1e-4 : 1e-7);
    r.Host().StopProcessing();
  }
}

// The input level moves towards the block's level by 0.65 of the dB difference per block, and
// silence reads -100 dB in the limit.
TEST(Meters, InputSmoothingAndSilence) {
  RigSetup s;
  Rig r(s);
  ToneRig(r, 0.0);
  r.Host().SetInt(ParamCalibrationSignal, SignalSilence);
  r.Host().StartProcessing();
  PlugIn& p = r.Peek();
  std::vector<double> level(30);
  r.RunBlocks(30, [&](int k) { level[k] = p.Channels[0].LevelDb; });
  // From -96 dB towards -100 dB.
  EXPECT_NEAR(level[0], -100.0 * 0.65 + -96.0 * 0.35, 1e-9);
  EXPECT_NEAR(level[1], -100.0 * 0.65 + level[0] * 0.35, 1e-9);
  EXPECT_NEAR(level[29], -100.0, 1e-9);
  EXPECT_NEAR(p.OutputLevelDb, -100.0, 1e-9);
  r.Host().StopProcessing();
}

// A channel whose pin is not connected reads -96 dB at once with a zero scope, while its
// neighbour is metered.
TEST(Meters, UnconnectedPin) {
  RigSetup s;
  s.Responses = {{1.0}, {1.0}};
  Rig r(s);
  ToneRig(r, 0.0);
  r.Host().StartProcessing();
  PlugIn& p = r.Peek();
  std::vector<double> level1(20);
  r.RunBlocks(
      20, [&](int k) { level1[k] = p.Channels[1].LevelDb; },
      [&](int) { r.Loop().InputPins()[1]->Samples = nullptr; });
  for (double v : level1) EXPECT_EQ(v, -96.0);
  EXPECT_EQ(p.Channels[1].MeanSquare, 0.0);
  for (double v : p.Channels[1].Scope) EXPECT_EQ(v, 0.0);
  EXPECT_NEAR(p.Channels[0].LevelDb, -3.0103, 0.001);
  r.Host().StopProcessing();
}

// The scopes hold the last ScopeLength samples in percent of full scale: a block shorter than the
// scope scrolls it, a longer one replaces it by the block's tail.
TEST(Meters, ScopeScrollsOrTakesTheTail) {
  for (int block : {256, 1024}) {
    RigSetup s;
    s.BlockLength = block;
    s.InputLatency = block;
    Rig r(s);
    ToneRig(r, 0.0);
    r.Host().SetDouble(ParamToneFrequency, 440.0);
    r.Host().StartProcessing();
    PlugIn& p = r.Peek();
    ASSERT_EQ(p.ScopeLength, 546);
    std::vector<double> played;
    r.RunBlocks(5, [&](int) {
      const double* out = static_cast<const double*>(r.Loop().OutputPins()[0]->Samples);
      played.insert(played.end(), out, out + block);
    });
    ASSERT_EQ(p.OutputScope.size(), 546u);
    const size_t from = played.size() - 546;
    for (size_t i = 0; i < 546; ++i)
      ASSERT_NEAR(p.OutputScope[i], played[from + i] * 100.0 / 32768.0, 1e-9)
          << "block " << block << " index " << i;
    r.Host().StopProcessing();
  }
}

// With "SPL Calibr." on, stopping turns a +6 dB input gain into the calibration factor 1.9953 and
// sets the gain back to 0 dB; with it off the gains stay.
TEST(Meters, SplCalibrationAtStop) {
  for (int on : {1, 0}) {
    RigSetup s;
    Rig r(s);
    ToneRig(r, -6.0);
    r.Host().SetDoubles(ParamInputGain, {6.0});
    r.Peek().SplCalibrationOn = on;
    r.Host().StartProcessing();
    r.RunBlocks(4);
    r.Host().StopProcessing();
    PlugIn& p = r.Peek();
    if (on) {
      EXPECT_NEAR(p.Channels[0].CalibrationGain, 1.9953, 5e-5);
      EXPECT_EQ(p.Channels[0].InputGainDb, 0.0);
      EXPECT_EQ(r.Host().GetDoubles(ParamInputGain, 1)[0], 0.0);
    } else {
      EXPECT_EQ(p.Channels[0].CalibrationGain, 1.0);
      EXPECT_EQ(p.Channels[0].InputGainDb, 6.0);
    }
  }
}

// A calibration factor scales the input before it is metered: after SPL calibration at +6 dB a
// tone at -6 dB reads as it did while calibrating.
TEST(Meters, CalibrationFactorScalesTheInput) {
  RigSetup s;
  Rig r(s);
  ToneRig(r, -6.0);
  r.Host().SetDoubles(ParamInputGain, {6.0});
  r.Peek().SplCalibrationOn = 1;
  r.Host().StartProcessing();
  r.RunBlocks(30);
  const double calibrated = r.Peek().Channels[0].LevelDb;
  r.Host().StopProcessing();
  r.Peek().SplCalibrationOn = 0;
  r.Host().StartProcessing();
  r.RunBlocks(30);
  EXPECT_NEAR(r.Peek().Channels[0].LevelDb, calibrated, 1e-6);
  EXPECT_NEAR(calibrated, -3.0103, 0.01);
  r.Host().StopProcessing();
}

// Pins longer than the arrays the run was made with: the routine works on as many samples as its
// arrays hold, writes silence into the rest of the output pin and never writes past an array; a
// real-time run with such blocks still completes.
TEST(LongBlocks, NeverWritePastTheArrays) {
  RigSetup s;  // the plug-in makes its arrays for 1024 samples
  Rig r(s);
  ToneRig(r, 0.0);
  r.Host().StartProcessing();
  ASSERT_EQ(r.Peek().InputBlock.size(), 1024u);
  hostlib::PinSet in(1, PinFloat64, 4096), out(1, PinFloat64, 4096);
  std::vector<double> tone(4096), played(4096);
  for (int i = 0; i < 4096; ++i) tone[i] = 32768.0 * std::sin(6.283185307179586 * i / 128.0);
  in.Write(0, tone.data());
  for (int k = 0; k < 30; ++k) r.Host().Process(in.Pins(), out.Pins());
  out.Read(0, played.data());
  int head = 0, tail = 0;
  for (int i = 0; i < 1024; ++i) head += played[i] != 0.0;
  for (int i = 1024; i < 4096; ++i) tail += played[i] != 0.0;
  EXPECT_GT(head, 1000);
  EXPECT_EQ(tail, 0);
  EXPECT_NEAR(r.Peek().Channels[0].LevelDb, -3.0103, 0.001);
  r.Host().StopProcessing();

  r.Host().SetInt(ParamMode, ModeRealTime);
  r.Host().SetInt(ParamExternalSaveMode, 1);
  r.Host().StartProcessing();
  PlugIn& p = r.Peek();
  int calls = 0;
  while (p.RunComplete.load() == 0 && calls < 100) {
    r.Host().Process(in.Pins(), out.Pins());
    ++calls;
  }
  EXPECT_EQ(p.RunComplete.load(), 2);
  EXPECT_EQ(p.PeriodsDone, 3);
  EXPECT_EQ(p.CapturePosition, 4096 * ((p.RecordLength + 4095) / 4096));
  r.Host().StopProcessing();
}
