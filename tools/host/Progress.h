// Progress of a measurement on the terminal: a bar redrawn in place on a terminal, plain lines
// (one per tenth) when the output is a file or a pipe.
#pragma once

#include <cstdio>
#include <string>

namespace quellin::host {

class Progress {
 public:
  // terminal: redraw one line in place; enabled false: print nothing.
  Progress(std::FILE* out, bool terminal, bool enabled) : Out_(out), Terminal_(terminal), Enabled_(enabled) {}
  // fraction from 0 to 1 of what `stage` ("capture", "saving") has done.
  void Show(double fraction, const std::string& stage);
  // Ends the bar's line.
  void Finish(const std::string& stage);

  // The bar for a fraction, 30 cells wide: "[#########.....................]  30% capture".
  static std::string Bar(double fraction, const std::string& stage);

 private:
  std::FILE* Out_;
  bool Terminal_;
  bool Enabled_;
  int LastTenth_ = -1;
  int LastPercent_ = -1;
  std::string LastStage_;
  bool Open_ = false;
};

}  // namespace quellin::host
