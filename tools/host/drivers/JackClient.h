// A JACK client with a plain audio callback: opens a client on a named (or the default) server,
// registers ports, activates, connects ports by name, and closes. The callback runs on JACK's
// process thread and receives the port buffers of one cycle; it must not allocate or block.
// Used by the stand-in host's JACK driver and by the simulated room as a JACK client.
#pragma once

#include "Dropouts.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

typedef struct _jack_client jack_client_t;
typedef struct _jack_port jack_port_t;

namespace quellin::hostdrivers {

struct JackClientOptions {
  std::string Server;      // empty: JACK_DEFAULT_SERVER or the usual one
  std::string ClientName;  // the name we ask for; JACK may make it unique
  int Inputs = 0;          // input ports "in" (one) or "in_1" ... "in_N"
  int Outputs = 0;         // output ports "out" (one) or "out_1" ... "out_N"
  double WaitSeconds = 5.0;  // how long to retry while the server is not up yet
};

class JackClient {
 public:
  // One cycle: inputs[i] and outputs[i] hold frames samples each (JACK's float scale, 1.0 full).
  using ProcessFn = void (*)(void* context, const float* const* inputs, float* const* outputs, int frames);

  JackClient() = default;
  ~JackClient();
  JackClient(const JackClient&) = delete;
  JackClient& operator=(const JackClient&) = delete;

  // Opens the client and registers its ports (not yet active). False with a one-line reason.
  bool Open(const JackClientOptions& options, std::string* error);
  // Registers further ports after Open (before Activate), numbered after those already there:
  // a client can learn the server's rate and block length before it knows how many ports it needs.
  bool RegisterPorts(int inputs, int outputs, std::string* error);
  // Starts the callback; the function and context must stay valid until Close.
  bool Activate(ProcessFn fn, void* context, std::string* error);
  // Connects two ports by full name, retrying until both exist or the wait runs out.
  bool Connect(const std::string& source, const std::string& destination, double waitSeconds,
               std::string* error);
  void Close();

  bool IsOpen() const { return Client_ != nullptr; }
  int SampleRate() const;
  int BlockLength() const;
  std::string Name() const;  // the client's name as the server knows it
  std::string InputPortName(int i) const;
  std::string OutputPortName(int i) const;
  // The latency JACK reports for any port by full name, in samples (the largest of its range):
  // capture (how long ago what it carries entered the graph) or playback (how long until what
  // it carries leaves the graph). -1 when there is no such port.
  int PortLatency(const std::string& port, bool capture) const;

  // Cycles whose length differed from the block length at activation (played as silence), and
  // cycles run, and whether the server shut us down.
  int64_t OddCycles() const { return OddCycles_.load(); }
  // The server's xruns since Activate, each at the samples the callback had seen by then.
  const DropoutLog& Xruns() const { return Xruns_; }
  int64_t Cycles() const { return Cycles_.load(); }
  bool ServerGone() const { return ServerGone_.load(); }

 private:
  static int OnProcess(uint32_t frames, void* arg);
  static void OnShutdown(void* arg);
  static int OnXrun(void* arg);

  jack_client_t* Client_ = nullptr;
  std::vector<jack_port_t*> InPorts_, OutPorts_;
  std::vector<const float*> InBuffers_;
  std::vector<float*> OutBuffers_;
  ProcessFn Fn_ = nullptr;
  void* Context_ = nullptr;
  int ActiveBlock_ = 0;
  std::atomic<int64_t> OddCycles_{0}, Cycles_{0}, Frames_{0};
  DropoutLog Xruns_;
  std::atomic<bool> ServerGone_{false};
};

}  // namespace quellin::hostdrivers
