// Real FFT plans over FFTW with the packed spectrum layout the numeric code is written for, and
// SIMD-aligned double arrays to run them on.
//
// Packed layout of an n-point real spectrum: element 0 = real part of bin 0; elements 2k-1, 2k =
// real and imaginary part of bin k (k = 1 .. n/2-1); element n-1 = real part of bin n/2.
// Forward transforms are unscaled, inverse transforms are scaled by 1/n.
//
// Plans are made and freed off the audio thread only: on the window thread, and on the offline
// computation's threads (the planner is not thread-safe, so making and freeing plans takes the
// process-wide planner lock of FftPlanner.h); executing a plan allocates nothing, takes no lock and
// may run on the audio thread. One plan is used by one thread at a time: it owns its work buffers.
//
// A plan is a measured one when the process has wisdom for its length (system/FftWisdom.h), else an
// estimated one, made at once; its length then waits to be measured later. Either kind gives the
// same results to rounding.
#pragma once

#include <cstddef>
#include <memory>

namespace dsp {

struct FftwFree {
  void operator()(void* p) const;
};

// Doubles aligned for FFTW's SIMD code; transforms on such arrays skip an alignment copy.
using AlignedDoubles = std::unique_ptr<double[], FftwFree>;

// A zeroed, aligned array of count doubles (count 0 gives an empty pointer).
AlignedDoubles AllocateDoubles(std::size_t count);
// The same without the zeros, for an array that is always written before it is read: a long one
// then takes no memory until it is written.
AlignedDoubles AllocateDoublesUnset(std::size_t count);

// order = floor(log10(n)/log10(2) + 1e-6); -1 for n below 1.
int FftOrder(int n);

// Largest order a plan is made for (2^27 points).
constexpr int kMaxFftOrder = 27;

// Best: a measured plan from wisdom, else an estimated one. Estimate: always an estimated one.
enum class PlanEffort { Best, Estimate };

// Where a plan's transforms put their result. OutOfPlace: from n reals into n/2 + 1 bins of a
// second array and back. InPlace: within one array of n + 2 doubles, the reals in its first n
// elements, the bins over all of it. In-place transforms touch half the memory, which is what
// long transforms are bound by; their wisdom is measured apart from the out-of-place one's.
enum class FftLayout { OutOfPlace, InPlace };

// One length and layout of transform, both directions: what wisdom is measured for.
struct FftSize {
  int Order;
  FftLayout Layout;
  bool operator==(const FftSize& o) const { return Order == o.Order && Layout == o.Layout; }
};

class FftPlan {
 public:
  FftPlan() = default;
  // Makes the plan for n = 2^order (0 <= order <= kMaxFftOrder); otherwise the plan stays empty.
  explicit FftPlan(int order, PlanEffort effort = PlanEffort::Best,
                   FftLayout layout = FftLayout::OutOfPlace);
  ~FftPlan();
  FftPlan(FftPlan&& other) noexcept;
  FftPlan& operator=(FftPlan&& other) noexcept;
  FftPlan(const FftPlan&) = delete;
  FftPlan& operator=(const FftPlan&) = delete;

  bool Valid() const { return length_ > 0; }
  int Order() const { return order_; }
  int Length() const { return length_; }
  // Both transforms were made from measured wisdom.
  bool Measured() const { return measured_; }

  // In-place forward transform: n real samples become the packed spectrum.
  void Forward(double* data);
  // Inverse transform from a packed spectrum, times 1/n; src and dst may be the same array.
  void Inverse(const double* src, double* dst);
  void Inverse(double* data) { Inverse(data, data); }

  // Lower-level steps for fused kernels. The complex work buffer holds bins 0 .. n/2 as
  // interleaved (re, im) pairs, n + 2 doubles.
  // ForwardToBins: transform n real samples of src into the work buffer (src is left unchanged).
  void ForwardToBins(const double* src);
  // The same into a caller's array of n + 2 doubles (best aligned like AllocateDoubles' arrays).
  void ForwardToBins(const double* src, double* bins);
  // InverseFromBins: inverse transform of the work buffer (unscaled) into n samples of dst;
  // the work buffer is destroyed.
  void InverseFromBins(double* dst);
  // Transforms within a caller's array of n + 2 doubles: forward from n reals to the bins,
  // inverse (unscaled) from the bins to n reals. They run on the array itself when the plan is
  // an in-place one and the array is aligned as AllocateDoubles' (or std::vector's) arrays are,
  // else through the plan's own arrays, with the same results.
  void ForwardInPlace(double* data);
  void InverseInPlace(double* data);
  double* Bins() { return layout_ == FftLayout::InPlace ? real_.get() : bins_.get(); }
  const double* Bins() const { return layout_ == FftLayout::InPlace ? real_.get() : bins_.get(); }
  // The real-valued work buffer (n doubles, aligned): a staging area free between calls. For an
  // in-place plan it is the very array Bins() returns.
  double* RealBuffer() { return real_.get(); }

  void Release();

 private:
  int order_ = -1;
  int length_ = 0;
  bool measured_ = false;
  FftLayout layout_ = FftLayout::OutOfPlace;
  void* forward_ = nullptr;   // fftw_plan, real -> complex
  void* inverse_ = nullptr;   // fftw_plan, complex -> real
  AlignedDoubles real_;       // n doubles; n + 2 for an in-place plan, its only array
  AlignedDoubles bins_;       // n + 2 doubles (n/2 + 1 complex); none for an in-place plan
};

// Released plans are kept for the next plans of their lengths (the newest few); this destroys
// them (ForgetWisdom does too).
void ReleaseParkedPlans();

// Conversions between the work buffer's bins (n/2 + 1 complex values) and the packed layout.
void BinsToPack(const double* bins, double* pack, int n);
void PackToBins(const double* pack, double* bins, int n, double scale);

}  // namespace dsp
