// Work shared out over threads of the process, for the numerics that take a way to run shares
// (dsp::SharedWork) rather than start threads themselves.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "dsp/Offline.h"

namespace sys {

// The cores this process may run on: its affinity mask, which a container or `taskset` narrows
// while the count of the machine's cores stays the same (threads beyond the mask only take turns
// on its cores and crowd each other's data out of the cache). At least 1.
int UsableCores();

// Calls share(0) on the calling thread and share(1) .. share(count - 1) each on a thread of its
// own; a share no thread could be started for runs on the calling thread after share(0). Returns
// when all have ended; a throw from a share on the calling thread leaves only after the threads
// are joined. Shares on threads must not throw.
void RunShares(int count, const std::function<void(int)>& share);

// Work of the offline computation run by RunShares on up to `workers` threads.
dsp::SharedWork SharedWorkOnThreads(int workers = UsableCores());

// Threads kept for work that is shared out again and again, such as one session evaluated with
// other settings: starting and joining threads for each share costs more than the share itself of
// a short computation. Run calls share(0) on the calling thread; the pool's threads take the
// other shares as they wake, and the calling thread takes any that are still left once its own
// is done, so a thread the machine runs late holds nothing up. Every share runs once; Run
// returns when all have ended (also when a share on the calling thread throws: the shares no
// thread has begun are then left out). Shares on the pool's threads must not throw.
//
// The threads are started by the first Run that has shares for them (at most workers - 1 of
// them), sleep between runs and are joined by the destructor: the owner's lifetime is theirs.
// Runs from several threads at once take turns.
class WorkerPool {
 public:
  explicit WorkerPool(int workers = UsableCores());
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void Run(int count, const std::function<void(int)>& share);
  int Workers() const { return workers_; }
  // The offline computation's way to share work out on this pool, valid while the pool lives.
  dsp::SharedWork Work();

 private:
  // Runs the shares of every run after generation `seen` until the pool stops.
  void Loop(std::uint32_t seen);
  // Takes the next share of the run `generation` and runs it; false when none is left.
  bool RunNext(std::uint32_t generation);

  const int workers_;
  std::mutex runLock_;                  // one Run at a time
  std::vector<std::thread> threads_;
  // The run's generation (high 32 bits), its share count (next 16) and the next share to take
  // (low 16): one word, so that a thread waking after its run has ended can take nothing of the
  // next one.
  std::atomic<std::uint64_t> ticket_{0};
  std::atomic<std::uint32_t> generation_{0};  // raised to wake the threads for a run
  std::atomic<int> finished_{0};              // shares of the current run that have ended
  const std::function<void(int)>* share_ = nullptr;  // the current run's, set before its ticket
  std::atomic<bool> stop_{false};
};

}  // namespace sys
