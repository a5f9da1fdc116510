// The process's FFTW wisdom: loading, saving, measuring missing sizes, and the background
// measurer.
#include "system/FftWisdom.h"
#include "system/ChildProgress.h"
#include "system/UserFolders.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <fftw3.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "dsp/Fft.h"
#include "dsp/FftPlanner.h"
#include "system/WisdomText.h"

namespace sys {

namespace {

using dsp::AlignedDoubles;
using dsp::AllocateDoubles;
using dsp::FftPlannerLock;
using dsp::kMaxFftOrder;
using dsp::PendingOrders;

// Where FFTW keeps the system's wisdom of double-precision transforms.
constexpr const char* kSystemWisdomFile = "/etc/fftw/wisdom";

// A wisdom file is a few kilobytes per size; anything far larger is not ours.
constexpr off_t kMaxWisdomBytes = 16 << 20;

std::string Folder(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// mkdir -p, for the cache folder.
bool MakeFolders(const std::string& folder) {
  if (folder.empty()) return false;
  struct stat st {};
  if (stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  const std::string parent = Folder(folder);
  if (parent != folder && parent != "." && !parent.empty() && !MakeFolders(parent)) return false;
  return mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t w = write(fd, data, size);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += w;
    size -= static_cast<std::size_t>(w);
  }
  return true;
}

// Reads a whole regular file of at most kMaxWisdomBytes; false with the reason otherwise.
// *missing is set when there is no file at all.
bool ReadWisdomText(const std::string& path, std::string* text, std::string* why, bool* missing) {
  *missing = false;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    *missing = errno == ENOENT;
    *why = std::strerror(errno);
    return false;
  }
  struct stat st {};
  bool ok = false;
  if (fstat(fd, &st) != 0) {
    *why = std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    *why = "not a regular file";
  } else if (st.st_size == 0) {
    *why = "empty";
  } else if (st.st_size > kMaxWisdomBytes) {
    *why = "too large";
  } else {
    text->assign(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t got = 0;
    while (got < text->size()) {
      const ssize_t r = read(fd, text->data() + got, text->size() - got);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) break;
      got += static_cast<std::size_t>(r);
    }
    text->resize(got);
    ok = got > 0;
    if (!ok) *why = "unreadable";
  }
  close(fd);
  return ok;
}

// Imports text as wisdom; the caller holds the planner lock. The text's form is checked first:
// FFTW's reader stops the process on some damaged values. FFTW itself restores its table when
// the text does not parse to the end, and refuses wisdom of another build or precision.
bool ImportText(const std::string& text, std::string* why) {
  if (std::memchr(text.data(), '\0', text.size()) != nullptr) {
    *why = "damaged (not text)";
    return false;
  }
  if (!CheckWisdomText(text, why)) return false;
  if (fftw_import_wisdom_from_string(text.c_str()) == 0) {
    *why = "damaged, or wisdom of another FFTW build";
    return false;
  }
  return true;
}

// The arrays a plan of length n is made on, as FftPlan makes them from fftw_malloc: n reals and
// n/2 + 1 complex values out of place, and one array of n + 2 doubles in place. Wisdom is only
// found for plans of the same kind.
struct PlanArrays {
  AlignedDoubles Real, Bins, Both;
  explicit PlanArrays(int n)
      : Real(AllocateDoubles(static_cast<std::size_t>(n))),
        Bins(AllocateDoubles(static_cast<std::size_t>(n) + 2)),
        Both(AllocateDoubles(static_cast<std::size_t>(n) + 2)) {}
  bool Valid() const { return Real && Bins && Both; }
};

// One transform a length needs measured wisdom for: each direction out of place and in place.
struct Transform {
  bool Forward;
  bool InPlace;
};
constexpr Transform kTransforms[] = {{true, false}, {false, false}, {true, true}, {false, true}};
// The two of one layout: what a plan of that layout is made of.
constexpr Transform kOutOfPlace[] = {{true, false}, {false, false}};
constexpr Transform kInPlace[] = {{true, true}, {false, true}};

fftw_plan PlanTransform(int n, Transform t, unsigned flags, PlanArrays& a) {
  double* real = t.InPlace ? a.Both.get() : a.Real.get();
  auto* bins = reinterpret_cast<fftw_complex*>(t.InPlace ? a.Both.get() : a.Bins.get());
  return t.Forward ? fftw_plan_dft_r2c_1d(n, real, bins, flags)
                   : fftw_plan_dft_c2r_1d(n, bins, real, flags);
}

// A measured plan, from wisdom only.
constexpr unsigned kFromWisdom = FFTW_MEASURE | FFTW_WISDOM_ONLY;
// How often the measurer looks at a child that has sent nothing yet, how many looks asleep
// without progress make it stuck, and how many children one transform gets.
constexpr int kLookMs = 1000;
constexpr int kStuckLooks = 3;
constexpr int kMeasureAttempts = 3;

// A plan of one transform with the given flags, made and destroyed under the planner lock;
// true when one could be made.
bool TryPlan(int n, Transform t, unsigned flags, PlanArrays& a) {
  std::lock_guard<std::mutex> hold(FftPlannerLock());
  fftw_plan p = PlanTransform(n, t, flags, a);
  if (!p) return false;
  fftw_destroy_plan(p);
  return true;
}

bool ValidOrder(int order) { return order >= 1 && order <= kMaxFftOrder; }

// ---------------------------------------------------------------------------------------------
// The background measurer
//
// Each transform is measured in a child process: forked while this thread holds the planner lock
// (no planner call is then half done in the copy of the process the child gets), the child plans
// with FFTW_MEASURE on its own and sends its wisdom back through a pipe as text. This thread
// reads it without any lock and imports it under the planner lock, which takes microseconds. So
// no other thread ever waits for a measurement, and the measurer can be stopped at once by
// killing its child.

// What a measuring child does: it runs alone in a copy of the process (the other threads are
// gone, their locks are as they were at the fork). It only plans, exports and writes, and ends
// with _exit, so no destructor, exit handler or stdio buffer of the process runs twice.
[[noreturn]] void MeasureInChild(int out, int n, Transform t, PlanArrays& a, pid_t parent) {
  // Idle priority: measuring only uses time no one else wants (best effort: the call may be
  // refused, and it then runs at normal priority).
  sched_param none{};
  sched_setscheduler(0, SCHED_IDLE, &none);
  // Killed with its parent, and no copies of the process's other files held open meanwhile.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(2);
  if (out > 3) close_range(3, static_cast<unsigned>(out) - 1, 0);
  close_range(static_cast<unsigned>(out) + 1, ~0u, 0);
  fftw_plan p = PlanTransform(n, t, FFTW_MEASURE, a);
  if (!p) _exit(1);
  char* wisdom = fftw_export_wisdom_to_string();
  if (!wisdom) _exit(1);
  _exit(WriteAll(out, wisdom, std::strlen(wisdom)) ? 0 : 1);
}

class Measurer {
 public:
  ~Measurer() { Stop(); }

  // Instances of the plug-in start and stop the one measurer of the process from their own
  // threads, so its thread handle changes hands only under the lock; a finished thread is
  // joined outside it.
  void Start(double delaySeconds) {
    std::thread finished;
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (paused_ > 0) return;  // the last run's stop starts it
      startAt_ = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                    std::chrono::duration<double>(std::max(delaySeconds, 0.0)));
      cancel_.store(false);
      if (running_) {
        again_ = true;  // it may be past its last look at the pending sizes
        wake_.notify_all();
        return;
      }
      finished = std::move(thread_);  // it has returned from Run: running_ is false
      running_ = true;
      kill_ = false;
      thread_ = std::thread([this] { Run(); });
    }
    if (finished.joinable()) finished.join();
  }

  // Lets a transform being measured run to its end (its wisdom is kept), then stops.
  void Cancel() {
    std::lock_guard<std::mutex> hold(lock_);
    cancel_.store(true);
    wake_.notify_all();
  }

  // Kills a measuring child at once and joins the thread, which then only reaps the child.
  void Stop() {
    std::thread running;
    {
      std::lock_guard<std::mutex> hold(lock_);
      cancel_.store(true);
      kill_ = true;
      if (now_.Child > 0) kill(now_.Child, SIGKILL);
      wake_.notify_all();
      running = std::move(thread_);
    }
    if (running.joinable()) running.join();
  }

  // A run goes on: Cancel, and no start until every run that paused the measurer has resumed it.
  void Pause() {
    std::lock_guard<std::mutex> hold(lock_);
    ++paused_;
    cancel_.store(true);
    wake_.notify_all();
  }

  // A run has stopped: once no run is left, the measurer starts after delaySeconds when sizes
  // wait to be measured.
  void Resume(double delaySeconds) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (paused_ > 0) --paused_;
      if (paused_ > 0 || (!AnyAhead() && PendingOrders().empty())) return;
    }
    Start(delaySeconds);
  }

  // An owner's new list of sizes to measure ahead; the measurer starts at once when it is not
  // empty and no run goes on.
  void Ahead(const void* owner, std::vector<dsp::FftSize> sizes) {
    bool start;
    {
      std::lock_guard<std::mutex> hold(lock_);
      auto it = std::find_if(ahead_.begin(), ahead_.end(), [owner](const AheadList& l) { return l.Owner == owner; });
      if (it == ahead_.end()) it = ahead_.insert(ahead_.end(), AheadList{owner, {}});
      it->Sizes = std::move(sizes);
      start = !it->Sizes.empty();
    }
    if (start) Start(0.0);
  }

  // The owner's list goes; with the last owner (no window on screen left) the measurer stops.
  void EndAhead(const void* owner) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      const auto it = std::find_if(ahead_.begin(), ahead_.end(), [owner](const AheadList& l) { return l.Owner == owner; });
      if (it == ahead_.end()) return;
      ahead_.erase(it);
      if (!ahead_.empty()) return;
    }
    Stop();
  }

  bool MeasuringAhead() {
    std::lock_guard<std::mutex> hold(lock_);
    return AnyAhead();
  }

  // Forgets every list (tests).
  void ForgetAhead() {
    std::lock_guard<std::mutex> hold(lock_);
    ahead_.clear();
  }

  bool Wait(double timeoutSeconds) {
    std::unique_lock<std::mutex> hold(lock_);
    return idle_.wait_for(hold, std::chrono::duration<double>(timeoutSeconds),
                          [this] { return !running_; });
  }

  BackgroundMeasurement Now() {
    std::lock_guard<std::mutex> hold(lock_);
    return now_;
  }

 private:
  using Clock = std::chrono::steady_clock;

  // The thread itself keeps its normal priority: it holds the planner lock for moments only,
  // and a thread of idle priority preempted there would make a plan wait for it on a busy
  // machine, as a stop would wait to join it.
  void Run() {
    for (;;) {
      if (MeasurePending() && !Killed()) Save();
      std::lock_guard<std::mutex> hold(lock_);
      if (!again_ || cancel_.load()) {
        running_ = false;
        again_ = false;
        idle_.notify_all();
        return;
      }
      again_ = false;
    }
  }

  // Waits for the start time, then measures the sizes asked for ahead and the pending ones until
  // none is left or a stop is asked for; true when some wisdom was gained (a single transform of
  // a size that a cancel cut short counts too). Run then saves it, unless the measurer is being
  // stopped: nothing may wait for a save then. The list of sizes ahead is read again before each
  // size, so a new list (a setting changed) takes over once the size being measured is done;
  // what they gained is saved before the pending sizes are measured.
  bool MeasurePending() {
    bool gained = false;
    std::vector<dsp::FftSize> tried;  // sizes ahead this call measured, or failed to
    auto measuredNow = [&](Outcome got) {
      gained = gained || got == Outcome::Measured || got == Outcome::Partly;
    };
    auto done = [](Outcome got) { return got == Outcome::Measured || got == Outcome::Had; };
    for (;;) {
      {
        std::unique_lock<std::mutex> hold(lock_);
        while (!cancel_.load() && Clock::now() < startAt_) wake_.wait_until(hold, startAt_);
        if (cancel_.load()) return gained;
      }
      dsp::FftSize size{};
      if (NextAhead(tried, &size)) {
        tried.push_back(size);
        const Outcome got = MeasureSizeApart(size);
        measuredNow(got);
        if (done(got)) DropAhead(size);
        continue;
      }
      // The sizes asked for ahead are saved before the pending ones, which may take minutes.
      if (gained && !PendingOrders().empty() && !Killed()) {
        Save();
        gained = false;
      }
      bool progressed = false;
      for (int order : PendingOrders()) {
        if (cancel_.load() || NextAhead(tried, &size)) break;
        const Outcome got = MeasureOrderApart(order);
        measuredNow(got);
        progressed = progressed || done(got);
      }
      if (!progressed && !NextAhead(tried, &size)) return gained;
    }
  }

  // The first size asked for ahead that this call has not tried yet.
  bool NextAhead(const std::vector<dsp::FftSize>& tried, dsp::FftSize* size) {
    std::lock_guard<std::mutex> hold(lock_);
    for (const AheadList& list : ahead_)
      for (const dsp::FftSize& s : list.Sizes) {
        if (std::find(tried.begin(), tried.end(), s) != tried.end()) continue;
        *size = s;
        return true;
      }
    return false;
  }

  // A size with its wisdom leaves every list.
  void DropAhead(const dsp::FftSize& size) {
    std::lock_guard<std::mutex> hold(lock_);
    for (AheadList& list : ahead_)
      list.Sizes.erase(std::remove(list.Sizes.begin(), list.Sizes.end(), size), list.Sizes.end());
  }

  // Under lock_.
  bool AnyAhead() const {
    return std::any_of(ahead_.begin(), ahead_.end(), [](const AheadList& l) { return !l.Sizes.empty(); });
  }

  bool Killed() {
    std::lock_guard<std::mutex> hold(lock_);
    return kill_;
  }

  // Had: every transform had wisdom already, nothing was measured.
  enum class Outcome { Measured, Had, Partly, Not };

  // MeasureOrder, each missing transform measured in a child process.
  Outcome MeasureOrderApart(int order) {
    const Outcome got = MeasureTransformsApart(order, kTransforms);
    if (got == Outcome::Measured || got == Outcome::Had) dsp::ClearPending(order);
    return got;
  }

  // Both directions of one size in its layout.
  Outcome MeasureSizeApart(const dsp::FftSize& size) {
    return size.Layout == dsp::FftLayout::InPlace ? MeasureTransformsApart(size.Order, kInPlace)
                                                  : MeasureTransformsApart(size.Order, kOutOfPlace);
  }

  template <std::size_t Count>
  Outcome MeasureTransformsApart(int order, const Transform (&transforms)[Count]) {
    if (!ValidOrder(order)) return Outcome::Not;
    const int n = 1 << order;
    PlanArrays a(n);
    if (!a.Valid()) return Outcome::Not;
    bool done = true, some = false;
    for (Transform t : transforms) {
      if (TryPlan(n, t, kFromWisdom, a)) continue;
      if (cancel_.load()) return some ? Outcome::Partly : Outcome::Not;
      const bool got = MeasureTransformApart(order, t, a);
      some = some || got;
      done = got && done;
    }
    if (!done) return some ? Outcome::Partly : Outcome::Not;
    return some ? Outcome::Measured : Outcome::Had;
  }

  // One transform measured by a child; true when its wisdom was imported. A child stuck on a lock
  // that another thread held at the fork is killed and the transform measured in a new one.
  bool MeasureTransformApart(int order, Transform t, PlanArrays& a) {
    for (int attempt = 0; attempt < kMeasureAttempts; ++attempt) {
      bool stuck = false;
      if (MeasureTransformOnce(order, t, a, &stuck)) return true;
      if (!stuck || cancel_.load()) return false;
      std::fprintf(stderr, "quellin: an FFT measuring child was stuck and is started again\n");
    }
    return false;
  }

  bool MeasureTransformOnce(int order, Transform t, PlanArrays& a, bool* stuck) {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return false;
    const pid_t parent = getpid();
    pid_t pid;
    {
      std::lock_guard<std::mutex> hold(FftPlannerLock());
      pid = fork();
      if (pid == 0) MeasureInChild(pipeFds[1], 1 << order, t, a, parent);
    }
    close(pipeFds[1]);
    if (pid < 0) {
      close(pipeFds[0]);
      return false;
    }
    {
      std::lock_guard<std::mutex> hold(lock_);
      now_ = {order, t.Forward, t.InPlace, pid};
      if (kill_) kill(pid, SIGKILL);  // a stop came before the child was known
    }
    // The child computes without a pause from its start until it writes its wisdom, so one that
    // sleeps and uses no processor time for several looks in a row waits for what will not come
    // (a lock held by a thread of the parent at the fork: allocators that do not prepare for a
    // fork). One waiting for a processor at idle priority is not asleep and is left alone.
    std::string text;
    char chunk[4096];
    StuckChildWatch watch(kStuckLooks);
    bool killed = false;
    for (;;) {
      pollfd readable{pipeFds[0], POLLIN, 0};
      const int ready = poll(&readable, 1, kLookMs);
      if (ready < 0 && errno == EINTR) continue;
      if (ready == 0) {
        if (!killed && watch.Look(ReadChildProgress(pid))) {
          kill(pid, SIGKILL);
          killed = *stuck = true;
        }
        continue;
      }
      const ssize_t r = read(pipeFds[0], chunk, sizeof chunk);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) break;
      text.append(chunk, static_cast<std::size_t>(r));
    }
    close(pipeFds[0]);
    int status = 0;
    pid_t reaped;
    do {
      reaped = waitpid(pid, &status, 0);
    } while (reaped < 0 && errno == EINTR);
    {
      std::lock_guard<std::mutex> hold(lock_);
      now_ = {};
    }
    // A child that was killed, or reaped by someone else, may have sent part of its wisdom:
    // FFTW refuses text that does not parse to its end, so only whole wisdom is taken.
    const bool exited = reaped == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (text.empty() || (reaped == pid && !exited)) return false;
    std::string why;
    std::lock_guard<std::mutex> hold(FftPlannerLock());
    return ImportText(text, &why);
  }

  static void Save() {
    std::string why;
    const std::string path = WisdomFilePath();
    if (!path.empty() && !SaveWisdom(path, &why))
      std::fprintf(stderr, "quellin: cannot save the FFT wisdom file %s: %s\n", path.c_str(),
                   why.c_str());
  }

  std::mutex lock_;
  std::condition_variable wake_, idle_;
  std::atomic<bool> cancel_{false};
  bool running_ = false;
  bool again_ = false;
  bool kill_ = false;          // Stop: kill the child, measure and save nothing more
  BackgroundMeasurement now_;  // its Child is set until the child is reaped
  // MeasureAhead's sizes still without wisdom, one list for each owner (a window on screen).
  struct AheadList {
    const void* Owner;
    std::vector<dsp::FftSize> Sizes;
  };
  std::vector<AheadList> ahead_;
  int paused_ = 0;  // runs going on
  Clock::time_point startAt_{};
  std::thread thread_;
};

Measurer& TheMeasurer() {
  static Measurer measurer;
  return measurer;
}

}  // namespace

std::string WisdomFilePath() {
  const std::string folder = UserFolder("XDG_CACHE_HOME", ".cache");
  return folder.empty() ? std::string() : folder + "/fftw-wisdom";
}

namespace {
// Keeps the FFT library loaded for the rest of the process, whatever unloads the plug-in. Its
// planner and wisdom live in the library's own memory, and the planner's lock hooks point into
// its threads library: unloaded with the plug-in, the one leaked its planner on every unload,
// and a host that uses the library itself would call hooks that are gone.
void KeepLoaded(const void* symbol) {
  Dl_info where{};
  if (dladdr(symbol, &where) == 0 || !where.dli_fname) return;
  // A reference that is never let go; RTLD_NOLOAD finds the library already loaded.
  dlopen(where.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}
}  // namespace

void LoadWisdom() {
  static std::once_flag once;
  std::call_once(once, [] {
    KeepLoaded(reinterpret_cast<const void*>(&fftw_execute));
    KeepLoaded(reinterpret_cast<const void*>(&fftw_make_planner_thread_safe));
    {
      std::lock_guard<std::mutex> hold(FftPlannerLock());
      fftw_make_planner_thread_safe();
    }
    // The system's wisdom is read here rather than by FFTW, so that its form is checked too; it
    // is not ours to set aside.
    std::string systemWhy;
    if (!ImportWisdomFile(kSystemWisdomFile, &systemWhy))
      std::fprintf(stderr, "quellin: ignoring the system's FFT wisdom file %s: %s\n", kSystemWisdomFile,
                   systemWhy.c_str());
    const std::string path = WisdomFilePath();
    std::string why;
    if (path.empty() || ImportWisdomFile(path, &why)) return;
    // A file is set aside, so that the next save writes a good one in its place (a later load
    // would only refuse it again) and the damaged one is still there to look at. Anything else
    // in its place (a folder, a link) is the user's, and stays.
    const std::string aside = path + kSetAsideSuffix;
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
      std::fprintf(stderr, "quellin: ignoring the FFT wisdom file %s: %s\n", path.c_str(), why.c_str());
    else if (std::rename(path.c_str(), aside.c_str()) == 0)
      std::fprintf(stderr, "quellin: the FFT wisdom file %s is %s: set aside as %s; plans are measured afresh\n",
                   path.c_str(), why.c_str(), aside.c_str());
    else
      std::fprintf(stderr, "quellin: ignoring the FFT wisdom file %s: %s (it cannot be set aside: %s)\n",
                   path.c_str(), why.c_str(), std::strerror(errno));
  });
}

bool ImportWisdomFile(const std::string& path, std::string* why) {
  std::string text, reason;
  bool missing = false;
  if (!ReadWisdomText(path, &text, &reason, &missing)) {
    if (missing) return true;
    if (why) *why = reason;
    return false;
  }
  std::lock_guard<std::mutex> hold(FftPlannerLock());
  if (!ImportText(text, &reason)) {
    if (why) *why = reason;
    return false;
  }
  return true;
}

bool ImportWisdomText(const std::string& text, std::string* why) {
  std::string reason;
  std::lock_guard<std::mutex> hold(FftPlannerLock());
  if (ImportText(text, &reason)) return true;
  if (why) *why = reason;
  return false;
}

bool SaveWisdom(const std::string& path, std::string* why) {
  auto fail = [why](const std::string& reason) {
    if (why) *why = reason;
    return false;
  };
  const std::string folder = Folder(path);
  if (!MakeFolders(folder)) return fail("cannot make the folder " + folder);
  // What another process saved meanwhile is kept: merged in before writing (a damaged file is
  // simply replaced).
  std::string text, ignored;
  bool missing = false;
  const bool haveFile = ReadWisdomText(path, &text, &ignored, &missing);
  std::string wisdom;
  {
    std::lock_guard<std::mutex> hold(FftPlannerLock());
    if (haveFile) ImportText(text, &ignored);
    char* exported = fftw_export_wisdom_to_string();
    if (!exported) return fail("no wisdom to write");
    wisdom = exported;
    fftw_free(exported);
  }
  std::string temp = path + ".XXXXXX";
  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return fail(std::string("cannot create a temporary file: ") + std::strerror(errno));
  fchmod(fd, 0644);
  const bool written = WriteAll(fd, wisdom.data(), wisdom.size()) && fsync(fd) == 0;
  const int err = errno;
  if (close(fd) != 0 || !written) {
    unlink(temp.c_str());
    return fail(std::string("cannot write: ") + std::strerror(written ? errno : err));
  }
  if (rename(temp.c_str(), path.c_str()) != 0) {
    const int renameErr = errno;
    unlink(temp.c_str());
    return fail(std::string("cannot replace the file: ") + std::strerror(renameErr));
  }
  return true;
}

void ForgetWisdom() {
  dsp::ReleaseParkedPlans();
  {
    std::lock_guard<std::mutex> hold(FftPlannerLock());
    fftw_forget_wisdom();
  }
  dsp::ClearAllPending();
  TheMeasurer().ForgetAhead();
}

bool HasMeasuredWisdom(int order) {
  if (!ValidOrder(order)) return false;
  const int n = 1 << order;
  PlanArrays a(n);
  if (!a.Valid()) return false;
  for (Transform t : kTransforms)
    if (!TryPlan(n, t, kFromWisdom, a)) return false;
  return true;
}

bool MeasureOrder(int order, const std::atomic<bool>* cancel) {
  if (!ValidOrder(order)) return false;
  const int n = 1 << order;
  PlanArrays a(n);
  if (!a.Valid()) return false;
  bool done = true;
  for (Transform t : kTransforms) {
    if (TryPlan(n, t, kFromWisdom, a)) continue;
    if (cancel && cancel->load()) return false;
    done = TryPlan(n, t, FFTW_MEASURE, a) && done;
  }
  if (done) dsp::ClearPending(order);
  return done;
}

double MeasureWeight(int order) {
  return ValidOrder(order) ? std::ldexp(static_cast<double>(order), order) : 0.0;
}

void StartBackgroundMeasuring(double delaySeconds) { TheMeasurer().Start(delaySeconds); }
void CancelBackgroundMeasuring() { TheMeasurer().Cancel(); }
void StopBackgroundMeasuring() { TheMeasurer().Stop(); }
bool WaitBackgroundMeasuring(double timeoutSeconds) { return TheMeasurer().Wait(timeoutSeconds); }
BackgroundMeasurement BackgroundMeasuringNow() { return TheMeasurer().Now(); }
void PauseBackgroundMeasuring() { TheMeasurer().Pause(); }
void ResumeBackgroundMeasuring(double delaySeconds) { TheMeasurer().Resume(delaySeconds); }
void MeasureAhead(const void* owner, std::vector<dsp::FftSize> sizes) {
  TheMeasurer().Ahead(owner, std::move(sizes));
}
void EndMeasuringAhead(const void* owner) { TheMeasurer().EndAhead(owner); }
bool MeasuringAhead() { return TheMeasurer().MeasuringAhead(); }

}  // namespace sys
