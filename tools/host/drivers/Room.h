// The rooms of the simulated loopback: the built-in synthetic room (a direct path, early
// reflections and an exponentially decaying tail, the same for a given rate and channel every
// time) and rooms read from WAV files.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace quellin::hostdrivers {

struct Room {
  std::vector<std::vector<double>> Responses;  // one impulse response per input channel
  std::string Description;                     // one line for the terminal
};

// What a user may give the simulated room so that its answer is known: a reverberant tail of the
// built-in room, and a weakly nonlinear path in front of every room.
struct RoomShape {
  // Reverberation times: empty for none; one entry at 0 Hz for the same time in every band; else
  // (octave-band frequency in Hz, seconds), ascending, interpolated on a logarithmic frequency
  // axis between them and held beyond the first and the last.
  std::vector<std::pair<double, double>> Decay;
  // y = x + A2 x^2 + A3 x^3 on the stimulus before the room, x in full-scale units.
  double A2 = 0.0, A3 = 0.0;
  bool Nonlinear() const { return A2 != 0.0 || A3 != 0.0; }
};

// The reverberation time a shape gives at a frequency (0 without a decay).
double ShapeDecayAt(const RoomShape& shape, double frequency);

// The built-in room at a sample rate (at least 1 Hz), for 1 to 8 input channels. Every channel
// hears the same room from another place: its own direct delay, reflections and tail. Each response
// is scaled so that its largest gain over frequency is 1, so a stimulus at full scale never comes
// back above full scale (apart from the ripple of a sweep's onset).
// With a decay in the shape, the room's diffuse tail is replaced by decaying noise shaped per
// third of an octave to the shape's reverberation time there, as long as 60 dB of the slowest
// decay (plus a tenth).
Room BuiltinRoom(int channels, int sampleRate, const RoomShape& shape = {});

// One channel's built-in response.
std::vector<double> BuiltinRoomResponse(int channel, int sampleRate, const RoomShape& shape = {});

// y = x + a2 x^2 + a3 x^3 of every sample, x = sample / fullScale; allocates nothing.
void ApplyNonlinearity(double a2, double a3, double fullScale, double* samples, size_t count);

// Reads a room from a WAV file with one channel (used for every input) or one channel per input.
// Samples are taken as filter taps (full scale 1.0). The file's rate must equal the measurement's.
// On failure returns false and sets a one-line reason.
bool LoadRoomWav(const std::string& path, int channels, int sampleRate, Room* room, std::string* error);

}  // namespace quellin::hostdrivers
