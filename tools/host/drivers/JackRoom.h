// The simulated room as a JACK client of its own: what arrives on its input port "in" leaves on
// "out" (one channel) or "out_1" ... "out_C" through each channel's impulse response, in the same
// cycle, with optional white noise. A whole measurement can then go through a real JACK server:
// the host's output feeds the room's input and the room's outputs feed the host's inputs.
#pragma once

#include "BlockConvolver.h"
#include "JackClient.h"
#include "Noise.h"

#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace quellin::hostdrivers {

struct JackRoomConfig {
  JackClientOptions Client;  // Inputs is set to 1, Outputs to the number of responses
  std::vector<std::vector<double>> Responses;  // one per output channel, 1 to 8
  double NoiseDbfs = -std::numeric_limits<double>::infinity();  // relative to 1.0
  uint64_t NoiseSeed = 0x5eed;
  double A2 = 0.0, A3 = 0.0;  // the input reaches the rooms as x + A2 x^2 + A3 x^3
};

class JackRoom {
 public:
  JackRoom() = default;
  ~JackRoom() { Close(); }
  JackRoom(const JackRoom&) = delete;
  JackRoom& operator=(const JackRoom&) = delete;

  // Opens the client, makes the convolvers for the server's block length and activates.
  bool Open(const JackRoomConfig& config, std::string* error);
  void Close() { Client_.Close(); }
  JackClient& Client() { return Client_; }

 private:
  static void OnCycle(void* self, const float* const* in, float* const* out, int frames);

  JackClient Client_;
  std::vector<std::unique_ptr<BlockConvolver>> Rooms_;
  std::vector<double> In_, Wet_;
  double NoiseRms_ = 0.0;
  double A2_ = 0.0, A3_ = 0.0;
  WhiteNoise Noise_;
};

}  // namespace quellin::hostdrivers
