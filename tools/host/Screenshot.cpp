// `quellin-host screenshot`: the plug-in window rendered on the headless backend with one page
// selected, written as a PNG; with --after-run after a run on the built-in room in that page's
// mode, so that meters, progress and results show.
#include "Commands.h"
#include "HostRuntime.h"
#include "OfflinePage.h"
#include "Options.h"
#include "WindowHost.h"

#include "platform/FileDialog.h"
#include "platform/Headless.h"
#include "platform/Platform.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

namespace quellin::host {

namespace {

namespace fs = std::filesystem;

struct ScreenshotOptions {
  bool Help = false;
  int Page = -1;
  bool AfterRun = false;
  std::string File;
  std::string Plugin;
  // Mouse gestures on the window before the picture, in its client pixels and in the order
  // given: left clicks, drags with the left button (zoom rectangles on a graph), and then the
  // pointer left resting at a point. A click is a drag that ends where it starts.
  std::vector<std::array<int, 4>> Gestures;
  bool Pointer = false;
  int PointerX = 0, PointerY = 0;
};

// "A,B,..." as `count` integers.
std::vector<int> ParseInts(const std::string& option, const std::string& text, size_t count) {
  std::vector<int> out;
  size_t start = 0;
  while (out.size() < count) {
    const size_t comma = text.find(',', start);
    out.push_back(ParseInt(option, text.substr(start, comma == std::string::npos ? std::string::npos : comma - start),
                           -100000, 100000));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (out.size() != count || text.find(',', start) != std::string::npos)
    throw UsageError(option + " needs " + std::to_string(count) + " numbers separated by commas");
  return out;
}

ScreenshotOptions ParseScreenshot(int argc, char** argv) {
  ScreenshotOptions o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw UsageError(a + " needs a value");
      return argv[++i];
    };
    if (a == "--help" || a == "-h") o.Help = true;
    else if (a == "--page") o.Page = ParseInt(a, value(), 0, 3);
    else if (a == "--after-run") o.AfterRun = true;
    else if (a == "--plugin") o.Plugin = value();
    else if (a == "--drag") {
      const std::vector<int> v = ParseInts(a, value(), 4);
      o.Gestures.push_back({v[0], v[1], v[2], v[3]});
    } else if (a == "--click") {
      const std::vector<int> v = ParseInts(a, value(), 2);
      o.Gestures.push_back({v[0], v[1], v[0], v[1]});
    } else if (a == "--pointer") {
      const std::vector<int> v = ParseInts(a, value(), 2);
      o.Pointer = true, o.PointerX = v[0], o.PointerY = v[1];
    }
    else if (!a.empty() && a[0] == '-') throw UsageError("unknown option " + a);
    else if (o.File.empty()) o.File = a;
    else throw UsageError("more than one file given: " + a);
  }
  if (!o.Help && o.Page < 0) throw UsageError("--page 0|1|2|3 is required");
  if (!o.Help && o.File.empty()) throw UsageError("no PNG file given");
  return o;
}

const char* ScreenshotHelp() {
  return "usage: quellin-host screenshot --page 0|1|2|3 [--after-run] [--click X,Y]...\n"
         "           [--drag X0,Y0,X1,Y1]... [--pointer X,Y] [--plugin LIB] FILE.png\n"
         "       quellin-host screenshot --gallery FILE.png\n"
         "\n"
         "Renders the plug-in window on the headless backend with that page selected (0\n"
         "calibration, 1 identification, 2 offline, 3 analysis) and writes its client area as\n"
         "a PNG.\n"
         "With --after-run the picture is taken after a run on the built-in room in the page's\n"
         "mode: a pure-tone calibration (taken while it plays), a measurement, or the offline\n"
         "page after loading that measurement's session and computing it, or the analysis of\n"
         "that measurement's responses once it is computed.\n"
         "Then, in the order given, --click clicks at X,Y (window pixels) and --drag drags with\n"
         "the left button from X0,Y0 to X1,Y1 (a zoom rectangle on a graph); --pointer leaves\n"
         "the pointer at X,Y, where a graph shows the readout of the curve point under it.\n"
         "With --gallery it renders every widget of the toolkit in each of its states instead.\n";
}

// Pumps the window thread on real time for `ms`, or until `until` holds.
template <class Until>
void PumpFor(int ms, Until until) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end && !until()) {
    PumpWindowThread();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  PumpWindowThread();
}

// The pages' timers poll the run every 120 ms.
constexpr int64_t kPageTimerMs = 120;

// Pumps the window thread until every timer that falls due within one tick of the pages' timers
// has run and nothing is pending: the pages then show what their timers make of the state as it
// stands now. Returns as soon as the last of those timers has run.
void PumpUntilPagesTicked() {
  PumpWindowThread();
  const int64_t until = plat::headless::Clock() + kPageTimerMs;
  for (int64_t due; (due = plat::headless::NextDue()) >= 0 && due <= until;) {
    while (plat::headless::Clock() < due) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    PumpWindowThread();
  }
}

// Whether a shown window under w (w included) has a text that starts with `prefix`.
bool ShowsTextStarting(plat::Wnd w, const std::string& prefix) {
  char text[256] = {};
  plat::GetWindowText(w, text, sizeof text);
  if (plat::IsVisible(w) && std::string(text).rfind(prefix, 0) == 0) return true;
  plat::Wnd children[256];
  const int n = std::min(plat::GetChildren(w, children, 256), 256);
  for (int i = 0; i < n; ++i)
    if (ShowsTextStarting(children[i], prefix)) return true;
  return false;
}

// A click on tab `index` of the window's tab strip, as the user makes it.
void ClickTab(plat::Wnd top, int index) {
  plat::Wnd children[64];
  const int n = std::min(plat::GetChildren(top, children, 64), 64);
  for (int i = 0; i < n; ++i) {
    if (std::string(plat::GetClassName(children[i])) != plat::TabControlClass) continue;
    plat::Rect r{};
    if (!plat::SendMessage(children[i], plat::MsgTabGetItemRect, index, reinterpret_cast<intptr_t>(&r)))
      throw Failure("the plug-in window has no tab " + std::to_string(index));
    plat::headless::Click(children[i], (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    PumpWindowThread();
    return;
  }
  throw Failure("the plug-in window has no tab strip");
}

// A click at a point of the current page, as the user makes it.
void ClickPage(plat::Wnd top, int x, int y) { plat::headless::Click(top, x, y + 20); }

// A measurement whose results the plug-in saves itself, without dialogs, into `folder`: the
// page's "Autosave" box checked, and the two paths set through its "Set path" buttons.
void MeasureIntoFolder(WindowHost& host, plat::ScriptedFileDialogs& user, const std::string& folder) {
  const MeasureOptions loopback;
  hostlib::Instance& p = host.Plugin();
  const plat::Wnd top = plat::FromValue(host.Window());
  p.SetInt(ParamMode, 1);
  ClickPage(top, 536, 365);  // "Autosave"
  // The buttons answer once a run is on, and the run's save takes the paths when the run ends:
  // the run gets its audio only once both are set (an unpaced run can end within milliseconds).
  host.StartRun(loopback, false, true);
  const size_t seen = user.Seen().size();
  user.Push(plat::ScriptedAnswer::Confirmed(folder + "/ir.f64"));
  ClickPage(top, 38, 365);
  user.Push(plat::ScriptedAnswer::Confirmed(folder + "/session.ses"));
  ClickPage(top, 38, 385);
  PumpWindowThread();
  if (user.Seen().size() != seen + 2 || user.Pending() != 0)
    throw Failure("the identification page did not open its two \"Set path\" dialogs");
  host.Release();
  PumpFor(60000, [&] { return host.Done(); });
  if (!host.Done()) throw Failure("the measurement did not finish");
  // The last progress and response reach the page through its timer.
  PumpUntilPagesTicked();
}

int Screenshot(const ScreenshotOptions& o) {
  const WindowThreadScope windowThread("");
  auto user = std::make_shared<plat::ScriptedFileDialogs>();
  const DialogProviderScope dialogs(user);

  // The pictures' runs: the loopback through the built-in room, as `measure` runs it by default.
  const MeasureOptions loopback;
  WindowHost host(o.Plugin, OpenHostStream(loopback), 0);
  hostlib::Instance& p = host.Plugin();
  const plat::Wnd top = plat::FromValue(host.Window());

  const fs::path scratch = fs::temp_directory_path() / ("quellin-screenshot-" + std::to_string(getpid()));
  struct ScratchGuard {
    fs::path Path;
    ~ScratchGuard() {
      std::error_code ec;
      fs::remove_all(Path, ec);
    }
  } scratchGuard{scratch};

  const bool analysis = o.Page == 3;
  const int page = analysis ? 1 : o.Page;  // the Analysis page views the Identification page's run
  if (o.AfterRun) {
    fs::create_directories(scratch);
    if (page == 0) {
      p.SetInt(ParamMode, 0);
      p.SetInt(ParamCalibrationSignal, 2);
      host.StartRun(loopback, true);
      PumpFor(700, [] { return false; });
    } else {
      MeasureIntoFolder(host, *user, scratch.string());
      host.StopRun();
      if (page == 2) {
        OfflinePageUser page(host, *user);
        page.Show();
        if (!page.Load((scratch / "session.ses").string())) throw Failure("the offline page did not load the session");
        // With autosave the page's "Set path IR" only sets where the computation saves.
        page.SetIrPath((scratch / "ir_offline.f64").string());
        page.Start();
      }
    }
  } else {
    p.SetInt(ParamMode, page);
  }
  PumpWindowThread();
  if (analysis) {
    ClickTab(top, 3);
    PumpFor(60000, [&] { return !ShowsTextStarting(top, "Analysing"); });
    if (ShowsTextStarting(top, "Analysing")) throw Failure("the analysis did not finish");
  }
  for (const auto& d : o.Gestures) {
    PumpFor(plat::DoubleClickMs + 50, [] { return false; });  // apart from any earlier click
    plat::headless::MouseMove(top, d[0], d[1]);
    plat::headless::MouseDown(top, d[0], d[1]);
    plat::headless::MouseMove(top, (d[0] + d[2]) / 2, (d[1] + d[3]) / 2, plat::KeyFlagLButton);
    plat::headless::MouseMove(top, d[2], d[3], plat::KeyFlagLButton);
    plat::headless::MouseUp(top, d[2], d[3]);
  }
  if (o.Pointer) plat::headless::MouseMove(top, o.PointerX, o.PointerY);
  PumpWindowThread();
  if (!plat::headless::Screenshot(top, o.File.c_str())) throw Failure("cannot write " + o.File);
  host.StopRun();
  std::printf("quellin-host screenshot: page %d%s written to %s\n", o.Page,
              o.AfterRun ? " after a run" : "", o.File.c_str());
  return 0;
}

}  // namespace

int RunScreenshot(int argc, char** argv) {
  if (argc >= 2 && std::string(argv[1]) == "--gallery") return RunScreenshotGallery(argc, argv);
  return RunCommand("screenshot", argc, argv, ParseScreenshot, ScreenshotHelp(), Screenshot);
}

}  // namespace quellin::host
