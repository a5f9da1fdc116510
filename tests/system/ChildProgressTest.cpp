#include "system/ChildProgress.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

pid_t StartChild(bool spin) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (spin) {
      for (;;) asm volatile("" ::: "memory");
    }
    for (;;) pause();
  }
  return pid;
}

void EndChild(pid_t pid) {
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
}

}  // namespace

// Only sleeping through consecutive looks without any processor time makes a child stuck: a look
// at a child that runs or waits for a processor, or one with new processor time, starts the count
// again, and a child that is gone is never stuck.
TEST(ChildProgress, StuckOnlyAfterLooksAsleepWithoutProgress) {
  const sys::ChildProgress asleep{true, true, 7}, running{true, false, 7}, moved{true, true, 8},
      gone{};
  struct Case {
    const char* what;
    std::vector<sys::ChildProgress> looks;
    bool stuckAtLast;
  } cases[] = {
      {"asleep, unchanged", {asleep, asleep, asleep, asleep}, true},
      {"one look short", {asleep, asleep, asleep}, false},
      {"a running look in between", {asleep, asleep, running, asleep, asleep}, false},
      {"time used in between", {asleep, asleep, moved, moved, moved}, false},
      {"gone", {asleep, asleep, asleep, gone}, false},
  };
  for (const Case& c : cases) {
    sys::StuckChildWatch watch(3);
    bool stuck = false;
    for (size_t i = 0; i < c.looks.size(); ++i) {
      stuck = watch.Look(c.looks[i]);
      if (i + 1 < c.looks.size()) {
        EXPECT_FALSE(stuck) << c.what << ", look " << i;
      }
    }
    EXPECT_EQ(c.stuckAtLast, stuck) << c.what;
  }
}

// The kernel's record of real children: one that waits in pause() sleeps and uses no time, one
// that computes does not sleep, and one that has been reaped is not known.
TEST(ChildProgress, ReadsRealChildren) {
  const pid_t sleeper = StartChild(false);
  const pid_t spinner = StartChild(true);
  ASSERT_GT(sleeper, 0);
  ASSERT_GT(spinner, 0);
  // A sleeper that has not reached pause() yet may still run: give it a moment, up to 10 s.
  sys::ChildProgress s;
  for (int i = 0; i < 1000; ++i) {
    s = sys::ReadChildProgress(sleeper);
    if (s.Known && s.Sleeping) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(s.Known);
  EXPECT_TRUE(s.Sleeping);
  sys::StuckChildWatch watch(3);
  bool stuck = false;
  for (int i = 0; i < 4; ++i) stuck = watch.Look(sys::ReadChildProgress(sleeper));
  EXPECT_TRUE(stuck);

  const sys::ChildProgress p = sys::ReadChildProgress(spinner);
  EXPECT_TRUE(p.Known);
  EXPECT_FALSE(p.Sleeping);

  EndChild(sleeper);
  EndChild(spinner);
  EXPECT_FALSE(sys::ReadChildProgress(sleeper).Known);
}
