// The rooms of the simulated loopback: the built-in synthetic room (a direct path, early
// reflections and an exponentially decaying tail, the same for a given rate and channel every
// time) and rooms read from WAV files.
#pragma once

#include <string>
#include <vector>

namespace quellin::hostdrivers {

struct Room {
  std::vector<std::vector<double>> Responses;  // one impulse response per input channel
  std::string Description;                     // one line for the terminal
};

// The built-in room at a sample rate (at least 1 Hz), for 1 to 8 input channels. Every channel
// hears the same room from another place: its own direct delay, reflections and tail. Each response
// is scaled so that its largest gain over frequency is 1, so a stimulus at full scale never comes
// back above full scale (apart from the ripple of a sweep's onset).
Room BuiltinRoom(int channels, int sampleRate);

// One channel's built-in response.
std::vector<double> BuiltinRoomResponse(int channel, int sampleRate);

// Reads a room from a WAV file with one channel (used for every input) or one channel per input.
// Samples are taken as filter taps (full scale 1.0). The file's rate must equal the measurement's.
// On failure returns false and sets a one-line reason.
bool LoadRoomWav(const std::string& path, int channels, int sampleRate, Room* room, std::string* error);

}  // namespace quellin::hostdrivers
