// A real-time run of the built plug-in through the host library and the simulated loopback, saved
// through its dialogs (answered by the scripted user) as impulse-response files and a session;
// the session evaluated offline with the run's settings gives the run's impulse responses.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "Loopback.h"
#include "PinWords.h"
#include "TestSupport.h"
#include "dsp/Offline.h"
#include "files/OfflineSession.h"
#include "files/SessionFormat.h"
#include "hostlib/HostLib.h"
#include "support/BuiltPlugin.h"
#include "platform/FileDialog.h"
#include "plugin/PlugIn.h"

using namespace testsupport;
using quellin::hostdrivers::Loopback;
using quellin::hostdrivers::LoopbackConfig;
using quellin::hostdrivers::PinWord;

namespace {

const std::vector<std::vector<double>> kRooms = {{0.0, 0.0, 0.5, 0.2, -0.1},
                                                 {0.0, 0.3, 0.0, 0.0, 0.05}};

struct RunCase {
  const char* Name;
  int SampleType;      // 1: 16-bit host samples, 2: 32-bit
  int Signal;          // SignalSweep or SignalMls
  double OfflineOverRealTime;  // expected ratio of the offline to the real-time response
  int Repetitions = 3;         // of the sweep or the MLS
};

struct RunResult {
  std::vector<std::vector<double>> RealTime;  // read from the IR files the run saved
  SessionRecord Session;
  bool Saved = false;
};

std::vector<double> ReadDoubles(const std::string& path) {
  const auto bytes = ReadBytes(path);
  std::vector<double> v(bytes.size() / 8);
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = At<double>(bytes, 8 * i);
  return v;
}

// One measurement of a two-channel room with the reported IO latency (100 samples) below the
// block length (512), saved through the end-of-run dialogs into `dir`.
RunResult Measure(const RunCase& c, const ScratchDir& dir) {
  RunResult result;
  const int block = 512;
  LoopbackConfig lc;
  lc.BlockLength = block;
  lc.InputLatency = block;
  lc.OutputLatency = 0;
  lc.SampleType = c.SampleType;
  lc.Pins = c.SampleType == 2 ? PinWord::Int32 : PinWord::Int16;
  lc.Responses = kRooms;
  Loopback loop(lc);

  hostlib::HostConfig hc;
  hc.BlockLength = block;
  hc.SampleRate = 48000;
  hc.SampleType = c.SampleType;
  hc.InputLatency = 100;
  hc.OutputLatency = 0;
  hc.InputPins = 2;
  hc.PinFormatBits = quellin::hostdrivers::PinWordFormatBits(lc.Pins);
  hc.TemplateFormatBits = hc.PinFormatBits;
  hostlib::Instance host(testsupport::BuiltPlugin(), hc);
  if (!host.Load()) {
    ADD_FAILURE() << "LoadEffect returned null";
    return result;
  }
  host.RegisterParameters();
  host.SetInt(ParamInputChannel, 2);
  host.SetInt(ParamMode, ModeRealTime);
  host.SetInt(ParamIdentificationSignal, c.Signal);
  host.SetInt(ParamSweepLength, 4096);
  host.SetInt(ParamMlsOrder, 12);
  host.SetInt(ParamSweepRepetitions, c.Repetitions);
  host.SetInt(ParamMlsRepetitions, c.Repetitions);
  host.SetInt(ParamIrLength, 1024);
  host.SetDouble(ParamAverageFactor, 0.7);
  host.SetDouble(ParamInitialSilence, 0.1);
  EXPECT_EQ(host.GetInt(ParamIoLatency), 100);

  auto dialogs = std::make_shared<plat::ScriptedFileDialogs>();
  auto previous = plat::SetFileDialogProvider(dialogs);
  dialogs->Push(plat::ScriptedAnswer::Confirmed(dir / "rt.f64"));
  dialogs->Push(plat::ScriptedAnswer::Confirmed(dir / "rt.ses"));

  // The host streams until the run is saved: the estimation worker and the save thread finish
  // it while the calls go on.
  host.StartProcessing();
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (host.GetInt(ParamSaveDone) == 0 && std::chrono::steady_clock::now() < end) {
    loop.BeginBlock();
    host.Process(loop.InputPins(), loop.OutputPins());
    loop.EndBlock();
  }
  result.Saved = host.GetInt(ParamSaveDone) == 1;
  host.StopProcessing();
  host.Unload();
  plat::SetFileDialogProvider(previous);
  EXPECT_EQ(dialogs->Seen().size(), 2u);

  for (int ch = 0; ch < 2; ++ch)
    result.RealTime.push_back(ReadDoubles(dir / ("rt_ch" + std::to_string(ch) + ".f64")));
  FileSource source(dir / "rt.ses");
  EXPECT_EQ(ReadSession(source, result.Session), SessionLoadResult::Loaded);
  return result;
}


}  // namespace

// With 16-bit samples and a latency below the block length the offline responses equal the
// real-time ones to 1e-9 relative; with 32-bit samples they differ exactly by the two full-scale
// constants (2147483520 offline, 2147483392 in real time), which both estimates scale with. An
// MLS session re-evaluates to the room. A single sweep's session holds the recording that goes on
// for the IR length after the sweep, and is deconvolved from it as in the run; a single MLS
// repetition's holds the period played ahead of the evaluated one.
TEST(RealRunOffline, SessionEvaluatesToTheRunsResponses) {
  const RunCase cases[] = {
      {"sweep 16-bit", 1, SignalSweep, 1.0},
      {"one sweep 16-bit", 1, SignalSweep, 1.0, 1},
      {"MLS 16-bit", 1, SignalMls, 1.0},
      {"one MLS period 16-bit", 1, SignalMls, 1.0, 1},
      {"sweep 32-bit", 2, SignalSweep, 2147483520.0 / 2147483392.0},
      {"MLS 32-bit", 2, SignalMls, 2147483520.0 / 2147483392.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    ScratchDir dir;
    const RunResult run = Measure(c, dir);
    ASSERT_TRUE(run.Saved);
    const SessionRecord& s = run.Session;
    ASSERT_TRUE(s.Loaded);
    EXPECT_EQ(s.IoLatency, 100);
    EXPECT_EQ(s.BlockLength, 512);
    EXPECT_EQ(s.HostSampleType, c.SampleType);
    ASSERT_EQ(s.Channels, 2);
    ASSERT_EQ(s.IrLength, 1024);
    const int played = c.Signal == SignalSweep ? 4096 * c.Repetitions : 4095 * (c.Repetitions == 1 ? 2 : 3);
    EXPECT_EQ(s.StimulusLength, played);
    const bool single = c.Signal == SignalSweep && c.Repetitions == 1;
    EXPECT_EQ(s.SingleSweep, single);
    EXPECT_EQ(s.InputLength, 4800 + 100 + played + (single ? 1024 : 0));

    std::vector<const double*> inputs;
    std::vector<std::vector<double>> offline;
    ASSERT_TRUE(dsp::ComputeOfflineImpulseResponses(OfflineRecordingOf(s, true, inputs), offline, {}));
    for (int ch = 0; ch < 2; ++ch) {
      SCOPED_TRACE(ch);
      const auto& rt = run.RealTime[ch];
      ASSERT_EQ(rt.size(), 1024u);
      double peak = 0.0, diff = 0.0;
      for (std::size_t i = 0; i < rt.size(); ++i) {
        peak = std::max(peak, std::abs(rt[i]));
        diff = std::max(diff, std::abs(offline[ch][i] - rt[i] * c.OfflineOverRealTime));
      }
      ASSERT_GT(peak, 0.0);
      EXPECT_LE(diff, 1e-9 * peak) << "max difference " << diff << " of peak " << peak;
      if (c.Signal == SignalMls) {
        // The stored recording re-evaluates to the room itself: the loopback's round trip of
        // 512 samples lies 412 past the reported latency, and the pins are the only error.
        const double fullScale = dsp::OfflineFullScale(c.SampleType);
        double error = 0.0, energy = 0.0;
        for (std::size_t i = 0; i < offline[ch].size(); ++i) {
          const std::size_t j = i - 412;
          const double want = i >= 412 && j < kRooms[ch].size() ? kRooms[ch][j] : 0.0;
          error += std::pow(offline[ch][i] / fullScale - want, 2);
          energy += want * want;
        }
        EXPECT_LT(10.0 * std::log10(error / energy), -60.0);
      }
    }
  }
}
