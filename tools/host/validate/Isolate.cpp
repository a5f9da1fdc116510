// Runs one check in a child process, so that a plug-in that crashes or hangs fails that check's
// row instead of taking the whole validation (and its table) down. The child sends its rows and
// its real-time tally back through a pipe when it is done.
#include "Checks.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
// Forks, runs the check in the child against an empty result table, and rebuilds the child's rows
// in the parent's table. The message is a flat string of 8-byte numbers and length-prefixed texts,
// so the parent must read the fields in exactly the order the child wrote them. The parent drains
// the pipe until it closes or time runs out, then reaps the child, and only then parses. A bad
// exit, a timeout or a short message adds a failing row of its own.
extern "C" void __lsan_do_leak_check();
#endif

namespace validate {

namespace {

// Written in the machine's own byte order, which suffices because both ends are the same program.
void PutNumber(std::string& out, uint64_t v) { out.append(reinterpret_cast<const char*>(&v), sizeof v); }
void PutText(std::string& out, const std::string& s) {
  PutNumber(out, s.size());
  out += s;
}

// Ok never returns to true once a read has run past the end, so a caller can read several fields
// and test it afterwards. It refers to the string without copying, so the string must outlive it.
struct Reader {
  const std::string& In;
  size_t At = 0;
  bool Ok = true;
  uint64_t Number() {
    uint64_t v = 0;
    if (At + sizeof v > In.size()) {
      Ok = false;
      return 0;
    }
    std::memcpy(&v, In.data() + At, sizeof v);
    At += sizeof v;
    return v;
  }
  std::string Text() {
    const uint64_t n = Number();
    // Comparing with the bytes left avoids the overflow that At + n could have with a huge length.
    if (!Ok || n > In.size() - At) {
      Ok = false;
      return {};
    }
    std::string s = In.substr(At, n);
    At += n;
    return s;
  }
};

// A pipe may take only part of the data at a time, so this goes on from where the last write
// stopped.
bool WriteAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

void RunIsolated(Context& ctx, const std::string& group, void (*check)(Context&),
                 double timeoutSeconds) {
  // Text still buffered at the fork would be copied into the child and printed twice.
  std::fflush(stdout);
  std::fflush(stderr);
  int fds[2];
  if (pipe(fds) != 0) {
    // With no pipe or no child process the check still runs, but in this process and without the
    // time limit.
    check(ctx);
    return;
  }
  const pid_t child = fork();
  if (child < 0) {
    close(fds[0]);
    close(fds[1]);
    check(ctx);
    return;
  }
  if (child == 0) {
    close(fds[0]);
    Results rows;
    Context& c = ctx;
    c.Out = &rows;
    // Starting from zero keeps counts the parent already holds from being added to it a second
    // time.
    c.RealTime = RealTimeTally{};
    check(c);
    CollectRealTime(c.RealTime);
    std::string data;
    const auto& all = rows.All();
    PutNumber(data, all.size());
    for (const auto& r : all) {
      PutText(data, r->Group);
      PutText(data, r->Name);
      PutNumber(data, r->Count);
      PutNumber(data, r->Failures);
      PutText(data, r->Note);
      PutNumber(data, r->Details.size());
      for (const auto& d : r->Details) PutText(data, d);
    }
    PutNumber(data, c.RealTime.Calls);
    for (uint64_t n : c.RealTime.PerFunction) PutNumber(data, n);
    const bool sent = WriteAll(fds[1], data);
    close(fds[1]);
    std::fflush(stdout);
#if defined(__SANITIZE_ADDRESS__)
    __lsan_do_leak_check();  // ends the child with a report when the check leaked
#endif
    // Skips the exit handlers and static destructors inherited from the parent; it does not flush
    // stdio either, hence the flush above.
    _exit(sent ? 0 : 3);
  }

  // While the parent held its own write end, read would never report the end of the data.
  close(fds[1]);
  std::string data;
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  bool timedOut = false;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now()).count();
    if (left <= 0) {
      timedOut = true;
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    // Waits at most a second at a time, and the deadline is checked again on each round.
    const int r = poll(&p, 1, static_cast<int>(left > 1000 ? 1000 : left));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) continue;
    char buf[65536];
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    data.append(buf, static_cast<size_t>(n));
  }
  close(fds[0]);
  // Must come before waitpid, which would otherwise block on a hung child.
  if (timedOut) kill(child, SIGKILL);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }

  Reader in{data};
  const uint64_t rows = in.Number();
  for (uint64_t i = 0; in.Ok && i < rows; ++i) {
    std::string g = in.Text();
    std::string name = in.Text();
    Row& r = ctx.Out->Add(g, name);
    r.Count = in.Number();
    r.Failures = in.Number();
    r.Note = in.Text();
    const uint64_t details = in.Number();
    for (uint64_t d = 0; in.Ok && d < details; ++d) r.Details.push_back(in.Text());
  }
  RealTimeTally tally;
  tally.Calls = in.Number();
  for (uint64_t& n : tally.PerFunction) n = in.Number();
  // A tally cut short is dropped whole rather than merged in part.
  if (in.Ok) AddRealTime(ctx.RealTime, tally);

  const bool clean = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!clean || !in.Ok || timedOut) {
    Row& r = ctx.Out->Add(group, "the check ran to its end");
    r.Count = 1;
    std::string why;
    // Tested first because a child stopped for time also shows up as killed by a signal.
    if (timedOut) why = "no end after " + std::to_string(static_cast<int>(timeoutSeconds)) + " s, stopped";
    else if (WIFSIGNALED(status)) why = std::string("the process died: ") + strsignal(WTERMSIG(status));
    else if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
      why = "the process ended with status " + std::to_string(WEXITSTATUS(status)) +
            " (a sanitizer report is above)";
    else why = "its results did not arrive";
    Results::Fail(r, why);
  }
}

}  // namespace validate
