// Vector helpers on double arrays, including the bin-by-bin products of packed spectra.
//
// Every helper refuses a null pointer or a length below 1 by leaving its output as it was.
// All of them are safe on the audio thread: no allocation, no lock.
#pragma once

namespace dsp {

// dst := dst * src, bin by bin, on packed spectra of len elements (real-valued bins 0 and len/2).
void MulPack(const double* src, double* dst, int len);
// dst := src * conj(dst), bin by bin: with d = dR + i*dI, s = sR + i*sI the result is
// (dR*sR + dI*sI) + i*(dR*sI - dI*sR); bins 0 and len/2 are multiplied as reals.
void MulPackConj(const double* src, double* dst, int len);

void Mul(const double* src, double* dst, int len);                // dst := dst * src
void Add(const double* src, double* dst, int len);                // dst := dst + src
void MulC(const double* src, double val, double* dst, int len);   // dst := src * val
void MulC(double val, double* srcDst, int len);                   // srcDst := srcDst * val
void Sqr(double* srcDst, int len);                                // srcDst := srcDst^2
void Sum(const double* src, int len, double* sum);                // *sum := sum of src
void Set(double val, double* dst, int len);                       // dst := val
void Zero(double* dst, int len);                                  // dst := 0
void Copy(const double* src, double* dst, int len);               // dst := src
void MinMax(const double* src, int len, double* min, double* max);

}  // namespace dsp
