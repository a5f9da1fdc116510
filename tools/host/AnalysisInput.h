// What `analyze` reads: impulse responses from a WAV file, a raw file of 64-bit floats, a session
// folder or a session file, in full-scale units (1.0 = full scale), with the session's recording
// where there is one (for the distortion of its sweep).
#pragma once

#include "Results.h"

#include <string>
#include <vector>

namespace quellin::host {

struct AnalysisSource {
  std::string Description;                   // for the terminal: what the file is
  int SampleRate = 0;
  std::vector<std::string> ChannelNames;     // "1", or the session's channel numbers
  std::vector<std::vector<double>> Responses;  // full-scale units
  bool IsSession = false;
  SessionInfo Info;                          // the session's header
  std::vector<std::vector<double>> Inputs;   // the recorded inputs, host scale (sessions only)
  std::vector<double> Output;                // the played output aligned with them
  double FullScale = 1.0;                    // the host scale of the recording
};

// Reads `path`. rate and fullScale are those of a raw .f64 file (rate 0: not given). False with
// a one-line reason when the file is missing or not what its name or form says.
bool ReadAnalysisSource(const std::string& path, int rate, double fullScale, AnalysisSource* source,
                        std::string* error);

}  // namespace quellin::host
