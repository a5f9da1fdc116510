// The estimation worker's sets and thread: tying the sets to a run's buffers, starting the loop and
// joining it.
#include "plugin/EstimationWorker.h"

void EstimationWorker::Reset(
    const std::array<std::vector<double>*, kPeriodSets>& outputs,
    const std::array<std::array<std::vector<double>*, kMaxChannels>, kPeriodSets>& inputs) {
  for (int k = 0; k < kPeriodSets; ++k) {
    PeriodSet& set = Sets[static_cast<size_t>(k)];
    set.Output = outputs[static_cast<size_t>(k)];
    set.Inputs = inputs[static_cast<size_t>(k)];
    set.State.store(0, std::memory_order_relaxed);
  }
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
