// WAV copies of the impulse responses through libsndfile.
#include "WavResponses.h"

#include "HostRuntime.h"

#include <cstdio>

namespace quellin::host {

// Writes the channels in order through WriteWavResponse and gathers one summary line for each. The
// first failure throws and ends the loop, leaving the files of earlier channels in place.
std::string WriteWavResponses(const std::string& folder, const std::vector<std::string>& rawNames,
                              const std::vector<std::vector<double>>& responses, int firstIndex, int sampleRate,
                              double fullScale, const std::string& nothingWritten) {
  std::string lines, error;
  // The shorter list sets the count, so neither index can run past its end.
  for (size_t c = 0; c < rawNames.size() && c < responses.size(); ++c) {
    const std::string name = WavResponseName(rawNames[c]);
    if (!WriteWavResponse(folder + "/" + name, responses[c], sampleRate, fullScale, &error))
      throw Failure("cannot write the WAV file " + error + "; nothing was written to " + nothingWritten);
    char line[512];
    // With firstIndex 1, c = 0 is printed as channel 1.
    std::snprintf(line, sizeof line, "  channel %d: %s, 32-bit float WAV at %d Hz, 1.0 = full scale %.0f\n",
                  static_cast<int>(c) + firstIndex, name.c_str(), sampleRate, fullScale);
    lines += line;
  }
  return lines;
}

}  // namespace quellin::host
