// The impulse responses as WAV files for other tools: 32-bit float samples at the run's rate,
// scaled so that the host's full scale is 1.0, written through libsndfile beside the plug-in's
// own raw files.
#pragma once

#include "WavFile.h"

#include <string>
#include <vector>

namespace quellin::host {

// Writes the WAV file beside each channel's raw file in `folder` (rawNames[c] holds responses[c],
// channel numbers from firstIndex) and returns the summary's line for each. Throws Failure naming
// the file that could not be written; `nothingWritten` is where the message says no results went.
std::string WriteWavResponses(const std::string& folder, const std::vector<std::string>& rawNames,
                              const std::vector<std::vector<double>>& responses, int firstIndex, int sampleRate,
                              double fullScale, const std::string& nothingWritten);

}  // namespace quellin::host
