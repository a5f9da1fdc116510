// What a child process is doing, read from the kernel's record of it: whether it sleeps and how
// much processor time it has used. The FFT measurer uses it to tell a child that computes (or
// waits for a processor at idle priority) from one that is stuck on a lock some other thread of
// the parent held when it forked, which no amount of waiting releases.
#pragma once

#include <sys/types.h>

#include <cstdint>

namespace sys {

struct ChildProgress {
  bool Known = false;     // false when the child is gone or its record cannot be read
  bool Sleeping = false;  // waiting for something other than a processor
  uint64_t CpuTicks = 0;  // user and system time so far, in clock ticks
};

ChildProgress ReadChildProgress(pid_t pid);

// Tells a stuck child from a working one over successive looks: stuck once it has slept through
// every look for `stuckLooks` looks in a row without using any processor time.
class StuckChildWatch {
 public:
  explicit StuckChildWatch(int stuckLooks) : stuckLooks_(stuckLooks) {}
  // Takes one look at the child; true when it is stuck.
  bool Look(const ChildProgress& now);

 private:
  int stuckLooks_;
  int idleLooks_ = 0;
  bool seen_ = false;
  uint64_t lastTicks_ = 0;
};

}  // namespace sys
