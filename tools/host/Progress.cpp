// The measurement's progress bar and its plain-line form.
#include "Progress.h"

#include <algorithm>
#include <cmath>

namespace quellin::host {

std::string Progress::Bar(double fraction, const std::string& stage) {
  // Written as a negation so that NaN, which fails every comparison, becomes 0 as well.
  if (!(fraction >= 0.0)) fraction = 0.0;
  fraction = std::min(fraction, 1.0);
  constexpr int Cells = 30;
  // Rounding down keeps the bar from looking complete early: 0.999 fills 29 cells and shows 99%.
  const int full = static_cast<int>(std::floor(fraction * Cells));
  const int percent = static_cast<int>(std::floor(fraction * 100.0));
  char line[96];
  std::snprintf(line, sizeof line, "[%s%s] %3d%% ", std::string(static_cast<size_t>(full), '#').c_str(),
                std::string(static_cast<size_t>(Cells - full), '.').c_str(), percent);
  // The stage is appended outside the fixed buffer, so its length has no limit there.
  return line + stage;
}

void Progress::Show(double fraction, const std::string& stage) {
  if (!Enabled_) return;
  if (!(fraction >= 0.0)) fraction = 0.0;
  fraction = std::min(fraction, 1.0);
  if (Terminal_) {
    const int percent = static_cast<int>(std::floor(fraction * 100.0));
    // Frequent calls are cheap: the line is redrawn only when the whole percent or the stage
    // changes.
    if (percent == LastPercent_ && stage == LastStage_) return;
    LastPercent_ = percent;
    LastStage_ = stage;
    // The carriage return goes back to the line's start, and the escape sequence erases what a
    // longer earlier line left behind.
    std::fprintf(Out_, "\r%s\033[K", Bar(fraction, stage).c_str());
    std::fflush(Out_);
    Open_ = true;
    return;
  }
  // Rounded down to tenths, so 0.37 prints as 30%.
  const int tenth = static_cast<int>(std::floor(fraction * 10.0));
  if (tenth == LastTenth_ && stage == LastStage_) return;
  LastTenth_ = tenth;
  LastStage_ = stage;
  std::fprintf(Out_, "progress: %3d%% %s\n", tenth * 10, stage.c_str());
  std::fflush(Out_);
}

void Progress::Finish(const std::string& stage) {
  if (!Enabled_) return;
  if (Terminal_) {
    std::fprintf(Out_, "\r%s\033[K\n", Bar(1.0, stage).c_str());
    Open_ = false;
  } else {
    std::fprintf(Out_, "progress: 100%% %s\n", stage.c_str());
  }
  std::fflush(Out_);
}

}  // namespace quellin::host
