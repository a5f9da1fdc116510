// Real-time checker: counts calls that must never happen on the audio thread while it is inside
// the plug-in's processing routine (allocation, freeing, locks, waits, sleeps, file I/O, thread
// creation). The interposed functions live in RtCheck.cpp and are linked into the host program;
// they cost one thread-local test per call and count only on a thread that is inside a Scope.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rtcheck {

// What kind of forbidden call was seen.
enum Kind : int { Allocation, Free, Lock, Wait, Sleep, FileIo, ThreadStart, KindCount };

const char* KindName(int kind);

// Marks the calling thread as inside the processing routine, from Enter to Leave. These are the
// host library's process hooks; they do not nest. Enter also counts one armed call.
void Enter();
void Leave();
uint64_t ArmedCalls();  // Enter calls since the last Reset

// Enter and Leave for the lifetime of the object.
class Scope {
 public:
  Scope();
  ~Scope();
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;
};

// One interposed function and the number of times it was called inside a Scope.
struct FunctionCalls {
  const char* Name;
  int Kind;
  uint64_t Calls;
};

// Counters since the last Reset, per kind and per function.
struct Report {
  uint64_t PerKind[KindCount];
  FunctionCalls Functions[48];
  int FunctionCount;
  uint64_t Total() const;
};

void Reset();
Report Read();

// Proves the checker works in this program: makes one deliberate call of each kind inside a
// Scope (and the same calls outside one, which must not count), and checks that every interposed
// name resolves, for a library loaded later, to the definition here. Counters are reset after.
struct SelfTestResult {
  uint64_t Seen[KindCount];     // deliberate calls counted, per kind (want > 0)
  uint64_t SeenOutside;         // calls counted outside a Scope (want 0)
  uint64_t SeenPost;            // a semaphore post inside a Scope counted (want 0: it never waits)
  int Unbound;                  // interposed names a loaded library would not bind to us
  const char* FirstUnbound;
};
SelfTestResult SelfTest();

// How the checker watches calls in this build, in words for the report. In a plain build every
// listed function is interposed. Under a sanitizer the sanitizer owns the allocator, so
// allocations and frees are counted through its allocation hooks instead (operator new/delete
// included, since they reach that allocator), and the other calls are interposed in front of the
// sanitizer's own interceptors.
const char* Method();

}  // namespace rtcheck
