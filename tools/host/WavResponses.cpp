// WAV copies of the impulse responses through libsndfile.
#include "WavResponses.h"

#include "HostRuntime.h"

#include <sndfile.h>

#include <cstdio>

namespace quellin::host {

std::string WavResponseName(const std::string& rawName) {
  const size_t dot = rawName.rfind('.');
  const size_t slash = rawName.rfind('/');
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (hasExtension ? rawName.substr(0, dot) : rawName) + ".wav";
}

bool WriteWavResponse(const std::string& path, const std::vector<double>& response, int sampleRate,
                      double fullScale, std::string* error) {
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
  std::string reason = written == wanted ? std::string() : std::string(sf_strerror(file));
  if (sf_close(file) != 0 && reason.empty()) reason = "cannot close the file";
  if (!reason.empty()) {
    std::remove(path.c_str());
    *error = path + ": " + reason;
    return false;
  }
  return true;
}

std::string WriteWavResponses(const std::string& folder, const std::vector<std::string>& rawNames,
                              const std::vector<std::vector<double>>& responses, int firstIndex, int sampleRate,
                              double fullScale, const std::string& nothingWritten) {
  std::string lines, error;
  for (size_t c = 0; c < rawNames.size() && c < responses.size(); ++c) {
    const std::string name = WavResponseName(rawNames[c]);
    if (!WriteWavResponse(folder + "/" + name, responses[c], sampleRate, fullScale, &error))
      throw Failure("cannot write the WAV file " + error + "; nothing was written to " + nothingWritten);
    char line[512];
    std::snprintf(line, sizeof line, "  channel %d: %s, 32-bit float WAV at %d Hz, 1.0 = full scale %.0f\n",
                  static_cast<int>(c) + firstIndex, name.c_str(), sampleRate, fullScale);
    lines += line;
  }
  return lines;
}

}  // namespace quellin::host
