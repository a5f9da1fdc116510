// The end-to-end measurement rig: library, instance, loopback, audio thread.
#include "Rig.h"
#include "support/BuiltPlugin.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "plugin/SharedViews.h"

namespace rig {

// The loopback and the host description are filled from the same setup, so block length, sample
// type and pin format agree on both sides.
Rig::Rig(const RigSetup& setup) : Settle_(setup.SettleEstimates) {
  LoopbackConfig lc;
  lc.BlockLength = setup.BlockLength;
  lc.InputLatency = setup.InputLatency;
  lc.OutputLatency = setup.OutputLatency;
  lc.SampleType = setup.SampleType;
  lc.Pins = setup.Pins;
  lc.Responses = setup.Responses;
  Loop_ = std::make_unique<Loopback>(lc);

  hostlib::HostConfig hc;
  hc.BlockLength = setup.BlockLength;
  hc.SampleRate = setup.SampleRate;
  hc.SampleType = setup.SampleType;
  // Zero is a real override here; only a negative value falls back. With InputLatency 1024 and
  // ReportedInputLatency 0, the loopback is configured with 1024 while the host reports 0.
  hc.InputLatency = setup.ReportedInputLatency >= 0 ? setup.ReportedInputLatency : setup.InputLatency;
  hc.OutputLatency =
      setup.ReportedOutputLatency >= 0 ? setup.ReportedOutputLatency : setup.OutputLatency;
  hc.InputPins = static_cast<int32_t>(setup.Responses.size());
  hc.OutputPins = 1;
  hc.PinFormatBits = quellin::hostdrivers::PinWordFormatBits(setup.Pins);
  hc.TemplateFormatBits = hc.PinFormatBits;
  Instance_ = std::make_unique<hostlib::Instance>(testsupport::BuiltPlugin(), hc);
  if (!Instance_->Load()) {
    // ADD_FAILURE records the failure without throwing, so the constructor still finishes, but
    // with no parameters registered.
    ADD_FAILURE() << "LoadEffect returned null";
    return;
  }
  Instance_->RegisterParameters();
  Instance_->SetInt(ParamInputChannel, static_cast<int32_t>(setup.Responses.size()));
}

Rig::~Rig() {
  // Effect() is tested before Peek(), which dereferences the plug-in object found through it;
  // after a failed load there is nothing to stop.
  if (Instance_ && Instance_->Effect() && Peek().Run.Running) Instance_->StopProcessing();
  Instance_.reset();
}

void Rig::RealTimeMode() {
  Host().SetInt(ParamMode, ModeRealTime);
  Host().SetInt(ParamExternalSaveMode, 1);
}

// Both callbacks run on the audio thread, yet may write the caller's locals by reference: the join
// before returning makes those writes visible to the caller.
void Rig::RunBlocks(int blocks, const std::function<void(int)>& after,
                    const std::function<void(int)>& before) {
  std::atomic<bool> done{false};
  std::thread audio([&] {
    for (int k = 0; k < blocks; ++k) {
      Loop_->BeginBlock();
      if (before) before(k);
      Instance_->Process(Loop_->InputPins(), Loop_->OutputPins());
      // Settling comes before `after`, so that callback sees figures that include the periods this
      // call handed over.
      if (Settle_) SettleEstimates();
      if (after) after(k);
      Loop_->EndBlock();
    }
    done.store(true, std::memory_order_release);
  });
  // What a window's timer reads while the run goes on.
  PlugIn& p = Peek();
  volatile double sink = 0.0;  // keeps the reads from being dropped
  // One buffer holds both traces back to back: the output's first, then channel 0's from offset n,
  // the count the first read returned.
  std::vector<double> trace(p.Buffers.OutputScope.size() + p.Buffers.Channels[0].Scope.size());
  std::vector<double> ir(p.Buffers.Channels[0].ImpulseResponseView.size());
  while (!done.load(std::memory_order_acquire)) {
    sink = sink + p.Run.Progress + p.Run.OutputLevelDb + p.Buffers.Channels[0].LevelDb + p.Run.PeriodsDone +
           Host().GetInt(ParamSaveDone);
    // The calibration page's scope traces; the arrays stay in place while processing runs.
    const std::size_t n =
        shared::ReadScope(p.Buffers.OutputScope, p.Buffers.OutputScopeState, trace.data(), trace.size());
    shared::ReadScope(p.Buffers.Channels[0].Scope, p.Buffers.Channels[0].ScopeState, trace.data() + n,
                      trace.size() - n);
    if (!trace.empty()) sink = sink + trace[0];
    // The real-time page's graph of the impulse response being estimated.
    if (!ir.empty() && shared::ReadPublished(p.Run.ImpulseResponseSequence,
                                             p.Buffers.Channels[0].ImpulseResponseView, ir.data(),
                                             ir.size()))
      sink = sink + ir[0];
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  audio.join();
}

void Rig::SettleEstimates() {
  PlugIn& p = Peek();
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // With PeriodsDone at 3 and PeriodsEstimated at 2 this waits; at 3 and 3 it returns at once. A
  // timeout fails the test but lets the run go on.
  while (p.Worker.PeriodsEstimated.load(std::memory_order_acquire) < p.Run.PeriodsDone) {
    if (std::chrono::steady_clock::now() >= end) {
      ADD_FAILURE() << "the estimation worker has estimated " << p.Worker.PeriodsEstimated.load()
                    << " periods of the " << p.Run.PeriodsDone << " handed over, after 60 s";
      return;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
}

// All maxBlocks calls are made even after completion; the callback keeps only the first index that
// saw the flag. Completion in call 5 of 20 returns 5 after all 20.
int Rig::RunToCompletion(int maxBlocks) {
  int completed = -1;
  RunBlocks(maxBlocks, [&](int k) {
    if (completed < 0 && Peek().Saving.RunComplete.load(std::memory_order_acquire) != 0) completed = k;
  });
  return completed;
}

bool Rig::WaitSaveDone(int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    if (Host().GetInt(ParamSaveDone) == 1) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // One last read catches a flag set during the final sleep, and gives a zero timeout its single
  // check.
  return Host().GetInt(ParamSaveDone) == 1;
}

// Samples missing from a count as zero, and extra ones are ignored. For a = {0.9} and b = {1.0}, e
// is 0.01 and r is 1, giving about -20 dB. The values 999 and -999 stand in where the ratio or its
// logarithm would not be finite.
double ErrorDb(const std::vector<double>& a, const std::vector<double>& b) {
  double e = 0.0, r = 0.0;
  for (size_t i = 0; i < b.size(); ++i) {
    const double x = i < a.size() ? a[i] : 0.0;
    e += (x - b[i]) * (x - b[i]);
    r += b[i] * b[i];
  }
  if (r <= 0.0) return e > 0.0 ? 999.0 : -999.0;
  return e > 0.0 ? 10.0 * std::log10(e / r) : -999.0;
}

// n must not be negative, as the cast would turn it into a huge size. A longer h is cut: {1, 2, 3}
// with n = 2 gives {1, 2}.
std::vector<double> Padded(const std::vector<double>& h, int n) {
  std::vector<double> v(static_cast<size_t>(n), 0.0);
  for (size_t i = 0; i < h.size() && i < v.size(); ++i) v[i] = h[i];
  return v;
}

}  // namespace rig
