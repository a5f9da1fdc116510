// Shares of work on threads, and the count of cores they may use.
#include "system/Parallel.h"

#include <sched.h>

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

namespace sys {

int UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0) return std::max(CPU_COUNT(&set), 1);
  return std::max(static_cast<int>(std::thread::hardware_concurrency()), 1);
}

void RunShares(int count, const std::function<void(int)>& share) {
  // Joined on every way out.
  struct Helpers : std::vector<std::thread> {
    ~Helpers() {
      for (std::thread& h : *this)
        if (h.joinable()) h.join();
    }
  } helpers;
  std::vector<int> here;  // shares no thread could be started for
  for (int t = 1; t < count; ++t) {
    try {
      helpers.emplace_back([&share, t] { share(t); });
    } catch (const std::system_error&) {
      here.push_back(t);
    }
  }
  if (count > 0) share(0);
  for (int t : here) share(t);
}

dsp::SharedWork SharedWorkOnThreads(int workers) { return {workers, RunShares}; }

namespace {

constexpr std::uint64_t kShareMask = 0xffff;

std::uint64_t TicketOf(std::uint32_t generation, int count, int next) {
  return static_cast<std::uint64_t>(generation) << 32 | static_cast<std::uint64_t>(count) << 16 |
         static_cast<std::uint64_t>(next);
}

}  // namespace

WorkerPool::WorkerPool(int workers) : workers_(std::max(workers, 1)) {}

WorkerPool::~WorkerPool() {
  stop_.store(true);
  generation_.fetch_add(1);
  generation_.notify_all();
  for (std::thread& t : threads_) t.join();
}

dsp::SharedWork WorkerPool::Work() {
  return {workers_, [this](int count, const std::function<void(int)>& share) { Run(count, share); }};
}

bool WorkerPool::RunNext(std::uint32_t generation) {
  std::uint64_t ticket = ticket_.load(std::memory_order_acquire);
  for (;;) {
    const int count = static_cast<int>(ticket >> 16 & kShareMask);
    const int next = static_cast<int>(ticket & kShareMask);
    if (static_cast<std::uint32_t>(ticket >> 32) != generation || next >= count) return false;
    if (ticket_.compare_exchange_weak(ticket, ticket + 1, std::memory_order_acquire)) {
      (*share_)(next);
      finished_.fetch_add(1, std::memory_order_release);
      finished_.notify_all();
      return true;
    }
  }
}

void WorkerPool::Loop(std::uint32_t seen) {
  for (;;) {
    generation_.wait(seen, std::memory_order_acquire);
    seen = generation_.load(std::memory_order_acquire);
    if (stop_.load()) return;
    while (RunNext(seen)) {
    }
  }
}

void WorkerPool::Run(int count, const std::function<void(int)>& share) {
  if (count < 1) return;
  count = std::min<int>(count, static_cast<int>(kShareMask));
  std::lock_guard<std::mutex> hold(runLock_);
  // Threads for the shares beyond the caller's, as far as the pool goes; one that cannot be
  // started leaves its shares to the others.
  const std::size_t wanted = static_cast<std::size_t>(std::min(count, workers_) - 1);
  while (threads_.size() < wanted) {
    try {
      // The thread looks for runs after the one it was started before, whenever it first
      // runs: a thread the machine starts late may find the next run or the stop already there.
      threads_.emplace_back([this, seen = generation_.load()] { Loop(seen); });
    } catch (const std::system_error&) {
      break;
    }
  }
  const std::uint32_t generation = generation_.load() + 1;
  share_ = &share;
  finished_.store(0, std::memory_order_relaxed);
  // Share 0 is the caller's from the start.
  ticket_.store(TicketOf(generation, count, 1), std::memory_order_release);
  generation_.store(generation, std::memory_order_release);
  if (count > 1 && !threads_.empty()) generation_.notify_all();
  auto waitFor = [&](int ended) {
    for (int now = finished_.load(std::memory_order_acquire); now < ended;
         now = finished_.load(std::memory_order_acquire))
      finished_.wait(now, std::memory_order_acquire);
  };
  try {
    share(0);
    finished_.fetch_add(1, std::memory_order_release);
    while (RunNext(generation)) {
    }
  } catch (...) {
    // The share that threw has ended; no thread may begin another, and the ones begun are
    // waited for.
    finished_.fetch_add(1, std::memory_order_release);
    const std::uint64_t closed = ticket_.exchange(TicketOf(generation, count, count));
    waitFor(static_cast<int>(closed & kShareMask));
    throw;
  }
  waitFor(count);
}

}  // namespace sys
