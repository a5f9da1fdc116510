#include "system/ChildProgress.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace sys {

ChildProgress ReadChildProgress(pid_t pid) {
  ChildProgress p;
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  std::FILE* f = std::fopen(path, "re");
  if (!f) return p;
  char buf[1024];
  const size_t got = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  buf[got] = '\0';
  // The command name is in parentheses and may hold spaces or parentheses itself: the fields
  // after it start behind the last ')'.
  const char* rest = std::strrchr(buf, ')');
  if (!rest) return p;
  char state = 0;
  unsigned long long utime = 0, stime = 0;
  // Fields 3 (state) to 15 (stime); 4 to 13 are skipped.
  if (std::sscanf(rest + 1, " %c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &state, &utime,
                  &stime) != 3)
    return p;
  if (state == 'Z' || state == 'X') return p;
  p.Known = true;
  p.Sleeping = state == 'S';
  p.CpuTicks = utime + stime;
  return p;
}

bool StuckChildWatch::Look(const ChildProgress& now) {
  if (!now.Known) return false;  // gone: its end is read elsewhere
  const bool progressed = !seen_ || now.CpuTicks != lastTicks_;
  seen_ = true;
  lastTicks_ = now.CpuTicks;
  if (!now.Sleeping || progressed) {
    idleLooks_ = 0;
    return false;
  }
  return ++idleLooks_ >= stuckLooks_;
}

}  // namespace sys
