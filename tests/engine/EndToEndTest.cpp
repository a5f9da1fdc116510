// End-to-end measurements through the built plug-in library: known systems in the simulated
// loopback, measured by real-time identification, and the figures of a run.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "PinWords.h"
#include "Rig.h"
#include "dsp/BandLimitFilter.h"
#include "dsp/Estimation.h"
#include "dsp/Mls.h"
#include "dsp/Offline.h"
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
  dsp::ApplyBandLimitFilter(y.data(), n, plan.Plan2N.RealBuffer(), plan.H.get(), plan.Plan2N);
  return y;
}

struct SweepCase {
  const char* Name;
  int Law;     // 0 linear, 1 logarithmic
  int Domain;  // 0 time, 1 frequency
};

}  // namespace

// The defaults at 48000 Hz with no latency: a recording of 73152 samples, cut from 24000 on as far
// as it has been captured into three periods, each handed to the estimation worker in the call
// that records its last sample; the run completes in the call that records the end of the
// recording (the rig lets the estimation worker keep up with every call), and the save thread
// then reports "done".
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
  std::vector<int> cut(blocks), periods(blocks), complete(blocks), capture(blocks);
  std::vector<double> progress(blocks);
  int doneBeforeEnd = 0;
  r.RunBlocks(blocks, [&](int k) {
    if (p.Saving.RunComplete.load(std::memory_order_acquire) == 0) doneBeforeEnd += p.Saving.SaveDone;
    cut[k] = p.Run.CutOffset;
    periods[k] = p.Run.PeriodsDone;
    complete[k] = p.Saving.RunComplete.load(std::memory_order_acquire);
    capture[k] = p.Run.CapturePosition;
    progress[k] = p.Run.Progress;
  });

  for (int k = 0; k < blocks; ++k)
    EXPECT_EQ(cut[k], std::clamp(capture[k], 24000, 73152) - 24000) << "call " << k;
  // Period k ends at 24000 + 16384 (k + 1): calls 39 (40960 captured), 55 (57344) and 71
  // (73728, the end of the recording).
  int finished = -1;
  for (int k = 0; k < blocks && finished < 0; ++k)
    if (complete[k] != 0) finished = k;
  EXPECT_EQ(periods[38], 0);
  EXPECT_EQ(periods[39], 1);
  EXPECT_EQ(periods[54], 1);
  EXPECT_EQ(periods[55], 2);
  EXPECT_EQ(periods[70], 2);
  EXPECT_EQ(finished, 71);
  EXPECT_EQ(periods[71], 3);
  EXPECT_EQ(complete[71], 2);  // external save mode
  // Progress: 0 to 75 % while the recording fills (each call reports the capture as it stood
  // before the call), then 100 % once the last estimate is in.
  EXPECT_DOUBLE_EQ(progress[0], 0.0);
  EXPECT_DOUBLE_EQ(progress[70], 70 * 1024 * 75.0 / 73152);
  EXPECT_DOUBLE_EQ(progress[71], 100.0);
  for (int k = 1; k < blocks; ++k) EXPECT_GE(progress[k], progress[k - 1]) << "call " << k;
  EXPECT_EQ(periods[blocks - 1], 3);  // nothing is cut after the end
  EXPECT_EQ(p.Run.CutEnded, 1);
  // Nothing was saved before the call that ended the run; the save thread then reports "done".
  EXPECT_EQ(doneBeforeEnd, 0);
  EXPECT_TRUE(r.WaitSaveDone(5000));
  r.Host().StopProcessing();
}

// A block length that divides RecordLength makes the capture end exactly at RecordLength, so the
// progress never enters the evaluation range: it goes from the last capture value, 75 * (1 - b/RL),
// to 100 % once the last estimate is in.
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
  // The call that records the last sample hands over the last period, and the run completes.
  EXPECT_EQ(finished, 126);
  EXPECT_EQ(capture[126], 73152);
  EXPECT_EQ(capture[199], 73152);
  EXPECT_DOUBLE_EQ(progress[125], 75.0 * 125.0 / 127.0);
  for (int k = finished; k < 200; ++k) EXPECT_DOUBLE_EQ(progress[k], 100.0) << "call " << k;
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

// A dense room of `length` taps decaying by 60 dB (deterministic), in the loopback's units.
std::vector<double> DenseRoom(int length) {
  std::vector<double> h(static_cast<std::size_t>(length));
  unsigned state = 2024;
  for (int j = 0; j < length; ++j) {
    state = state * 1664525u + 1013904223u;
    const double r = static_cast<double>(state >> 8) / 16777216.0 - 0.5;
    h[j] = 0.8 * r * std::pow(10.0, -3.0 * j / length);
  }
  return h;
}

// One MLS run (three repetitions, so the evaluated period is in steady state) through `room`,
// and the same recording evaluated offline with the run's settings; both responses are
// divided by the full scale, so they should be the room itself.
struct MlsRun {
  std::vector<double> RealTime, Offline;
  int IrLength = 0;
};

MlsRun MeasureMls(int order, double outputGainDb, const std::vector<double>& room,
                  PinWord pins = PinWord::Float64) {
  RigSetup s;
  s.Pins = pins;
  s.Responses = {room};
  Rig r(s);
  r.RealTimeMode();
  r.Host().SetInt(ParamIdentificationSignal, SignalMls);
  r.Host().SetInt(ParamMlsOrder, order);
  r.Host().SetInt(ParamMlsRepetitions, 3);
  r.Host().SetInt(ParamIrLength, 65536);  // lowered to the order's maximum
  r.Host().SetDouble(ParamOutputGain, outputGainDb);
  r.Host().StartProcessing();
  PlugIn& p = r.Peek();
  MlsRun run;
  EXPECT_EQ(p.Derived.Period, (1 << order) - 1);
  const int maxBlocks = (p.Buffers.RecordLength + p.Derived.Period) / s.BlockLength + 4;  // the cut trails
  EXPECT_GE(r.RunToCompletion(maxBlocks), 0);
  r.Host().StopProcessing();
  run.IrLength = p.Settings.IrLength;
  run.RealTime = p.Buffers.Channels[0].ImpulseResponse;
  for (double& v : run.RealTime) v /= p.Derived.FullScale;

  // Offline, the latency is given one block more: a latency of a block or more starts the
  // offline cut a block early, and this puts it back on the real-time cut.
  dsp::OfflineRecording rec;
  const double* inputs[1] = {p.Buffers.Channels[0].Recording.data()};
  rec.Output = p.Buffers.OutputRecording.data();
  rec.OutputLength = static_cast<int>(p.Buffers.OutputRecording.size());
  rec.Inputs = inputs;
  rec.InputLength = static_cast<int>(p.Buffers.Channels[0].Recording.size());
  rec.Channels = 1;
  rec.SampleRate = p.Settings.SampleRate;
  rec.Signal = 0;
  rec.MlsLength = p.Derived.Period;
  rec.MlsRepetitions = 3;
  rec.StimulusLength = p.Derived.StimulusLength;
  rec.InitialSilence = p.Derived.InitialSilence;
  rec.IoLatency = p.Settings.IoLatency + s.BlockLength;
  rec.BlockLength = s.BlockLength;
  rec.IrLength = p.Settings.IrLength;
  rec.HostSampleType = p.Host.HostSampleType;
  std::vector<std::vector<double>> offline;
  EXPECT_TRUE(dsp::ComputeOfflineImpulseResponses(rec, offline, {}));
  run.Offline = offline.empty() ? std::vector<double>{} : offline[0];
  for (double& v : run.Offline) v /= dsp::OfflineFullScale(p.Host.HostSampleType);
  return run;
}

double MaxRelativeDifference(const std::vector<double>& a, const std::vector<double>& b) {
  double peak = 0.0, diff = 0.0;
  for (std::size_t i = 0; i < b.size(); ++i) {
    peak = std::max(peak, std::abs(b[i]));
    diff = std::max(diff, std::abs((i < a.size() ? a[i] : 0.0) - b[i]));
  }
  return peak > 0.0 ? diff / peak : (diff > 0.0 ? 1.0 : 0.0);
}

class MlsOrders : public ::testing::TestWithParam<int> {};

// At every order a noise-free room shorter than half the period comes back exactly (the full
// scale times the room), in real time and offline, and both evaluations agree.
TEST_P(MlsOrders, RoomShorterThanHalfThePeriodIsExact) {
  const int order = GetParam();
  const int L = (1 << order) - 1;
  const auto room = DenseRoom(std::min((L - 1) / 2, 3000));
  const MlsRun run = MeasureMls(order, -6.0, room);
  const auto want = Padded(room, run.IrLength);
  const double rt = ErrorDb(run.RealTime, want), off = ErrorDb(run.Offline, want);
  std::printf("[ figure ] MLS order %d, room of %zu taps: real time %.1f dB, offline %.1f dB\n",
              order, room.size(), rt, off);
  EXPECT_LT(rt, -200.0);
  EXPECT_LT(off, -200.0);
  EXPECT_LE(MaxRelativeDifference(run.Offline, run.RealTime), 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Table, MlsOrders, ::testing::Range(5, 21),
                         [](const auto& info) { return "order" + std::to_string(info.param); });

// A room shorter than the IR length comes back exactly from any number of sweep repetitions: one
// sweep is deconvolved linearly from the recording that goes on for the IR length after it, two
// or more periodically over the periods in the steady state; for either law, either way of
// building the sweep and two sweep lengths (64-bit pins, no band-limiting). One MLS repetition
// plays a period ahead of the one it evaluates, and is exact too.
TEST(EndToEnd, RoomShorterThanTheResponseFromAnyRepetitions) {
  const auto room = DenseRoom(3000);
  auto measure = [&](auto&& set) {
    RigSetup s;
    s.Responses = {room};
    Rig r(s);
    r.RealTimeMode();
    r.Host().SetDouble(ParamInitialSilence, 0.05);
    r.Host().SetInt(ParamFilterIrByBandPass, 0);
    set(r.Host());
    r.Host().StartProcessing();
    EXPECT_GE(r.RunToCompletion(1000), 0);
    r.Host().StopProcessing();
    PlugIn& p = r.Peek();
    const int irLength = p.Settings.IrLength;
    EXPECT_GT(irLength, static_cast<int>(room.size()));
    return ErrorDb(SweepEstimate(r, 0), Padded(room, irLength));
  };
  for (int N : {8192, 16384})
    for (int law : {1, 0})
      for (int domain : {0, 1})
        for (int reps : {1, 2, 3}) {
          const double db = measure([&](hostlib::Instance& h) {
            h.SetInt(ParamSweepLength, N);
            h.SetInt(ParamSweepLaw, law);
            h.SetInt(ParamSweepDomain, domain);
            h.SetInt(ParamSweepRepetitions, reps);
            h.SetInt(ParamIrLength, N / 2);
          });
          std::printf("[ figure ] sweep %d %s %s x %d: %.1f dB\n", N, law ? "log" : "lin",
                      domain ? "freq" : "time", reps, db);
          EXPECT_LT(db, -100.0) << N << (law ? " log " : " lin ") << (domain ? "freq x" : "time x") << reps;
        }
  const double mls = measure([](hostlib::Instance& h) {
    h.SetInt(ParamIdentificationSignal, SignalMls);
    h.SetInt(ParamMlsOrder, 14);
    h.SetInt(ParamMlsRepetitions, 1);
    h.SetInt(ParamIrLength, 8192);
  });
  std::printf("[ figure ] MLS order 14 x 1: %.1f dB\n", mls);
  EXPECT_LT(mls, -100.0);
}

// One room measured at output gains of 0, -6 and -18 dB gives one response; below -23 dB the
// amplitude is 0 and the response is all zeros rather than a division by zero.
TEST(MlsMeasurement, ResponseDoesNotDependOnTheOutputGain) {
  const auto room = DenseRoom(3000);
  const MlsRun reference = MeasureMls(14, -6.0, room);
  EXPECT_LT(ErrorDb(reference.RealTime, Padded(room, reference.IrLength)), -200.0);
  for (double gain : {0.0, -18.0}) {
    const MlsRun run = MeasureMls(14, gain, room);
    EXPECT_LE(MaxRelativeDifference(run.RealTime, reference.RealTime), 1e-9) << gain;
    EXPECT_LE(MaxRelativeDifference(run.Offline, reference.RealTime), 1e-9) << gain;
  }
  const MlsRun silent = MeasureMls(14, -24.0, room);
  EXPECT_EQ(silent.RealTime, std::vector<double>(silent.RealTime.size(), 0.0));
  EXPECT_EQ(silent.Offline, std::vector<double>(silent.Offline.size(), 0.0));
}

// The sweep and the MLS measure one room alike (the sweep built in the frequency domain, so
// neither is band-limited).
TEST(MlsMeasurement, AgreesWithTheSweep) {
  const auto room = DenseRoom(3000);
  const MlsRun mls = MeasureMls(14, -6.0, room);
  RigSetup s;
  s.Responses = {room};
  Rig r(s);
  r.RealTimeMode();
  r.Host().SetInt(ParamSweepLength, 16384);
  r.Host().SetInt(ParamSweepDomain, 1);
  r.Host().SetInt(ParamFilterIrByBandPass, 0);
  r.Host().SetInt(ParamIrLength, mls.IrLength);
  r.Host().StartProcessing();
  PlugIn& p = r.Peek();
  ASSERT_EQ(p.Settings.IrLength, mls.IrLength);
  ASSERT_GE(r.RunToCompletion(400), 0);
  r.Host().StopProcessing();
  const double db = ErrorDb(SweepEstimate(r, 0), mls.RealTime);
  std::printf("[ figure ] sweep against MLS, one room: %.1f dB\n", db);
  EXPECT_LT(db, -100.0);
}

// With 16-bit pins the MLS estimate only adds the words' quantisation (the room is scaled down
// so that the recording stays within the words).
TEST(MlsMeasurement, SixteenBitPins) {
  auto room = DenseRoom(3000);
  for (double& v : room) v *= 0.02;
  const MlsRun run = MeasureMls(16, -6.0, room, PinWord::Int16);
  const double db = ErrorDb(run.RealTime, Padded(room, run.IrLength));
  std::printf("[ figure ] MLS order 16, 16-bit pins: %.1f dB\n", db);
  EXPECT_LT(db, -60.0);
}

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
  // One MLS repetition plays a period ahead of the evaluated one.
  const int mlsPeriods = c.Repetitions == 1 ? 2 : c.Repetitions;
  ASSERT_EQ(length, c.Signal == SignalMls ? 511 * mlsPeriods : 4096 * c.Repetitions);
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
                                           StimulusCase{"sweep3_freq", SignalSweep, 3, 1},
                                           StimulusCase{"sweep1_freq", SignalSweep, 1, 1}),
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
    // It completes in the call that fills the recording.
    const int b = r.Loop().BlockLength();
    EXPECT_EQ(completed, (p.Buffers.RecordLength + b - 1) / b - 1) << c.Seconds;
    EXPECT_EQ(p.Run.PeriodsDone, c.Periods) << c.Seconds;
    EXPECT_EQ(p.Run.CutEnded, 1) << c.Seconds;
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

namespace {

// A measurement of two channels with five averaged sweep periods, gains that change from period
// to period so that every period shows in the result; the rig settles the estimation after each
// call or lets the calls run back to back ahead of it. Returns the impulse responses.
std::vector<std::vector<double>> AveragedRun(bool settle, int* periodsDone) {
  RigSetup s;
  s.Responses = {kShortFir, kGainDelay};
  s.SettleEstimates = settle;
  Rig r(s);
  r.RealTimeMode();
  r.Host().SetInt(ParamSweepLength, 4096);
  r.Host().SetInt(ParamSweepRepetitions, 5);
  r.Host().SetDouble(ParamAverageFactor, 0.5);
  r.Host().StartProcessing();
  PlugIn& p = r.Peek();
  const int b = s.BlockLength;
  const int base = p.Derived.InitialSilence + p.Settings.IoLatency;
  // Calls until the run is complete: a host streams on while the worker catches up. The cut never
  // runs ahead of the capture. Calls that find no free period set return at once, so the wait is
  // bounded by time, not by a count of calls that a starved worker can outlast.
  bool ahead = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (int round = 0; p.Saving.RunComplete.load(std::memory_order_acquire) == 0 &&
                      std::chrono::steady_clock::now() < deadline;
       ++round)
    r.RunBlocks(
        10,
        [&](int) {
          const int captured = std::min(p.Run.CapturePosition.Load(), p.Buffers.RecordLength);
          ahead = ahead || p.Run.CutOffset > std::max(0, captured - base);
        },
        [&](int k) {
          for (int ch = 0; ch < 2; ++ch) {
            double* in = static_cast<double*>(r.Loop().InputPins()[ch]->Samples);
            for (int i = 0; i < b; ++i) in[i] *= 1.0 + 0.1 * ((round * 10 + k) % 7);
          }
        });
  EXPECT_NE(p.Saving.RunComplete.load(), 0);
  EXPECT_FALSE(ahead);
  EXPECT_TRUE(r.WaitSaveDone(5000));
  r.Host().StopProcessing();
  *periodsDone = p.Run.PeriodsDone;
  EXPECT_EQ(p.Worker.PeriodsEstimated.load(), p.Run.PeriodsDone);
  return {p.Buffers.Channels[0].ImpulseResponse, p.Buffers.Channels[1].ImpulseResponse};
}

}  // namespace

// Calls that come faster than the estimation (back to back, as a host rendering faster than real
// time makes them) make the period cut wait for a free period set and catch up later: no period
// is lost and the responses are the very ones of a run whose estimation kept up with every call.
TEST(EstimationWorker, CallsAheadOfTheEstimationLoseNoPeriod) {
  int settledPeriods = 0, unsettledPeriods = 0;
  const auto settled = AveragedRun(true, &settledPeriods);
  const auto unsettled = AveragedRun(false, &unsettledPeriods);
  EXPECT_EQ(settledPeriods, 5);
  EXPECT_EQ(unsettledPeriods, 5);
  ASSERT_EQ(settled.size(), unsettled.size());
  for (std::size_t ch = 0; ch < settled.size(); ++ch) {
    EXPECT_EQ(settled[ch], unsettled[ch]) << "channel " << ch;
    EXPECT_NE(settled[ch], std::vector<double>(settled[ch].size(), 0.0));
  }
}

// Stopping once the cut has reached the end of the recording, while the worker may still be
// estimating, still completes and saves the run; stopping earlier saves nothing, and the next
// run starts afresh.
TEST(EstimationWorker, StopAfterTheLastHandOverStillSaves) {
  RigSetup s;
  s.SettleEstimates = false;
  s.Responses.assign(8, kShortFir);
  Rig r(s);
  r.RealTimeMode();
  r.Host().SetInt(ParamSweepLength, 65536);
  r.Host().SetInt(ParamSweepRepetitions, 2);
  PlugIn& p = r.Peek();

  // Stopped in the middle: not complete, nothing saved, nothing left running.
  r.Host().StartProcessing();
  r.RunBlocks(100);
  r.Host().StopProcessing();
  EXPECT_EQ(p.Saving.RunComplete.load(), 0);
  EXPECT_FALSE(p.Worker.Thread.joinable());
  EXPECT_EQ(r.Host().GetInt(ParamSaveDone), 0);

  // Stopped right after the last period was handed over.
  r.Host().StartProcessing();
  bool ended = false;
  for (int round = 0; round < 20000 && !ended; ++round)
    r.RunBlocks(1, [&](int) { ended = p.Run.CutEnded != 0; });
  ASSERT_TRUE(ended);
  r.Host().StopProcessing();
  EXPECT_EQ(p.Saving.RunComplete.load(), 2);
  EXPECT_EQ(p.Worker.PeriodsEstimated.load(), p.Run.PeriodsDone);
  EXPECT_DOUBLE_EQ(p.Run.Progress, 100.0);
  EXPECT_TRUE(r.WaitSaveDone(5000));
}
