// The calibration meters and scopes as a host sees them: levels of a full-scale tone on an input
// and on the output, unconnected pins, the scope traces, SPL calibration at stop, and blocks longer
// than the plug-in's arrays.
#include <gtest/gtest.h>

#include <chrono>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include "Rig.h"
#include "plugin/SharedViews.h"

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
    EXPECT_NEAR(p.Buffers.Channels[0].LevelDb, c.InputDb, 0.001) << "gain " << c.GainDb;
    EXPECT_NEAR(p.Run.OutputLevelDb, c.OutputDb, 0.001) << "gain " << c.GainDb;
    EXPECT_NEAR(p.Buffers.Channels[0].MeanSquare, 0.5 * std::pow(10.0, c.GainDb / 10.0),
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
  r.RunBlocks(30, [&](int k) { level[k] = p.Buffers.Channels[0].LevelDb; });
  // From -96 dB towards -100 dB.
  EXPECT_NEAR(level[0], -100.0 * 0.65 + -96.0 * 0.35, 1e-9);
  EXPECT_NEAR(level[1], -100.0 * 0.65 + level[0] * 0.35, 1e-9);
  EXPECT_NEAR(level[29], -100.0, 1e-9);
  EXPECT_NEAR(p.Run.OutputLevelDb, -100.0, 1e-9);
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
      20, [&](int k) { level1[k] = p.Buffers.Channels[1].LevelDb; },
      [&](int) { r.Loop().InputPins()[1]->Samples = nullptr; });
  for (double v : level1) EXPECT_EQ(v, -96.0);
  EXPECT_EQ(p.Buffers.Channels[1].MeanSquare, 0.0);
  std::vector<double> trace(p.Buffers.Channels[1].Scope.size(), -1.0);
  shared::ReadScope(p.Buffers.Channels[1].Scope, p.Buffers.Channels[1].ScopeState, trace.data(), trace.size());
  for (double v : trace) EXPECT_EQ(v, 0.0);
  EXPECT_NEAR(p.Buffers.Channels[0].LevelDb, -3.0103, 0.001);
  r.Host().StopProcessing();
}

namespace {

// The trace as the meter rule keeps it: scrolled by each block shorter than the trace, replaced by
// the tail of a longer one, emptied by an unconnected pin.
void Scroll(std::vector<double>& trace, const double* x, int count, double scale) {
  const int length = static_cast<int>(trace.size());
  if (count < 0) {
    std::fill(trace.begin(), trace.end(), 0.0);
  } else if (count < length) {
    std::copy(trace.begin() + count, trace.end(), trace.begin());
    for (int i = 0; i < count; ++i) trace[length - count + i] = x[i] * scale;
  } else {
    for (int i = 0; i < length; ++i) trace[i] = x[count - length + i] * scale;
  }
}

std::vector<double> Read(const std::vector<double>& scope, const std::atomic<uint64_t>& state) {
  std::vector<double> out(scope.size(), -1.0);
  EXPECT_EQ(shared::ReadScope(scope, state, out.data(), out.size()), scope.size());
  return out;
}

}  // namespace

// The scopes hold the last ScopeLength samples in percent of full scale, as read by the window:
// blocks shorter than the scope scroll it, one at least as long replaces it by its tail, an
// unconnected pin empties the input scope, and a new run starts from zeros. The block lengths
// (546 is the scope's length; -1 disconnects the input pin for one block) wrap the scope many times.
TEST(Meters, ScopeScrollsOrTakesTheTail) {
  const std::vector<std::vector<int>> sequences = {
      {100, 100, 100, 100, 100, 100, 100},
      {546, 546},
      {1024, 700},
      {7, 546, 300, 1, 545, 1000, 13, -1, 200, 250, 97, 546, 2, 511, 333, 1024, 60, 60, 60, 60,
       60, 60, 60, 60, 60, 60, 5, -1, -1, 40}};
  for (const std::vector<int>& lengths : sequences) {
    RigSetup s;  // arrays for 1024-sample blocks
    Rig r(s);
    ToneRig(r, 0.0);
    r.Host().SetDouble(ParamToneFrequency, 440.0);
    r.Host().StartProcessing();
    PlugIn& p = r.Peek();
    ASSERT_EQ(p.Derived.ScopeLength, 546);
    std::vector<double> input(546, 0.0), output(546, 0.0);
    const double scale = 100.0 / 32768.0;
    int sample = 0;
    for (size_t k = 0; k < lengths.size(); ++k) {
      const int count = lengths[k] < 0 ? 1 : lengths[k];
      hostlib::PinSet in(1, PinFloat64, count), out(1, PinFloat64, count);
      std::vector<double> x(static_cast<size_t>(count)), played(static_cast<size_t>(count));
      for (double& v : x) v = static_cast<double>((sample++ * 7919) % 20000 - 10000);
      in.Write(0, x.data());
      if (lengths[k] < 0) in.SetConnected(0, false);
      r.Host().Process(in.Pins(), out.Pins());
      out.Read(0, played.data());
      Scroll(input, x.data(), lengths[k], scale);
      Scroll(output, played.data(), count, scale);
      const std::vector<double> seenIn = Read(p.Buffers.Channels[0].Scope, p.Buffers.Channels[0].ScopeState);
      const std::vector<double> seenOut = Read(p.Buffers.OutputScope, p.Buffers.OutputScopeState);
      for (size_t i = 0; i < 546; ++i) {
        ASSERT_EQ(seenIn[i], input[i]) << "block " << k << " index " << i;
        ASSERT_EQ(seenOut[i], output[i]) << "block " << k << " index " << i;
      }
    }
    // A new run's scopes read as zeros followed by its own first block.
    r.Host().StopProcessing();
    r.Host().StartProcessing();
    hostlib::PinSet in(1, PinFloat64, 100), out(1, PinFloat64, 100);
    std::vector<double> x(100, 5000.0);
    in.Write(0, x.data());
    r.Host().Process(in.Pins(), out.Pins());
    const std::vector<double> seen = Read(p.Buffers.Channels[0].Scope, p.Buffers.Channels[0].ScopeState);
    for (size_t i = 0; i < 546; ++i) ASSERT_EQ(seen[i], i < 446 ? 0.0 : 5000.0 * scale) << i;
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
    r.Host().StartProcessing();
    // The switch is the calibration page's, used during the run (the page puts it off at a start).
    r.Peek().Settings.SplCalibrationOn = on;
    r.RunBlocks(4);
    r.Host().StopProcessing();
    PlugIn& p = r.Peek();
    if (on) {
      EXPECT_NEAR(p.Buffers.Channels[0].CalibrationGain, 1.9953, 5e-5);
      EXPECT_EQ(p.Buffers.Channels[0].InputGainDb, 0.0);
      EXPECT_EQ(r.Host().GetDoubles(ParamInputGain)[0], 0.0);
    } else {
      EXPECT_EQ(p.Buffers.Channels[0].CalibrationGain, 1.0);
      EXPECT_EQ(p.Buffers.Channels[0].InputGainDb, 6.0);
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
  r.Host().StartProcessing();
  r.Peek().Settings.SplCalibrationOn = 1;
  r.RunBlocks(30);
  const double calibrated = r.Peek().Buffers.Channels[0].LevelDb;
  r.Host().StopProcessing();
  r.Peek().Settings.SplCalibrationOn = 0;
  r.Host().StartProcessing();
  r.RunBlocks(30);
  EXPECT_NEAR(r.Peek().Buffers.Channels[0].LevelDb, calibrated, 1e-6);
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
  ASSERT_EQ(r.Peek().Buffers.InputBlock.size(), 1024u);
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
  EXPECT_NEAR(r.Peek().Buffers.Channels[0].LevelDb, -3.0103, 0.001);
  r.Host().StopProcessing();

  r.Host().SetInt(ParamMode, ModeRealTime);
  r.Host().SetInt(ParamExternalSaveMode, 1);
  r.Host().StartProcessing();
  PlugIn& p = r.Peek();
  // Calls back to back until the estimation worker has completed the run, as a host keeps
  // streaming.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (p.Saving.RunComplete.load() == 0 && std::chrono::steady_clock::now() < deadline)
    r.Host().Process(in.Pins(), out.Pins());
  EXPECT_EQ(p.Saving.RunComplete.load(), 2);
  EXPECT_EQ(p.Run.PeriodsDone, 3);
  EXPECT_EQ(p.Run.CapturePosition, 4096 * ((p.Buffers.RecordLength + 4095) / 4096));
  r.Host().StopProcessing();
}
