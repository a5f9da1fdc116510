// Window-method linear-phase FIR designs with a Hann window.
//
// The ideal response is centred on tap D = (len-1)/2 and multiplied by the Hann window
// w[k] = 0.5 - 0.5*cos(2*pi*k/(len-1)) (zero at both ends); the taps are then scaled so that the
// gain is exactly 1 at the centre of the pass band. Frequencies are fractions of the sample rate.
// Gain: 1 at the pass-band centre. Delay: (len-1)/2 samples. Length: len taps.
//
// A design refused for its arguments leaves taps as they were: null taps, len below 5, a
// frequency outside (0, 0.5), rLow not below rHigh, and (high-pass) an even len, whose
// symmetric taps have no gain at all at fs/2.
#pragma once

namespace dsp {

// Band-pass between rLow and rHigh; gain 1 at (rLow + rHigh)/2.
void FirGenBandPass(double rLow, double rHigh, double* taps, int len);
// High-pass above rFreq; gain 1 at fs/2.
void FirGenHighPass(double rFreq, double* taps, int len);

}  // namespace dsp
