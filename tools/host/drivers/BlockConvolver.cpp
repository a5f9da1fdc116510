// Uniformly partitioned overlap-save convolution over FFTW, with a direct form for short responses
// (exact, and cheaper than transforms for a handful of taps).
#include "BlockConvolver.h"

#include <fftw3.h>

#include <algorithm>
#include <complex>
#include <cstring>
#include <stdexcept>

namespace quellin::hostdrivers {

namespace {
constexpr size_t DirectLimit = 64;

struct PlanDeleter {
  void operator()(fftw_plan_s* p) const { fftw_destroy_plan(p); }
};
using Plan = std::unique_ptr<fftw_plan_s, PlanDeleter>;
}  // namespace

struct BlockConvolver::Impl {
  size_t B = 0;
  size_t Taps = 0;
  bool Direct = true;

  // Direct form: the last Taps-1 inputs followed by the current block.
  std::vector<double> Response;
  std::vector<double> Line;

  // Partitioned form.
  size_t Parts = 0;
  size_t Bins = 0;
  std::vector<std::complex<double>> Filters;  // Parts * Bins
  std::vector<std::complex<double>> Spectra;  // Parts * Bins, a ring of input spectra
  size_t Head = 0;
  std::vector<double> Time;                  // 2B: previous block, current block
  std::vector<std::complex<double>> Freq;    // Bins: spectrum of Time
  std::vector<std::complex<double>> Acc;     // Bins: sum over the partitions
  std::vector<double> Out;                   // 2B: inverse transform of Acc
  Plan Forward, Inverse;
};

BlockConvolver::BlockConvolver(const std::vector<double>& response, int blockLength)
    : P_(std::make_unique<Impl>()) {
  if (blockLength < 1) throw std::invalid_argument("block length must be at least 1");
  Impl& p = *P_;
  p.B = static_cast<size_t>(blockLength);
  p.Taps = response.size();
  p.Direct = p.Taps <= DirectLimit;
  if (p.Direct) {
    p.Response = response;
    p.Line.assign((p.Taps > 0 ? p.Taps - 1 : 0) + p.B, 0.0);
    return;
  }
  const size_t n = 2 * p.B;
  p.Bins = p.B + 1;
  p.Parts = (p.Taps + p.B - 1) / p.B;
  p.Filters.assign(p.Parts * p.Bins, {});
  p.Spectra.assign(p.Parts * p.Bins, {});
  p.Acc.assign(p.Bins, {});
  p.Freq.assign(p.Bins, {});
  p.Time.assign(n, 0.0);
  p.Out.assign(n, 0.0);
  // Each plan works on its own arrays only, so alignment never differs from what it was made for.
  p.Forward.reset(fftw_plan_dft_r2c_1d(static_cast<int>(n), p.Time.data(),
                                       reinterpret_cast<fftw_complex*>(p.Freq.data()), FFTW_ESTIMATE));
  p.Inverse.reset(fftw_plan_dft_c2r_1d(static_cast<int>(n), reinterpret_cast<fftw_complex*>(p.Acc.data()),
                                       p.Out.data(), FFTW_ESTIMATE));
  if (!p.Forward || !p.Inverse) throw std::runtime_error("cannot plan the room's transforms");
  const double scale = 1.0 / static_cast<double>(n);
  for (size_t k = 0; k < p.Parts; ++k) {
    std::fill(p.Time.begin(), p.Time.end(), 0.0);
    const size_t first = k * p.B;
    const size_t count = std::min(p.B, p.Taps - first);
    std::copy_n(response.data() + first, count, p.Time.begin());
    fftw_execute(p.Forward.get());
    for (size_t b = 0; b < p.Bins; ++b) p.Filters[k * p.Bins + b] = p.Freq[b] * scale;
  }
  std::fill(p.Time.begin(), p.Time.end(), 0.0);
}

BlockConvolver::~BlockConvolver() = default;

void BlockConvolver::Process(const double* in, double* out) {
  Impl& p = *P_;
  if (p.Direct) {
    if (p.Taps == 0) {
      std::fill_n(out, p.B, 0.0);
      return;
    }
    const size_t keep = p.Taps - 1;
    std::copy_n(in, p.B, p.Line.data() + keep);
    const double* h = p.Response.data();
    for (size_t i = 0; i < p.B; ++i) {
      const double* x = p.Line.data() + keep + i;  // x[0] is the current sample
      double s = 0.0;
      for (size_t j = 0; j < p.Taps; ++j) s += h[j] * x[-static_cast<ptrdiff_t>(j)];
      out[i] = s;
    }
    if (keep > 0) std::memmove(p.Line.data(), p.Line.data() + p.B, keep * sizeof(double));
    return;
  }
  // Time holds the previous block in its first half; the new block goes into the second.
  std::copy_n(in, p.B, p.Time.data() + p.B);
  fftw_execute(p.Forward.get());
  p.Head = (p.Head + p.Parts - 1) % p.Parts;
  std::copy(p.Freq.begin(), p.Freq.end(), p.Spectra.begin() + static_cast<ptrdiff_t>(p.Head * p.Bins));
  std::copy_n(in, p.B, p.Time.data());  // becomes the previous block of the next call
  std::fill(p.Acc.begin(), p.Acc.end(), std::complex<double>{});
  for (size_t k = 0; k < p.Parts; ++k) {
    // Plain products: std::complex's operator* takes a slow path to handle infinities.
    const double* x = reinterpret_cast<const double*>(p.Spectra.data() + ((p.Head + k) % p.Parts) * p.Bins);
    const double* h = reinterpret_cast<const double*>(p.Filters.data() + k * p.Bins);
    double* acc = reinterpret_cast<double*>(p.Acc.data());
    for (size_t b = 0; b < 2 * p.Bins; b += 2) {
      acc[b] += x[b] * h[b] - x[b + 1] * h[b + 1];
      acc[b + 1] += x[b] * h[b + 1] + x[b + 1] * h[b];
    }
  }
  fftw_execute(p.Inverse.get());
  std::copy_n(p.Out.data() + p.B, p.B, out);
}

}  // namespace quellin::hostdrivers
