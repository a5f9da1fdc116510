// The real-time checker's interposed functions. Linked into the host program, these definitions
// take the place of the C library's for the whole process (the plug-in library binds to them
// when it is loaded), count the call when the calling thread is inside a Scope, and then do the
// real work. Counting is a relaxed atomic increment: it neither allocates nor locks, so it cannot
// disturb what it measures.
//
// Allocation functions forward to the C library's own entry points (__libc_malloc and friends);
// everything else forwards to the next definition in the lookup order (RTLD_NEXT), which is the
// C library's, or a sanitizer's interceptor in a sanitizer build.
#include "RtCheck.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <semaphore.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

namespace rtcheck {
namespace {

// The order is load-bearing. Each value indexes kFns, gCalls and gNext alike, and ResolveAll looks
// up everything from FnMutexLock onward, so a new function that forwards through Next belongs
// after that point and an allocation or free entry before it. FnCount must stay last, as it sizes
// the arrays.
enum Fn : int {
  FnMalloc, FnCalloc, FnRealloc, FnReallocArray, FnMemalign, FnPosixMemalign, FnAlignedAlloc,
  FnValloc, FnPvalloc, FnNew, FnNewArray, FnNewAligned, FnAllocatorHook,
  FnFree, FnDelete, FnDeleteArray, FnFreeHook,
  FnMutexLock, FnMutexTrylock, FnMutexTimedlock, FnRwRdlock, FnRwWrlock, FnRwTryRdlock,
  FnRwTryWrlock, FnSpinLock, FnSpinTrylock,
  FnCondWait, FnCondTimedwait, FnCondClockwait, FnSemWait, FnSemTimedwait, FnSemTrywait,
  FnJoin,
  FnNanosleep, FnClockNanosleep, FnUsleep, FnSleep, FnSchedYield,
  FnOpen, FnOpen64, FnOpenat, FnFopen, FnFopen64, FnRead, FnWrite, FnFread, FnFwrite,
  FnThreadCreate,
  FnCount
};

// Name is more than a label: Next and SelfTest hand it to dlsym. For a function forwarded through
// Next it must therefore be the exact symbol name.
struct FnInfo {
  const char* Name;
  int Kind;
};

// Filled by position, in the order of Fn. A row left out would still compile: later functions
// would report under the wrong name, and the last one would have a null name and kind 0, which is
// Allocation.
constexpr FnInfo kFns[FnCount] = {
    {"malloc", Allocation}, {"calloc", Allocation}, {"realloc", Allocation},
    {"reallocarray", Allocation}, {"memalign", Allocation}, {"posix_memalign", Allocation},
    {"aligned_alloc", Allocation}, {"valloc", Allocation}, {"pvalloc", Allocation},
    {"operator new", Allocation}, {"operator new[]", Allocation},
    {"operator new (aligned)", Allocation}, {"allocator (sanitizer hook)", Allocation},
    {"free", Free}, {"operator delete", Free}, {"operator delete[]", Free},
    {"free (sanitizer hook)", Free},
    {"pthread_mutex_lock", Lock}, {"pthread_mutex_trylock", Lock},
    {"pthread_mutex_timedlock", Lock}, {"pthread_rwlock_rdlock", Lock},
    {"pthread_rwlock_wrlock", Lock}, {"pthread_rwlock_tryrdlock", Lock},
    {"pthread_rwlock_trywrlock", Lock}, {"pthread_spin_lock", Lock},
    {"pthread_spin_trylock", Lock},
    {"pthread_cond_wait", Wait}, {"pthread_cond_timedwait", Wait},
    {"pthread_cond_clockwait", Wait}, {"sem_wait", Wait}, {"sem_timedwait", Wait},
    {"sem_trywait", Wait}, {"pthread_join", Wait},
    {"nanosleep", Sleep}, {"clock_nanosleep", Sleep}, {"usleep", Sleep}, {"sleep", Sleep},
    {"sched_yield", Sleep},
    {"open", FileIo}, {"open64", FileIo}, {"openat", FileIo}, {"fopen", FileIo},
    {"fopen64", FileIo}, {"read", FileIo},
    {"write", FileIo}, {"fread", FileIo}, {"fwrite", FileIo},
    {"pthread_create", ThreadStart},
};
// Read writes one entry per Fn into the fixed array Report::Functions. The list has exactly 48
// entries now, so adding a function means enlarging that array in RtCheck.h as well.
static_assert(FnCount <= 48, "Report::Functions holds at most 48 entries");

// One set of counters for the whole process, zero from static initialisation, so calls made before
// any constructor has run find them usable.
std::atomic<uint64_t> gCalls[FnCount];

// Initial-exec TLS in the executable: reading it needs no call and no allocation.
thread_local bool tInside __attribute__((tls_model("initial-exec"))) = false;

// The flag belongs to the calling thread, so a lock taken by another thread while the audio thread
// is inside a Scope is not counted. Relaxed order is enough because the counters guard no other
// data.
inline void Note(int fn) {
  if (tInside) gCalls[fn].fetch_add(1, std::memory_order_relaxed);
}

// The next definition of a function after ours, found once and kept.
std::atomic<void*> gNext[FnCount];

// Asks the dynamic linker which loaded object holds the address and looks for the C library's file
// name in its path: ".../libc.so.6" matches. An address it cannot place gives false.
bool InCLibrary(void* p) {
  Dl_info info{};
  return dladdr(p, &info) && info.dli_fname && std::strstr(info.dli_fname, "/libc.so");
}

// A sanitizer's interceptor, when there is one, comes next and must be the one called: it is
// unversioned and reaches the right version of the C library's function itself, and calling
// past it would hide the call from the sanitizer (a condition wait that releases its mutex
// unseen looks like a lock held for ever). Only a definition in the C library itself is looked
// up by the version, where the plain name could give an older, incompatible one.
void* Next(int fn, const char* version = nullptr) {
  // Two threads may both find the slot empty and look the name up twice. They store the same
  // address, so no lock is needed, and a lock here could lead back into the interposed functions.
  void* p = gNext[fn].load(std::memory_order_acquire);
  if (p) return p;
  // RTLD_NEXT starts the search after the object containing this code. A default lookup would find
  // our own definition again, and the wrapper would call itself without end.
  p = dlsym(RTLD_NEXT, kFns[fn].Name);
  if (version && (!p || InCLibrary(p)))
    if (void* v = dlvsym(RTLD_NEXT, kFns[fn].Name, version)) p = v;
  // A name that was not found is stored as null, which reads the same as "not looked up yet", so
  // the next call searches again.
  gNext[fn].store(p, std::memory_order_release);
  return p;
}

// F is not checked against anything: it must repeat the real function's signature exactly, or the
// forwarded call passes its arguments wrongly.
template <typename F>
F NextAs(int fn, const char* version = nullptr) {
  return reinterpret_cast<F>(Next(fn, version));
}

}  // namespace

const char* KindName(int kind) {
  switch (kind) {
    case Allocation: return "allocation";
    case Free: return "free";
    case Lock: return "lock";
    case Wait: return "wait";
    case Sleep: return "sleep";
    case FileIo: return "file I/O";
    case ThreadStart: return "thread start";
    default: return "?";
  }
}

std::atomic<uint64_t> gArmed{0};

// The mark is a flag and not a depth. If Scopes were nested, the end of the inner one would stop
// the counting for the rest of the outer one.
void Enter() {
  gArmed.fetch_add(1, std::memory_order_relaxed);
  tInside = true;
}
void Leave() { tInside = false; }
uint64_t ArmedCalls() { return gArmed.load(std::memory_order_relaxed); }

Scope::Scope() { Enter(); }
Scope::~Scope() { Leave(); }

// Agrees with the sum over Functions, because Read adds each function's count to exactly one kind.
uint64_t Report::Total() const {
  uint64_t t = 0;
  for (uint64_t v : PerKind) t += v;
  return t;
}

// Clears the counters one after another, not as a single step, so calls counted by an armed thread
// meanwhile may survive in part. Whether a thread is inside a Scope does not change.
void Reset() {
  for (auto& c : gCalls) c.store(0, std::memory_order_relaxed);
  gArmed.store(0, std::memory_order_relaxed);
}

Report Read() {
  Report r{};
  r.FunctionCount = FnCount;
  for (int f = 0; f < FnCount; ++f) {
    // Loaded once and used for both tables, so the per-kind sums match the per-function counts
    // even if another thread is counting during the read.
    uint64_t n = gCalls[f].load(std::memory_order_relaxed);
    r.Functions[f] = {kFns[f].Name, kFns[f].Kind, n};
    r.PerKind[kFns[f].Kind] += n;
  }
  return r;
}

#if defined(QUELLIN_RTCHECK_SANITIZER)
const char* Method() {
  return "sanitizer build: allocations and frees through the sanitizer's allocation hooks, "
         "other calls interposed in front of the sanitizer's interceptors";
}
#else
const char* Method() { return "every listed function interposed"; }
#endif

}  // namespace rtcheck

using namespace rtcheck;

namespace rtcheck {
namespace {
// Deliberate calls through volatile pointers, so that the compiler can neither elide nor inline
// them away.
void* (*volatile vMalloc)(size_t) = malloc;
void (*volatile vFree)(void*) = free;
int (*volatile vLock)(pthread_mutex_t*) = pthread_mutex_lock;
int (*volatile vUnlock)(pthread_mutex_t*) = pthread_mutex_unlock;
int (*volatile vTrywait)(sem_t*) = sem_trywait;
int (*volatile vPost)(sem_t*) = sem_post;
int (*volatile vNanosleep)(const struct timespec*, struct timespec*) = nanosleep;
ssize_t (*volatile vWrite)(int, const void*, size_t) = write;

// Touches each kind at least once with calls that return promptly and leave nothing behind, except
// for the thread, which the caller has to join. A null argument skips the thread start.
void DeliberateCalls(pthread_t* thread) {
  void* p = vMalloc(16);
  vFree(p);
  char* q = new char[8];
  delete[] q;
  static pthread_mutex_t m = PTHREAD_MUTEX_INITIALIZER;
  vLock(&m);
  vUnlock(&m);
  sem_t s;
  sem_init(&s, 0, 0);
  // The semaphore starts at 0, so this fails at once instead of blocking, yet it counts as a Wait.
  vTrywait(&s);
  sem_destroy(&s);
  struct timespec t = {0, 0};
  vNanosleep(&t, nullptr);
  // Descriptor -1 makes the write fail without any output. The call is counted before it is
  // forwarded, so the failure does not matter.
  vWrite(-1, "", 0);
  // The new thread has its own tInside, which starts false, so nothing it runs is counted; only
  // the creation is.
  if (thread) pthread_create(thread, nullptr, [](void*) -> void* { return nullptr; }, nullptr);
}
}  // namespace

// Must be called outside a Scope, and it discards whatever had been counted before. The counters
// are not cleared between the outside pass and the armed one, so a call wrongly counted outside
// would appear in Seen too; SeenOutside is what tells the two apart.
SelfTestResult SelfTest() {
  SelfTestResult r{};
  Reset();
  DeliberateCalls(nullptr);
  r.SeenOutside = Read().Total();
  pthread_t thread;
  {
    Scope armed;
    DeliberateCalls(&thread);
  }
  // Joined only after the Scope has closed: pthread_join is itself counted as a Wait and would
  // hide a sem_trywait that went uncounted.
  pthread_join(thread, nullptr);
  Report rep = Read();
  for (int k = 0; k < KindCount; ++k) r.Seen[k] = rep.PerKind[k];
  // Waking a waiting thread is what the processing routine may do: a post never blocks.
  Reset();
  sem_t posted;
  sem_init(&posted, 0, 0);
  {
    Scope armed;
    // sem_post is not interposed. A count here would come from an interposed function that the
    // post reached on its way.
    vPost(&posted);
  }
  sem_destroy(&posted);
  r.SeenPost = Read().Total();
  Reset();

  // The load address of the object holding this function, which is the one that must also hold the
  // definitions found below.
  Dl_info self{};
  dladdr(reinterpret_cast<void*>(&SelfTest), &self);
  for (int f = 0; f < FnCount; ++f) {
    // The hook entries are labels for the report, not symbols, and the "operator" names skipped
    // next are readable forms that dlsym could not find.
    if (f == FnAllocatorHook || f == FnFreeHook) continue;
    const char* name = kFns[f].Name;
    if (std::strncmp(name, "operator", 8) == 0) continue;
#if defined(QUELLIN_RTCHECK_SANITIZER)
    // In this build the allocator functions are not defined here, so they would be found elsewhere
    // and wrongly reported as unbound.
    if (kFns[f].Kind == Allocation || kFns[f].Kind == Free) continue;
#endif
    // The default search order is the one a library loaded later uses for its own references. If
    // our definition is not exported from the program, the C library's is found instead and the
    // base addresses differ.
    void* global = dlsym(RTLD_DEFAULT, name);
    Dl_info where{};
    if (!global || !dladdr(global, &where) || where.dli_fbase != self.dli_fbase) {
      if (!r.Unbound) r.FirstUnbound = name;
      ++r.Unbound;
    }
  }
  return r;
}
}  // namespace rtcheck

#if defined(QUELLIN_RTCHECK_SANITIZER)

// The sanitizer's allocator calls these on every allocation and free made by the program.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                         void (*)(const volatile void*));

namespace {
void AllocHook(const volatile void*, size_t) { Note(FnAllocatorHook); }
void FreeHook(const volatile void*) { Note(FnFreeHook); }
// Runs before main, so the hooks are in place by the time the program enters its first Scope
// there.
__attribute__((constructor)) void InstallHooks() {
  __sanitizer_install_malloc_and_free_hooks(AllocHook, FreeHook);
}
}  // namespace

#else

extern "C" {
// Linked directly rather than found with dlsym, since dlsym may allocate and would then come back
// into the function being looked up.
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void* __libc_valloc(size_t);
void* __libc_pvalloc(size_t);
void __libc_free(void*);

void* malloc(size_t n) {
  Note(FnMalloc);
  return __libc_malloc(n);
}
void* calloc(size_t count, size_t size) {
  Note(FnCalloc);
  return __libc_calloc(count, size);
}
void* realloc(void* p, size_t n) {
  Note(FnRealloc);
  return __libc_realloc(p, n);
}
void* reallocarray(void* p, size_t count, size_t size) {
  Note(FnReallocArray);
  size_t n;
  // Without this check a product too large for size_t would wrap: with 64 bits, 2^61 elements of
  // 16 bytes come to 0. On overflow the old block stays valid and still belongs to the caller.
  if (__builtin_mul_overflow(count, size, &n)) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_realloc(p, n);
}
void* memalign(size_t alignment, size_t n) {
  Note(FnMemalign);
  return __libc_memalign(alignment, n);
}
int posix_memalign(void** out, size_t alignment, size_t n) {
  Note(FnPosixMemalign);
  // The alignment must be a power of two and a multiple of the pointer size. With 8-byte pointers
  // 16 passes, 12 fails the multiple test, and 24 passes that but fails the last one, as 24 & 23
  // is 16. Zero needs its own test because it would pass the last one. Errors are returned, and
  // *out is left alone.
  if (alignment == 0 || alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0)
    return EINVAL;
  void* p = __libc_memalign(alignment, n);
  if (!p) return ENOMEM;
  *out = p;
  return 0;
}
void* aligned_alloc(size_t alignment, size_t n) {
  Note(FnAlignedAlloc);
  return __libc_memalign(alignment, n);
}
void* valloc(size_t n) {
  Note(FnValloc);
  return __libc_valloc(n);
}
void* pvalloc(size_t n) {
  Note(FnPvalloc);
  return __libc_pvalloc(n);
}
void free(void* p) {
  // Freeing null releases nothing, so it is not counted.
  if (p) Note(FnFree);
  __libc_free(p);
}
}  // extern "C"

namespace {
// Shared by the plain and array forms; fn picks the counter. Going straight to __libc_malloc keeps
// one new from also counting as a malloc, and retries are not counted again.
void* NewOrThrow(size_t n, int fn) {
  Note(fn);
  // operator new must return a non-null pointer even for size 0, while a null from malloc is taken
  // as failure below.
  if (n == 0) n = 1;
  for (;;) {
    if (void* p = __libc_malloc(n)) return p;
    std::new_handler h = std::get_new_handler();
    if (!h) throw std::bad_alloc();
    // The handler may release memory, after which the allocation is tried again. The loop ends on
    // success, when no handler is installed, or when the handler throws.
    h();
  }
}
void* NewAligned(size_t n, std::align_val_t a) {
  Note(FnNewAligned);
  if (n == 0) n = 1;
  size_t al = static_cast<size_t>(a);
  // Raises small alignments to the pointer size: a request for 4 becomes 8 where pointers have 8
  // bytes.
  if (al < sizeof(void*)) al = sizeof(void*);
  for (;;) {
    if (void* p = __libc_memalign(al, n)) return p;
    std::new_handler h = std::get_new_handler();
    if (!h) throw std::bad_alloc();
    h();
  }
}
// Serves every form of delete, since blocks from __libc_malloc and __libc_memalign are both
// released by __libc_free. The size and alignment given to some forms are not needed.
void Delete(void* p, int fn) {
  if (p) Note(fn);
  __libc_free(p);
}
}  // namespace

void* operator new(size_t n) { return NewOrThrow(n, FnNew); }
void* operator new[](size_t n) { return NewOrThrow(n, FnNewArray); }
void* operator new(size_t n, const std::nothrow_t&) noexcept {
  try {
    return NewOrThrow(n, FnNew);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](size_t n, const std::nothrow_t&) noexcept {
  try {
    return NewOrThrow(n, FnNewArray);
  } catch (...) {
    return nullptr;
  }
}
void* operator new(size_t n, std::align_val_t a) { return NewAligned(n, a); }
void* operator new[](size_t n, std::align_val_t a) { return NewAligned(n, a); }
void operator delete(void* p) noexcept { Delete(p, FnDelete); }
void operator delete[](void* p) noexcept { Delete(p, FnDeleteArray); }
void operator delete(void* p, size_t) noexcept { Delete(p, FnDelete); }
void operator delete[](void* p, size_t) noexcept { Delete(p, FnDeleteArray); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Delete(p, FnDelete); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Delete(p, FnDeleteArray); }
void operator delete(void* p, std::align_val_t) noexcept { Delete(p, FnDelete); }
void operator delete[](void* p, std::align_val_t) noexcept { Delete(p, FnDeleteArray); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { Delete(p, FnDelete); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { Delete(p, FnDeleteArray); }

#endif  // QUELLIN_RTCHECK_SANITIZER

// Locks, waits, sleeps, file I/O and thread creation, in every build.
extern "C" {

// Like the wrappers after it, this counts first and forwards second, so a call that then blocks is
// already on record. The result is handed back unchanged. Unlocking is not interposed and never
// counts.
int pthread_mutex_lock(pthread_mutex_t* m) {
  Note(FnMutexLock);
  return NextAs<int (*)(pthread_mutex_t*)>(FnMutexLock)(m);
}
// Counted whether or not the lock is obtained, although a try does not block.
int pthread_mutex_trylock(pthread_mutex_t* m) {
  Note(FnMutexTrylock);
  return NextAs<int (*)(pthread_mutex_t*)>(FnMutexTrylock)(m);
}
int pthread_mutex_timedlock(pthread_mutex_t* m, const struct timespec* t) {
  Note(FnMutexTimedlock);
  return NextAs<int (*)(pthread_mutex_t*, const struct timespec*)>(FnMutexTimedlock)(m, t);
}
int pthread_rwlock_rdlock(pthread_rwlock_t* l) {
  Note(FnRwRdlock);
  return NextAs<int (*)(pthread_rwlock_t*)>(FnRwRdlock)(l);
}
int pthread_rwlock_wrlock(pthread_rwlock_t* l) {
  Note(FnRwWrlock);
  return NextAs<int (*)(pthread_rwlock_t*)>(FnRwWrlock)(l);
}
int pthread_rwlock_tryrdlock(pthread_rwlock_t* l) {
  Note(FnRwTryRdlock);
  return NextAs<int (*)(pthread_rwlock_t*)>(FnRwTryRdlock)(l);
}
int pthread_rwlock_trywrlock(pthread_rwlock_t* l) {
  Note(FnRwTryWrlock);
  return NextAs<int (*)(pthread_rwlock_t*)>(FnRwTryWrlock)(l);
}
int pthread_spin_lock(pthread_spinlock_t* l) {
  Note(FnSpinLock);
  return NextAs<int (*)(pthread_spinlock_t*)>(FnSpinLock)(l);
}
int pthread_spin_trylock(pthread_spinlock_t* l) {
  Note(FnSpinTrylock);
  return NextAs<int (*)(pthread_spinlock_t*)>(FnSpinTrylock)(l);
}
// The condition-variable functions exist in two versions; take the current one.
int pthread_cond_wait(pthread_cond_t* c, pthread_mutex_t* m) {
  Note(FnCondWait);
  return NextAs<int (*)(pthread_cond_t*, pthread_mutex_t*)>(FnCondWait, "GLIBC_2.3.2")(c, m);
}
// The version string must match the one in ResolveAll, because Next keeps whichever address it
// found first.
int pthread_cond_timedwait(pthread_cond_t* c, pthread_mutex_t* m, const struct timespec* t) {
  Note(FnCondTimedwait);
  return NextAs<int (*)(pthread_cond_t*, pthread_mutex_t*, const struct timespec*)>(
      FnCondTimedwait, "GLIBC_2.3.2")(c, m, t);
}
int pthread_cond_clockwait(pthread_cond_t* c, pthread_mutex_t* m, clockid_t clock,
                           const struct timespec* t) {
  Note(FnCondClockwait);
  return NextAs<int (*)(pthread_cond_t*, pthread_mutex_t*, clockid_t, const struct timespec*)>(
      FnCondClockwait)(c, m, clock, t);
}
int sem_wait(sem_t* s) {
  Note(FnSemWait);
  return NextAs<int (*)(sem_t*)>(FnSemWait)(s);
}
int sem_timedwait(sem_t* s, const struct timespec* t) {
  Note(FnSemTimedwait);
  return NextAs<int (*)(sem_t*, const struct timespec*)>(FnSemTimedwait)(s, t);
}
// Counted as a Wait even though it returns at once; SelfTest relies on that to exercise this kind
// without blocking.
int sem_trywait(sem_t* s) {
  Note(FnSemTrywait);
  return NextAs<int (*)(sem_t*)>(FnSemTrywait)(s);
}
int pthread_join(pthread_t t, void** result) {
  Note(FnJoin);
  return NextAs<int (*)(pthread_t, void**)>(FnJoin)(t, result);
}
int nanosleep(const struct timespec* req, struct timespec* rem) {
  Note(FnNanosleep);
  return NextAs<int (*)(const struct timespec*, struct timespec*)>(FnNanosleep)(req, rem);
}
int clock_nanosleep(clockid_t clock, int flags, const struct timespec* req, struct timespec* rem) {
  Note(FnClockNanosleep);
  return NextAs<int (*)(clockid_t, int, const struct timespec*, struct timespec*)>(
      FnClockNanosleep)(clock, flags, req, rem);
}
int usleep(useconds_t us) {
  Note(FnUsleep);
  return NextAs<int (*)(useconds_t)>(FnUsleep)(us);
}
unsigned int sleep(unsigned int s) {
  Note(FnSleep);
  return NextAs<unsigned int (*)(unsigned int)>(FnSleep)(s);
}
int sched_yield() {
  Note(FnSchedYield);
  return NextAs<int (*)()>(FnSchedYield)();
}
int open(const char* path, int flags, ...) {
  Note(FnOpen);
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list ap;
    va_start(ap, flags);
    mode = static_cast<mode_t>(va_arg(ap, int));
    va_end(ap);
  }
  // The mode is always passed on. Where it was not read above it is 0, and open ignores it when no
  // file is created.
  return NextAs<int (*)(const char*, int, ...)>(FnOpen)(path, flags, mode);
}
int openat(int dir, const char* path, int flags, ...) {
  Note(FnOpenat);
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list ap;
    va_start(ap, flags);
    mode = static_cast<mode_t>(va_arg(ap, int));
    va_end(ap);
  }
  return NextAs<int (*)(int, const char*, int, ...)>(FnOpenat)(dir, path, flags, mode);
}
int open64(const char* path, int flags, ...) {
  Note(FnOpen64);
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list ap;
    va_start(ap, flags);
    mode = static_cast<mode_t>(va_arg(ap, int));
    va_end(ap);
  }
  return NextAs<int (*)(const char*, int, ...)>(FnOpen64)(path, flags, mode);
}
FILE* fopen64(const char* path, const char* how) {
  Note(FnFopen64);
  return NextAs<FILE* (*)(const char*, const char*)>(FnFopen64)(path, how);
}
FILE* fopen(const char* path, const char* how) {
  Note(FnFopen);
  return NextAs<FILE* (*)(const char*, const char*)>(FnFopen)(path, how);
}
ssize_t read(int fd, void* buf, size_t n) {
  Note(FnRead);
  return NextAs<ssize_t (*)(int, void*, size_t)>(FnRead)(fd, buf, n);
}
ssize_t write(int fd, const void* buf, size_t n) {
  Note(FnWrite);
  return NextAs<ssize_t (*)(int, const void*, size_t)>(FnWrite)(fd, buf, n);
}
size_t fread(void* buf, size_t size, size_t count, FILE* f) {
  Note(FnFread);
  return NextAs<size_t (*)(void*, size_t, size_t, FILE*)>(FnFread)(buf, size, count, f);
}
size_t fwrite(const void* buf, size_t size, size_t count, FILE* f) {
  Note(FnFwrite);
  return NextAs<size_t (*)(const void*, size_t, size_t, FILE*)>(FnFwrite)(buf, size, count, f);
}
// Charged to the thread that creates, not to the one created.
int pthread_create(pthread_t* t, const pthread_attr_t* attr, void* (*start)(void*), void* arg) {
  Note(FnThreadCreate);
  return NextAs<int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*)>(
      FnThreadCreate)(t, attr, start, arg);
}

}  // extern "C"

namespace {
// Find every forwarding target before other threads start, so that no lookup happens later.
__attribute__((constructor)) void ResolveAll() {
  // Starts at FnMutexLock because the entries before it never go through Next. A wrapper called
  // before this constructor has run still works, as Next then does the lookup itself.
  for (int f = FnMutexLock; f < FnCount; ++f) {
    // These two need the version here as well: Next caches its first answer, so a plain lookup now
    // would make the version passed later by the wrappers have no effect.
    if (f == FnCondWait || f == FnCondTimedwait)
      Next(f, "GLIBC_2.3.2");
    else
      Next(f);
  }
}
}  // namespace
