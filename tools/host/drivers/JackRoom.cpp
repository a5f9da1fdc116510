// The JACK room: one convolver per output channel, run in JACK's process callback.
#include "JackRoom.h"

#include "Room.h"

#include <cmath>

namespace quellin::hostdrivers {

// Plays the audio from one JACK input through one impulse response per output, within the same
// cycle. Open needs a connected client to learn the block length, sizes the convolvers and buffers
// to it, and activates last so that OnCycle finds them ready. OnCycle then works in double and
// narrows to float at the end.
bool JackRoom::Open(const JackRoomConfig& config, std::string* error) {
  Close();
  if (config.Responses.empty() || config.Responses.size() > 8) {
    *error = "the room takes 1 to 8 channels, not " + std::to_string(config.Responses.size());
    return false;
  }
  JackClientOptions options = config.Client;
  options.Inputs = 1;
  options.Outputs = static_cast<int>(config.Responses.size());
  if (!Client_.Open(options, error)) return false;
  const int b = Client_.BlockLength();
  Rooms_.clear();
  for (const auto& response : config.Responses) Rooms_.push_back(std::make_unique<BlockConvolver>(response, b));
  In_.assign(static_cast<size_t>(b), 0.0);
  Wet_.assign(static_cast<size_t>(b), 0.0);
  // -60 dB gives an RMS of 0.001; minus infinity gives 0, which turns the noise off.
  NoiseRms_ = std::isfinite(config.NoiseDbfs) ? std::pow(10.0, config.NoiseDbfs / 20.0) : 0.0;
  Noise_ = WhiteNoise(config.NoiseSeed);
  A2_ = config.A2;
  A3_ = config.A3;
  return Client_.Activate(&JackRoom::OnCycle, this, error);
}

void JackRoom::OnCycle(void* arg, const float* const* in, float* const* out, int frames) {
  auto* self = static_cast<JackRoom*>(arg);
  const size_t b = static_cast<size_t>(frames);
  for (size_t i = 0; i < b; ++i) self->In_[i] = in[0][i];
  // Applied once before the loop, so all channels convolve the same distorted input.
  if (self->A2_ != 0.0 || self->A3_ != 0.0) ApplyNonlinearity(self->A2_, self->A3_, 1.0, self->In_.data(), b);
  for (size_t c = 0; c < self->Rooms_.size(); ++c) {
    self->Rooms_[c]->Process(self->In_.data(), self->Wet_.data());
    for (size_t i = 0; i < b; ++i) {
      double v = self->Wet_[i];
      if (self->NoiseRms_ > 0.0) v += self->NoiseRms_ * self->Noise_.Next();
      out[c][i] = static_cast<float>(v);
    }
  }
}

}  // namespace quellin::hostdrivers
