// Impulse-response estimation from one stimulus period: circular cross-correlation for the MLS,
// regularised spectral division for the sweep, optional band-limiting, scaling to the host's
// integer scale and averaging over periods. Also the per-period step of a real-time run.
//
// Nothing here allocates or locks once the FilterPlan is made: a real-time run's estimation runs
// on its worker thread beside the audio thread, and must keep up with it.
#pragma once

#include "dsp/Fft.h"
#include "dsp/MeasurementSettings.h"
#include "dsp/MlsCorrelation.h"

#include <vector>

namespace dsp {

enum ImpulseResponseMethod { kCrossCorrelation = 0, kSpectralDivision = 1 };

// Regularisation added to the stimulus spectrum's power (and to the signed DC and fs/2 bins).
constexpr double kRegularisation = 1e-12;

// The plans of lengths n/2, n and 2n with the work arrays of an estimation. Made off the audio
// thread (StartProcessing, the offline computation's threads); all arrays zeroed and
// SIMD-aligned. The 2n plan and spectrum are only needed by the MLS correlation and the
// band-limiting of responses longer than 3n/4; a plan made without them (Make's doubleLength
// false) does the rest.
struct FilterPlan {
  int N = 0;            // n; 0 while released
  FftPlan PlanN;        // length n, in place: the periods are transformed where they lie
  FftPlan PlanHalf;     // length n/2, in place: the band-limiting of short responses
  FftPlan Plan2N;       // length 2n
  AlignedDoubles H;     // 2n: spectrum of the band-limiting filter
  AlignedDoubles HN;    // n + 2: the filter's n-point spectrum as bins (see DesignFilter)
  AlignedDoubles HHalf; // n/2 + 2: its n/2-point spectrum as bins
  bool HNReady = false; // HN and HHalf hold H's shorter spectra; else the step takes them from H
  MlsCorrelator Mls;    // an MLS run's tables (period n - 1), made by MakeMls after Make

  // n must be a power of two of at least 2; returns false (and stays released) otherwise.
  // Without `filter` the band-limiting filter's spectra and the n and n/2 plans are left out: the
  // MLS correlation never band-limits and transforms over 2n points only.
  // Without `spectra` the filter's arrays are left to AllocateSpectra, or to the caller, who gives
  // the plan the spectra of a filter designed before.
  bool Make(int n, PlanEffort effort = PlanEffort::Best, bool doubleLength = true, bool filter = true,
            bool spectra = true);
  // The filter's zeroed arrays for the plans made: HN, HHalf with the n/2 plan, H with the 2n plan.
  bool AllocateSpectra();
  // The transforms Make plans for the same arguments (none for an n it refuses): what a run of
  // these periods needs measured wisdom for.
  static std::vector<FftSize> Sizes(int n, bool doubleLength, bool filter);
  // The correlation tables of an MLS of order m, whose period must be n - 1.
  bool MakeMls(int order);
  // Designs the band-limiting filter: its n- and n/2-point spectra into HN and HHalf, and with
  // the 2n plan its 2n-point one into H (DesignBandLimitFilter). H written otherwise leaves the
  // shorter ones to be taken from it at every period.
  void DesignFilter(int fs, double f1, double f2);
  // Takes the filter another plan of the same length designed (its spectra as they are).
  void CopyFilter(const FilterPlan& other);
  void Release();
  bool Valid() const { return N > 0; }
  bool Measured() const {
    return (!PlanN.Valid() || PlanN.Measured()) && (!Plan2N.Valid() || Plan2N.Measured()) &&
           (!PlanHalf.Valid() || PlanHalf.Measured());
  }
};

// Whether the estimation of periods of n points needs the 2n plan and spectrum (FilterPlan::Make's
// doubleLength): the MLS correlation does, and so does the band-limiting of responses too long
// for the shorter circular convolutions (more than 3n/4 samples).
bool NeedsDoubleLength(int n, int irLen, bool mls, bool filter);

// One sweep estimation step (method 1). Y and X hold the packed spectra of the input and output
// period (n doubles each); Y is a work area afterwards, X is only read. IR[0 .. irLen-1] is
// updated with Y/X regularised with eps, band-limited when skipFilter is 0 and filterIrByBandPass
// is set, times s; it replaces IR while count is below 2, else IR = a*IR + (1-a)*estimate. irLen
// is limited to n; nothing happens when the plans do not have lengths n and 2n. The MLS estimate
// (method 0) is a correlation over the period in the time domain, not over n points: it is
// EstimateMlsPeriod's, and this entry point leaves IR alone for it.
void EstimateImpulseResponse(int method, double* Y, double* X, int n, double* IR, int irLen,
                             int count, double a, double s, FftPlan& planN, double* W,
                             const double* H, FftPlan& plan2N, int skipFilter,
                             bool filterIrByBandPass);

// The MLS estimate of one period: x is the played period and ys[c] the recorded ones (L = n - 1
// samples each, L the period of plan.Mls); impulseResponses[c] gets irLen samples of FullScale
// times the exact response (MlsCorrelation.h), never filtered nor averaged. Null channels are
// skipped; without tables for this period every response is zeroed.
void EstimateMlsPeriod(const double* x, const double* const* ys, double* const* impulseResponses,
                       int channels, int irLen, double s, FilterPlan& plan);

// A single sweep is deconvolved linearly rather than as one period of a periodic stimulus: its
// one period is the sweep followed by the room's answer to its end (the recording goes on for
// the IR length after the stimulus), zero-padded to twice the sweep's length, so that nothing of
// the answer wraps around and the response of a room shorter than the IR length is exact. With
// two or more repetitions every period after the first is in the steady state, and the
// circular deconvolution over the sweep's length is exact already.
inline bool IsSingleSweep(int signal, int sweepRepetitions) { return signal == 1 && sweepRepetitions == 1; }
inline int SingleSweepTransformLength(int sweepLength) { return 2 * sweepLength; }

// The one MLS period that is evaluated: the second of the periods played, which has a period
// before it and so holds the room's steady-state answer, whenever the stimulus has two periods;
// with one repetition the stimulus plays one period ahead of the evaluated one for this. Only a
// stimulus of less than two periods (a session recorded before that period ahead was played, or
// one cut short by the stimulus length) evaluates its first period.
inline int EvaluatedMlsPeriod(long long stimulusLength, long long mlsLength) {
  return mlsLength > 0 && stimulusLength >= 2 * mlsLength ? 1 : 0;
}

// The settings the per-period step reads.
struct PeriodSettings {
  int Signal = 1;                   // identification signal: 0 MLS, 1 sweep, other: none
  int MlsPeriod = 1;                // the index of the evaluated MLS period (EvaluatedMlsPeriod)
  bool SingleSweep = false;         // one sweep deconvolved linearly: only its one period counts
  int SweepDomain = 0;              // 1: frequency domain, never band-limited
  bool FilterIrByBandPass = true;
  double AverageFactor = 1.0;       // a
  double FullScale = 32768.0;       // s
  int IrLength = 0;                 // irLen
};

// The per-period settings of a measurement, for the real-time run and the offline computation
// alike: the signal, the MLS period evaluated, the sweep's domain and the averaging from the
// record, with the band-limiting switch, the full scale, the response length and whether one
// sweep is deconvolved alone as each of them has them.
PeriodSettings PeriodSettingsOf(const MeasurementSettings& m, bool singleSweep, bool filterIrByBandPass,
                                double fullScale, int irLength);

// True when the period with index periodsDone is evaluated: every sweep period (of a single
// sweep only the first); for the MLS only the period settings.MlsPeriod.
bool IsPeriodEvaluated(const PeriodSettings& settings, int periodsDone);

// A period read where it was recorded rather than from filled period buffers: Length samples
// (at most plan.N) of Output and of each channel's Inputs[c], the rest of the period zeros.
struct PeriodSource {
  const double* Output = nullptr;
  const double* const* Inputs = nullptr;
  int Length = 0;
};

// The step run each time a period is complete: when the period is evaluated, forward transform of
// outputPeriod, then per channel the transform of its period buffer, the estimation into its
// impulse response, and zeroing of the period buffer; in every case outputPeriod is zeroed and
// periodsDone incremented. Buffers hold plan.N + 2 doubles (a period in the first plan.N, the
// last two zero; the sweep's transforms run in place in them, with room for the bins) and are
// aligned as AllocateDoubles' or std::vector's arrays; impulse responses settings.IrLength.
//
// With a source the buffers come in zeroed and the step fills them from it as it goes: the output
// period first, each channel's period right before that channel is transformed, so that every
// channel may name one and the same period buffer; an MLS correlation, which only reads, takes a
// whole period where it lies. The responses are the very ones of buffers filled beforehand.
void EvaluatePeriod(const PeriodSettings& settings, double* outputPeriod,
                    double* const* periodBuffers, double* const* impulseResponses, int channels,
                    int& periodsDone, FilterPlan& plan, const PeriodSource* source = nullptr);

// The sweep's step split for channels and periods shared out over threads. SweepStimulusInverse
// transforms the output period x (n + 2 doubles, a period in the first n) in place and replaces it
// with its regularised inverse as bins, once per period. SweepChannelEstimate then estimates one
// channel from it: y (n + 2 doubles, a period in the first n, aligned as AllocateDoubles' arrays)
// is transformed in place and is a work area afterwards; it returns where the estimate lies (in
// y, or in plan2N's array), or null when there is nothing to store. StoreSweepEstimate stores or
// averages it into the channel's response as periodsDone says, so that a caller may estimate a
// channel's periods at once and store them in order. The first two only read plan (its designed
// filter; its n and n/2 transforms run on the given arrays themselves, which FFTW allows on
// several threads at once), so threads may share one plan and one inverse; the 2n transform,
// needed for responses longer than 3n/4, works in plan2N's own array, one per thread. The
// responses are the very ones of EvaluatePeriod over several channels. Nothing is done for a
// period IsPeriodEvaluated leaves out, or without plans and filter of matching lengths.
void SweepStimulusInverse(FilterPlan& plan, double* x);
const double* SweepChannelEstimate(const PeriodSettings& settings, const double* inverse, double* y,
                                   int periodsDone, FilterPlan& plan, FftPlan& plan2N);
void StoreSweepEstimate(const PeriodSettings& settings, const double* estimate, double* impulseResponse,
                        int periodsDone, int n);

}  // namespace dsp
