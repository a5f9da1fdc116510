// Pictures drawn by the plug-in's own graph code on the current backend, written as PNG files:
// a plain top-level window to hold a graph, and the picture of one measured impulse response as
// the real-time page shows it after a run.
#pragma once

#include "platform/Platform.h"

#include <string>
#include <vector>

namespace quellin::host {

// A top-level window of the given size for a graph to be made in; Save pumps the window system,
// takes the window's pixels and writes them. Make the graph after the holder (so it goes first).
class PictureHolder {
 public:
  PictureHolder(int width, int height);
  ~PictureHolder();
  PictureHolder(const PictureHolder&) = delete;
  PictureHolder& operator=(const PictureHolder&) = delete;
  // Null when the window could not be made (Why says so).
  plat::Wnd Window() const { return Holder_; }
  const std::string& Why() const { return Why_; }
  bool Save(const std::string& path, std::string* error);

 private:
  plat::Wnd Holder_ = nullptr;
  std::string Why_;
};

// Draws `response` (host scale, sampleRate Hz) on a 535 x 200 graph set up as the real-time
// page's and writes it to path; false with a reason when it cannot be drawn or written.
bool WriteResponsePlot(const std::string& path, const std::vector<double>& response, int sampleRate,
                       double fullScale, std::string* error);

}  // namespace quellin::host
