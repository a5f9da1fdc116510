// The analysis of a response on a thread of the page's own: the window thread hands a copy of
// the response over and picks the result up when the worker tells it (a posted message), so it
// never waits for the band filters and the transforms. One request waits at most: a newer one
// replaces it. The thread starts with the first request and is joined by the destructor.
#pragma once

#include "analysis/Analysis.h"
#include "platform/Platform.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace ui {

class AnalysisWorker {
 public:
  struct Result {
    int Tag = 0;  // as the request gave it
    analysis::ResponseAnalysis Analysis;
  };

  // When a result is ready, `message` is posted to `notify` (which may be null: then the owner
  // polls Take).
  AnalysisWorker(plat::Wnd notify, uint32_t message);
  AnalysisWorker(const AnalysisWorker&) = delete;
  AnalysisWorker& operator=(const AnalysisWorker&) = delete;
  ~AnalysisWorker();

  // samples: 1.0 = full scale.
  void Request(int tag, std::vector<double> samples, double sampleRate, const analysis::AnalysisOptions& options);
  // The oldest finished result not yet taken.
  std::optional<Result> Take();
  // A request is waiting or being computed, or its result has not been taken.
  bool Busy() const;

 private:
  struct Job {
    int Tag;
    std::vector<double> Samples;
    double SampleRate;
    analysis::AnalysisOptions Options;
  };
  void Loop();

  plat::Wnd Notify;
  uint32_t Message;
  mutable std::mutex Lock;
  std::condition_variable Wake;
  std::deque<Job> Waiting;
  std::vector<Result> Finished;
  bool Working = false;
  bool Quit = false;
  std::thread Thread;
};

}  // namespace ui
