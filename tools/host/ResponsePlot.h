// A picture of one measured impulse response, drawn by the plug-in's own graph code as the
// real-time page shows it after a run, written as a PNG file.
#pragma once

#include <string>
#include <vector>

namespace quellin::host {

// Draws `response` (host scale, sampleRate Hz) on a 535 x 200 graph set up as the real-time
// page's and writes it to path; false with a reason when it cannot be drawn or written.
bool WriteResponsePlot(const std::string& path, const std::vector<double>& response, int sampleRate,
                       double fullScale, std::string* error);

}  // namespace quellin::host
