// The host's stream as the measurement options describe it, for every command that runs one
// (measure, gui): on the loopback its rate, period and latencies come from the options and the
// simulated room plays the path; on JACK the server decides the rate and period, the ports at the
// graph's edge the latencies, and the host's ports are wired as the options say.
#pragma once

#include "Options.h"

#include "drivers/AudioDriver.h"
#include "drivers/Room.h"
#include "hostlib/HostLib.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace quellin::host {

struct HostStream {
  hostlib::HostConfig Config;
  std::unique_ptr<hostdrivers::JackDriver> Jack;  // open on JACK (not yet started), else null
};

// The stream's configuration, with the JACK client open when the options name that driver.
// Throws UsageError for a wish the stream cannot meet (a --rate or --block the server does not
// run at, a loopback round trip shorter than a block) and Failure when no client can be opened.
HostStream OpenHostStream(const MeasureOptions& o);

// A further JACK client for another run of the same stream: the server must still run at the
// configuration's rate and period.
std::unique_ptr<hostdrivers::JackDriver> ReopenJack(const MeasureOptions& o, const hostlib::HostConfig& config);

// The simulated loopback of the stream through the room's responses, in the options' pin word
// and with their noise.
hostdrivers::LoopbackConfig LoopbackFor(const hostlib::HostConfig& config, const MeasureOptions& o,
                                        const hostdrivers::Room& room);

// Before a JACK run: the host's inputs for the plug-in's channels (no more --connect-in ports
// than channels, a UsageError otherwise).
void PrepareJack(hostdrivers::JackDriver& jack, const MeasureOptions& o, int channels);
// The audio thread's view of the host: the instance, and a gate that is open only between the
// plug-in's StartProcessing and StopProcessing, so that a driver may run (and be connected)
// before the run starts and after it ends (closed, the block plays the silence the driver
// left); the frames processed through it, and real-time pacing.
struct RunGate {
  hostlib::Instance* Instance = nullptr;
  std::atomic<bool> Open{false};
  std::atomic<int64_t> Frames{0};  // samples processed through the open gate
  int SampleRate = 48000;
  bool Paced = false;
  int64_t StartNs = 0;  // steady clock, nanoseconds: when the paced run's first block was due
  // Unpaced: the frames after which the plug-in has recorded its run and only finishes it (the
  // last estimates, the save). From there on a block goes through every 2 ms instead of back to
  // back, which leaves the machine to that work; -1: never.
  int64_t SlowAfter = -1;
};

// The driver's callback on the audio thread, with a RunGate as its context. Pacing waits here,
// in the host, before the block is handed to the plug-in, never inside its processing routine.
void GatedProcess(void* context, PinFormat** in, PinFormat** out);
// The steady clock in nanoseconds, as RunGate::StartNs counts it.
int64_t SteadyNowNs();
// The frames a real-time run of the plug-in records, from its own settings: the initial silence,
// the IO latency and the stimulus, at least one block.
int64_t RecordedFrames(hostlib::Instance& p);

// The plug-in settings the options give (those absent keep the plug-in's values), in an order
// in which each sees those it depends on: the signal before its sizes, the sizes before the IR
// length.
void ApplyPluginSettings(hostlib::Instance& p, const MeasureOptions& o);

// After Start, before the run: the host's ports wired as the options say, so that the stimulus
// reaches the path from the first block. Throws Failure when a connection cannot be made.
void ConnectJack(hostdrivers::JackDriver& jack, const MeasureOptions& o);

}  // namespace quellin::host
