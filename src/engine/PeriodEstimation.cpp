// The estimation worker. It looks at the period sets at intervals of its own (the processing
// routine hands a set over without waking it) and takes them in the order they were cut: each
// one is estimated with the settings it was handed over with, in the same steps and order the
// processing routine used to take itself, so the impulse responses are the same to the last
// bit. After each evaluated period the display copies are published; after the last period the
// progress reaches 100 % and the run is marked complete for the save thread.
#include "engine/PeriodEstimation.h"

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "dsp/Estimation.h"
#include "plugin/SharedViews.h"
#include "plugin/PlugIn.h"

namespace {

// Copies the impulse responses into their display copies, which the window thread reads while
// the worker keeps rewriting the originals in place.
void PublishImpulseResponses(PlugIn& p, int channels, int irLength) {
  shared::BeginPublish(p.Run.ImpulseResponseSequence);
  for (int c = 0; c < channels; ++c) {
    ChannelRecord& ch = p.Buffers.Channels[static_cast<size_t>(c)];
    const std::size_t n = std::min({static_cast<std::size_t>(std::max(0, irLength)), ch.ImpulseResponse.size(),
                                    ch.ImpulseResponseView.size()});
    for (std::size_t i = 0; i < n; ++i)
      shared::PublishValue(ch.ImpulseResponseView.data(), i, ch.ImpulseResponse[i]);
  }
  shared::EndPublish(p.Run.ImpulseResponseSequence);
}

// One handed-over period, read where it lies in the recordings: estimated when the run's buffers
// fit, through the worker's period buffers, which the step leaves zeroed. Returns true for the
// run's last period.
bool EstimateSet(PlugIn& p, PeriodSet& set) {
  const int channels = std::clamp(set.Channels, 0, kMaxInputChannels);
  int periodsDone = set.Index;
  if (set.Estimate) {
    const std::size_t start = static_cast<std::size_t>(std::max(0, set.Start));
    const double* recordings[kMaxInputChannels] = {};
    double* inputs[kMaxInputChannels] = {};
    double* responses[kMaxInputChannels] = {};
    for (int c = 0; c < channels; ++c) {
      ChannelRecord& ch = p.Buffers.Channels[static_cast<size_t>(c)];
      recordings[c] = ch.Recording.data() + start;
      inputs[c] = p.Buffers.InputPeriod.data();
      responses[c] = ch.ImpulseResponse.data();
    }
    dsp::PeriodSource source;
    source.Output = p.Buffers.OutputRecording.data() + start;
    source.Inputs = recordings;
    source.Length = set.Length;
    const bool evaluated = dsp::IsPeriodEvaluated(set.Settings, periodsDone);
    dsp::EvaluatePeriod(set.Settings, p.Buffers.OutputPeriod.data(), inputs, responses, channels, periodsDone,
                        p.Buffers.Plan, &source);
    if (evaluated) PublishImpulseResponses(p, channels, set.Settings.IrLength);
  }
  return set.Last;
}

// True when the set the worker takes next, or the one after it, holds the run's last period:
// the run is complete on the audio side and is estimated to its end even when stopping.
bool EndHandedOver(const EstimationWorker& w) {
  for (const PeriodSet& set : w.Sets)
    if (set.State.load(std::memory_order_acquire) == 1 && set.Last) return true;
  return false;
}

// Sleeps for `interval`, or until a stop posts the semaphore.
void WaitForNextLook(EstimationWorker& w, std::chrono::microseconds interval) {
  timespec until{};
  clock_gettime(CLOCK_MONOTONIC, &until);
  const long step = static_cast<long>(std::chrono::nanoseconds(interval).count());
  until.tv_nsec += step;
  if (until.tv_nsec >= 1000000000L) {
    until.tv_sec += until.tv_nsec / 1000000000L;
    until.tv_nsec %= 1000000000L;
  }
  while (sem_clockwait(&w.Wake, CLOCK_MONOTONIC, &until) != 0 && errno == EINTR) {
  }
}

}  // namespace

void EstimateHandedOverPeriods(PlugIn& p) {
  EstimationWorker& w = p.Worker;
  // The run's recordings were made as zero pages; they are made present here, off the audio
  // thread, while the initial silence plays, so that recording does not wait for the kernel.
  sys::PrepareForWriting(p.Buffers.OutputRecording.data(), sizeof(double) * p.Buffers.OutputRecording.size());
  for (const ChannelRecord& ch : p.Buffers.Channels)
    sys::PrepareForWriting(ch.Recording.data(), sizeof(double) * ch.Recording.size());
  std::chrono::microseconds interval = kWorkerPollShortest;
  for (;;) {
    WaitForNextLook(w, interval);
    interval = std::min(2 * interval, std::chrono::microseconds(kWorkerPoll));
    for (;;) {
      PeriodSet& set = w.Sets[static_cast<size_t>(w.Next)];
      if (set.State.load(std::memory_order_acquire) != 1) break;
      interval = kWorkerPollShortest;
      if (w.Stop.load(std::memory_order_acquire) && !EndHandedOver(w)) return;
      const int32_t index = set.Index;
      const bool last = EstimateSet(p, set);
      if (last) {
        p.Run.Progress = 100.0;
        p.Saving.RunComplete.store(p.Save.ExternalSaveMode == 0 ? 1 : 2, std::memory_order_release);
      }
      set.State.store(0, std::memory_order_release);
      w.PeriodsEstimated.store(index + 1, std::memory_order_release);
      w.Next = (w.Next + 1) % kPeriodSets;
      if (last) return;
    }
    if (w.Stop.load(std::memory_order_acquire)) return;
  }
}

