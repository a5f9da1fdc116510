// The loopback's audio thread and the JACK driver's pin conversion.
#include "AudioDriver.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace quellin::hostdrivers {

// ---------------------------------------------------------------------------------------------
// Loopback

bool LoopbackDriver::Start(ProcessCall call, void* context, std::string*) {
  // An earlier thread has to be joined first: assigning to a std::thread that is still joinable
  // terminates the program.
  Stop();
  Call_ = call;
  Context_ = context;
  // Stop leaves the flag true, so it is cleared before the new thread can read it and quit at
  // once.
  Quit_.store(false);
  Thread_ = std::thread([this] { Run(); });
  return true;
}

void LoopbackDriver::Stop() {
  if (!Thread_.joinable()) return;
  Quit_.store(true);
  // The join waits out the block in progress, which is what guarantees that no call follows Stop.
  Thread_.join();
}

void LoopbackDriver::Run() {
  const int64_t b = Loop_.BlockLength();
  // A sound card would give the call one block's time; the loopback times it against that.
  const auto blockTime = std::chrono::duration<double>(static_cast<double>(b) / std::max(1, SampleRate_));
  while (!Quit_.load(std::memory_order_relaxed)) {
    Loop_.BeginBlock();
    const auto start = std::chrono::steady_clock::now();
    Call_(Context_, Loop_.InputPins(), Loop_.OutputPins());
    // Only the call is timed, not the room's work around it. 480 samples at 48000 Hz allow 10 ms;
    // a longer call is noted at the position of its block's first sample, since Frames_ advances
    // afterwards.
    if (std::chrono::steady_clock::now() - start > blockTime) Late_.Note(Frames_.load(std::memory_order_relaxed));
    Loop_.EndBlock();
    Frames_.fetch_add(b, std::memory_order_relaxed);
    if (Throttle_.load(std::memory_order_relaxed)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// ---------------------------------------------------------------------------------------------
// JACK

bool JackDriver::Open(const JackDriverConfig& config, std::string* error) {
  Config_ = config;
  // The client opens without ports because the number of inputs is settled later, through
  // SetInputs; Start registers them.
  Config_.Client.Inputs = 0;
  Config_.Client.Outputs = 0;
  FullScale_ = FullScaleForSampleType(Config_.SampleType);
  return Client_.Open(Config_.Client, error);
}

bool JackDriver::Start(ProcessCall call, void* context, std::string* error) {
  if (!Client_.IsOpen()) {
    *error = "the JACK client is not open";
    return false;
  }
  if (Inputs_ < 1 || Inputs_ > 8) {
    *error = "the JACK driver takes 1 to 8 inputs, not " + std::to_string(Inputs_);
    return false;
  }
  if (!Client_.RegisterPorts(Inputs_, 1, error)) return false;
  Call_ = call;
  Context_ = context;
  Block_ = Client_.BlockLength();
  const size_t b = static_cast<size_t>(Block_);
  const size_t bytes = b * PinWordBytes(Config_.Pins);
  const size_t channels = static_cast<size_t>(Inputs_);
  // The buffers are sized here so that OnCycle need not allocate on the audio thread. It relies on
  // a cycle being no longer than Block_.
  Scratch_.assign(b, 0.0);
  InWords_.assign(channels, std::vector<uint8_t>(bytes, 0));
  OutWords_.assign(bytes, 0);
  InRecords_.assign(channels, PinFormat{});
  InPointers_.clear();
  // These pointers stay valid because InRecords_ is not resized until the next Start.
  for (auto& r : InRecords_) InPointers_.push_back(&r);
  OutPointers_.assign(1, &OutRecord_);
  // Activation comes last: JACK may run OnCycle from this moment, and it uses everything set
  // above.
  if (!Client_.Activate(&JackDriver::OnCycle, this, error)) return false;
  Active_ = true;
  return true;
}

void JackDriver::Stop() {
  if (!Active_) return;
  Active_ = false;
  Client_.Close();
}

Dropouts JackDriver::StreamDropouts() const { return Client_.Xruns().Read(true); }

std::string JackDriver::Failure() const {
  return Client_.ServerGone() ? "the JACK server shut the client down" : std::string();
}

// Runs one cycle on JACK's process thread: floats to pin words, the call, then pin words back to
// floats. With a full scale of 32768, an input of 0.5 reaches the pin as 16384, and 16384 on the
// output pin plays as 0.5.
void JackDriver::OnCycle(void* arg, const float* const* in, float* const* out, int frames) {
  auto* self = static_cast<JackDriver*>(arg);
  const size_t b = static_cast<size_t>(frames);
  const PinWord word = self->Config_.Pins;
  for (size_t c = 0; c < self->InRecords_.size(); ++c) {
    for (size_t i = 0; i < b; ++i) self->Scratch_[i] = static_cast<double>(in[c][i]) * self->FullScale_;
    WriteWords(word, self->Scratch_.data(), b, self->InWords_[c].data());
    PinFormat& r = self->InRecords_[c];
    // Each record is rebuilt every cycle, so nothing the call changed in it carries over.
    r = PinFormat{};
    r.Samples = self->InWords_[c].data();
    r.Format = PinWordFormatBits(word);
    r.BlockLength = frames;
    r.BlockLength2 = frames;
  }
  // Cleared first, so a call that leaves the output untouched plays silence instead of repeating
  // the last block.
  std::memset(self->OutWords_.data(), 0, self->OutWords_.size());
  self->OutRecord_ = PinFormat{};
  self->OutRecord_.Samples = self->OutWords_.data();
  self->OutRecord_.Format = PinWordFormatBits(word);
  self->OutRecord_.BlockLength = frames;
  self->OutRecord_.BlockLength2 = frames;

  self->Call_(self->Context_, self->InPointers_.data(), self->OutPointers_.data());

  // Scratch_ is free again once the inputs are converted. The output is read from OutWords_
  // itself, so the call must write there and not swap the record's pointer.
  ReadWords(word, self->OutWords_.data(), b, self->Scratch_.data());
  const double inverse = 1.0 / self->FullScale_;
  for (size_t i = 0; i < b; ++i) out[0][i] = static_cast<float>(self->Scratch_[i] * inverse);
  self->Frames_.fetch_add(frames, std::memory_order_relaxed);
}

}  // namespace quellin::hostdrivers
