// A host that uses the FFT library itself loads the plug-in, unloads it, and goes on planning and
// transforming: what the plug-in set up in the library (its planner's lock) must not point into
// code that left with the plug-in, and loading it again must work the same.
#include <fftw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "hostlib/HostLib.h"

namespace {

// The host's own transform: a cosine at bin 3 comes out at bin 3.
void HostTransform() {
  constexpr int n = 64;
  double* in = fftw_alloc_real(n);
  fftw_complex* out = fftw_alloc_complex(n / 2 + 1);
  fftw_plan plan = fftw_plan_dft_r2c_1d(n, in, out, FFTW_ESTIMATE);
  ASSERT_NE(plan, nullptr);
  for (int i = 0; i < n; ++i) in[i] = std::cos(2.0 * M_PI * 3.0 * i / n);
  fftw_execute(plan);
  EXPECT_NEAR(out[3][0], n / 2.0, 1e-9);
  EXPECT_NEAR(out[2][0], 0.0, 1e-9);
  fftw_destroy_plan(plan);
  fftw_free(out);
  fftw_free(in);
}

TEST(FftHost, PlansAfterThePlugInIsUnloaded) {
  HostTransform();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    hostlib::PluginLibrary library;
    std::string error;
    ASSERT_TRUE(library.Open(QUELLIN_PLUGIN_PATH, &error)) << error;
    {
      hostlib::Instance instance(library);
      ASSERT_TRUE(instance.Load());
    }
    library.Close();
    HostTransform();
  }
}

}  // namespace
