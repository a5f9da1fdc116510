// The analysis worker's thread and its hand-over.
#include "ui/AnalysisWorker.h"

#include <utility>

namespace ui {

// Runs response analyses on one background thread and hands the results back under a single mutex.
// Request stores a job and wakes Loop, which computes with the lock released, stores the result
// and posts the message; the owner then fetches it with Take.
AnalysisWorker::AnalysisWorker(plat::Wnd notify, uint32_t message) : Notify(notify), Message(message) {}

AnalysisWorker::~AnalysisWorker() {
  {
    std::lock_guard<std::mutex> hold(Lock);
    Quit = true;
    Waiting.clear();
  }
  Wake.notify_all();
  // The join waits for an analysis already under way, whose result is then dropped. The lock must
  // be released by now, because Loop takes it again before it returns.
  if (Thread.joinable()) Thread.join();
}

void AnalysisWorker::Request(int tag, std::vector<double> samples, double sampleRate,
                             const analysis::AnalysisOptions& options) {
  {
    std::lock_guard<std::mutex> hold(Lock);
    Waiting.push_back(Job{tag, std::move(samples), sampleRate, options});
    if (!Thread.joinable()) Thread = std::thread([this] { Loop(); });
  }
  Wake.notify_all();
}

std::optional<AnalysisWorker::Result> AnalysisWorker::Take() {
  std::lock_guard<std::mutex> hold(Lock);
  if (Finished.empty()) return std::nullopt;
  Result r = std::move(Finished.front());
  Finished.erase(Finished.begin());
  return r;
}

bool AnalysisWorker::Busy() const {
  std::lock_guard<std::mutex> hold(Lock);
  return Working || !Waiting.empty() || !Finished.empty();
}

void AnalysisWorker::Loop() {
  for (;;) {
    Job job;
    {
      std::unique_lock<std::mutex> hold(Lock);
      Wake.wait(hold, [this] { return Quit || !Waiting.empty(); });
      if (Quit) return;
      job = std::move(Waiting.front());
      Waiting.pop_front();
      // Set under the same lock that takes the job off the queue, so Busy never finds the job in
      // neither place.
      Working = true;
    }
    Result r;
    r.Tag = job.Tag;
    r.Analysis = analysis::AnalyzeResponse(job.Samples.data(), static_cast<long>(job.Samples.size()), job.SampleRate,
                                           job.Options);
    {
      std::lock_guard<std::mutex> hold(Lock);
      Working = false;
      if (Quit) return;
      Finished.push_back(std::move(r));
    }
    if (Notify) plat::PostMessage(Notify, Message, 0, 0);
  }
}

}  // namespace ui
