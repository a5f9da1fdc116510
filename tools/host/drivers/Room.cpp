// The built-in synthetic room and the WAV room reader.
#include "Room.h"

#include <fftw3.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>

namespace quellin::hostdrivers {

namespace {

// A small deterministic generator so that the room is the same on every machine.
struct Rng {
  uint64_t State;
  double Uniform() {  // [0, 1)
    State = State * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(State >> 11) * (1.0 / 9007199254740992.0);
  }
  double Gaussian() {
    const double u1 = Uniform() + 1e-300, u2 = Uniform();
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
  }
};

// Largest magnitude of the response's spectrum, sampled finely enough to find its peaks.
double PeakGain(const std::vector<double>& h) {
  size_t n = 1;
  while (n < 8 * h.size() || n < 4096) n *= 2;
  std::vector<double> time(n, 0.0);
  std::copy(h.begin(), h.end(), time.begin());
  std::vector<fftw_complex> freq(n / 2 + 1);
  fftw_plan plan = fftw_plan_dft_r2c_1d(static_cast<int>(n), time.data(), freq.data(), FFTW_ESTIMATE);
  fftw_execute(plan);
  fftw_destroy_plan(plan);
  double peak = 0.0;
  for (const auto& bin : freq) peak = std::max(peak, std::hypot(bin[0], bin[1]));
  return peak;
}

}  // namespace

double ShapeDecayAt(const RoomShape& shape, double f) {
  const auto& d = shape.Decay;
  if (d.empty()) return 0.0;
  if (d.size() == 1 || f <= d.front().first) return d.front().second;
  if (f >= d.back().first) return d.back().second;
  size_t k = 1;
  while (d[k].first < f) ++k;
  const double w = std::log(f / d[k - 1].first) / std::log(d[k].first / d[k - 1].first);
  return d[k - 1].second + w * (d[k].second - d[k - 1].second);
}

namespace {

// Gaussian noise decaying at each third of an octave as the shape says: the noise is split into
// bands by raised-cosine weights on a logarithmic frequency axis that add up to 1 at every
// frequency, each band gets the exponential envelope of its reverberation time, and the bands are
// summed, each with its energy evened out in time. RMS `level` at the start.
std::vector<double> ReverberantTail(const RoomShape& shape, double fs, size_t length, double level, Rng& rng) {
  size_t m = 1;
  while (m < length) m *= 2;
  std::vector<double> noise(m, 0.0);
  for (size_t i = 0; i < length; ++i) noise[i] = rng.Gaussian();
  const size_t bins = m / 2 + 1;
  std::vector<fftw_complex> spectrum(bins), band(bins);
  fftw_plan forward = fftw_plan_dft_r2c_1d(static_cast<int>(m), noise.data(), spectrum.data(), FFTW_ESTIMATE);
  fftw_execute(forward);
  fftw_destroy_plan(forward);
  std::vector<double> part(m), tail(length, 0.0);
  fftw_plan inverse = fftw_plan_dft_c2r_1d(static_cast<int>(m), band.data(), part.data(), FFTW_ESTIMATE);
  // Band centres a third of an octave apart from 1 kHz, from below 20 Hz to beyond half the rate.
  const int lowest = -17, highest = static_cast<int>(std::ceil(3.0 * std::log2(fs / 2.0 / 1000.0))) + 1;
  for (int j = lowest; j <= highest; ++j) {
    const double centre = 1000.0 * std::pow(2.0, j / 3.0);
    for (size_t k = 0; k < bins; ++k) {
      const double f = static_cast<double>(k) * fs / static_cast<double>(m);
      // Distance in thirds of an octave; the lowest and highest band take everything beyond them.
      double u = f > 0.0 ? 3.0 * std::log2(f / centre) : -1e9;
      if (j == lowest) u = std::max(u, 0.0);
      if (j == highest) u = std::min(u, 0.0);
      const double w = std::fabs(u) < 1.0 ? std::cos(0.5 * 3.14159265358979323846 * u) : 0.0;
      band[k][0] = w * w * spectrum[k][0];
      band[k][1] = w * w * spectrum[k][1];
    }
    fftw_execute(inverse);
    // A band of noise carries its energy in lumps as long as the inverse of its bandwidth, which
    // would bend a decay that should be straight: its energy is evened out over about that
    // time (10 ms at least), keeping the band's mean power.
    const double bandwidth = centre * (std::pow(2.0, 1.0 / 6.0) - std::pow(2.0, -1.0 / 6.0));
    const long window = std::max(1L, std::lround(std::max(0.01, 1.0 / bandwidth) * fs));
    std::vector<double> prefix(length + 1, 0.0);
    for (size_t i = 0; i < length; ++i) prefix[i + 1] = prefix[i] + part[i] * part[i];
    const double mean = prefix[length] / static_cast<double>(length);
    for (size_t i = 0; i < length && mean > 0.0; ++i) {
      const long from = std::max(0L, static_cast<long>(i) - window / 2);
      const long to = std::min(static_cast<long>(length), from + window);
      const double local = (prefix[static_cast<size_t>(to)] - prefix[static_cast<size_t>(from)]) / static_cast<double>(to - from);
      part[i] *= local > 0.0 ? std::sqrt(mean / local) : 0.0;
    }
    const double T = ShapeDecayAt(shape, centre);
    const double rate = 3.0 * std::log(10.0) / T / fs;  // amplitude falls 60 dB over T
    for (size_t i = 0; i < length; ++i) tail[i] += part[i] / static_cast<double>(m) * std::exp(-rate * static_cast<double>(i));
  }
  fftw_destroy_plan(inverse);
  for (double& v : tail) v *= level;
  return tail;
}

}  // namespace

void ApplyNonlinearity(double a2, double a3, double fullScale, double* samples, size_t count) {
  if (!(fullScale > 0.0)) return;
  for (size_t i = 0; i < count; ++i) {
    const double x = samples[i] / fullScale;
    samples[i] = fullScale * (x + a2 * x * x + a3 * x * x * x);
  }
}

std::vector<double> BuiltinRoomResponse(int channel, int sampleRate, const RoomShape& shape) {
  const double fs = std::max(1, sampleRate);
  const bool reverberant = !shape.Decay.empty();
  double slowest = 0.0;
  for (const auto& band : shape.Decay) slowest = std::max(slowest, band.second);
  // About 85 ms of room at 48 kHz: well inside the default impulse-response length; with a decay,
  // 60 dB of the slowest one and a tenth more.
  const size_t length = reverberant ? static_cast<size_t>(std::ceil((0.03 + 1.1 * slowest) * fs))
                                    : std::max<size_t>(16, std::min<size_t>(static_cast<size_t>(std::ceil(0.1 * fs)), 4096));
  std::vector<double> h(length, 0.0);
  Rng rng{0x9e3779b97f4a7c15ULL ^ (static_cast<uint64_t>(channel + 1) * 0xbf58476d1ce4e5b9ULL)};
  auto at = [&](double seconds) {
    return std::min(length - 1, static_cast<size_t>(std::lround(seconds * fs)));
  };
  // Direct path: the farther microphones hear it later and weaker.
  const double direct = 0.0015 + 0.0004 * channel;
  h[at(direct)] += 1.0 / (1.0 + 0.15 * channel);
  // Early reflections: walls, floor and ceiling, each weaker and some inverted.
  for (int k = 0; k < 7; ++k) {
    const double delay = direct + 0.002 + 0.0025 * k + 0.0015 * rng.Uniform();
    const double gain = (0.55 - 0.06 * k) * (rng.Uniform() < 0.3 ? -1.0 : 1.0);
    h[at(delay)] += gain;
  }
  const size_t tailStart = at(direct + 0.02);
  if (reverberant) {
    // The reverberant tail, from the end of the early reflections on.
    const std::vector<double> tail = ReverberantTail(shape, fs, length - tailStart, 0.12, rng);
    for (size_t i = tailStart; i < length; ++i) h[i] += tail[i - tailStart];
  } else {
    // Diffuse tail: noise decaying by 60 dB over the rest of the response.
    const double span = static_cast<double>(length - tailStart);
    for (size_t i = tailStart; i < length; ++i) {
      const double x = static_cast<double>(i - tailStart) / span;
      h[i] += 0.12 * std::pow(10.0, -3.0 * x) * rng.Gaussian();
    }
  }
  const double peak = PeakGain(h);
  if (peak > 0.0)
    for (double& v : h) v /= peak;
  return h;
}

Room BuiltinRoom(int channels, int sampleRate, const RoomShape& shape) {
  Room room;
  for (int c = 0; c < channels; ++c) room.Responses.push_back(BuiltinRoomResponse(c, sampleRate, shape));
  room.Description = "built-in room (" + std::to_string(room.Responses.front().size()) + " samples per channel";
  if (!shape.Decay.empty()) {
    char line[64];
    std::snprintf(line, sizeof line, ", reverberation %.3g s", ShapeDecayAt(shape, 1000.0));
    room.Description += line;
    if (shape.Decay.size() > 1) room.Description += " at 1 kHz";
  }
  room.Description += ")";
  return room;
}

namespace {

uint32_t Le32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// For a RIFF WAV file: how many bytes its data chunk's header promises and how many follow it in
// the file. False when the file is no RIFF WAV file or has no data chunk (the reader decides).
bool DataChunkBytes(const std::string& path, uint64_t* declared, uint64_t* present) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return false;
  const uint64_t size = static_cast<uint64_t>(in.tellg());
  in.seekg(0);
  unsigned char head[12];
  if (!in.read(reinterpret_cast<char*>(head), 12) || std::memcmp(head, "RIFF", 4) != 0 ||
      std::memcmp(head + 8, "WAVE", 4) != 0)
    return false;
  for (uint64_t at = 12; at + 8 <= size;) {
    unsigned char chunk[8];
    in.seekg(static_cast<std::streamoff>(at));
    if (!in.read(reinterpret_cast<char*>(chunk), 8)) return false;
    const uint64_t bytes = Le32(chunk + 4);
    if (std::memcmp(chunk, "data", 4) == 0) {
      *declared = bytes;
      *present = size - (at + 8);
      return true;
    }
    at += 8 + bytes + (bytes & 1);
  }
  return false;
}

}  // namespace

bool LoadRoomWav(const std::string& path, int channels, int sampleRate, Room* room, std::string* error) {
  uint64_t declared = 0, present = 0;
  if (DataChunkBytes(path, &declared, &present) && declared > present) {
    *error = "room file " + path + " is damaged: its data chunk holds " + std::to_string(present) +
             " bytes where its header says " + std::to_string(declared);
    return false;
  }
  SF_INFO info{};
  std::unique_ptr<SNDFILE, int (*)(SNDFILE*)> file(sf_open(path.c_str(), SFM_READ, &info), sf_close);
  if (!file) {
    *error = "cannot read room file " + path + ": " + sf_strerror(nullptr);
    return false;
  }
  if (info.channels != 1 && info.channels != channels) {
    *error = "room file " + path + " has " + std::to_string(info.channels) +
             " channels; give 1 (for every input) or one per input (" + std::to_string(channels) + ")";
    return false;
  }
  if (info.samplerate != sampleRate) {
    *error = "room file " + path + " is at " + std::to_string(info.samplerate) + " Hz but the measurement runs at " +
             std::to_string(sampleRate) + " Hz";
    return false;
  }
  if (info.frames < 1 || info.frames > (int64_t{1} << 24)) {
    *error = "room file " + path + " has " + std::to_string(info.frames) + " frames; 1 to 16777216 are usable";
    return false;
  }
  std::vector<double> frames(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
  if (sf_readf_double(file.get(), frames.data(), info.frames) != info.frames) {
    *error = "room file " + path + " is shorter than its header says";
    return false;
  }
  for (size_t i = 0; i < frames.size(); ++i)
    if (!std::isfinite(frames[i])) {
      *error = "room file " + path + " has a sample that is not a finite number (frame " +
               std::to_string(i / static_cast<size_t>(info.channels)) + ", channel " +
               std::to_string(i % static_cast<size_t>(info.channels)) + ")";
      return false;
    }
  room->Responses.assign(static_cast<size_t>(channels), std::vector<double>(static_cast<size_t>(info.frames)));
  for (int c = 0; c < channels; ++c) {
    const int source = info.channels == 1 ? 0 : c;
    for (sf_count_t i = 0; i < info.frames; ++i)
      room->Responses[static_cast<size_t>(c)][static_cast<size_t>(i)] =
          frames[static_cast<size_t>(i) * static_cast<size_t>(info.channels) + static_cast<size_t>(source)];
  }
  room->Description = "room " + path + " (" + std::to_string(info.frames) + " samples, " +
                      std::to_string(info.channels) + (info.channels == 1 ? " channel)" : " channels)");
  return true;
}

}  // namespace quellin::hostdrivers
