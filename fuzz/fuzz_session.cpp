// Feeds arbitrary bytes to the session loader: it must never crash, read out of bounds or
// allocate beyond what the input holds, and a rejected input must leave the record untouched.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "files/SessionFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SessionRecord record;
  record.Channels = 3;
  record.InputLength = 7;
  record.Inputs.assign(3, std::vector<double>(7, 1.5));
  record.Output.assign(5, -2.0);
  record.OutputLength = 5;
  MemorySource source(data, size);
  const SessionLoadResult result = ReadSession(source, record);
  if (result != SessionLoadResult::Loaded) {
    // A failed load changes nothing.
    if (record.Channels != 3 || record.InputLength != 7 || record.OutputLength != 5 ||
        record.Inputs != std::vector<std::vector<double>>(3, std::vector<double>(7, 1.5)) ||
        record.Output != std::vector<double>(5, -2.0) || record.Loaded)
      std::abort();
    return 0;
  }
  // A load that succeeded holds exactly the arrays its counts promise.
  if (!record.Loaded || record.Computed) std::abort();
  if (record.Channels < 1 || record.Channels > SessionMaxChannels) std::abort();
  if (record.InputLength > 0 && record.Inputs.size() != size_t(record.Channels)) std::abort();
  if (record.InputLength == 0 && !record.Inputs.empty()) std::abort();
  for (const auto& in : record.Inputs)
    if (in.size() != size_t(record.InputLength)) std::abort();
  if (record.Output.size() != size_t(record.OutputLength)) std::abort();
  if (record.ImpulseResponses.size() != size_t(record.Channels)) std::abort();
  for (const auto& ir : record.ImpulseResponses)
    if (ir.size() != size_t(record.IrLength)) std::abort();
  if (record.IrLength < 16 || record.IrLength > std::max(16, record.MaxIrLength) ||
      record.MaxIrLength > 65536)
    std::abort();
  return 0;
}
