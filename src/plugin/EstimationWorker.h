// The estimation worker of a real-time run: the period sets the processing routine hands over,
// and the thread that estimates them (its loop is the engine's), with its start and its join.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include <semaphore.h>

#include "dsp/Estimation.h"
#include "host/Contract.h"

// The estimation of a real-time run, on a thread of its own: the processing routine cuts the
// recording into periods as before and hands each completed period to the worker, which
// estimates the impulse responses, publishes their display copies and, after the last period,
// marks the run complete for the save thread. Nothing on the audio thread waits for it.
//
// A period set says where a period lies in the recordings; the worker reads it there, which the
// recording no longer changes (its samples below the capture position are final). Two sets are
// used in turn (period k in set k % 2). A set belongs to the processing routine while its State
// is 0; the routine writes the fields below and stores State 1 (release); it never wakes the
// worker, which looks at the sets at intervals from kWorkerPollShortest (right after it found a
// set) doubling to kWorkerPoll while it finds none: a host calling faster than real time gets its
// estimates soon, a real-time run wakes the worker a few hundred times a second. The worker takes
// sets in turn once it sees State 1 (acquire), estimates and stores State 0 (release). When the
// routine needs a set the worker still holds, its cut waits at that period's start (the
// recording keeps every sample) and catches up with the capture once the set is back: no period
// is ever dropped.
constexpr int kPeriodSets = 2;
constexpr std::chrono::microseconds kWorkerPollShortest{100};
constexpr std::chrono::microseconds kWorkerPoll{2000};

struct PeriodSet {
  // Written by the processing routine before the hand-over.
  int32_t Start = 0;           // where the period starts in OutputRecording and every Recording
  int32_t Length = 0;          // its recorded samples from there (the rest of the period is zeros)
  int32_t Index = 0;           // periods completed before this one in the run
  int32_t Channels = 0;
  bool Estimate = false;       // the run's plans and buffers fit the period
  bool Last = false;           // the period that reached the end of the recording
  dsp::PeriodSettings Settings;
  std::atomic<int32_t> State{0};
};

// The worker's thread and what it shares with the processing routine, with the thread's whole
// life: Reset empties the sets for a run, Start runs the worker's loop, Join ends it. All
// three are called on the window thread, where the save thread is started and joined: Reset and
// Start by the start of a real-time run, Join by the stop, the next start and destruction.
struct EstimationWorker {
  EstimationWorker() { sem_init(&Wake, 0, 0); }
  ~EstimationWorker() { Join(); sem_destroy(&Wake); }
  EstimationWorker(const EstimationWorker&) = delete;
  EstimationWorker& operator=(const EstimationWorker&) = delete;

  // Empties every set and starts the counts of a new run. Only while no worker runs.
  void Reset();
  // Joins a worker still running, then runs `loop` on the worker's thread.
  void Start(std::function<void()> loop);
  // Stops and joins the worker if one runs. A run whose last period was handed over is estimated
  // to its end first (it is complete and will be saved); otherwise the worker ends after the
  // period in hand.
  void Join();
  bool Started() const { return Thread.joinable(); }

  std::array<PeriodSet, kPeriodSets> Sets;
  int32_t Filling = 0;   // processing routine: the set the cut fills
  int32_t Next = 0;      // worker: the set it estimates next
  sem_t Wake;            // posted at stop, to end the worker's wait at once
  std::atomic<bool> Stop{false};
  // Periods estimated in this run, stored with release order once a set is given back (and,
  // for the last one, after the run was marked complete).
  std::atomic<int32_t> PeriodsEstimated{0};
  std::thread Thread;
};
