// One impulse response as a WAV file for other tools: 32-bit float samples at the run's rate,
// scaled so that the host's full scale is 1.0, written through libsndfile. Hosts of the plug-in
// (the stand-in host, the LV2 wrapper) write these copies beside the plug-in's own raw files.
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

}  // namespace quellin::host
