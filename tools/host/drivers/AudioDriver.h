// The audio drivers of the stand-in host: each owns an audio thread that hands blocks of pin
// records to a processing call (the host's call into the plug-in) and plays what comes back.
//   LoopbackDriver: the simulated room on a thread of its own, as fast as the machine allows.
//   JackDriver: a JACK client; JACK's process thread is the audio thread.
#pragma once

#include "Dropouts.h"
#include "JackClient.h"
#include "Loopback.h"
#include "PinWords.h"
#include "host/Abi.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace quellin::hostdrivers {

// The host's processing call for one block; runs on the audio thread.
using ProcessCall = void (*)(void* context, PinFormat** in, PinFormat** out);

class AudioDriver {
 public:
  virtual ~AudioDriver() = default;
  // Starts the audio thread; call from the window thread after the plug-in's StartProcessing.
  virtual bool Start(ProcessCall call, void* context, std::string* error) = 0;
  // Stops the audio thread; after it returns the processing call is not made again.
  virtual void Stop() = 0;
  // Samples played on the output since Start.
  virtual int64_t Frames() const = 0;
  // Why the driver can no longer run (the JACK server went away), or empty.
  virtual std::string Failure() const { return {}; }
  // What went wrong in the stream since Start.
  virtual Dropouts StreamDropouts() const = 0;
};

// The loopback's audio thread. Throttle() makes it sleep a little between blocks, for when the
// run itself is over and the host only waits for the save to end.
class LoopbackDriver : public AudioDriver {
 public:
  // sampleRate gives the block's duration, against which each processing call is timed.
  LoopbackDriver(const LoopbackConfig& config, int sampleRate) : Loop_(config), SampleRate_(sampleRate) {}
  ~LoopbackDriver() override { Stop(); }

  bool Start(ProcessCall call, void* context, std::string* error) override;
  void Stop() override;
  int64_t Frames() const override { return Frames_.load(std::memory_order_relaxed); }
  void Throttle(bool on) { Throttle_.store(on, std::memory_order_relaxed); }
  const Loopback& Loop() const { return Loop_; }
  Dropouts StreamDropouts() const override { return Late_.Read(false); }

 private:
  void Run();
  Loopback Loop_;
  int SampleRate_ = 48000;
  DropoutLog Late_;
  ProcessCall Call_ = nullptr;
  void* Context_ = nullptr;
  std::thread Thread_;
  std::atomic<bool> Quit_{false}, Throttle_{false};
  std::atomic<int64_t> Frames_{0};
};

struct JackDriverConfig {
  JackClientOptions Client;  // ports are made by Start: SetInputs inputs and one output
  int SampleType = 1;        // the host's integer scale (2: 32-bit)
  PinWord Pins = PinWord::Float64;
};

// A JACK client with one output and up to eight inputs. JACK's floats (full scale 1.0) are
// carried to and from the plug-in's pins in the host's integer scale and pin word.
class JackDriver : public AudioDriver {
 public:
  JackDriver() = default;
  ~JackDriver() override { Stop(); }

  // Opens the client; its rate and block length are known from then on.
  bool Open(const JackDriverConfig& config, std::string* error);
  // The number of input ports Start makes (the plug-in's input channels, 1 to 8).
  void SetInputs(int inputs) { Inputs_ = inputs; }
  int SampleRate() const { return Client_.SampleRate(); }
  int BlockLength() const { return Client_.BlockLength(); }
  JackClient& Client() { return Client_; }

  // Makes the pins for the block length, activates; the connections come after.
  bool Start(ProcessCall call, void* context, std::string* error) override;
  void Stop() override;
  int64_t Frames() const override { return Frames_.load(std::memory_order_relaxed); }
  std::string Failure() const override;
  Dropouts StreamDropouts() const override;

 private:
  static void OnCycle(void* self, const float* const* in, float* const* out, int frames);

  JackDriverConfig Config_;
  JackClient Client_;
  int Inputs_ = 1;
  ProcessCall Call_ = nullptr;
  void* Context_ = nullptr;
  double FullScale_ = 32768.0;
  int Block_ = 0;
  std::vector<double> Scratch_;
  std::vector<std::vector<uint8_t>> InWords_;
  std::vector<uint8_t> OutWords_;
  std::vector<PinFormat> InRecords_;
  PinFormat OutRecord_{};
  std::vector<PinFormat*> InPointers_, OutPointers_;
  std::atomic<int64_t> Frames_{0};
  bool Active_ = false;
};

}  // namespace quellin::hostdrivers
