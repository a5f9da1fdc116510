// The real-time checker: what it counts, on which thread, and that a library loaded at run time
// binds to it.
#include "RtCheck.h"

#include "hostlib/HostLib.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include <pthread.h>
#include <time.h>

namespace {

// Calls through volatile pointers, so that the compiler keeps them.
void* (*volatile vMalloc)(size_t) = std::malloc;
void* (*volatile vCalloc)(size_t, size_t) = std::calloc;
void* (*volatile vRealloc)(void*, size_t) = std::realloc;
void (*volatile vFree)(void*) = std::free;
void* (*volatile vNew)(size_t) = &::operator new;
void (*volatile vDelete)(void*) noexcept = &::operator delete;

struct Case {
  const char* Name;
  rtcheck::Kind Kind;
  std::function<void()> Call;
};

uint64_t CountInside(const std::function<void()>& call, rtcheck::Kind kind) {
  rtcheck::Reset();
  {
    rtcheck::Scope armed;
    call();
  }
  const uint64_t n = rtcheck::Read().PerKind[kind];
  rtcheck::Reset();
  return n;
}

uint64_t CountOutside(const std::function<void()>& call) {
  rtcheck::Reset();
  call();
  const uint64_t n = rtcheck::Read().Total();
  rtcheck::Reset();
  return n;
}

}  // namespace

// Each kind of forbidden call made inside the armed span is counted under its kind, and the
// same call made outside it is not counted at all.
TEST(RtCheck, CountsEachKindOnlyInsideTheArmedSpan) {
  std::mutex m;
  std::condition_variable cv;
  const Case cases[] = {
      {"malloc", rtcheck::Allocation, [] { vFree(vMalloc(32)); }},
      {"calloc", rtcheck::Allocation, [] { vFree(vCalloc(4, 8)); }},
      {"realloc", rtcheck::Allocation, [] { vFree(vRealloc(nullptr, 8)); }},
      {"operator new", rtcheck::Allocation, [] { vDelete(vNew(64)); }},
      {"free", rtcheck::Free, [] { vFree(vMalloc(32)); }},
      {"operator delete", rtcheck::Free, [] { vDelete(vNew(64)); }},
      {"std::mutex", rtcheck::Lock, [&] { std::lock_guard<std::mutex> g(m); }},
      {"condition wait", rtcheck::Wait,
       [&] {
         std::unique_lock<std::mutex> g(m);
         cv.wait_for(g, std::chrono::microseconds(1));
       }},
      {"sleep_for", rtcheck::Sleep, [] { std::this_thread::sleep_for(std::chrono::nanoseconds(1)); }},
      {"yield", rtcheck::Sleep, [] { std::this_thread::yield(); }},
      {"fopen", rtcheck::FileIo,
       [] {
         if (FILE* f = std::fopen("/dev/null", "rb")) std::fclose(f);
       }},
      {"thread start", rtcheck::ThreadStart, [] { std::thread([] {}).join(); }},
      {"thread join", rtcheck::Wait, [] { std::thread([] {}).join(); }},
  };
  for (const Case& c : cases) {
    EXPECT_GT(CountInside(c.Call, c.Kind), 0u) << c.Name;
    EXPECT_EQ(CountOutside(c.Call), 0u) << c.Name;
  }
}

// Calls made by another thread while one thread is armed are not counted: only the audio thread
// inside the processing routine is watched.
TEST(RtCheck, OtherThreadsAreNotCounted) {
  rtcheck::Reset();
  std::atomic<bool> armed{false}, done{false};
  std::thread audio([&] {
    rtcheck::Scope scope;
    armed.store(true);
    while (!done.load()) {
    }
  });
  while (!armed.load()) {
  }
  for (int i = 0; i < 100; ++i) vFree(vMalloc(16));
  done.store(true);
  audio.join();
  EXPECT_EQ(rtcheck::Read().Total(), 0u);
  EXPECT_EQ(rtcheck::ArmedCalls(), 1u);
  rtcheck::Reset();
}

// The interposed condition waits hand over to the real ones (and, in a sanitizer build, to the
// sanitizer's, so that it sees the mutex released while waiting): a thread waiting on a
// condition lets another take the mutex, set the flag and wake it, for the plain, the timed
// and the clock-based waits alike.
TEST(RtCheck, ConditionWaitsReleaseTheirMutex) {
  for (int kind = 0; kind < 3; ++kind) {
    pthread_mutex_t m = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t cv = PTHREAD_COND_INITIALIZER;
    bool ready = false, woken = false;
    std::thread waiter([&] {
      pthread_mutex_lock(&m);
      timespec until{};
      clock_gettime(CLOCK_REALTIME, &until);
      until.tv_sec += 10;
      timespec monotonic{};
      clock_gettime(CLOCK_MONOTONIC, &monotonic);
      monotonic.tv_sec += 10;
      while (!ready) {
        int r = kind == 0   ? pthread_cond_wait(&cv, &m)
                : kind == 1 ? pthread_cond_timedwait(&cv, &m, &until)
                            : pthread_cond_clockwait(&cv, &m, CLOCK_MONOTONIC, &monotonic);
        if (r != 0) break;  // timed out: the flag never came
      }
      woken = ready;
      pthread_mutex_unlock(&m);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    pthread_mutex_lock(&m);
    ready = true;
    pthread_cond_signal(&cv);
    pthread_mutex_unlock(&m);
    waiter.join();
    EXPECT_TRUE(woken) << "wait kind " << kind;
  }
}

// The self-test the validator prints in its table passes in this program: every kind is seen,
// nothing is counted outside, and every interposed name resolves to the checker.
TEST(RtCheck, SelfTestPasses) {
  rtcheck::SelfTestResult r = rtcheck::SelfTest();
  for (int k = 0; k < rtcheck::KindCount; ++k) EXPECT_GT(r.Seen[k], 0u) << rtcheck::KindName(k);
  EXPECT_EQ(r.SeenOutside, 0u);
  EXPECT_EQ(r.Unbound, 0) << r.FirstUnbound;
}

// A plug-in loaded with dlopen after start-up binds to the checker: its allocations, locks and
// sleeps inside Process are counted, and a well-behaved Process counts nothing.
TEST(RtCheck, CountsCallsOfALibraryLoadedLater) {
  struct Expect {
    const char* Faults;
    bool Allocations, Frees, Locks, Sleeps;
  };
  const Expect cases[] = {{"alloc,lock,sleep", true, true, true, true},
                          {"", false, false, false, false}};
  for (const Expect& c : cases) {
    setenv("QUELLIN_FIXTURE_FAULTS", c.Faults, 1);
    hostlib::PluginLibrary lib;
    std::string error;
    ASSERT_TRUE(lib.Open(QUELLIN_FAULTY_PLUGIN, &error)) << error;
    hostlib::Instance inst(lib);
    ASSERT_TRUE(inst.Load());
    hostlib::PinSet in(1, PinFloat64, 64), out(1, PinFloat64, 64);
    rtcheck::Reset();
    for (int i = 0; i < 128; ++i) {
      // Armed around the plug-in's own routine only, as the host library's hooks do.
      rtcheck::Scope armed;
      inst.Ops().Process(inst.Effect(), in.Pins(), out.Pins(), 0);
    }
    rtcheck::Report r = rtcheck::Read();
    rtcheck::Reset();
    EXPECT_EQ(r.PerKind[rtcheck::Allocation] > 0, c.Allocations) << c.Faults;
    EXPECT_EQ(r.PerKind[rtcheck::Free] > 0, c.Frees) << c.Faults;
    EXPECT_EQ(r.PerKind[rtcheck::Lock] > 0, c.Locks) << c.Faults;
    EXPECT_EQ(r.PerKind[rtcheck::Sleep] > 0, c.Sleeps) << c.Faults;
    if (c.Allocations) {
      EXPECT_GE(r.PerKind[rtcheck::Allocation], 2u);  // the fixture errs on every 64th call
    }
    EXPECT_EQ(inst.Unload(), 1);
  }
  unsetenv("QUELLIN_FIXTURE_FAULTS");
}
