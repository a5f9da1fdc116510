// The per-bin loops of the estimation on arrays of interleaved (re, im) pairs: complex products,
// the regularised inverse and the scalings into an impulse response.
//
// Each loop has a plain version and AVX2 / AVX-512 versions chosen once, when the library is
// loaded, from what the processor offers. The vector versions do the very same operations in the
// same order (no fused multiply-add), so every variant gives bit-identical results; they only
// make the passes between the transforms cheap next to the transforms themselves. Nothing here
// allocates or locks: the loops run on the audio thread.
#pragma once

namespace dsp::kernels {

struct Table {
  const char* Name;
  // out[k] := a[k] * b[k] * scale over pairs complex values; out may be a or b.
  void (*Mul)(const double* a, const double* b, double* out, int pairs, double scale);
  // out[k] := b[k] * conj(a[k]) * scale, written as (aR*bR + aI*bI) + i*(aR*bI - aI*bR).
  void (*MulConj)(const double* a, const double* b, double* out, int pairs, double scale);
  // out[k] := (re/d) - i*(im/d) with d = (re*re + eps) + im*im, (re, im) = x[k]; out may be x.
  void (*RegularisedInverse)(const double* x, double eps, double* out, int pairs);
  // out[k] := y[k] * inv[k] * scale with inv[k] the regularised inverse of x[k] above, in one
  // pass and bit for bit as RegularisedInverse followed by Mul(y, inv); out may be y or x.
  void (*Divide)(const double* y, const double* x, double eps, double* out, int pairs,
                 double scale);
  // dst[i] := src[i] * val.
  void (*Scale)(const double* src, double val, double* dst, int len);
  // dst[i] := dst[i] * keep + (src[i] * val) * take.
  void (*Blend)(const double* src, double val, double keep, double take, double* dst, int len);
};

// The variant this processor runs.
const Table& Active();

// Every variant this processor can run, the plain one first; for tests and benchmarks.
int VariantCount();
const Table& Variant(int index);

}  // namespace dsp::kernels
