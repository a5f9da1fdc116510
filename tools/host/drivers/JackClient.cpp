// The JACK client wrapper: opening with retries (a server may still be starting), ports, the
// process callback, connections.
#include "JackClient.h"

#include <jack/jack.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace quellin::hostdrivers {

namespace {

// JACK prints every failed attempt to open a client; while retrying those lines are noise, and
// the caller reports one reason of its own.
void QuietJackError(const char*) {}

// Runs a plain audio function as a JACK client. Open retries until a server answers, then
// registers the ports, and Activate hands the callbacks to JACK. From then on OnProcess runs on
// JACK's own thread, fetches each port's buffer into two pointer arrays and passes them to the
// function. The counters and the shutdown flag are atomic because callbacks write them while other
// threads may read them. Close ends the callbacks before it drops the client and port lists, and
// Open starts with it.
std::string PortName(const char* kind, int index, int count) {
  return count == 1 ? std::string(kind) : std::string(kind) + "_" + std::to_string(index + 1);
}

// The deadline is tested before the sleep, so a wait of zero still allows one attempt and the last
// attempt may start after the deadline. If attempts take no time, a wait of 120 ms tries at about
// 0, 50, 100 and 150 ms.
bool WaitOver(std::chrono::steady_clock::time_point deadline) {
  if (std::chrono::steady_clock::now() >= deadline) return true;
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return false;
}

}  // namespace

JackClient::~JackClient() { Close(); }

bool JackClient::Open(const JackClientOptions& options, std::string* error) {
  Close();
  jack_set_error_function(QuietJackError);
  jack_set_info_function(QuietJackError);
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(static_cast<int64_t>(std::max(0.0, options.WaitSeconds) * 1000));
  jack_status_t status{};
  for (;;) {
    // With this flag the library does not launch a server itself; the loop waits for one started
    // elsewhere.
    int flags = JackNoStartServer;
    // The flag tells jack_client_open to read one more variadic argument, the server name, so it
    // must be set exactly when that argument is passed.
    if (!options.Server.empty()) flags |= JackServerName;
    Client_ = options.Server.empty()
                  ? jack_client_open(options.ClientName.c_str(), static_cast<jack_options_t>(flags), &status)
                  : jack_client_open(options.ClientName.c_str(), static_cast<jack_options_t>(flags), &status,
                                     options.Server.c_str());
    if (Client_ || WaitOver(deadline)) break;
  }
  if (!Client_) {
    *error = "cannot reach the JACK server" + (options.Server.empty() ? std::string() : " '" + options.Server + "'") +
             " (is jackd running?)";
    return false;
  }
  if (!RegisterPorts(options.Inputs, options.Outputs, error)) {
    // Closing the client also releases the ports that did register, so a failed Open leaves IsOpen
    // false.
    Close();
    return false;
  }
  jack_on_shutdown(Client_, &JackClient::OnShutdown, this);
  return true;
}

bool JackClient::RegisterPorts(int inputs, int outputs, std::string* error) {
  // Port names follow the final count: "in" for a single port, "in_1" ... otherwise.
  const int totalIn = static_cast<int>(InPorts_.size()) + inputs;
  const int totalOut = static_cast<int>(OutPorts_.size()) + outputs;
  // Numbering resumes at the current list size: with two inputs held and two more requested,
  // totalIn is 4 and the new ports are in_3 and in_4.
  for (int i = static_cast<int>(InPorts_.size()); i < totalIn; ++i) {
    jack_port_t* p =
        jack_port_register(Client_, PortName("in", i, totalIn).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    if (!p) {
      *error = "cannot register JACK input port " + std::to_string(i + 1);
      return false;
    }
    InPorts_.push_back(p);
  }
  for (int i = static_cast<int>(OutPorts_.size()); i < totalOut; ++i) {
    jack_port_t* p = jack_port_register(Client_, PortName("out", i, totalOut).c_str(), JACK_DEFAULT_AUDIO_TYPE,
                                        JackPortIsOutput, 0);
    if (!p) {
      *error = "cannot register JACK output port " + std::to_string(i + 1);
      return false;
    }
    OutPorts_.push_back(p);
  }
  // Sized here, one entry per port, so that OnProcess only overwrites entries and never allocates.
  InBuffers_.assign(InPorts_.size(), nullptr);
  OutBuffers_.assign(OutPorts_.size(), nullptr);
  return true;
}

bool JackClient::Activate(ProcessFn fn, void* context, std::string* error) {
  // These three are set before jack_activate because the process thread may call OnProcess before
  // that call returns.
  Fn_ = fn;
  Context_ = context;
  ActiveBlock_ = BlockLength();
  // JACK accepts these callbacks only while the client is inactive, so activation comes last in
  // the chain.
  if (jack_set_process_callback(Client_, &JackClient::OnProcess, this) != 0 ||
      jack_set_xrun_callback(Client_, &JackClient::OnXrun, this) != 0 || jack_activate(Client_) != 0) {
    *error = "cannot activate the JACK client";
    return false;
  }
  return true;
}

bool JackClient::Connect(const std::string& source, const std::string& destination, double waitSeconds,
                         std::string* error) {
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(static_cast<int64_t>(std::max(0.0, waitSeconds) * 1000));
  // A peer registers its ports before it activates, and the server refuses to connect the ports
  // of a client that is not active yet: both the ports and the connection are retried.
  for (;;) {
    const bool have = jack_port_by_name(Client_, source.c_str()) && jack_port_by_name(Client_, destination.c_str());
    if (have) {
      const int r = jack_connect(Client_, source.c_str(), destination.c_str());
      // EEXIST means the two ports are already connected, which counts as success, so repeating a
      // Connect does no harm.
      if (r == 0 || r == EEXIST) return true;
    }
    if (WaitOver(deadline)) {
      // The last round decides the message. If a port was missing, the source is looked up again:
      // when found, the destination is named, otherwise the source.
      if (have) *error = "cannot connect JACK port " + source + " to " + destination;
      else *error = "no JACK port " + (jack_port_by_name(Client_, source.c_str()) ? destination : source);
      return false;
    }
  }
}

void JackClient::Close() {
  if (Client_) {
    // Deactivating first stops OnProcess, which walks the port lists cleared below.
    jack_deactivate(Client_);
    jack_client_close(Client_);
  }
  // The null pointer makes a second Close harmless and lets the getters answer 0 or an empty name.
  Client_ = nullptr;
  InPorts_.clear();
  OutPorts_.clear();
}

int JackClient::SampleRate() const { return Client_ ? static_cast<int>(jack_get_sample_rate(Client_)) : 0; }
int JackClient::BlockLength() const { return Client_ ? static_cast<int>(jack_get_buffer_size(Client_)) : 0; }
std::string JackClient::Name() const { return Client_ ? jack_get_client_name(Client_) : ""; }

std::string JackClient::InputPortName(int i) const {
  return i >= 0 && i < static_cast<int>(InPorts_.size()) ? jack_port_name(InPorts_[static_cast<size_t>(i)]) : "";
}

std::string JackClient::OutputPortName(int i) const {
  return i >= 0 && i < static_cast<int>(OutPorts_.size()) ? jack_port_name(OutPorts_[static_cast<size_t>(i)]) : "";
}

int JackClient::PortLatency(const std::string& port, bool capture) const {
  if (!Client_) return -1;
  jack_port_t* p = jack_port_by_name(Client_, port.c_str());
  if (!p) return -1;
  jack_latency_range_t range{};
  jack_port_get_latency_range(p, capture ? JackCaptureLatency : JackPlaybackLatency, &range);
  // The cap of 16777216 keeps the unsigned 32-bit latency within int.
  return static_cast<int>(std::min<uint32_t>(range.max, 1u << 24));
}

int JackClient::OnProcess(uint32_t frames, void* arg) {
  auto* self = static_cast<JackClient*>(arg);
  // Buffers are fetched again in each cycle, since JACK may give a port a different address next
  // time.
  for (size_t i = 0; i < self->InPorts_.size(); ++i)
    self->InBuffers_[i] = static_cast<const float*>(jack_port_get_buffer(self->InPorts_[i], frames));
  for (size_t i = 0; i < self->OutPorts_.size(); ++i)
    self->OutBuffers_[i] = static_cast<float*>(jack_port_get_buffer(self->OutPorts_[i], frames));
  self->Cycles_.fetch_add(1, std::memory_order_relaxed);
  // Counted before the length check, so cycles played as silence also advance the position that
  // OnXrun records.
  self->Frames_.fetch_add(frames, std::memory_order_relaxed);
  if (static_cast<int>(frames) != self->ActiveBlock_ || !self->Fn_) {
    // The callback's arrays were made for one block length; a cycle of another length plays silence.
    self->OddCycles_.fetch_add(1, std::memory_order_relaxed);
    // Every output must be written, or its buffer would play whatever it already held.
    for (float* out : self->OutBuffers_) std::fill_n(out, frames, 0.0f);
    return 0;
  }
  self->Fn_(self->Context_, self->InBuffers_.data(), self->OutBuffers_.data(), static_cast<int>(frames));
  return 0;
}

int JackClient::OnXrun(void* arg) {
  auto* self = static_cast<JackClient*>(arg);
  // After ten cycles of 256 frames the position noted is 2560.
  self->Xruns_.Note(self->Frames_.load(std::memory_order_relaxed));
  return 0;
}

// Only the flag changes here; Client_ stays set, so the owner still has to call Close.
void JackClient::OnShutdown(void* arg) { static_cast<JackClient*>(arg)->ServerGone_.store(true); }

}  // namespace quellin::hostdrivers
