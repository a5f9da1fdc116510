// The benchmarks run on the plug-in's measured FFT plans: its wisdom file is read, and the sizes
// it lacks are measured first (once: they are saved to it, as `quellin-host plan` would).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "system/FftWisdom.h"

namespace bench {

inline void EnsureMeasuredWisdom(int fromOrder, int toOrder) {
  sys::LoadWisdom();
  std::vector<int> missing;
  for (int order = fromOrder; order <= toOrder; ++order)
    if (!sys::HasMeasuredWisdom(order)) missing.push_back(order);
  if (missing.empty()) return;
  const std::string path = sys::WisdomFilePath();
  std::fprintf(stderr, "measuring the FFT plans of %zu sizes first (saved to %s)\n",
               missing.size(), path.c_str());
  for (int order : missing) sys::MeasureOrder(order);
  std::string why;
  if (!path.empty() && !sys::SaveWisdom(path, &why))
    std::fprintf(stderr, "cannot save %s: %s\n", path.c_str(), why.c_str());
}

}  // namespace bench
