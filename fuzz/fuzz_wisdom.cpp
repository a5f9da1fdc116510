// Feeds arbitrary text to the FFT wisdom loader, as a damaged cache file would reach it: the
// process must go on whatever the text holds (FFTW's own reader stops it on some damaged
// values), a refusal must say why, and wisdom that was taken must still give working plans.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "dsp/Fft.h"
#include "system/FftWisdom.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string why;
  if (sys::ImportWisdomText(text, &why)) {
    for (int order = 4; order <= 6; ++order) {
      dsp::FftPlan plan(order);
      if (!plan.Valid()) std::abort();
    }
  } else if (why.empty()) {
    std::abort();
  }
  sys::ForgetWisdom();
  return 0;
}
