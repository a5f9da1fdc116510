// WAV copies of impulse responses through libsndfile.
#include "WavFile.h"

#include <sndfile.h>

#include <cstdio>

namespace quellin::host {

// Turns a raw file's name into a .wav name and writes one response as a mono float file. The
// writer divides by the full scale, then checks both the sample count and the close, and removes
// the file when either fails.
std::string WavResponseName(const std::string& rawName) {
  const size_t dot = rawName.rfind('.');
  const size_t slash = rawName.rfind('/');
  // A dot counts only after the last slash: run.1/IR becomes run.1/IR.wav, not run.wav.
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (hasExtension ? rawName.substr(0, dot) : rawName) + ".wav";
}

bool WriteWavResponse(const std::string& path, const std::vector<double>& response, int sampleRate,
                      double fullScale, std::string* error) {
  // The negated comparison also refuses a NaN full scale, which <= 0 would let through.
  if (sampleRate < 1 || !(fullScale > 0.0)) {
    *error = path + ": no WAV file at a rate of " + std::to_string(sampleRate) + " Hz";
    return false;
  }
  SF_INFO info{};
  info.samplerate = sampleRate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file) {
    *error = path + ": " + sf_strerror(nullptr);
    return false;
  }
  std::vector<double> scaled(response.size());
  for (size_t i = 0; i < response.size(); ++i) scaled[i] = response[i] / fullScale;
  const sf_count_t wanted = static_cast<sf_count_t>(scaled.size());
  const sf_count_t written = sf_writef_double(file, scaled.data(), wanted);
  // The text is copied before sf_close, which ends the handle it is asked from.
  std::string reason = written == wanted ? std::string() : std::string(sf_strerror(file));
  if (sf_close(file) != 0 && reason.empty()) reason = "cannot close the file";
  if (!reason.empty()) {
    std::remove(path.c_str());
    *error = path + ": " + reason;
    return false;
  }
  return true;
}

}  // namespace quellin::host
