// Vector helpers on double arrays, for the meters and the stimulus blocks.
//
// Every helper refuses a null pointer or a length below 1 by leaving its output as it was.
// All of them are safe on the audio thread: no allocation, no lock.
#pragma once

namespace dsp {

void MulC(const double* src, double val, double* dst, int len);   // dst := src * val
void MulC(double val, double* srcDst, int len);                   // srcDst := srcDst * val
void Sqr(double* srcDst, int len);                                // srcDst := srcDst^2
void Sum(const double* src, int len, double* sum);                // *sum := sum of src
void Zero(double* dst, int len);                                  // dst := 0

}  // namespace dsp
