// The planner lock and the set of lengths waiting to be measured.
#include "dsp/FftPlanner.h"

#include <algorithm>
#include <set>

#include "dsp/Fft.h"

namespace dsp {

namespace {

// Guards just the pending set, apart from FftPlannerLock(), so IsPending() need not wait while a
// plan is being made.
std::mutex& PendingLock() {
  static std::mutex lock;
  return lock;
}
std::set<int>& Pending() {
  static std::set<int> orders;
  return orders;
}

}  // namespace

std::mutex& FftPlannerLock() {
  static std::mutex lock;
  return lock;
}

// Returns a copy made under the lock, so callers can iterate while other threads note or clear
// orders.
std::vector<int> PendingOrders() {
  std::lock_guard<std::mutex> hold(PendingLock());
  return std::vector<int>(Pending().begin(), Pending().end());
}

bool IsPending(int order) {
  std::lock_guard<std::mutex> hold(PendingLock());
  return Pending().count(order) != 0;
}

void NotePending(int order) {
  // FftPlan accepts order 0, so an estimated one-point plan reaches here and is dropped.
  if (order < 1 || order > kMaxFftOrder) return;
  std::lock_guard<std::mutex> hold(PendingLock());
  Pending().insert(order);
}

void ClearPending(int order) {
  std::lock_guard<std::mutex> hold(PendingLock());
  // Erasing an order that isn't pending does nothing.
  Pending().erase(order);
}

void ClearAllPending() {
  std::lock_guard<std::mutex> hold(PendingLock());
  Pending().clear();
}

}  // namespace dsp
