// The pool of threads that work is shared out on again and again: every share of a run runs once
// and has ended when the run returns, also with more shares than threads and when the calling
// thread's share throws; the threads are joined with the pool, also when it goes right after its
// first run, before the machine has started them.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "system/Parallel.h"

namespace {

int ThreadsOfProcess() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') ++n;
    closedir(d);
  }
  return n;
}

// The count once it is down to `expected`: a thread just joined may still be listed for a moment
// on a loaded machine (two seconds at most).
int ThreadsOnceDownTo(int expected) {
  int n = ThreadsOfProcess();
  for (int i = 0; i < 200 && n > expected; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    n = ThreadsOfProcess();
  }
  return n;
}

TEST(WorkerPool, EveryShareOfEveryRunRunsOnceBeforeRunReturns) {
  sys::WorkerPool pool(4);
  EXPECT_EQ(pool.Work().Workers, 4);
  for (int round = 0; round < 300; ++round) {
    const int count = 1 + round % 9;  // fewer, as many and more shares than threads
    std::vector<std::atomic<int>> runs(static_cast<std::size_t>(count));
    std::atomic<int> ended{0};
    pool.Work().Run(count, [&](int t) {
      runs[static_cast<std::size_t>(t)].fetch_add(1);
      ended.fetch_add(1);
    });
    ASSERT_EQ(ended.load(), count) << "round " << round;
    for (int t = 0; t < count; ++t) ASSERT_EQ(runs[static_cast<std::size_t>(t)].load(), 1) << "share " << t;
  }
}

// A throw from the caller's share leaves Run only once every share begun on a thread has ended;
// the pool still serves later runs.
TEST(WorkerPool, ThrowFromTheCallersShareWaitsForTheSharesBegun) {
  sys::WorkerPool pool(4);
  for (int round = 0; round < 50; ++round) {
    std::atomic<int> begun{0}, ended{0};
    EXPECT_THROW(pool.Run(4,
                          [&](int t) {
                            if (t == 0) throw std::runtime_error("share 0");
                            begun.fetch_add(1);
                            std::this_thread::sleep_for(std::chrono::microseconds(200));
                            ended.fetch_add(1);
                          }),
                 std::runtime_error);
    EXPECT_EQ(begun.load(), ended.load());
  }
  std::atomic<int> ran{0};
  pool.Run(4, [&](int) { ran.fetch_add(1); });
  EXPECT_EQ(ran.load(), 4);
}

TEST(WorkerPool, ThreadsAreJoinedWithThePool) {
  // The thread sanitizer's runtime starts a thread of its own with the process's first new
  // thread: that one is in the count before the pools come.
  pid_t first = 0;
  std::thread([&] { first = gettid(); }).join();
  const std::string gone = "/proc/self/task/" + std::to_string(first);
  for (int i = 0; i < 200 && access(gone.c_str(), F_OK) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const int before = ThreadsOfProcess();
  // Pools that go right after their first run: their threads may not have run at all yet.
  for (int i = 0; i < 50; ++i) {
    auto pool = std::make_unique<sys::WorkerPool>(4);
    std::atomic<int> ran{0};
    pool->Run(4, [&](int) { ran.fetch_add(1); });
    EXPECT_EQ(ran.load(), 4);
    pool.reset();
  }
  EXPECT_EQ(ThreadsOnceDownTo(before), before);
  {
    sys::WorkerPool pool(3);
    pool.Run(3, [](int) {});
    EXPECT_EQ(ThreadsOfProcess(), before + 2);  // two threads for shares 1 and 2, no more
    pool.Run(3, [](int) {});
    EXPECT_EQ(ThreadsOfProcess(), before + 2);  // the same threads serve the next run
  }
  EXPECT_EQ(ThreadsOnceDownTo(before), before);
}

}  // namespace
