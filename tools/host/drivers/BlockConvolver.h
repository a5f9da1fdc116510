// Streaming convolution of a signal with a fixed impulse response, one block of constant length
// at a time, by uniformly partitioned overlap-save (partitions of one block, transforms of two).
// The result of a block is exactly the linear convolution of everything fed so far; the cost per
// block grows with the number of partitions, not with the response length times the block.
// Construct on the window thread (FFTW planning); Process allocates nothing.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace quellin::hostdrivers {

class BlockConvolver {
 public:
  BlockConvolver(const std::vector<double>& response, int blockLength);
  ~BlockConvolver();
  BlockConvolver(const BlockConvolver&) = delete;
  BlockConvolver& operator=(const BlockConvolver&) = delete;

  // in: blockLength samples of the signal; out: blockLength samples of the response to it.
  void Process(const double* in, double* out);

 private:
  struct Impl;
  std::unique_ptr<Impl> P_;
};

}  // namespace quellin::hostdrivers
