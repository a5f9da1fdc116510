// The impulse responses as WAV files for other tools: 32-bit float samples at the run's rate,
// scaled so that the host's full scale is 1.0, written through libsndfile beside the plug-in's
// own raw files.
#pragma once

#include <string>
#include <vector>

namespace quellin::host {

// The WAV file's name for a raw response file: IR.f64 gives IR.wav, IR_ch3.f64 gives IR_ch3.wav.
std::string WavResponseName(const std::string& rawName);

// Writes one channel's response (in the host's scale) to path; false with a reason when the file
// cannot be created or not every sample was written.
bool WriteWavResponse(const std::string& path, const std::vector<double>& response, int sampleRate,
                      double fullScale, std::string* error);

// Writes the WAV file beside each channel's raw file in `folder` (rawNames[c] holds responses[c],
// channel numbers from firstIndex) and returns the summary's line for each. Throws Failure naming
// the file that could not be written; `nothingWritten` is where the message says no results went.
std::string WriteWavResponses(const std::string& folder, const std::vector<std::string>& rawNames,
                              const std::vector<std::vector<double>>& responses, int firstIndex, int sampleRate,
                              double fullScale, const std::string& nothingWritten);

}  // namespace quellin::host
