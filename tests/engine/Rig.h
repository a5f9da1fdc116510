// A measurement rig for end-to-end tests: the built plug-in library loaded through dlopen and the
// host-side library, one instance, and the simulated loopback feeding its pins. Processing runs on
// a real audio thread of its own while the test's thread plays the host's window thread.
//
// The rig may also look into the plug-in object the library made (Peek) to read run figures that
// no host parameter shows. It only reads data members there, or stores into atomics.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Loopback.h"
#include "hostlib/HostLib.h"
#include "plugin/PlugIn.h"

namespace rig {

using quellin::hostdrivers::Loopback;
using quellin::hostdrivers::LoopbackConfig;
using quellin::hostdrivers::PinWord;

struct RigSetup {
  int BlockLength = 1024;
  int SampleRate = 48000;
  int SampleType = 1;
  PinWord Pins = PinWord::Float64;
  // The loopback's round trip as the host reports it; their sum must be at least a block.
  int InputLatency = 1024;
  int OutputLatency = 0;
  // Latencies the host reports, when they should differ from the loopback's (-1: the same).
  int ReportedInputLatency = -1;
  int ReportedOutputLatency = -1;
  std::vector<std::vector<double>> Responses{{1.0}};
  // After each processing call the rig's audio thread waits until the plug-in's estimation
  // worker has estimated every period handed over so far, as a host calling in real time finds
  // it; the figures of a run then follow the calls exactly. Off: the calls come back to back and
  // the worker falls behind.
  bool SettleEstimates = true;
};

class Rig {
public:
  explicit Rig(const RigSetup& setup);
  ~Rig();

  hostlib::Instance& Host() { return *Instance_; }
  Loopback& Loop() { return *Loop_; }
  PlugIn& Peek() { return *PlugIn::From(Instance_->Effect()); }

  // Measurement defaults every run test wants: the mode, no dialogs at completion (external
  // save mode 1 writes no file and still reports "done").
  void RealTimeMode();

  // Runs `blocks` processing calls on an audio thread. `before` runs on that thread after the
  // loopback filled the inputs and before the plug-in's call, `after` right after it; both get
  // the call's index. Meanwhile the calling thread keeps reading what a window would show (levels,
  // progress, the done flag) until the audio thread is done, then joins it.
  void RunBlocks(int blocks, const std::function<void(int)>& after = {},
                 const std::function<void(int)>& before = {});

  // Runs until the plug-in marks the run complete or maxBlocks calls were made; returns the
  // index of the call that completed the run, or -1.
  int RunToCompletion(int maxBlocks);

  // Waits (window thread) until "Identification State: Done" reads 1; false after timeoutMs.
  bool WaitSaveDone(int timeoutMs);

private:
  void SettleEstimates();  // audio thread

  bool Settle_;
  std::unique_ptr<Loopback> Loop_;
  std::unique_ptr<hostlib::Instance> Instance_;
};

// 10*log10(|a - b|^2 / |b|^2) over the first b.size() samples (a is read as far as it goes).
double ErrorDb(const std::vector<double>& a, const std::vector<double>& b);

// The response h placed in an array of n samples (the rest zero).
std::vector<double> Padded(const std::vector<double>& h, int n);

}  // namespace rig
