// Real FFT plans over FFTW, converted to and from the packed spectrum layout.
#include "dsp/Fft.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "dsp/FftPlanner.h"

namespace dsp {

namespace {

// A measured plan comes only from wisdom (a full FFTW_MEASURE search takes seconds to a minute per
// length, too long for the start of a run); without wisdom the plan is estimated, in
// milliseconds even at 2^21 points, as bench_estimation's planner comparison shows.
constexpr unsigned kMeasuredFromWisdom = FFTW_MEASURE | FFTW_WISDOM_ONLY;
constexpr unsigned kFallback = FFTW_ESTIMATE;

// The plans of released FftPlans, kept for the next plan of the same length. Making a plan
// computes its twiddle factors again, a good part of an offline computation at the shorter
// lengths; and a parked pair needs no planner call at all, so a run started again at the same
// length never waits for the planner lock, even while the background measurer holds it. The
// newest few pairs are kept (their twiddle tables are as large as the transforms).
struct ParkedPair {
  int Order;
  FftLayout Layout;
  bool Measured;
  fftw_plan Forward, Inverse;
};
constexpr std::size_t kParkedPairs = 4;

void DestroyPairs(const std::vector<ParkedPair>& pairs) {
  if (pairs.empty()) return;
  std::lock_guard<std::mutex> hold(FftPlannerLock());
  for (const ParkedPair& p : pairs) {
    fftw_destroy_plan(p.Forward);
    fftw_destroy_plan(p.Inverse);
  }
}

struct Park {
  std::mutex Lock;
  std::vector<ParkedPair> Pairs;  // newest first
  ~Park() { DestroyPairs(Pairs); }
};
Park& ThePark() {
  static Park park;
  return park;
}

// A parked pair of this length that is what planning would give now: an estimated one for
// Estimate; for Best a measured one, or an estimated one while the length still waits to be
// measured.
bool TakeParked(int order, FftLayout layout, PlanEffort effort, ParkedPair* out) {
  const bool pending = effort == PlanEffort::Best && IsPending(order);
  Park& park = ThePark();
  std::lock_guard<std::mutex> hold(park.Lock);
  for (auto it = park.Pairs.begin(); it != park.Pairs.end(); ++it) {
    if (it->Order != order || it->Layout != layout) continue;
    const bool usable = effort == PlanEffort::Estimate ? !it->Measured : (it->Measured || pending);
    if (!usable) continue;
    *out = *it;
    park.Pairs.erase(it);
    return true;
  }
  return false;
}

void ParkPair(const ParkedPair& pair) {
  std::vector<ParkedPair> evicted;
  {
    Park& park = ThePark();
    std::lock_guard<std::mutex> hold(park.Lock);
    park.Pairs.insert(park.Pairs.begin(), pair);
    while (park.Pairs.size() > kParkedPairs) {
      evicted.push_back(park.Pairs.back());
      park.Pairs.pop_back();
    }
  }
  DestroyPairs(evicted);
}

}  // namespace

void ReleaseParkedPlans() {
  std::vector<ParkedPair> all;
  {
    Park& park = ThePark();
    std::lock_guard<std::mutex> hold(park.Lock);
    all.swap(park.Pairs);
  }
  DestroyPairs(all);
}

void FftwFree::operator()(void* p) const { fftw_free(p); }

AlignedDoubles AllocateDoubles(std::size_t count) {
  AlignedDoubles p = AllocateDoublesUnset(count);
  if (p) std::memset(p.get(), 0, count * sizeof(double));
  return p;
}

AlignedDoubles AllocateDoublesUnset(std::size_t count) {
  if (count == 0) return AlignedDoubles();
  return AlignedDoubles(static_cast<double*>(fftw_malloc(count * sizeof(double))));
}

int FftOrder(int n) {
  if (n < 1) return -1;
  return static_cast<int>(std::floor(std::log10(static_cast<double>(n)) / std::log10(2.0) + 1e-6));
}

FftPlan::FftPlan(int order, PlanEffort effort, FftLayout layout) {
  if (order < 0 || order > kMaxFftOrder) return;
  const int n = 1 << order;
  const bool inPlace = layout == FftLayout::InPlace;
  real_ = AllocateDoubles(static_cast<std::size_t>(n) + (inPlace ? 2 : 0));
  if (!inPlace) bins_ = AllocateDoubles(static_cast<std::size_t>(n) + 2);
  if (!real_ || (!inPlace && !bins_)) {
    real_.reset();
    bins_.reset();
    return;
  }
  double* real = real_.get();
  auto* bins = reinterpret_cast<fftw_complex*>(inPlace ? real_.get() : bins_.get());
  fftw_plan fwd = nullptr;
  fftw_plan inv = nullptr;
  bool measured = false;
  ParkedPair parked{};
  if (TakeParked(order, layout, effort, &parked)) {
    // Made on arrays of their own from fftw_malloc, aligned as these: they run on these too.
    fwd = parked.Forward;
    inv = parked.Inverse;
    measured = parked.Measured;
  } else {
    std::lock_guard<std::mutex> hold(FftPlannerLock());
    if (effort == PlanEffort::Best) {
      fwd = fftw_plan_dft_r2c_1d(n, real, bins, kMeasuredFromWisdom);
      inv = fftw_plan_dft_c2r_1d(n, bins, real, kMeasuredFromWisdom);
      measured = fwd && inv;
    }
    if (!fwd) fwd = fftw_plan_dft_r2c_1d(n, real, bins, kFallback);
    if (!inv) inv = fftw_plan_dft_c2r_1d(n, bins, real, kFallback);
    if (!fwd || !inv) {
      if (fwd) fftw_destroy_plan(fwd);
      if (inv) fftw_destroy_plan(inv);
      fwd = inv = nullptr;
    }
  }
  if (!fwd) {
    real_.reset();
    bins_.reset();
    return;
  }
  if (!parked.Forward) {
    // Planning may scribble on the arrays; start from zeros.
    std::memset(real_.get(), 0, sizeof(double) * (static_cast<std::size_t>(n) + (inPlace ? 2 : 0)));
    if (bins_) std::memset(bins_.get(), 0, sizeof(double) * (static_cast<std::size_t>(n) + 2));
  }
  forward_ = fwd;
  inverse_ = inv;
  order_ = order;
  length_ = n;
  measured_ = measured;
  layout_ = layout;
  if (!measured && effort == PlanEffort::Best) NotePending(order);
}

FftPlan::~FftPlan() { Release(); }

FftPlan::FftPlan(FftPlan&& other) noexcept
    : order_(std::exchange(other.order_, -1)),
      length_(std::exchange(other.length_, 0)),
      measured_(std::exchange(other.measured_, false)),
      layout_(std::exchange(other.layout_, FftLayout::OutOfPlace)),
      forward_(std::exchange(other.forward_, nullptr)),
      inverse_(std::exchange(other.inverse_, nullptr)),
      real_(std::move(other.real_)),
      bins_(std::move(other.bins_)) {}

FftPlan& FftPlan::operator=(FftPlan&& other) noexcept {
  if (this != &other) {
    Release();
    order_ = std::exchange(other.order_, -1);
    length_ = std::exchange(other.length_, 0);
    measured_ = std::exchange(other.measured_, false);
    layout_ = std::exchange(other.layout_, FftLayout::OutOfPlace);
    forward_ = std::exchange(other.forward_, nullptr);
    inverse_ = std::exchange(other.inverse_, nullptr);
    real_ = std::move(other.real_);
    bins_ = std::move(other.bins_);
  }
  return *this;
}

void FftPlan::Release() {
  if (forward_ && inverse_)
    ParkPair({order_, layout_, measured_, static_cast<fftw_plan>(forward_),
              static_cast<fftw_plan>(inverse_)});
  forward_ = inverse_ = nullptr;
  real_.reset();
  bins_.reset();
  order_ = -1;
  length_ = 0;
  measured_ = false;
  layout_ = FftLayout::OutOfPlace;
}

namespace {

// A plan runs on new arrays only when they are aligned as the ones it was made on.
bool AlignedAs(const void* a, const double* b) {
  return fftw_alignment_of(static_cast<double*>(const_cast<void*>(a))) ==
         fftw_alignment_of(const_cast<double*>(b));
}

}  // namespace

void FftPlan::ForwardToBins(const double* src) { ForwardToBins(src, Bins()); }

void FftPlan::ForwardToBins(const double* src, double* out) {
  if (!Valid() || !src || !out) return;
  const std::size_t realBytes = sizeof(double) * static_cast<std::size_t>(length_);
  if (layout_ == FftLayout::InPlace) {
    if (out != src) std::memmove(out, src, realBytes);
    ForwardInPlace(out);
    return;
  }
  double* in = const_cast<double*>(src);  // out-of-place r2c plans preserve their input
  if (in != real_.get() && !AlignedAs(in, real_.get())) {
    std::memcpy(real_.get(), src, realBytes);
    in = real_.get();
  }
  // A new array must keep the alignment the plan was made for, and may not be the input.
  const bool direct = out != in && AlignedAs(out, bins_.get());
  double* target = direct ? out : bins_.get();
  fftw_execute_dft_r2c(static_cast<fftw_plan>(forward_), in, reinterpret_cast<fftw_complex*>(target));
  if (target != out)
    std::memcpy(out, target, sizeof(double) * (static_cast<std::size_t>(length_) + 2));
}

void FftPlan::InverseFromBins(double* dst) {
  if (!Valid() || !dst) return;
  const std::size_t realBytes = sizeof(double) * static_cast<std::size_t>(length_);
  if (layout_ == FftLayout::InPlace) {
    // Always on this plan's own array: a parked plan was made on another's.
    double* own = real_.get();
    fftw_execute_dft_c2r(static_cast<fftw_plan>(inverse_), reinterpret_cast<fftw_complex*>(own), own);
    if (dst != own) std::memcpy(dst, own, realBytes);
    return;
  }
  auto* bins = reinterpret_cast<fftw_complex*>(bins_.get());
  if (AlignedAs(dst, real_.get())) {
    fftw_execute_dft_c2r(static_cast<fftw_plan>(inverse_), bins, dst);
  } else {
    fftw_execute_dft_c2r(static_cast<fftw_plan>(inverse_), bins, real_.get());
    std::memcpy(dst, real_.get(), realBytes);
  }
}

void FftPlan::ForwardInPlace(double* data) {
  if (!Valid() || !data) return;
  const std::size_t binBytes = sizeof(double) * (static_cast<std::size_t>(length_) + 2);
  if (layout_ == FftLayout::InPlace && AlignedAs(data, real_.get())) {
    fftw_execute_dft_r2c(static_cast<fftw_plan>(forward_), data,
                         reinterpret_cast<fftw_complex*>(data));
  } else if (layout_ == FftLayout::InPlace) {
    double* own = real_.get();
    std::memcpy(own, data, sizeof(double) * static_cast<std::size_t>(length_));
    fftw_execute_dft_r2c(static_cast<fftw_plan>(forward_), own, reinterpret_cast<fftw_complex*>(own));
    std::memcpy(data, own, binBytes);
  } else {
    ForwardToBins(data);
    std::memcpy(data, bins_.get(), binBytes);
  }
}

void FftPlan::InverseInPlace(double* data) {
  if (!Valid() || !data) return;
  const std::size_t binBytes = sizeof(double) * (static_cast<std::size_t>(length_) + 2);
  if (layout_ == FftLayout::InPlace && AlignedAs(data, real_.get())) {
    fftw_execute_dft_c2r(static_cast<fftw_plan>(inverse_), reinterpret_cast<fftw_complex*>(data),
                         data);
  } else {
    std::memcpy(Bins(), data, binBytes);
    InverseFromBins(data);
  }
}

void FftPlan::Forward(double* data) {
  if (!Valid() || !data) return;
  ForwardToBins(data);
  BinsToPack(Bins(), data, length_);
}

void FftPlan::Inverse(const double* src, double* dst) {
  if (!Valid() || !src || !dst) return;
  PackToBins(src, Bins(), length_, 1.0 / length_);
  InverseFromBins(dst);
}

void BinsToPack(const double* bins, double* pack, int n) {
  if (n < 1) return;
  pack[0] = bins[0];
  if (n == 1) return;
  const int half = n / 2;
  // Pairs (re, im) of bins 1 .. n/2-1 sit at 2k-1, 2k in both layouts shifted by one element.
  std::memcpy(pack + 1, bins + 2, sizeof(double) * static_cast<std::size_t>(2 * (half - 1)));
  pack[n - 1] = bins[2 * half];
}

void PackToBins(const double* pack, double* bins, int n, double scale) {
  if (n < 1) return;
  bins[0] = pack[0] * scale;
  bins[1] = 0.0;
  if (n == 1) return;
  const int half = n / 2;
  const double* p = pack + 1;
  double* b = bins + 2;
  const int count = 2 * (half - 1);
  for (int i = 0; i < count; ++i) b[i] = p[i] * scale;
  bins[2 * half] = pack[n - 1] * scale;
  bins[2 * half + 1] = 0.0;
}

}  // namespace dsp
