// The pictures of `analyze`, drawn by the plug-in's own graph on the current backend and written
// as PNG files: the frequency response (the smoothed curve over the raw one), the decay curves of
// every band with a legend, and the harmonic distortion per order.
#pragma once

#include "analysis/Analysis.h"
#include "analysis/Distortion.h"

#include <string>

namespace quellin::host {

// False with a reason when the picture cannot be drawn or written.
bool WriteResponsePicture(const std::string& path, const analysis::ResponseAnalysis& a, double sampleRate,
                          int smoothing, const std::string& title, std::string* error);
bool WriteDecayPicture(const std::string& path, const analysis::ResponseAnalysis& a, const std::string& title,
                       std::string* error);
bool WriteDistortionPicture(const std::string& path, const analysis::DistortionAnalysis& d, const std::string& title,
                            std::string* error);

}  // namespace quellin::host
