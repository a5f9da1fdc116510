// The estimation worker's sets and thread: emptying the sets for a run, starting the loop and
// joining it.
#include "plugin/EstimationWorker.h"

void EstimationWorker::Reset() {
  for (PeriodSet& set : Sets) set.State.store(0, std::memory_order_relaxed);
  Filling = 0;
  Next = 0;
  PeriodsEstimated.store(0, std::memory_order_relaxed);
}

void EstimationWorker::Start(std::function<void()> loop) {
  Join();
  Thread = std::thread(std::move(loop));
}

void EstimationWorker::Join() {
  if (!Thread.joinable()) return;
  Stop.store(true, std::memory_order_release);
  sem_post(&Wake);
  Thread.join();
  Stop.store(false, std::memory_order_relaxed);
  // Posts the worker did not consume; the next start makes every set empty again.
  while (sem_trywait(&Wake) == 0) {
  }
}
