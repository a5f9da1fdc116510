// Measured FFT plans without waiting for them: the process's FFTW wisdom, the one planner lock,
// and the measuring of missing sizes off every time-critical thread.
//
// A plan asks first for a measured plan from wisdom only and falls back to an estimated one
// (FftPlan). Wisdom comes from the system's file and from a per-user cache file, read once per
// process; sizes that got the fallback are measured later, one transform at a time, by the
// host's `plan` command or by a background thread that starts a while after a run has stopped
// (measuring in child processes of idle priority), and the cache file is then replaced
// atomically. A plug-in whose window is on screen has the sizes its settings need measured ahead
// by the same thread, from the moment the window opens: the user takes longer to press Play.
// A damaged, foreign or unreadable cache file is set aside with one line on standard error, and
// the sizes are measured afresh; no file can stop the process.
//
// Every planner call here takes dsp::FftPlannerLock(), as the plans themselves do.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <string>
#include <vector>

#include "dsp/Fft.h"

namespace sys {

// $XDG_CACHE_HOME/quellin/fftw-wisdom, else $HOME/.cache/quellin/fftw-wisdom; empty when neither
// names an absolute folder.
std::string WisdomFilePath();

// Imports the system's wisdom and the cache file, once per process (later calls do nothing).
// Also makes FFTW's own planner take a lock, for other FFTW users of the process. A cache file
// that cannot be imported is renamed with kSetAsideSuffix (one line on standard error), so that
// the next save writes a good one in its place; a folder or link in its place is only ignored.
void LoadWisdom();
constexpr const char* kSetAsideSuffix = ".damaged";

// Imports one wisdom file. A missing file is no error (returns true, nothing imported). A file
// that is not a regular file, is empty, too large, unreadable, damaged (its form is checked
// before FFTW reads it: FFTW's reader stops the process on some damaged values) or not wisdom
// of this FFTW build is refused: returns false with the reason in *why; the wisdom in memory is
// left as it was.
bool ImportWisdomFile(const std::string& path, std::string* why);

// Imports wisdom text (a cache file's contents) under the planner lock, with the same checks as
// ImportWisdomFile; false with the reason in *why.
bool ImportWisdomText(const std::string& text, std::string* why);

// Writes the process's wisdom, merged with what the file holds now, to path: into a temporary
// file of the same folder (made if missing), then renamed over it, so a reader never sees a
// torn file. Returns false with the reason in *why.
bool SaveWisdom(const std::string& path, std::string* why);

// Forgets all wisdom and every size waiting to be measured (tests and benchmarks).
void ForgetWisdom();

// True when every transform of length 2^order has measured wisdom: forward and inverse, out of
// place and in place.
bool HasMeasuredWisdom(int order);

// Measures the transforms of length 2^order (forward and inverse, out of place and in place; each
// one skipped when it has wisdom already), taking the planner lock for one transform at a time.
// `cancel` is checked before each; returns true when all have measured wisdom afterwards.
bool MeasureOrder(int order, const std::atomic<bool>* cancel = nullptr);

// The relative cost of measuring 2^order, for progress bars: n log2 n.
double MeasureWeight(int order);

// The background measurer: after delaySeconds, measures every pending order on a thread of its
// own, each transform in a child process of idle priority, and saves the cache file. It holds the
// planner lock only to fork a child and to import the child's wisdom, so a plan made meanwhile
// never waits for a measurement. Starting it again while it runs only moves its start on; while a
// run has it paused (PauseBackgroundMeasuring) a start does nothing.
void StartBackgroundMeasuring(double delaySeconds);
// Asks it to stop before its next transform; returns at once. A transform being measured runs to
// its end in its child, and its wisdom is imported.
void CancelBackgroundMeasuring();
// Kills a measuring child and joins the thread: returns at once (before the code the thread runs
// may be unloaded), leaving no child process.
void StopBackgroundMeasuring();
// The transform the background measurer's child measures now (Child 0: none).
struct BackgroundMeasurement {
  int Order = -1;
  bool Forward = false;
  bool InPlace = false;
  pid_t Child = 0;
};
BackgroundMeasurement BackgroundMeasuringNow();
// Waits until it has nothing left to do or timeoutSeconds have passed; true when idle.
bool WaitBackgroundMeasuring(double timeoutSeconds);

// A run pauses the background measurer (a transform being measured ends in its child, and the
// measurer starts again only once every run that paused it has resumed it); the resume starts it
// after delaySeconds when sizes wait to be measured.
void PauseBackgroundMeasuring();
void ResumeBackgroundMeasuring(double delaySeconds);

// The transforms the coming run of `owner` (a plug-in whose window is on screen) will plan, each
// size both directions in its own layout, to be measured ahead by the background measurer:
// before the pending orders, and at once unless a run goes on. The list replaces the owner's
// list before; a size leaves every list once it has measured wisdom. EndMeasuringAhead drops the
// owner's list (its window closed, or it is destroyed); with the last owner gone the measurer
// stops as StopBackgroundMeasuring does, so that no thread of a window outlives it.
void MeasureAhead(const void* owner, std::vector<dsp::FftSize> sizes);
void EndMeasuringAhead(const void* owner);
// True while sizes given to MeasureAhead still wait to be measured.
bool MeasuringAhead();

// The delay after a stopped run before the plug-in measures in the background.
constexpr double kBackgroundMeasureDelay = 10.0;

}  // namespace sys
