// The plug-in's own window in Debian's jalv GTK host, under a virtual X server and on a JACK
// server of the test's own wired to the simulated room: the window shows inside jalv's, a run
// started by jalv's play control advances the page's progress bar and jalv's progress port, a
// click on another page during the run leaves the Identification page in place, and the saved
// responses match the room.
#include "JackServer.h"
#include "JalvRun.h"
#include "VirtualServer.h"
#include "XServerState.h"

#include "JackClient.h"

#include <X11/extensions/XTest.h>
// Xlib's Status macro would rename the process runner's field of that name.
#undef Status
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace quellin;

constexpr int kPeriod = 256;
constexpr float kInitialSilence = 4.0f;  // seconds: the test wires the room while it plays

// The first mapped window of the plug-in window's size anywhere under `w`, and its root position.
Window FindWindowOfSize(::Display* d, Window w, int width, int height, int* rootX, int* rootY) {
  for (Window c : ChildrenOf(d, w)) {
    XWindowAttributes wa;
    if (XGetWindowAttributes(d, c, &wa) && wa.map_state == IsViewable && wa.width == width && wa.height == height) {
      Window child;
      XTranslateCoordinates(d, c, DefaultRootWindow(d), 0, 0, rootX, rootY, &child);
      return c;
    }
    if (Window found = FindWindowOfSize(d, c, width, height, rootX, rootY)) return found;
  }
  return 0;
}

using hosttest::WaitFor;

// The last value jalv printed for a control output ("progress = 42.000000").
double LastPrinted(const std::string& log, const std::string& symbol) {
  const std::string key = symbol + " = ";
  const size_t at = log.rfind(key);
  return at == std::string::npos ? -1.0 : std::atof(log.c_str() + at + key.size());
}

TEST(X11Jack, JalvGtkShowsTheWindowDuringARunOfTheRoom) {
  if (!hosttest::OnPath("jackd") || !hosttest::OnPath("jalv.gtk3")) GTEST_SKIP() << "jackd or jalv.gtk3 is not installed";
#ifdef QUELLIN_SANITIZER_BUILD
  // A sanitizer build's bundle needs the sanitizer's runtime preloaded into jalv, and jalv's GTK
  // host then hangs at its start inside GTK's own set-up (even for --help); the window is checked
  // under the sanitizers in a host of our own (lv2.X11Ui).
  GTEST_SKIP() << "jalv's GTK host does not start with a sanitizer's runtime preloaded";
#endif
  VirtualServer server("800x600x24");
  if (server.Name().empty()) GTEST_SKIP() << "no virtual X server could be started";
  lv2test::ScratchFolder scratch((fs::temp_directory_path() / ("quellin_lv2_jalvgtk_" + std::to_string(getpid()))).string());
  const std::string results = scratch.Path + "/results", stateDir = scratch.Path + "/state";
  for (const std::string& d : {results, stateDir}) fs::create_directories(d);
  // jalv's GTK host takes Play only at its start: the run's initial silence leaves the test the
  // time to wire the room before the sweep plays.
  ASSERT_TRUE(lv2test::SaveRunState(scratch.Path, stateDir, results, kPeriod, kInitialSilence));

  // In real time where the machine allows it, as a user's server runs.
  hosttest::JackServer jack(kPeriod, hosttest::CanRunRealTime());
  ASSERT_TRUE(jack.Jackd.Started());
  ASSERT_EQ(hosttest::Run({"jack_wait", "-w", "-t", "10"}, 15.0, jack.Env).Status, 0) << jack.Jackd.Log();
  hosttest::Background room({QUELLIN_HOST_BIN, "room", "--jack", "--server", jack.Name, "--wait", "10"},
                            jack.Logs + "-room", jack.Env);
  ASSERT_TRUE(hosttest::RoomReady(room, 30.0)) << room.Log() << jack.Jackd.Log();
  std::vector<std::string> env = jack.Env;
  env.push_back("LV2_PATH=" QUELLIN_LV2_DIR);
  env.push_back("DISPLAY=" + server.Name());
#ifdef QUELLIN_SANITIZER_RUNTIME
  // As for the console host: the checks are the plug-in's, not jalv's own at its exit.
  env.push_back("LD_PRELOAD=" QUELLIN_SANITIZER_RUNTIME);
  env.push_back("ASAN_OPTIONS=detect_leaks=0");
#endif
  ::Display* user = XOpenDisplay(server.Name().c_str());
  ASSERT_NE(user, nullptr);

  // jalv's GTK host takes Play only at its start, so a run is one start of the host. A run whose
  // room was wired only after its initial silence had passed, or during which the server had
  // xruns (a busy machine gives them to an idle host too), is made again with a new start of the
  // host, as a user on a shared machine would, up to four runs; the run judged is one with
  // neither.
  std::string published;
  double db = 0.0;
  bool judged = false;
  for (int run = 1; run <= 4 && !judged; ++run) {
    std::error_code ec;
    if (!published.empty()) fs::remove_all(published, ec);
    const auto started = std::chrono::steady_clock::now();
    hosttest::Background jalv({"jalv.gtk3", "--jack-name", "quellin-lv2", "-x", "-l", stateDir, "-c", "play=1",
                               "--print-controls", lv2test::Uri},
                              jack.Logs + "-jalvgtk", env);
    ASSERT_TRUE(jalv.Started());

    hostdrivers::JackClient watch;
    std::string error;
    ASSERT_TRUE(lv2test::WireRoom(watch, jack.Name, &error)) << error << jalv.Log();
    const double wiredAfter = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const int64_t xrunsBefore = watch.Xruns().Read(false).Count;

    // The window inside jalv's, on the Identification page (its progress bar spans the page).
    int x = 0, y = 0;
    Window win = 0;
    ASSERT_TRUE(WaitFor(20, [&] { return (win = FindWindowOfSize(user, DefaultRootWindow(user), 602, 470, &x, &y)) != 0; }))
        << jalv.Log();
    // The bar fills from the left in the run's blue as the recording goes on.
    auto barBlue = [&] {
      const unsigned long p = PixelAt(user, win, 12, 426);
      return (p & 0xFF) > 0xC0 && ((p >> 16) & 0xFF) < 0x40;
    };
    ASSERT_TRUE(WaitFor(20, barBlue)) << std::hex << PixelAt(user, win, 12, 426) << std::dec << jalv.Log();

    // A click on "Calibration" during the run: the page stays.
    XTestFakeMotionEvent(user, -1, x + 43, y + 9, 0);
    XTestFakeButtonEvent(user, 1, True, 0);
    XTestFakeButtonEvent(user, 1, False, 0);
    XSync(user, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(barBlue()) << "the page changed during a run";

    // The run ends with its files; jalv printed the progress all along.
    ASSERT_TRUE(WaitFor(60, [&] { return !(published = lv2test::PublishedRun(results)).empty() || !jalv.Running(); }));
    ASSERT_FALSE(published.empty()) << jalv.Log() << room.Log();
    EXPECT_TRUE(WaitFor(5, [&] { return LastPrinted(jalv.Log(), "progress") == 100.0; })) << jalv.Log();
    const int64_t xruns = watch.Xruns().Read(false).Count - xrunsBefore;
    std::string problem;
    db = lv2test::RoomErrorDb(published, kPeriod, &problem);
    ASSERT_TRUE(problem.empty()) << problem;
    std::printf("run %d: room wired %.1f s after the host's start, %lld xruns, %.1f dB against the room\n", run,
                wiredAfter, static_cast<long long>(xruns), db);
    judged = xruns == 0 && wiredAfter < kInitialSilence - 0.5;
    watch.Close();
    EXPECT_TRUE(jalv.Running()) << jalv.Log();
  }
  ASSERT_TRUE(judged) << "no run had its room wired in time and no xrun";
  std::printf("jalv.gtk3 with the window on JACK: %.1f dB against the room\n", db);
  EXPECT_LT(db, -100.0);
  XCloseDisplay(user);
}

}  // namespace
