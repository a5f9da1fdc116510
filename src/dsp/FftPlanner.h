// The state FFT plans share across the process: the one planner lock, and the lengths whose plans
// fell back to estimation and wait to be measured.
//
// FFTW's planner (making, destroying plans, wisdom) is not thread-safe: every such call goes
// through FftPlannerLock(), which the audio thread never takes. Executing plans needs no lock.
// Measuring the waiting lengths, and the wisdom cache, are services of the process that live
// outside the numerics (system/FftWisdom.h).
#pragma once

#include <mutex>
#include <vector>

namespace dsp {

// The lock around every planner call of the process.
std::mutex& FftPlannerLock();

// Orders whose plans fell back to estimation and have no measured wisdom yet, smallest first.
std::vector<int> PendingOrders();
bool IsPending(int order);
// Orders outside 1 .. kMaxFftOrder are not noted.
void NotePending(int order);
void ClearPending(int order);
void ClearAllPending();

}  // namespace dsp
