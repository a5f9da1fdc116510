// What the window commands of quellin-host (screenshot, gui) share: the plug-in loaded on the
// window thread with its window shown, and runs on the stream the measurement options describe
// (the simulated loopback through the built-in room or a room file, or a JACK client), with the
// audio thread gated to the run and, on the loopback when asked, paced to real time so that a
// person can watch the pages move.
#pragma once

#include "HostStream.h"
#include "Options.h"
#include "host/Contract.h"
#include "hostlib/HostLib.h"

#include "drivers/AudioDriver.h"
#include "drivers/Room.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace quellin::host {

class WindowHost {
 public:
  // Loads the plug-in with the host's stream and shows its window (owned by `owner`, 0: none).
  // A JACK client opened for the stream serves the first run.
  WindowHost(const std::string& pluginPath, HostStream stream, intptr_t owner);
  ~WindowHost();

  hostlib::Instance& Plugin() { return *Instance; }
  intptr_t Window() { return Instance->GetWindow(); }

  // Starts a run with the plug-in's current channel count on the options' driver: the loopback
  // through their room ("builtin" or a WAV file), paced to one block per block time when asked,
  // or JACK, whose server keeps the time, with the host's ports wired as the options say.
  // A held run is started but gets no audio until Release: what must be in place before the
  // run can end (the paths its save takes) is set through the window first.
  void StartRun(const MeasureOptions& o, bool paced, bool held = false);
  void Release();
  void StopRun();
  bool Running() const { return Driver != nullptr; }
  int64_t Frames() const { return Gate.Frames.load(std::memory_order_relaxed); }
  // "Identification State: Done" was reported as 1 since the run started.
  bool Done();
  // The driver's failure, or empty.
  std::string DriverFailure() const { return Driver ? Driver->Failure() : std::string(); }

 private:
  hostlib::PluginLibrary Library;
  std::unique_ptr<hostlib::Instance> Instance;
  std::unique_ptr<hostdrivers::AudioDriver> Driver;
  std::unique_ptr<hostdrivers::JackDriver> Jack;  // opened for the stream, not yet run
  RunGate Gate;
  int32_t DoneNotices = 0;
  bool LoopbackWaits = false;  // the loopback's thread starts when the run gets its audio
};

}  // namespace quellin::host
