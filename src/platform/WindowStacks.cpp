// The loop on stacks of its own, for a window system driven by a foreign program's idle calls:
// a modal loop that a handler enters there hands the thread back to the program instead of
// waiting, and its handler goes on, on its own stack, in a later call once the loop is done.
//
// Each stack runs the loop's work until none is pending. A handler that enters a modal loop
// keeps its stack: the stack waits for the loop's flag, and the next free stack (a new one when
// there is none) takes over the work. So every open modal loop has a stack of its own and the
// loops may end in any order. The stacks switch on the window thread only (ucontext); the
// sanitizers are told of every switch, as they keep a record of each stack.
#include "platform/WindowSystem.h"

#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define QUELLIN_ASAN_STACKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUELLIN_ASAN_STACKS 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define QUELLIN_TSAN_STACKS 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QUELLIN_TSAN_STACKS 1
#endif
#endif

#if defined(QUELLIN_ASAN_STACKS)
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif
#if defined(QUELLIN_TSAN_STACKS)
#include <sanitizer/tsan_interface.h>
#endif

namespace plat {
namespace detail {
namespace {

// Room for the deepest work a handler does (text layout through pango and fontconfig, a file
// dialog's folder listing), with the sanitizers' larger frames; reserved, not committed, so an
// unused part costs nothing. Below it one page without access catches an overflow.
constexpr size_t kStackBytes = size_t{8} << 20;

struct Stack {
  ucontext_t context{};
  char* mapping = nullptr;
  size_t mapped = 0;
  char* bottom = nullptr;  // the lowest usable byte, above the guard page
  size_t size = 0;
  const bool* waitsFor = nullptr;  // the flag of the modal loop this stack waits in
  bool quit = false;               // the stack leaves its loop at the next chance
  bool finished = false;           // its loop has returned: the stack can go
  void* fakeStack = nullptr;       // the address sanitizer's record while switched out
  void* tsanFiber = nullptr;

  ~Stack() {
#if defined(QUELLIN_TSAN_STACKS)
    if (tsanFiber) __tsan_destroy_fiber(tsanFiber);
#endif
#if defined(QUELLIN_ASAN_STACKS)
    if (bottom) ASAN_UNPOISON_MEMORY_REGION(bottom, size);
#endif
    if (mapping) munmap(mapping, mapped);
  }
};

struct Stacks {
  ucontext_t caller{};  // where ServeUntilIdle was called
  void* callerFakeStack = nullptr;
  const void* callerBottom = nullptr;
  size_t callerSize = 0;
  void* callerFiber = nullptr;
  std::vector<std::unique_ptr<Stack>> all;
  Stack* current = nullptr;  // the stack running now, null on the caller's
  bool ending = false;       // the window system shuts down: every modal loop returns
  int pieces = 0;
};

Stacks& St() {
  static Stacks s;
  return s;
}

// The caller's side of a switch onto `to` and back.
void SwitchTo(Stack* to) {
  Stacks& st = St();
  st.current = to;
#if defined(QUELLIN_ASAN_STACKS)
  __sanitizer_start_switch_fiber(&st.callerFakeStack, to->bottom, to->size);
#endif
#if defined(QUELLIN_TSAN_STACKS)
  __tsan_switch_to_fiber(to->tsanFiber, 0);
#endif
  swapcontext(&st.caller, &to->context);
#if defined(QUELLIN_ASAN_STACKS)
  __sanitizer_finish_switch_fiber(st.callerFakeStack, nullptr, nullptr);
#endif
  st.current = nullptr;
}

// The stack's side: back to the caller; returns when the caller switches onto it again (never
// once it has finished).
void SwitchBack(Stack* from) {
  Stacks& st = St();
#if defined(QUELLIN_ASAN_STACKS)
  __sanitizer_start_switch_fiber(from->finished ? nullptr : &from->fakeStack, st.callerBottom, st.callerSize);
#endif
#if defined(QUELLIN_TSAN_STACKS)
  __tsan_switch_to_fiber(st.callerFiber, 0);
#endif
  swapcontext(&from->context, &st.caller);
#if defined(QUELLIN_ASAN_STACKS)
  __sanitizer_finish_switch_fiber(from->fakeStack, &st.callerBottom, &st.callerSize);
#endif
}

// What every stack runs: the loop's work until none is pending, then back to the caller.
void StackMain() {
  Stacks& st = St();
  Stack* self = st.current;
#if defined(QUELLIN_ASAN_STACKS)
  __sanitizer_finish_switch_fiber(nullptr, &st.callerBottom, &st.callerSize);
#endif
  while (!self->quit) {
    while (!self->quit && RunOne()) ++st.pieces;
    if (!self->quit) SwitchBack(self);
  }
  self->finished = true;
  SwitchBack(self);
}

Stack* NewStack() {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  auto stack = std::make_unique<Stack>();
  void* m = mmap(nullptr, kStackBytes + page, PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
  if (m == MAP_FAILED) return nullptr;
  stack->mapping = static_cast<char*>(m);
  stack->mapped = kStackBytes + page;
  if (mprotect(stack->mapping, page, PROT_NONE) != 0) return nullptr;
  stack->bottom = stack->mapping + page;
  stack->size = kStackBytes;
  if (getcontext(&stack->context) != 0) return nullptr;
  stack->context.uc_stack.ss_sp = stack->bottom;
  stack->context.uc_stack.ss_size = stack->size;
  stack->context.uc_link = nullptr;
  makecontext(&stack->context, &StackMain, 0);
#if defined(QUELLIN_TSAN_STACKS)
  stack->tsanFiber = __tsan_create_fiber(0);
#endif
  St().all.push_back(std::move(stack));
  return St().all.back().get();
}

// Switches onto the stack; it comes back having run out of work, waiting in a modal loop, or
// finished (then it goes). True when it ran out of work.
bool Resume(Stack* s) {
  SwitchTo(s);
  const bool idle = !s->waitsFor && !s->finished;
  if (s->finished) {
    auto& all = St().all;
    all.erase(std::remove_if(all.begin(), all.end(), [s](const std::unique_ptr<Stack>& p) { return p.get() == s; }),
              all.end());
  }
  return idle;
}

Stack* ReadyToGoOn() {
  for (auto& s : St().all)
    if (s->waitsFor && (*s->waitsFor || St().ending || !Sys().initialised)) return s.get();
  return nullptr;
}

Stack* FreeStack() {
  for (auto& s : St().all)
    if (!s->waitsFor) return s.get();
  return nullptr;
}

}  // namespace

bool OnLoopStack() { return St().current != nullptr; }

void WaitOnLoopStack(const bool* done) {
  Stacks& st = St();
  Stack* self = st.current;
  while (!*done && !st.ending && Sys().initialised) {
    self->waitsFor = done;
    SwitchBack(self);
    self->waitsFor = nullptr;
  }
}

void EndLoopStacks() {
  Stacks& st = St();
  if (st.current || st.all.empty()) return;
  st.callerFiber = nullptr;
#if defined(QUELLIN_TSAN_STACKS)
  st.callerFiber = __tsan_get_current_fiber();
#endif
  st.ending = true;
  for (auto& s : st.all) s->quit = true;
  // A waiting handler goes on (its loop returns as if ended) and its stack then finishes.
  while (!st.all.empty()) Resume(st.all.front().get());
  st.ending = false;
}

}  // namespace detail

using namespace detail;

int ServeUntilIdle() {
  if (!OnWindowThread()) return 0;
  Stacks& st = St();
  if (st.current) return PumpUntilIdle();  // from work on a loop stack: an ordinary pump
#if defined(QUELLIN_TSAN_STACKS)
  st.callerFiber = __tsan_get_current_fiber();
#endif
  st.pieces = 0;
  bool idle = false;
  for (;;) {
    // A handler whose modal loop is done goes on first: what it does next is work too.
    if (Stack* s = ReadyToGoOn()) {
      idle = Resume(s);
      continue;
    }
    if (idle) break;
    Stack* s = FreeStack();
    if (!s) s = NewStack();
    if (!s) return st.pieces + PumpUntilIdle();  // no room for a stack: the work runs here
    idle = Resume(s);
  }
  // One free stack is kept for the next call; the others go.
  bool kept = false;
  for (size_t i = 0; i < st.all.size();) {
    Stack* s = st.all[i].get();
    if (s->waitsFor || !kept) {
      kept = kept || !s->waitsFor;
      ++i;
      continue;
    }
    s->quit = true;
    Resume(s);  // finishes and goes
  }
  return st.pieces;
}

int WaitingModalLoops() {
  int n = 0;
  for (const auto& s : St().all) n += s->waitsFor != nullptr;
  return n;
}

}  // namespace plat
