// The simulated loopback of the stand-in host: what the plug-in plays on its output pin comes back
// on every input pin through that channel's impulse response (an FIR), delayed by the round trip
// the host reports (input latency + output latency), with optional white noise, in any pin word
// and either integer scale of the host.
//
// Use, once per audio block:
//   loop.BeginBlock();                                   // inputs filled, output pin cleared
//   effect->Operations->Process(effect, loop.InputPins(), loop.OutputPins(), 0);
//   loop.EndBlock();                                     // the output block is "played"
// A block whose processing call is skipped still goes through BeginBlock/EndBlock: it plays the
// silence BeginBlock left in the output pin.
//
// The round trip must be at least one block: a block's input can only hold what was played before
// it. BeginBlock and EndBlock allocate nothing and make no system call, so they may run on an audio
// thread. Construct on the window thread: the constructor plans FFTs (FFTW's planner is not
// thread-safe).
#pragma once

#include "Noise.h"
#include "PinWords.h"
#include "host/Abi.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace quellin::hostdrivers {

class BlockConvolver;

struct LoopbackConfig {
  int BlockLength = 1024;   // samples per block, at least 1
  int InputLatency = 1024;  // what the host reports for its input path (HostGetLatency 0)
  int OutputLatency = 0;    // what the host reports for its output path (HostGetLatency 1)
  int SampleType = 1;       // 2: 32-bit integer scale (full scale 2147483392), else 16-bit (32768)
  PinWord Pins = PinWord::Float64;  // word of every input pin and of the output pin
  // One impulse response per input channel (1 to 8 channels); an empty response is silence.
  std::vector<std::vector<double>> Responses;
  // White Gaussian noise added to every input, RMS in dB relative to full scale; -inf: none.
  double NoiseDbfs = -std::numeric_limits<double>::infinity();
  uint64_t NoiseSeed = 0x5eed;
  // The stimulus reaches the rooms as x + A2 x^2 + A3 x^3 (x in full-scale units).
  double A2 = 0.0, A3 = 0.0;
};

class Loopback {
 public:
  // Throws std::invalid_argument with a one-line reason for a configuration that cannot run
  // (no channel or more than 8, block length below 1, negative latency, round trip below a block).
  explicit Loopback(const LoopbackConfig& config);
  ~Loopback();
  Loopback(const Loopback&) = delete;
  Loopback& operator=(const Loopback&) = delete;

  const LoopbackConfig& Config() const { return Config_; }
  int InputChannels() const { return static_cast<int>(Config_.Responses.size()); }
  int BlockLength() const { return Config_.BlockLength; }
  int RoundTrip() const { return Config_.InputLatency + Config_.OutputLatency; }
  double FullScale() const { return FullScale_; }

  // Arrays of pin records for the processing call: InputChannels() input records, one output.
  PinFormat** InputPins() { return InputPointers_.data(); }
  PinFormat** OutputPins() { return OutputPointers_.data(); }

  void BeginBlock();
  void EndBlock();

  // Blocks completed by EndBlock.
  int64_t BlocksDone() const { return Blocks_; }
  // The largest magnitude played on the output so far, in the host's scale.
  double OutputPeak() const { return OutputPeak_; }
  // Input samples that did not fit the pins' integer word and were limited to it.
  int64_t ClippedSamples() const { return Clipped_; }

 private:
  LoopbackConfig Config_;
  double FullScale_ = 32768.0;
  double NoiseRms_ = 0.0;
  WhiteNoise Noise_;
  int64_t Blocks_ = 0;
  double OutputPeak_ = 0.0;
  int64_t Clipped_ = 0;
  double WordLimit_ = 0.0;  // largest magnitude an integer word holds; 0 for float words

  // Ring of the played output, long enough for the round trip plus one block.
  std::vector<double> History_;
  int64_t Played_ = 0;  // samples written to History_

  std::vector<double> Delayed_;  // the output as it reaches the room in this block
  std::vector<double> Wet_;      // one channel's room output for this block
  std::vector<std::unique_ptr<BlockConvolver>> Rooms_;

  std::vector<std::vector<uint8_t>> InputWords_;
  std::vector<uint8_t> OutputWords_;
  std::vector<double> OutputBlock_;
  std::vector<PinFormat> InputRecords_;
  PinFormat OutputRecord_{};
  std::vector<PinFormat*> InputPointers_;
  std::vector<PinFormat*> OutputPointers_;
};

}  // namespace quellin::hostdrivers
