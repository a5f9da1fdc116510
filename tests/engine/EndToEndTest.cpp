// End-to-end measurements through the built plug-in library: known systems in the simulated
// loopback, measured by real-time identification, and the figures of a run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "PinWords.h"
#include "Rig.h"
#include "dsp/BandLimitFilter.h"
#include "dsp/Estimation.h"
#include "dsp/Mls.h"
#include "dsp/Sweep.h"

using namespace rig;

namespace {

const std::vector<double> kGainDelay = [] {
  std::vector<double> h(8, 0.0);
  h[7] = 0.5;
  return h;
}();
const std::vector<double> kShortFir = {0.6, -0.3, 0.2, 0.1, -0.05, 0.02};

// The channel's impulse response in units of the system's taps (the sweep's estimate carries the
// full scale).
std::vector<double> SweepEstimate(Rig& r, int channel) {
  PlugIn& p = r.Peek();
  std::vector<double> ir = p.Buffers.Channels[channel].ImpulseResponse;
  for (double& v : ir) v /= p.Derived.FullScale;
  return ir;
}

// The response h after the band-limiting filter the plug-in applies to a sweep estimate.
std::vector<double> BandLimited(const std::vector<double>& h, int n, int fs, double f1, double f2) {
  dsp::FilterPlan plan;
  EXPECT_TRUE(plan.Make(n));
  dsp::DesignBandLimitFilter(n, fs, f1, f2, plan.H.get(), plan.Plan2N);
  std::vector<double> y = Padded(h, n);
  dsp::ApplyBandLimitFilter(y.data(), n, plan.W.get(), plan.H.get(), plan.Plan2N);
  return y;
}

struct SweepCase {
  const char* Name;
  int Law;     // 0 linear, 1 logarithmic
  int Domain;  // 0 time, 1 frequency
};

}  // namespace

// The defaults at 48000 Hz with no latency: a recording of 73152 samples, cutting opens in the call
// whose capture passes 40384 samples, three periods, and the run completes in the call whose cut
// reaches the end of the recording; the save thread then reports "done".
TEST(EndToEnd, DefaultRunFigures) {
  RigSetup s;
  s.ReportedInputLatency = 0;  // IoLatency 0, as the figures assume
  Rig r(s);
  r.RealTimeMode();
  r.Host().StartProcessing();
  PlugIn& p = r.Peek();
  ASSERT_EQ(p.Buffers.RecordLength, 73152);
  ASSERT_EQ(p.Settings.IoLatency, 0);

  const int blocks = 100;
  std::vector<int> consumed(blocks), periods(blocks), complete(blocks), capture(blocks);
  std::vector<double> progress(blocks);
  int doneBeforeEnd = 0;
  r.RunBlocks(blocks, [&](int k) {
    if (p.Saving.RunComplete.load(std::memory_order_acquire) == 0) doneBeforeEnd += p.Saving.SaveDone;
    consumed[k] = p.Run.BlocksConsumed;
    periods[k] = p.Run.PeriodsDone;
    complete[k] = p.Saving.RunComplete.load(std::memory_order_acquire);
    capture[k] = p.Run.CapturePosition;
    progress[k] = p.Run.Progress;
  });

  int opened = -1, finished = -1;
  for (int k = 0; k < blocks; ++k) {
    if (opened < 0 && consumed[k] >= 0) opened = k;
    if (finished < 0 && complete[k] != 0) finished = k;
  }
  // 40 blocks hold 40960 samples, the first count beyond 24000 + 16384.
  EXPECT_EQ(opened, 39);
  EXPECT_EQ(capture[39], 40960);
  // One block of recording is cut per call: 48 blocks from 24000 reach 73152 exactly.
  EXPECT_EQ(finished, 39 + 47);
  EXPECT_EQ(periods[finished - 1], 2);
  EXPECT_EQ(periods[finished], 3);
  EXPECT_EQ(complete[finished], 2);  // external save mode
  EXPECT_EQ(consumed[finished], -99);
  // Progress: 0 to 75 % while the recording fills (each call reports the capture as it stood
  // before the call), then, once the capture has passed the end in call 71 (72 blocks hold
  // 73728 samples), from 75 % up with the cut: the first cut after it starts at
  // 24000 + 32 * 1024 = 56768, the last at 72128.
  EXPECT_DOUBLE_EQ(progress[0], 0.0);
  EXPECT_DOUBLE_EQ(progress[70], 70 * 1024 * 75.0 / 73152);
  EXPECT_DOUBLE_EQ(progress[71], 75.0);
  EXPECT_DOUBLE_EQ(progress[72], (1024 * 0.25 / (73152 - 56768) + 0.75) * 100.0);
  EXPECT_DOUBLE_EQ(progress[finished], ((72128 - 56768) * 0.25 / (73152 - 56768) + 0.75) * 100.0);
  for (int k = 1; k < blocks; ++k) EXPECT_GE(progress[k], progress[k - 1]) << "call " << k;
  EXPECT_EQ(periods[blocks - 1], 3);   // nothing is cut after the end
  EXPECT_EQ(consumed[blocks - 1], -99);
  // Nothing was saved before the call that ended the run; the save thread then reports "done".
  EXPECT_EQ(doneBeforeEnd, 0);
  EXPECT_TRUE(r.WaitSaveDone(5000));
  r.Host().StopProcessing();
}

// A block length that divides RecordLength makes the capture end exactly at RecordLength, so the
// progress never enters the evaluation range: it keeps the last capture value, 75 * (1 - b/RL),
// until the run is complete.
TEST(EndToEnd, BlockLengthDividingRecordLength) {
  RigSetup s;
  s.BlockLength = 576;  // 73152 = 127 * 576
  s.InputLatency = 576;
  s.ReportedInputLatency = 0;
  Rig r(s);
  r.RealTimeMode();
  r.Host().StartProcessing();
  PlugIn& p = r.Peek();
  ASSERT_EQ(p.Buffers.RecordLength, 73152);
  std::vector<double> progress(200);
  std::vector<int> capture(200), periods(200);
  int finished = -1;
  r.RunBlocks(200, [&](int k) {
    progress[k] = p.Run.Progress;
    capture[k] = p.Run.CapturePosition;
    periods[k] = p.Run.PeriodsDone;
    if (finished < 0 && p.Saving.RunComplete.load(std::memory_order_acquire)) finished = k;
  });
  ASSERT_GE(finished, 127);
  EXPECT_EQ(capture[126], 73152);
  EXPECT_EQ(capture[199], 73152);
  for (int k = 126; k < 200; ++k)
    EXPECT_DOUBLE_EQ(progress[k], 75.0 * 126.0 / 127.0) << "call " << k;
  EXPECT_LT(progress[60], progress[126]);
  EXPECT_EQ(periods[finished], 3);
}

class SweepMeasurement : public ::testing::TestWithParam<SweepCase> {};

// A sweep measurement of two channels with different known systems (a gain and delay, a short FIR)
// gives each channel's system, for either law and either way of building the sweep.
TEST_P(SweepMeasurement, MatchesKnownSystems) {
  const SweepCase c = GetParam();
  RigSetup s;
  s.Responses = {kGainDelay, kShortFir};
  Rig r(s);
  r.RealTimeMode();
  r.Host().SetInt(ParamSweepLaw, c.Law);
  r.Host().SetInt(ParamSweepDomain, c.Domain);
  r.Host().SetInt(ParamFilterIrByBandPass, 0);
  r.Host().StartProcessing();
  ASSERT_GE(r.RunToCompletion(200), 0);
  r.Host().StopProcessing();
  const int irLength = r.Peek().Settings.IrLength;
  const double e0 = ErrorDb(SweepEstimate(r, 0), Padded(kGainDelay, irLength));
  const double e1 = ErrorDb(SweepEstimate(r, 1), Padded(kShortFir, irLength));
  std::printf("[ figure ] sweep %s: gain+delay %.1f dB, FIR %.1f dB\n", c.Name, e0, e1);
  // The display copy holds the final responses too.
  for (int ch = 0; ch < 2; ++ch)
    EXPECT_EQ(r.Peek().Buffers.Channels[ch].ImpulseResponseView, r.Peek().Buffers.Channels[ch].ImpulseResponse);
  EXPECT_LT(e0, -100.0);
  EXPECT_LT(e1, -100.0);
}

INSTANTIATE_TEST_SUITE_P(LawsAndDomains, SweepMeasurement,
                         ::testing::Values(SweepCase{"log-time", 1, 0},
                                           SweepCase{"lin-time", 0, 0},
                                           SweepCase{"log-freq", 1, 1},
                                           SweepCase{"lin-freq", 0, 1}),
                         [](const auto& info) {
                           std::string n = info.param.Name;
                           for (char& ch : n) if (ch == '-') ch = '_';
                           return n;
                         });

// With "Filter IR by BP" on (the default), a time-domain sweep's estimate is the known system
// after the band-limiting filter of the sweep's range.
TEST(EndToEnd, BandLimitedSweepEstimate) {
  RigSetup s;
  s.Responses = {kShortFir};
  Rig r(s);
  r.RealTimeMode();
  r.Host().StartProcessing();
  ASSERT_GE(r.RunToCompletion(200), 0);
  r.Host().StopProcessing();
  PlugIn& p = r.Peek();
  const std::vector<double> ref = BandLimited(kShortFir, p.Derived.TransformLength, p.Settings.SampleRate,
                                              p.Settings.SweepLowFrequency, p.Settings.SweepHighFrequency);
  std::vector<double> want(ref.begin(), ref.begin() + p.Settings.IrLength);
  const double e = ErrorDb(SweepEstimate(r, 0), want);
  std::printf("[ figure ] band-limited log sweep, FIR: %.1f dB\n", e);
  EXPECT_LT(e, -100.0);
  // The filter really acts: the unfiltered system is measurably different.
  EXPECT_GT(ErrorDb(SweepEstimate(r, 0), Padded(kShortFir, p.Settings.IrLength)), -60.0);
}

struct MlsCase {
  int Repetitions;
  int BlockLength;
  int Order;
};

class MlsMeasurement : public ::testing::TestWithParam<MlsCase> {};

// The MLS estimate (cross-correlation over one period and a zero) approximates the known systems,
// with one and with three repetitions, also when a block is longer than a period.
TEST_P(MlsMeasurement, ApproximatesKnownSystems) {
  const MlsCase c = GetParam();
  RigSetup s;
  s.BlockLength = c.BlockLength;
  s.InputLatency = c.BlockLength;
  s.Responses = {kGainDelay, kShortFir};
  Rig r(s);
  r.RealTimeMode();
  r.Host().SetInt(ParamIdentificationSignal, SignalMls);
  r.Host().SetInt(ParamMlsOrder, c.Order);
  r.Host().SetInt(ParamMlsRepetitions, c.Repetitions);
  r.Host().SetInt(ParamIrLength, 64);
  r.Host().StartProcessing();
  PlugIn& p = r.Peek();
  ASSERT_EQ(p.Derived.Period, (1 << c.Order) - 1);
  const int maxBlocks = (p.Buffers.RecordLength + p.Derived.Period) / c.BlockLength + 4;  // the cut trails by a period
  ASSERT_GE(r.RunToCompletion(maxBlocks), 0);
  r.Host().StopProcessing();
  const double a = p.Derived.OutputAmplitude;
  const double scale = a * a * p.Derived.Period / (static_cast<double>(p.Derived.TransformLength) * p.Derived.FullScale);
  double worst = -999.0;
  for (int ch = 0; ch < 2; ++ch) {
    std::vector<double> ir = p.Buffers.Channels[ch].ImpulseResponse;
    for (double& v : ir) v /= scale;
    const double e = ErrorDb(ir, Padded(ch == 0 ? kGainDelay : kShortFir, p.Settings.IrLength));
    std::printf("[ figure ] MLS order %d, %d repetition(s), block %d, channel %d: %.1f dB\n",
                c.Order, c.Repetitions, c.BlockLength, ch, e);
    worst = std::max(worst, e);
  }
  // The zero after each period misaligns the k samples that wrap around at lag k, so over an IR
  // of irLen samples the error energy is about irLen^2 / (2 L^2): -21 dB at order 9, -57 dB at
  // order 15 and -75 dB at the default order 18 for 64 samples.
  EXPECT_LT(worst, c.Order >= 14 ? -50.0 : -15.0);
}

INSTANTIATE_TEST_SUITE_P(Repetitions, MlsMeasurement,
                         ::testing::Values(MlsCase{3, 1024, 18}, MlsCase{1, 1024, 15},
                                           MlsCase{3, 1024, 15}, MlsCase{1, 1024, 9},
                                           MlsCase{3, 1024, 9}, MlsCase{1, 256, 9},
                                           MlsCase{3, 256, 9}),
                         [](const auto& info) {
                           const MlsCase& c = info.param;
                           return "order" + std::to_string(c.Order) + "_rep" +
                                  std::to_string(c.Repetitions) + "_block" +
                                  std::to_string(c.BlockLength);
                         });

struct PinCase {
  const char* Name;
  PinWord Word;
  int SampleType;
  double MaxErrorDb;
};

class PinFormats : public ::testing::TestWithParam<PinCase> {};

// Every integer and float pin word carries a measurement, in the host's integer scale; integer
// words only add their quantisation.
TEST_P(PinFormats, MeasureGainAndDelay) {
  const PinCase c = GetParam();
  RigSetup s;
  s.Pins = c.Word;
  s.SampleType = c.SampleType;
  s.Responses = {kGainDelay};
  Rig r(s);
  r.RealTimeMode();
  r.Host().SetInt(ParamFilterIrByBandPass, 0);
  r.Host().StartProcessing();
  PlugIn& p = r.Peek();
  EXPECT_EQ(p.Derived.FullScale, c.SampleType == 2 ? 2147483392.0 : 32768.0);
  ASSERT_GE(r.RunToCompletion(200), 0);
  EXPECT_GT(r.Loop().OutputPeak(), 0.4 * p.Derived.FullScale);  // played at -6 dB of the right scale
  r.Host().StopProcessing();
  const double e = ErrorDb(SweepEstimate(r, 0), Padded(kGainDelay, p.Settings.IrLength));
  std::printf("[ figure ] pins %s: %.1f dB\n", c.Name, e);
  EXPECT_LT(e, c.MaxErrorDb);
}

INSTANTIATE_TEST_SUITE_P(Words, PinFormats,
                         ::testing::Values(PinCase{"f64", PinWord::Float64, 1, -100.0},
                                           PinCase{"f32", PinWord::Float32, 1, -100.0},
                                           PinCase{"i32", PinWord::Int32, 2, -100.0},
                                           PinCase{"i16", PinWord::Int16, 1, -60.0}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Muted calls clear the output pin and move no counter; unmuted, the run resumes where it stood
// and still measures the system.
TEST(EndToEnd, MuteInTheMiddleOfARun) {
  RigSetup s;
  s.Responses = {kGainDelay};
  Rig r(s);
  r.RealTimeMode();
  r.Host().SetInt(ParamFilterIrByBandPass, 0);
  r.Host().StartProcessing();
  PlugIn& p = r.Peek();
  r.RunBlocks(10);
  const int capture = p.Run.CapturePosition, silence = p.Run.SilenceCountdown;
  r.Host().SetInt(ParamMute, 1);
  std::vector<int> nonZero(5, 0);
  r.RunBlocks(
      5,
      [&](int k) {
        const double* out = static_cast<const double*>(r.Loop().OutputPins()[0]->Samples);
        for (int i = 0; i < r.Loop().BlockLength(); ++i) nonZero[k] += out[i] != 0.0;
      },
      [&](int) {
        // Something left in the output pin by the host must not be played.
        double* out = static_cast<double*>(r.Loop().OutputPins()[0]->Samples);
        for (int i = 0; i < r.Loop().BlockLength(); ++i) out[i] = 1234.0;
      });
  for (int k = 0; k < 5; ++k) EXPECT_EQ(nonZero[k], 0) << "muted call " << k;
  EXPECT_EQ(p.Run.CapturePosition, capture);
  EXPECT_EQ(p.Run.SilenceCountdown, silence);
  r.Host().SetInt(ParamMute, 0);
  ASSERT_GE(r.RunToCompletion(200), 0);
  EXPECT_EQ(p.Run.PeriodsDone, 3);
  r.Host().StopProcessing();
  EXPECT_LT(ErrorDb(SweepEstimate(r, 0), Padded(kGainDelay, p.Settings.IrLength)), -100.0);
}

// In "Offline Identification" mode, and at a sample rate of 0, the processing routine leaves the
// output pin as the host gave it, even with Mute on, and moves no counter.
TEST(EndToEnd, IdleRoutineLeavesOutputUntouched) {
  for (const bool offline : {true, false}) {
    RigSetup s;
    Rig r(s);
    if (offline) {
      r.Host().SetInt(ParamMode, ModeOffline);
    } else {
      r.RealTimeMode();
      r.Host().SetInt(ParamSampleRate, 0);
      ASSERT_EQ(r.Peek().Settings.SampleRate, 0);
    }
    r.Host().StartProcessing();
    int changed = 0;
    const auto fill = [&](int) {
      double* out = static_cast<double*>(r.Loop().OutputPins()[0]->Samples);
      for (int i = 0; i < r.Loop().BlockLength(); ++i) out[i] = i + 0.5;
    };
    const auto check = [&](int) {
      const double* out = static_cast<const double*>(r.Loop().OutputPins()[0]->Samples);
      for (int i = 0; i < r.Loop().BlockLength(); ++i) changed += out[i] != i + 0.5;
    };
    r.RunBlocks(3, check, fill);
    r.Host().SetInt(ParamMute, 1);
    r.RunBlocks(3, check, fill);
    EXPECT_EQ(changed, 0) << (offline ? "offline" : "rate 0");
    EXPECT_EQ(r.Peek().Run.CapturePosition, 0);
    EXPECT_EQ(r.Peek().Run.StimulusPosition, 0);
    r.Host().StopProcessing();
  }
}

// Unconnected input pins are skipped: with the first of two disconnected the second still measures
// its system; with none connected nothing is captured and the run never completes.
TEST(EndToEnd, UnconnectedInputs) {
  RigSetup s;
  s.Responses = {kShortFir, kGainDelay};
  Rig r(s);
  r.RealTimeMode();
  r.Host().SetInt(ParamFilterIrByBandPass, 0);
  r.Host().StartProcessing();
  int completed = -1;
  r.RunBlocks(
      200,
      [&](int k) {
        if (completed < 0 && r.Peek().Saving.RunComplete.load(std::memory_order_acquire)) completed = k;
      },
      [&](int) { r.Loop().InputPins()[0]->Samples = nullptr; });
  ASSERT_GE(completed, 0);
  r.Host().StopProcessing();
  PlugIn& p = r.Peek();
  for (double v : p.Buffers.Channels[0].Recording) ASSERT_EQ(v, 0.0);
  EXPECT_LT(ErrorDb(SweepEstimate(r, 1), Padded(kGainDelay, p.Settings.IrLength)), -100.0);

  r.Host().StartProcessing();
  r.RunBlocks(200, {}, [&](int) {
    r.Loop().InputPins()[0]->Samples = nullptr;
    r.Loop().InputPins()[1]->Samples = nullptr;
  });
  EXPECT_EQ(p.Run.CapturePosition, 0);
  EXPECT_EQ(p.Saving.RunComplete.load(), 0);
  EXPECT_EQ(p.Run.PeriodsDone, 0);
  r.Host().StopProcessing();
}

struct LatencyCase {
  int BlockLength;
  int InputLatency, OutputLatency;      // the loopback's true paths
  int ReportedInput, ReportedOutput;    // what the host reports
};

class Latencies : public ::testing::TestWithParam<LatencyCase> {};

// The run pairs each input sample with the output played IoLatency samples earlier, whatever the
// split between the input and output paths and whether or not it is a whole number of blocks; a
// host that under-reports its round trip shows the shortfall as extra delay in the response.
TEST_P(Latencies, CompensateTheReportedRoundTrip) {
  const LatencyCase c = GetParam();
  RigSetup s;
  s.BlockLength = c.BlockLength;
  s.InputLatency = c.InputLatency;
  s.OutputLatency = c.OutputLatency;
  s.ReportedInputLatency = c.ReportedInput;
  s.ReportedOutputLatency = c.ReportedOutput;
  s.Responses = {kShortFir};
  Rig r(s);
  r.RealTimeMode();
  r.Host().SetInt(ParamFilterIrByBandPass, 0);
  r.Host().StartProcessing();
  PlugIn& p = r.Peek();
  ASSERT_EQ(p.Settings.IoLatency, c.ReportedInput + c.ReportedOutput);
  ASSERT_EQ(p.Buffers.RecordLength, 24000 + p.Settings.IoLatency + 49152);
  ASSERT_GE(r.RunToCompletion(4 * p.Buffers.RecordLength / c.BlockLength), 0);
  r.Host().StopProcessing();
  const int shortfall = c.InputLatency + c.OutputLatency - p.Settings.IoLatency;
  std::vector<double> want(static_cast<size_t>(p.Settings.IrLength), 0.0);
  for (size_t i = 0; i < kShortFir.size(); ++i) want[shortfall + i] = kShortFir[i];
  const double e = ErrorDb(SweepEstimate(r, 0), want);
  std::printf("[ figure ] latency %d+%d (reported %d+%d), block %d: %.1f dB\n", c.InputLatency,
              c.OutputLatency, c.ReportedInput, c.ReportedOutput, c.BlockLength, e);
  EXPECT_LT(e, -100.0);
}

INSTANTIATE_TEST_SUITE_P(Paths, Latencies,
                         ::testing::Values(LatencyCase{256, 300, 900, 300, 900},
                                           LatencyCase{1024, 1500, 2011, 1500, 2011},
                                           LatencyCase{512, 512, 0, 512, 0},
                                           LatencyCase{1024, 1024, 0, 0, 0},
                                           LatencyCase{1024, 1000, 300, 1000, 0}),
                         [](const auto& info) {
                           const LatencyCase& c = info.param;
                           return "b" + std::to_string(c.BlockLength) + "_in" +
                                  std::to_string(c.InputLatency) + "_out" +
                                  std::to_string(c.OutputLatency) + "_reported" +
                                  std::to_string(c.ReportedInput + c.ReportedOutput);
                         });

struct StimulusCase {
  const char* Name;
  int Signal;
  int Repetitions;  // MLS repetitions or sweep repetitions
  int Domain;       // sweep only
  int GainChangeBlock = -1;  // the "Output Gain [dB]" goes to -12 dB before this block
};

class PlayedStimulus : public ::testing::TestWithParam<StimulusCase> {};

// What a run plays on its output pin: InitialSilence zeros, then exactly the stimulus (L samples of
// the sequence per MLS repetition; R repetitions of the N-sample sweep, sample for sample the
// closed form or the synthesised buffer), then zeros while the host keeps streaming. An output
// gain changed during the run acts from the next block on.
TEST_P(PlayedStimulus, SilenceStimulusThenZeros) {
  const StimulusCase c = GetParam();
  RigSetup s;
  s.BlockLength = 512;
  s.InputLatency = 512;
  Rig r(s);
  r.RealTimeMode();
  r.Host().SetInt(ParamIdentificationSignal, c.Signal);
  if (c.Signal == SignalMls) {
    r.Host().SetInt(ParamMlsOrder, 9);
    r.Host().SetInt(ParamMlsRepetitions, c.Repetitions);
  } else {
    r.Host().SetInt(ParamSweepLength, 4096);
    r.Host().SetInt(ParamSweepRepetitions, c.Repetitions);
    r.Host().SetInt(ParamSweepDomain, c.Domain);
  }
  r.Host().StartProcessing();
  PlugIn& p = r.Peek();
  const int silence = p.Derived.InitialSilence;
  const int length = p.Derived.StimulusLength;
  ASSERT_EQ(length, c.Signal == SignalMls ? 511 * c.Repetitions : 4096 * c.Repetitions);
  const int blocks = (silence + length) / 512 + 8;
  std::vector<double> played;
  const auto keep = [&](int) {
    const double* out = static_cast<const double*>(r.Loop().OutputPins()[0]->Samples);
    played.insert(played.end(), out, out + 512);
  };
  const double amplitude = p.Derived.OutputAmplitude;
  double changedAmplitude = amplitude;
  if (c.GainChangeBlock >= 0) {
    r.RunBlocks(c.GainChangeBlock, keep);
    r.Host().SetDouble(ParamOutputGain, -12.0);
    changedAmplitude = p.Derived.OutputAmplitude;
    ASSERT_NEAR(changedAmplitude, 32768.0 * std::pow(10.0, -0.6), 1e-9);
    r.RunBlocks(blocks - c.GainChangeBlock, keep);
  } else {
    r.RunBlocks(blocks, keep);
  }
  r.Host().StopProcessing();

  dsp::MlsGenerator mls;
  dsp::InitMlsRegister(mls, 9);
  dsp::SweepParams sweep;
  sweep.Law = p.Settings.SweepLaw;
  sweep.SampleRate = p.Settings.SampleRate;
  sweep.LowFrequency = p.Settings.SweepLowFrequency;
  sweep.HighFrequency = p.Settings.SweepHighFrequency;
  sweep.Duration = p.Derived.SweepDuration;
  int wrong = 0, nonZero = 0;
  for (int k = 0; k < static_cast<int>(played.size()); ++k) {
    double want = 0.0;
    const bool changed = c.GainChangeBlock >= 0 && k >= c.GainChangeBlock * 512;
    sweep.Amplitude = changed ? changedAmplitude : amplitude;
    if (k >= silence && k < silence + length) {
      const int at = (k - silence) % p.Derived.Period;
      if (c.Signal == SignalMls)
        want = dsp::NextMlsSample(mls) * sweep.Amplitude;
      else if (c.Domain == 0)
        want = dsp::NextTimeDomainSweepSample(at, sweep);
      else
        want = p.Buffers.SweepBuffer[static_cast<size_t>(at)];
      nonZero += want != 0.0;
    }
    if (played[static_cast<size_t>(k)] != want && ++wrong <= 5)
      ADD_FAILURE() << c.Name << ": sample " << k << " is " << played[static_cast<size_t>(k)]
                    << ", want " << want;
  }
  dsp::ReleaseMlsRegister(mls);
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(nonZero, length * 9 / 10);  // the stimulus really is there
}

INSTANTIATE_TEST_SUITE_P(Signals, PlayedStimulus,
                         ::testing::Values(StimulusCase{"mls1", SignalMls, 1, 0},
                                           StimulusCase{"mls3", SignalMls, 3, 0},
                                           StimulusCase{"sweep1_time", SignalSweep, 1, 0},
                                           StimulusCase{"sweep3_time", SignalSweep, 3, 0},
                                           // in the second of the three sweeps
                                           StimulusCase{"sweep3_time_gain", SignalSweep, 3, 0, 57},
                                           StimulusCase{"mls3_gain", SignalMls, 3, 0, 47},
                                           StimulusCase{"sweep3_freq", SignalSweep, 3, 1}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Averaging over the periods of a sweep run, shown with a system whose gain steps from period to
// period (1, 2, 4): the first two evaluated periods each replace the response, the third is
// averaged in as a*IR + (1 - a)*estimate.
TEST(EndToEnd, AveragingOverPeriods) {
  struct Case { double A, Factor; };
  for (const Case c : {Case{1.0, 2.0}, Case{0.5, 3.0}, Case{0.0, 4.0}, Case{0.25, 3.5}}) {
    RigSetup s;
    s.Responses = {kShortFir};
    Rig r(s);
    r.RealTimeMode();
    r.Host().SetInt(ParamFilterIrByBandPass, 0);
    r.Host().SetDouble(ParamAverageFactor, c.A);
    r.Host().StartProcessing();
    PlugIn& p = r.Peek();
    const int base = p.Derived.InitialSilence + p.Settings.IoLatency, N = p.Derived.Period, b = s.BlockLength;
    std::vector<double> afterPeriod;
    int completed = -1, seen = 0;
    r.RunBlocks(
        120,
        [&](int k) {
          if (p.Run.PeriodsDone > seen) {  // the response as it stands after each period
            seen = p.Run.PeriodsDone;
            afterPeriod.push_back(p.Buffers.Channels[0].ImpulseResponse[0] / p.Derived.FullScale / kShortFir[0]);
          }
          if (completed < 0 && p.Saving.RunComplete.load(std::memory_order_acquire)) completed = k;
        },
        [&](int k) {
          // Scale what arrives by the gain of the period it is recorded into.
          double* in = static_cast<double*>(r.Loop().InputPins()[0]->Samples);
          for (int i = 0; i < b; ++i) {
            const int64_t at = static_cast<int64_t>(k) * b + i - base;
            in[i] *= at < N ? 1.0 : at < 2 * N ? 2.0 : 4.0;
          }
        });
    ASSERT_GE(completed, 0);
    r.Host().StopProcessing();
    ASSERT_EQ(afterPeriod.size(), 3u);
    // The first period has no sweep before it whose tail wraps into it, so its estimate of a
    // circular response is only close.
    EXPECT_NEAR(afterPeriod[0], 1.0, 1e-3) << "a " << c.A;
    EXPECT_NEAR(afterPeriod[1], 2.0, 1e-9) << "a " << c.A;
    std::vector<double> want = Padded(kShortFir, p.Settings.IrLength);
    for (double& v : want) v *= c.Factor;
    const double e = ErrorDb(SweepEstimate(r, 0), want);
    EXPECT_LT(e, -100.0) << "a " << c.A;
  }
}

// A silent identification keeps the period of the sweep chosen before it: with a stimulus of at
// least a period the run cuts and counts its periods; a stimulus shorter than a period, or none at
// all, still completes once the recording is full, with one incomplete period. The response is
// never touched.
TEST(EndToEnd, SilentIdentification) {
  struct Case { double Seconds; int Periods; };
  for (const Case c : {Case{1.024, 3}, Case{0.1, 1}, Case{0.0, 1}}) {
    RigSetup s;
    Rig r(s);
    r.RealTimeMode();
    r.Host().SetInt(ParamIdentificationSignal, SignalSilence);
    r.Host().SetDouble(ParamSignalLength, c.Seconds);
    r.Host().StartProcessing();
    PlugIn& p = r.Peek();
    ASSERT_EQ(p.Derived.Period, 16384);
    ASSERT_EQ(p.Derived.StimulusLength, static_cast<int>(std::ceil(c.Seconds * 48000)));
    double peak = 0.0;
    int completed = -1;
    r.RunBlocks(150, [&](int k) {
      const double* out = static_cast<const double*>(r.Loop().OutputPins()[0]->Samples);
      for (int i = 0; i < r.Loop().BlockLength(); ++i) peak = std::max(peak, std::fabs(out[i]));
      if (completed < 0 && p.Saving.RunComplete.load(std::memory_order_acquire)) completed = k;
    });
    r.Host().StopProcessing();
    EXPECT_EQ(peak, 0.0) << c.Seconds;
    ASSERT_GE(completed, 0) << c.Seconds;
    // Without a full period it completes once the cut, one block per call from the block that
    // fills the recording on, has taken the stimulus's part.
    const int b = r.Loop().BlockLength();
    const int fillBlock = (p.Buffers.RecordLength + b - 1) / b - 1;
    if (c.Periods == 1) {
      EXPECT_GE(completed, fillBlock) << c.Seconds;
      EXPECT_LE(completed, fillBlock + (p.Derived.StimulusLength + b - 1) / b) << c.Seconds;
    }
    EXPECT_EQ(p.Run.PeriodsDone, c.Periods) << c.Seconds;
    EXPECT_EQ(p.Run.BlocksConsumed, -99) << c.Seconds;
    for (double v : p.Buffers.Channels[0].ImpulseResponse) ASSERT_EQ(v, 0.0) << c.Seconds;
  }
}

// Sweep limits a loaded state may restore unclamped (subnormal frequencies) make a stimulus below
// the smallest normal double: it is played, recorded and evaluated as silence, never as subnormals.
TEST(EndToEnd, DegenerateSweepLimitsPlayNoSubnormals) {
  for (const PinWord word : {PinWord::Float64, PinWord::Float32}) {
    RigSetup s;
    s.Pins = word;
    Rig r(s);
    r.RealTimeMode();
    r.Host().SetInt(ParamSweepLength, 128);
    PlugIn& p = r.Peek();
    p.Settings.SweepLowFrequency = 1.03638274437715e-310;
    p.Settings.SweepHighFrequency = 8.75395e-319;
    r.Host().StartProcessing();
    int subnormal = 0;
    r.RunBlocks(40, [&](int) {
      const PinFormat* pin = r.Loop().OutputPins()[0];
      for (int i = 0; i < r.Loop().BlockLength(); ++i) {
        const double v = word == PinWord::Float64 ? static_cast<const double*>(pin->Samples)[i]
                                                  : static_cast<const float*>(pin->Samples)[i];
        if (std::fpclassify(v) == FP_SUBNORMAL) ++subnormal;
        if (word == PinWord::Float32 &&
            std::fpclassify(static_cast<const float*>(pin->Samples)[i]) == FP_SUBNORMAL)
          ++subnormal;
      }
    });
    r.Host().StopProcessing();
    EXPECT_EQ(subnormal, 0);
    for (double v : p.Buffers.OutputRecording) ASSERT_NE(std::fpclassify(v), FP_SUBNORMAL);
  }
}
