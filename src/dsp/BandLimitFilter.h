// The band-limiting filter of impulse responses: a linear-phase window-method FIR whose pass band
// is the sweep's range, applied by fast convolution with its delay removed.
// Gain: 1 at the pass-band centre ((f1+f2)/2, or fs/2 for the high-pass used when f2 is fs/2).
// Delay: n/8 samples, removed by ApplyBandLimitFilter. Length: n/4 + 1 taps, held as the 2n-point
// packed spectrum H.
#pragma once

#include "dsp/Fft.h"

namespace dsp {

// T0 = n/4 + 1.
int BandLimitTapCount(int n);

// Writes the n/4 + 1 taps of the design below into taps (left as they were when it is refused).
void BandLimitTaps(int n, int fs, double f1, double f2, double* taps);

// Fills H (2n doubles, all zero on entry) with the spectrum of the taps. Band-pass f1..f2 when
// f2 is below fs/2, high-pass at f1 otherwise. A design refused for its arguments (fs below 1, an
// empty band, a limit outside (0, fs/2)) leaves H all zero, so every filtered response is zero.
// plan2n must have length 2n; otherwise nothing happens.
void DesignBandLimitFilter(int n, int fs, double f1, double f2, double* H, FftPlan& plan2n);

// Replaces the n samples of Y with the filtered response (the linear convolution with the taps,
// taken from sample n/8 on). W is a 2n-double work area. Allocates nothing.
void ApplyBandLimitFilter(double* Y, int n, double* W, const double* H, FftPlan& plan2n);

// W[0 .. 2n-1] := the linear convolution of the time signal in W[0 .. n-1] with the taps; the
// response without the taps' delay starts at W + n/8. The step under ApplyBandLimitFilter, for
// callers that already hold the signal in W. Checks nothing: plan2n must have length 2n.
void BandLimitInWork(double* W, int n, const double* H, FftPlan& plan2n);

}  // namespace dsp
