// The simulated loopback: a ring of the played output, one convolver per input channel, noise.
#include "Loopback.h"

#include "BlockConvolver.h"
#include "Room.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

namespace quellin::hostdrivers {

// Feeds a plug-in's output back to its inputs through a delay and one impulse response per
// channel. The constructor checks the configuration and makes all buffers and pin records at their
// final size, because InputPointers_ keeps addresses into InputRecords_. BeginBlock reads the ring
// one round trip back and fills the input pins; EndBlock then stores the output pin in the ring
// and advances Played_. The two must alternate, since both find their place in the ring from
// Played_.
Loopback::Loopback(const LoopbackConfig& config) : Config_(config) {
  const int channels = InputChannels();
  if (channels < 1 || channels > 8)
    throw std::invalid_argument("the loopback needs 1 to 8 input channels, not " + std::to_string(channels));
  if (Config_.BlockLength < 1) throw std::invalid_argument("block length must be at least 1");
  if (Config_.InputLatency < 0 || Config_.OutputLatency < 0)
    throw std::invalid_argument("host latencies cannot be negative");
  if (static_cast<int64_t>(Config_.InputLatency) + Config_.OutputLatency < Config_.BlockLength)
    throw std::invalid_argument("the round trip (input + output latency) must be at least one block (" +
                                std::to_string(Config_.BlockLength) + " samples)");
  FullScale_ = FullScaleForSampleType(Config_.SampleType);
  if (std::isfinite(Config_.NoiseDbfs)) NoiseRms_ = FullScale_ * std::pow(10.0, Config_.NoiseDbfs / 20.0);
  Noise_ = WhiteNoise(Config_.NoiseSeed);
  if (Config_.Pins == PinWord::Int16) WordLimit_ = 32767.0;
  if (Config_.Pins == PinWord::Int32) WordLimit_ = 2147483647.0;

  const size_t b = static_cast<size_t>(Config_.BlockLength);
  History_.assign(static_cast<size_t>(RoundTrip()) + b, 0.0);
  Delayed_.assign(b, 0.0);
  Wet_.assign(b, 0.0);
  OutputBlock_.assign(b, 0.0);
  for (const auto& response : Config_.Responses)
    Rooms_.push_back(std::make_unique<BlockConvolver>(response, Config_.BlockLength));

  const size_t bytes = b * PinWordBytes(Config_.Pins);
  InputWords_.assign(static_cast<size_t>(channels), std::vector<uint8_t>(bytes, 0));
  OutputWords_.assign(bytes, 0);
  InputRecords_.assign(static_cast<size_t>(channels), PinFormat{});
  for (auto& record : InputRecords_) InputPointers_.push_back(&record);
  OutputPointers_.push_back(&OutputRecord_);
}

Loopback::~Loopback() = default;

void Loopback::BeginBlock() {
  const int64_t b = Config_.BlockLength;
  const int64_t size = static_cast<int64_t>(History_.size());
  // With blocks of 256 and a round trip of 1024, the first four blocks start at -1024 to -256 and
  // are silent; the fifth starts at 0 and hears the first block played.
  const int64_t start = Played_ - RoundTrip();
  for (int64_t i = 0; i < b; ++i) {
    const int64_t t = start + i;
    Delayed_[static_cast<size_t>(i)] = t < 0 ? 0.0 : History_[static_cast<size_t>(t % size)];
  }
  // The distortion works on the copy in Delayed_, so the ring keeps the output as it was played.
  if (Config_.A2 != 0.0 || Config_.A3 != 0.0) ApplyNonlinearity(Config_.A2, Config_.A3, FullScale_, Delayed_.data(), Delayed_.size());
  for (size_t c = 0; c < Rooms_.size(); ++c) {
    Rooms_[c]->Process(Delayed_.data(), Wet_.data());
    // All channels draw in turn from one generator, so their noise differs, and the channel order
    // affects which values each one gets.
    if (NoiseRms_ > 0.0)
      for (double& v : Wet_) v += NoiseRms_ * Noise_.Next();
    // Counts only values that rounding cannot bring back into the word: for Int16 those above
    // 32767.5 or below -32768.5, the negative side reaching one further.
    if (WordLimit_ > 0.0)
      for (double v : Wet_) Clipped_ += (v > WordLimit_ + 0.5 || v < -WordLimit_ - 1.5);
    WriteWords(Config_.Pins, Wet_.data(), Wet_.size(), InputWords_[c].data());
    PinFormat& record = InputRecords_[c];
    // Rebuilt for each block, so changes the processing call makes to the record do not carry
    // over.
    record = PinFormat{};
    record.Samples = InputWords_[c].data();
    record.Format = PinWordFormatBits(Config_.Pins);
    record.BlockLength = Config_.BlockLength;
    record.BlockLength2 = Config_.BlockLength;
  }
  // All-zero bytes are the sample 0 in each of the four word types.
  std::memset(OutputWords_.data(), 0, OutputWords_.size());
  OutputRecord_ = PinFormat{};
  OutputRecord_.Samples = OutputWords_.data();
  OutputRecord_.Format = PinWordFormatBits(Config_.Pins);
  OutputRecord_.BlockLength = Config_.BlockLength;
  OutputRecord_.BlockLength2 = Config_.BlockLength;
}

void Loopback::EndBlock() {
  const size_t b = static_cast<size_t>(Config_.BlockLength);
  // Reads the loopback's own buffer in the configured word, whatever the record holds after the
  // processing call.
  ReadWords(Config_.Pins, OutputWords_.data(), b, OutputBlock_.data());
  const int64_t size = static_cast<int64_t>(History_.size());
  for (size_t i = 0; i < b; ++i) {
    const double v = OutputBlock_[i];
    // A NaN leaves the peak unchanged, because std::max keeps its first argument when the
    // comparison fails.
    OutputPeak_ = std::max(OutputPeak_, std::fabs(v));
    History_[static_cast<size_t>((Played_ + static_cast<int64_t>(i)) % size)] = v;
  }
  Played_ += static_cast<int64_t>(b);
  ++Blocks_;
}

}  // namespace quellin::hostdrivers
