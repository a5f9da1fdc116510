// The scope ring shared between the audio thread and a window: a reader copying traces while the
// writer keeps appending blocks of every length sees only values that were written (or the zeros
// before them), newest last.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "plugin/SharedViews.h"

TEST(ScopeRing, ReaderOnAnotherThread) {
  std::vector<double> scope(1000, 0.0);
  std::atomic<uint64_t> state{0};
  std::atomic<bool> done{false};
  std::atomic<double> written{0.0};
  // Block lengths below, at and above the trace's length; the values count up from 1.
  const int lengths[] = {1, 64, 999, 1000, 1500, 333, 7};
  constexpr double kLast = 20000.0 * 1500.0;
  std::thread writer([&] {
    std::vector<double> block(1500);
    double next = 1.0;
    for (int k = 0; k < 20000; ++k) {
      const int count = lengths[k % 7];
      for (int i = 0; i < count; ++i) block[static_cast<size_t>(i)] = next++;
      shared::WriteScope(scope, state, block.data(), static_cast<size_t>(count), 1.0);
      if (k % 500 == 250) shared::ClearScope(state);
      written.store(next - 1.0, std::memory_order_release);
    }
    done.store(true, std::memory_order_release);
  });
  std::vector<double> trace(scope.size());
  int reads = 0, bad = 0;
  while (!done.load(std::memory_order_acquire) || reads == 0) {
    ASSERT_EQ(shared::ReadScope(scope, state, trace.data(), trace.size()), scope.size());
    for (double v : trace) bad += v < 0.0 || v != std::floor(v) || v > kLast;
    ++reads;
  }
  writer.join();
  EXPECT_EQ(bad, 0);
  EXPECT_GT(reads, 0);
  // Once the writer rests, the trace is exactly the last 1000 values appended.
  ASSERT_EQ(shared::ReadScope(scope, state, trace.data(), trace.size()), scope.size());
  const double last = written.load();
  for (size_t i = 0; i < trace.size(); ++i)
    ASSERT_EQ(trace[i], last - 999.0 + static_cast<double>(i)) << i;
  // A shorter read takes the oldest values.
  std::vector<double> head(10);
  EXPECT_EQ(shared::ReadScope(scope, state, head.data(), head.size()), 10u);
  EXPECT_EQ(head[0], last - 999.0);
}
