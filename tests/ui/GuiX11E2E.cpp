// quellin-host gui under a virtual X server, driven through the server by XTest as a user's
// mouse would: the "Identification" tab, Play, the progress bar advancing and the impulse
// response drawn on the graph, the files saved; a calibration run whose meter and scope move.
#include <gtest/gtest.h>

// The test's own helpers first: the X headers define macros (Status, None) they would clash with.
#include "RunProcess.h"
#include "VirtualServer.h"

namespace {
// A finished process's exit status: Xlib, included below, takes the field's name for a macro.
int ExitStatus(const hosttest::Outcome& o) { return o.Status; }
}  // namespace

#include "XKeyboard.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

// A client of the virtual server that finds the programs' windows, reads their pixels and
// clicks into them.
// Windows of the programs come and go while the test looks at them: a request on one that just
// went away is not an error of the test.
int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

class Screen {
 public:
  explicit Screen(const std::string& display) : Dpy(XOpenDisplay(display.c_str())) {
    XSetErrorHandler(&IgnoreXErrors);
  }
  ~Screen() {
    if (Dpy) XCloseDisplay(Dpy);
  }
  bool Open() const { return Dpy != nullptr; }

  // The top-level window on screen (mapped) with that title, or 0. A window that exists but is
  // not mapped yet, or no longer, would not get the clicks and keys sent to it.
  Window Find(const char* title) {
    Window found = 0;
    ForEachShown([&](Window w, const std::string& name) {
      if (!found && name == title) found = w;
    });
    return found;
  }

  // The titles of the top-level windows on screen, for a failure's message.
  std::string Titles() {
    std::string titles;
    ForEachShown([&](Window, const std::string& name) { titles += (titles.empty() ? "\"" : ", \"") + name + "\""; });
    return titles.empty() ? "(none)" : titles;
  }

  // True when the keyboard input goes to the window: the program moves it into a window when
  // it handles a click there, which on a busy machine comes a while after the click was sent.
  bool HasFocus(Window w) {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(Dpy, &focus, &revert);
    return focus == w;
  }

  // The colour at a point of the window as 0xRRGGBB.
  unsigned long Pixel(Window w, int x, int y) {
    XImage* image = XGetImage(Dpy, w, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return 0xDEADBEEF;
    const unsigned long p = XGetPixel(image, 0, 0) & 0xFFFFFF;
    XDestroyImage(image);
    return p;
  }

  // Counts pixels of a rectangle for which the test holds.
  int Count(Window w, int x, int y, int width, int height, const std::function<bool(unsigned long)>& test) {
    XImage* image = XGetImage(Dpy, w, x, y, width, height, AllPlanes, ZPixmap);
    if (!image) return -1;
    int n = 0;
    for (int j = 0; j < height; ++j)
      for (int i = 0; i < width; ++i) n += test(XGetPixel(image, i, j) & 0xFFFFFF);
    XDestroyImage(image);
    return n;
  }

  void Key(KeySym ks, KeySym modifier = 0) {
    const KeyCode held = modifier ? XKeysymToKeycode(Dpy, modifier) : 0;
    if (held) XTestFakeKeyEvent(Dpy, held, True, 0);
    const KeyCode code = XKeysymToKeycode(Dpy, ks);
    XTestFakeKeyEvent(Dpy, code, True, 0);
    XTestFakeKeyEvent(Dpy, code, False, 0);
    if (held) XTestFakeKeyEvent(Dpy, held, False, 0);
    // Keys of the same millisecond read as the keyboard's own repeat: a person types slower. The
    // server stamps an event's time when it handles it, so the pause starts once it has (a busy
    // server would otherwise stamp a doubled letter's two presses alike, and one is dropped).
    XSync(Dpy, False);

    std::this_thread::sleep_for(std::chrono::milliseconds(3));
  }
  // Replaces the text of the one-line field with the keyboard focus and presses Enter.
  void Retype(const std::string& text) {
    Key(XK_a, XK_Control_L);  // select all: what is typed replaces it
    xkeys::Type(Dpy, text.c_str());
    Key(XK_Return);
  }

  // What a window manager or a tool such as xdotool does: the server's keyboard focus given to a
  // window, or a window destroyed from outside its program.
  void Focus(Window w) {
    XSetInputFocus(Dpy, w, RevertToParent, CurrentTime);
    XSync(Dpy, False);
  }
  void Destroy(Window w) {
    XDestroyWindow(Dpy, w);
    XSync(Dpy, False);
  }

  // The pointer moved to a point of the window (as the buttons are).
  void Hover(Window w, int x, int y) {
    int sx = 0, sy = 0;
    Window child = 0;
    XTranslateCoordinates(Dpy, w, DefaultRootWindow(Dpy), x, y, &sx, &sy, &child);
    XTestFakeMotionEvent(Dpy, -1, sx, sy, 0);
    XSync(Dpy, False);
  }
  // A drag with the left button from (x0, y0) to (x1, y1) of the window, in a few steps.
  void Drag(Window w, int x0, int y0, int x1, int y1) {
    Hover(w, x0, y0);
    XTestFakeButtonEvent(Dpy, 1, True, 0);
    for (int k = 1; k <= 4; ++k) {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      Hover(w, x0 + (x1 - x0) * k / 4, y0 + (y1 - y0) * k / 4);
    }
    XTestFakeButtonEvent(Dpy, 1, False, 0);
    XSync(Dpy, False);
  }
  void Click(Window w, int x, int y) {
    Hover(w, x, y);
    XTestFakeButtonEvent(Dpy, 1, True, 0);
    XTestFakeButtonEvent(Dpy, 1, False, 0);
    XSync(Dpy, False);
  }

 private:
  template <typename F>
  void ForEachShown(F&& each) {
    Window root = DefaultRootWindow(Dpy), parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(Dpy, root, &root, &parent, &children, &count)) return;
    for (unsigned i = 0; i < count; ++i) {
      XWindowAttributes a;
      char* name = nullptr;
      if (!XGetWindowAttributes(Dpy, children[i], &a) || a.map_state != IsViewable) continue;
      if (XFetchName(Dpy, children[i], &name) && name) {
        each(children[i], std::string(name));
        XFree(name);
      }
    }
    if (children) XFree(children);
  }

  Display* Dpy;
};

using hosttest::WaitFor;

bool Red(unsigned long p) { return ((p >> 16) & 0xFF) > 0xC0 && ((p >> 8) & 0xFF) < 0x60 && (p & 0xFF) < 0x60; }

constexpr unsigned long kBar = 0x0BA3F4;  // the progress bar (Windows colour value 0xF4A30B)
constexpr int kPage = 20;                 // pages start below the tab control

class GuiX11 : public ::testing::Test {
 protected:
  void Start(const std::vector<std::string>& extra) {
    ASSERT_FALSE(Server.Name().empty()) << "no virtual X server";
    std::vector<std::string> args = {QUELLIN_HOST_BIN, "gui", "--display", Server.Name()};
    args.insert(args.end(), extra.begin(), extra.end());
    Pid = hosttest::Spawn(args, Out, Err);
    ASSERT_GT(Pid, 0);
    ASSERT_TRUE(X.Open());
    // Clicks are sent once both windows are on screen and the host has the plug-in (its first
    // notification, the mode it sets, is printed then); the program handles them in order when it
    // gets to them.
    ASSERT_TRUE(WaitFor(60, [&] { return (Host = X.Find("quellin-host")) && (Plugin = X.Find("Quellin")); }))
        << Seen();
    ASSERT_TRUE(WaitFor(60, [&] { return hosttest::ReadText(Out).find("parameter 2 Mode = ") != std::string::npos; }))
        << Seen();
  }
  // Types a name into the dialog once it is on screen and checks that it closes.
  ::testing::AssertionResult Answer(const char* title, const std::string& name) {
    Window dialog = 0;
    if (!WaitFor(60, [&] { return (dialog = X.Find(title)) != 0; }))
      return ::testing::AssertionFailure() << "no \"" << title << "\" dialog on screen after 60 s";
    // A dialog that opens takes the server's keyboard focus, without a click into it.
    if (!WaitFor(30, [&] { return X.HasFocus(dialog); }))
      return ::testing::AssertionFailure() << "the \"" << title << "\" dialog did not take the keyboard when it opened";
    X.Click(dialog, 200, 215);  // the "File name:" field
    if (!WaitFor(30, [&] { return X.HasFocus(dialog); }))
      return ::testing::AssertionFailure() << "the \"" << title << "\" dialog did not take the keyboard after 30 s";
    X.Retype(name);
    if (!WaitFor(30, [&] { return X.Find(title) == 0; }))
      return ::testing::AssertionFailure() << "the \"" << title << "\" dialog stayed open after " << name
                                           << " and Enter were typed";
    return ::testing::AssertionSuccess();
  }
  // What the test sees, for a failure's message: the windows on screen and what the host printed.
  std::string Seen() {
    return "\nwindows on screen: " + X.Titles() + "\nhost's output:\n" + hosttest::ReadText(Out) +
           "host's errors:\n" + hosttest::ReadText(Err);
  }
  void TearDown() override {
    if (Pid > 0) {
      kill(Pid, SIGTERM);
      bool timedOut = false;
      hosttest::WaitFor(Pid, 10, &timedOut);
    }
    std::error_code ec;
    fs::remove_all(Folder, ec);
    fs::remove(Out, ec);
    fs::remove(Err, ec);
  }

  VirtualServer Server{"1280x1024x24"};
  Screen X{Server.Name()};
  pid_t Pid = -1;
  Window Host = 0, Plugin = 0;
  const std::string Tag = std::to_string(getpid());
  const std::string Folder = (fs::temp_directory_path() / ("quellin_gui_x11_" + Tag)).string();
  const std::string Out = Folder + ".out", Err = Folder + ".err";
};

// A measurement through the windows: the tab and Play clicked through the server, the bar
// advancing during the run, the response on the graph once it is done, and the session folder
// written; the notifications printed as "parameter <id> <name> = <value>".
TEST_F(GuiX11, MeasurementThroughTheWindowsX11) {
  Start({"--out", Folder, "--replace"});
  X.Click(Plugin, 40, 9);    // "Calibration" first, then back: a real page change each way
  X.Click(Plugin, 130, 9);   // "Identification"
  X.Click(Host, 650, 23);    // Play
  EXPECT_TRUE(WaitFor(30, [&] { return X.Pixel(Plugin, 12, kPage + 405) == kBar; })) << "the bar never moved";
  ASSERT_TRUE(WaitFor(60, [&] {
    return hosttest::ReadText(Out).find("parameter 23 Identification State: Done = on") != std::string::npos;
  })) << Seen();
  // The last refresh of the graph and the bar come with the page's timer.
  EXPECT_TRUE(WaitFor(30, [&] { return X.Pixel(Plugin, 530, kPage + 405) == kBar; })) << "the bar never filled";
  EXPECT_TRUE(WaitFor(30, [&] { return X.Count(Plugin, 60, kPage + 30, 430, 160, Red) > 50; }))
      << "no response on the graph";
  // The host publishes the run's folder once it has checked it.
  ASSERT_TRUE(WaitFor(30, [&] { return hosttest::ReadText(Out).find("results in " + Folder) != std::string::npos; }))
      << Seen();
  EXPECT_TRUE(fs::exists(Folder + "/info.ses"));
  EXPECT_TRUE(fs::exists(Folder + "/IR.f64") || fs::exists(Folder + "/IR_ch0.f64"));
  EXPECT_NE(std::string::npos, hosttest::ReadText(Out).find("parameter 2 Mode = Real Time Identification (1)"));
}

// A calibration run: the first input's meter fills and the scope shows the tone.
TEST_F(GuiX11, CalibrationMetersAndScopeMoveX11) {
  Start({});
  X.Click(Plugin, 40, 9);  // "Calibration"
  const int meterX = 10 + 12, meterY = kPage + 285 + 90;
  const unsigned long before = X.Pixel(Plugin, meterX, meterY);
  X.Click(Host, 650, 23);  // Play
  EXPECT_TRUE(WaitFor(10, [&] { return X.Pixel(Plugin, meterX, meterY) != before; })) << "the meter never moved";
  EXPECT_TRUE(WaitFor(10, [&] { return X.Count(Plugin, 60, kPage + 30, 430, 160, Red) > 50; })) << "no trace";
  X.Click(Host, 650, 23);  // Stop
}

// A gain typed into the first input's strip on the "Calibration" page: the plug-in tells the host,
// and the host prints the gain in dB as the parameter table says the value is kept (a double per
// input channel), not the half of it that fits a 4-byte integer.
TEST_F(GuiX11, CalibrationGainChangePrintedInDbX11) {
  Start({});
  X.Click(Plugin, 40, 9);  // "Calibration"
  ASSERT_TRUE(WaitFor(30, [&] {
    return hosttest::ReadText(Out).find("parameter 2 Mode = Calibration (0)") != std::string::npos;
  })) << Seen();
  const int gainX = 10 + 30, gainY = kPage + 285 + 121;  // the strip's gain box
  ASSERT_TRUE(WaitFor(30, [&] {
    X.Click(Plugin, gainX, gainY);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    X.Retype("4.5");
    return WaitFor(2, [&] { return hosttest::ReadText(Out).find("parameter 4 ") != std::string::npos; });
  })) << Seen();
  EXPECT_NE(std::string::npos, hosttest::ReadText(Out).find("parameter 4 Input Gain [dB] = 4.5\n")) << Seen();
}

// The folders inside --out DIR that runs published (named by date and time), sorted.
std::vector<std::string> RunFolders(const std::string& dir) {
  std::vector<std::string> found;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) found.push_back(entry.path().filename().string());
  std::sort(found.begin(), found.end());
  return found;
}

// `gui --play --quit-when-done` ends with the status measure gives for the same run and puts each
// run where measure's rule says: an --out that cannot take a run is refused with 2 before any
// run; each finished run gets a folder of its own inside --out (a second run never mixes into the
// first's); with --replace --out itself holds the last run; a muted stimulus is kept but fails
// with 1. The project of --project is read at the start and written back at the close.
TEST_F(GuiX11, QuitWhenDoneFollowsMeasuresRulesX11) {
  ASSERT_FALSE(Server.Name().empty()) << "no virtual X server";
  fs::create_directories(Folder);
  const std::string file = Folder + "/a-file", dir = Folder + "/runs", replaced = Folder + "/replaced";
  const std::string project = Folder + "/gui.qhp";
  { std::ofstream(file) << "x"; }
  auto gui = [&](std::vector<std::string> extra) {
    std::vector<std::string> args = {QUELLIN_HOST_BIN, "gui", "--display", Server.Name(), "--play", "--quit-when-done",
                                     "--ir-length", "1024", "--sweep-length", "4096", "--sweep-reps", "1",
                                     "--initial-silence", "0.05"};
    args.insert(args.end(), extra.begin(), extra.end());
    return hosttest::Run(args, 120.0);
  };
  for (const std::string& out : {file, std::string("/dev/null/x")}) {
    const auto o = gui({"--out", out});
    EXPECT_EQ(2, ExitStatus(o)) << out << "\n" << o.Out << o.Err;
    EXPECT_EQ(std::string::npos, o.Out.find("Identification State: Done = on")) << "a run happened for " << out;
  }
  auto first = gui({"--out", dir, "--project", project, "--ir-length", "2048"});
  ASSERT_EQ(0, ExitStatus(first)) << first.Out << first.Err;
  ASSERT_TRUE(fs::exists(project)) << "the project was not written at the close";
  // The second run takes its IR length from the project.
  std::vector<std::string> args = {QUELLIN_HOST_BIN, "gui", "--display", Server.Name(), "--play", "--quit-when-done",
                                   "--project", project, "--out", dir};
  auto second = hosttest::Run(args, 120.0);
  ASSERT_EQ(0, ExitStatus(second)) << second.Out << second.Err;
  const std::vector<std::string> runs = RunFolders(dir);
  ASSERT_EQ(2u, runs.size()) << "each run in a folder of its own";
  for (const auto& run : runs) {
    EXPECT_TRUE(fs::exists(dir + "/" + run + "/info.ses")) << run;
    EXPECT_EQ(2048 * 8, static_cast<int>(fs::file_size(dir + "/" + run + "/IR.f64"))) << run;
  }
  EXPECT_NE(std::string::npos, second.Out.find("results in " + dir + "/" + runs[1])) << second.Out;

  for (int i = 0; i < 2; ++i) {
    const auto o = gui({"--out", replaced, "--replace"});
    ASSERT_EQ(0, ExitStatus(o)) << o.Out << o.Err;
  }
  EXPECT_TRUE(fs::exists(replaced + "/info.ses"));
  EXPECT_EQ(1024 * 8, static_cast<int>(fs::file_size(replaced + "/IR.f64")));

  const auto muted = gui({"--out", Folder + "/muted", "--output-gain", "-23.5"});
  EXPECT_EQ(1, ExitStatus(muted)) << muted.Out << muted.Err;
  EXPECT_NE(std::string::npos, muted.Err.find("the stimulus was muted")) << muted.Err;
  EXPECT_EQ(1u, RunFolders(Folder + "/muted").size()) << "the muted run's session is kept";
}

// The window system follows the server's keyboard focus between the two top-level windows: with
// the plug-in's window focused by the server after a click in the host's window, the space bar
// goes to the plug-in (no run starts); with the host's window focused by the server, without a
// click inside it, the space bar starts a run.
TEST_F(GuiX11, KeysFollowTheServersFocusX11) {
  Start({"--out", Folder, "--replace"});
  X.Click(Plugin, 130, 9);  // "Identification"
  ASSERT_TRUE(WaitFor(30, [&] {
    return hosttest::ReadText(Out).find("parameter 2 Mode = Real Time Identification (1)") != std::string::npos;
  })) << Seen();
  X.Click(Host, 300, 400);  // inside the host's window, away from its buttons
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  X.Focus(Plugin);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  X.Key(XK_space);
  EXPECT_FALSE(WaitFor(2, [&] { return X.Pixel(Plugin, 12, kPage + 405) == kBar; }))
      << "a key typed into the plug-in's window reached the host's";
  X.Focus(Host);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  X.Key(XK_space);
  EXPECT_TRUE(WaitFor(30, [&] { return X.Pixel(Plugin, 12, kPage + 405) == kBar; })) << "the space bar started no run"
                                                                                         << Seen();
}

// The plug-in's window destroyed from outside during a run (as a window manager's close may do
// it): the process lives on, the run is saved, and the host's "Plug-in window" button shows the
// window again.
TEST_F(GuiX11, WindowDestroyedFromOutsideDuringARunX11) {
  Start({"--out", Folder, "--replace"});
  X.Click(Plugin, 130, 9);  // "Identification"
  X.Click(Host, 650, 23);   // Play
  ASSERT_TRUE(WaitFor(30, [&] { return X.Pixel(Plugin, 12, kPage + 405) == kBar; })) << "no run" << Seen();
  X.Destroy(Plugin);
  ASSERT_TRUE(WaitFor(60, [&] { return hosttest::ReadText(Out).find("results in " + Folder) != std::string::npos; }))
      << Seen();
  int status = 0;
  EXPECT_NE(Pid, waitpid(Pid, &status, WNOHANG)) << "the host ended" << Seen();
  EXPECT_TRUE(fs::exists(Folder + "/info.ses"));
  EXPECT_TRUE(WaitFor(30, [&] {
    X.Click(Host, 755, 23);  // "Plug-in window"
    return X.Find("Quellin") != 0;
  })) << "the plug-in's window did not come back" << Seen();
}

// "Input Channel" picked in its list on the "Identification" page through the server: the host
// is told once per change.
TEST_F(GuiX11, InputChannelIsNotifiedOncePerChangeX11) {
  Start({});
  X.Click(Plugin, 130, 9);  // "Identification"
  ASSERT_TRUE(WaitFor(30, [&] {
    return hosttest::ReadText(Out).find("parameter 2 Mode = Real Time Identification (1)") != std::string::npos;
  })) << Seen();
  auto count = [&](const std::string& line) {
    const std::string out = hosttest::ReadText(Out);
    int n = 0;
    for (size_t at = out.find(line); at != std::string::npos; at = out.find(line, at + 1)) ++n;
    return n;
  };
  X.Click(Plugin, 90, kPage + 247);  // the "Input Channel" box opens its list
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  X.Click(Plugin, 90, kPage + 255 + 13 * 2 + 6);  // its third row, "3"
  ASSERT_TRUE(WaitFor(30, [&] { return count("parameter 3 Input Channel = 3\n") > 0; })) << Seen();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(1, count("parameter 3 Input Channel = 3\n")) << Seen();
}

// Clicks on Play from the moment the host's window shows, while the host is still making the
// plug-in and its window: they find nothing to start, and the host goes on to run normally.
TEST_F(GuiX11, PlayClickedWhileThePlugInIsMadeX11) {
  ASSERT_FALSE(Server.Name().empty()) << "no virtual X server";
  Pid = hosttest::Spawn({QUELLIN_HOST_BIN, "gui", "--display", Server.Name()}, Out, Err);
  ASSERT_GT(Pid, 0);
  ASSERT_TRUE(X.Open());
  ASSERT_TRUE(WaitFor(60, [&] { return (Host = X.Find("quellin-host")) != 0; })) << Seen();
  // Until the plug-in's window shows; the host handles those clicks while it makes the plug-in.
  int clicks = 0, status = 0;
  bool ended = false;
  ASSERT_TRUE(WaitFor(60, [&] {
    X.Click(Host, 650, 23);
    ++clicks;
    ended = waitpid(Pid, &status, WNOHANG) == Pid;
    return ended || X.Find("Quellin") != 0;
  })) << Seen();
  EXPECT_TRUE(ended || WaitFor(60, [&] {
    ended = waitpid(Pid, &status, WNOHANG) == Pid;
    return ended || hosttest::ReadText(Out).find("parameter 2 Mode = ") != std::string::npos;
  })) << Seen();
  EXPECT_FALSE(ended) << "the host ended (status " << status << ") after " << clicks << " clicks" << Seen();
  if (ended) Pid = -1;
}

// Without --out the plug-in's own dialogs ask, on screen: the measurement is saved through its
// "Save Impulse Response" and "Save Session" dialogs operated by the mouse and keyboard, and the
// offline page loads that session through its dialog, computes it and saves the result.
TEST_F(GuiX11, SavedThroughTheDialogsThenEvaluatedOfflineX11) {
  const std::string folder = (fs::temp_directory_path() / ("quellin_gui_X11_" + Tag)).string();
  fs::create_directories(folder);
  struct Remove {
    std::string Path;
    ~Remove() {
      std::error_code ec;
      fs::remove_all(Path, ec);
    }
  } remove{folder};
  Start({});
  X.Click(Plugin, 130, 9);  // "Identification"
  X.Click(Host, 650, 23);   // Play
  ASSERT_TRUE(Answer("Save Impulse Response", folder + "/IR_run.f64")) << Seen();
  ASSERT_TRUE(Answer("Save Session", folder + "/Session_1.ses")) << Seen();
  ASSERT_TRUE(WaitFor(60, [&] {
    return hosttest::ReadText(Out).find("parameter 23 Identification State: Done = on") != std::string::npos;
  })) << Seen();
  EXPECT_TRUE(fs::exists(folder + "/IR_run.f64"));
  ASSERT_TRUE(fs::exists(folder + "/Session_1.ses"));

  // The host stops the stream itself once the run is done; then the page can change.
  ASSERT_TRUE(WaitFor(20, [&] {
    X.Click(Plugin, 210, 9);  // "Offline"
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return hosttest::ReadText(Out).find("parameter 2 Mode = Offline") != std::string::npos;
  })) << Seen();
  // A click on a caption that opens a dialog, again while the program is too busy to have seen it.
  auto open = [&](int x, int y, const char* title) {
    for (int attempt = 0; attempt < 5; ++attempt) {
      X.Click(Plugin, x, y);
      if (WaitFor(5, [&] { return X.Find(title) != 0; })) return true;
    }
    return false;
  };
  ASSERT_TRUE(open(38, kPage + 385, "Load Session")) << Seen();  // "Load Session"
  ASSERT_TRUE(Answer("Load Session", folder + "/Session_1.ses")) << Seen();
  ASSERT_TRUE(open(38, kPage + 365, "Set Path IR")) << Seen();  // "Set path IR" (Autosave is on)
  ASSERT_TRUE(Answer("Set Path IR", folder + "/IR_offline.f64")) << Seen();
  X.Click(Plugin, 520, kPage + 332);  // the start button
  EXPECT_TRUE(WaitFor(60, [&] { return fs::exists(folder + "/IR_offline.f64"); })) << Seen();
  EXPECT_TRUE(WaitFor(30, [&] { return X.Count(Plugin, 60, kPage + 30, 430, 160, Red) > 50; }))
      << "no response on the graph" << Seen();
}

// A room of a known reverberation time measured through the windows, then read as a user does:
// a drag over the Identification page's graph zooms it to the first milliseconds and the pointer
// over the direct sound brings up the readout with its marker; the dB box turns the response
// into its level; the Analysis tab shows the analysis, and its Export writes the table, whose
// T30 of every octave band lies within 3 % of the room's.
TEST_F(GuiX11, AnalysisOfAKnownRoomX11) {
  // The settings the README names for a 1.5 s room.
  const double T = 1.5;
  fs::create_directories(Folder);
  Start({"--room-decay", "1.5", "--sweep-length", "131072", "--sweep-reps", "2", "--ir-length", "65536"});
  X.Click(Plugin, 40, 9);   // "Calibration" first, then back: a real page change
  X.Click(Plugin, 130, 9);  // "Identification"
  X.Click(Host, 650, 23);   // Play
  ASSERT_TRUE(Answer("Save Impulse Response", Folder + "/IR.f64")) << Seen();
  ASSERT_TRUE(Answer("Save Session", Folder + "/Session.ses")) << Seen();
  ASSERT_TRUE(WaitFor(90, [&] {
    return hosttest::ReadText(Out).find("parameter 23 Identification State: Done = on") != std::string::npos;
  })) << Seen();
  ASSERT_TRUE(WaitFor(30, [&] { return X.Count(Plugin, 60, kPage + 30, 430, 160, Red) > 50; })) << "no response";

  // The plot spans x 61 .. 490 of the window for 0 .. 1365 ms: a flat drag over its first
  // 4 pixels shows about the first 13 ms, where the direct sound is a lone spike.
  const int top = kPage + 8 + 1 + 27, height = 144;
  // The column of the curve's highest pixel, the direct sound's spike, and that pixel's row.
  auto tallest = [&](int* row) {
    int column = -1;
    *row = top + height;
    for (int x = 61; x < 490; ++x) {
      const int lit = X.Count(Plugin, x, top, 1, *row - top, Red);
      if (lit <= 0) continue;
      for (int y = top; y < *row; ++y)
        if (Red(X.Pixel(Plugin, x, y))) {
          *row = y, column = x;
          break;
        }
    }
    return column;
  };
  int spikeTop = 0;
  const int before = tallest(&spikeTop);
  ASSERT_GE(before, 61);
  ASSERT_LT(before, 64) << "the direct sound lies in the first milliseconds of 1365";
  X.Drag(Plugin, 61, top + 100, 65, top + 100);
  // Zoomed, the direct sound moves well into the plot.
  int spike = -1;
  ASSERT_TRUE(WaitFor(20, [&] { return (spike = tallest(&spikeTop)) > 80; })) << "the spike stayed at " << spike;
  X.Hover(Plugin, spike, spikeTop + 1);
  auto readoutBox = [&] {
    return X.Count(Plugin, 380, top + 4, 106, 14, [](unsigned long p) {
      const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
      return r == g && g == b && r > 0x30 && r < 0x50;  // the box's grey over the dark plot
    });
  };
  EXPECT_TRUE(WaitFor(20, [&] { return readoutBox() > 200; })) << "no readout box";
  const auto blue = [](unsigned long p) { return (p & 0xFF) > 0xC0 && ((p >> 16) & 0xFF) < 0x60; };
  EXPECT_GT(X.Count(Plugin, spike - 8, spikeTop - 8, 17, 17, blue), 4) << "no marker at the spike";

  // The dB box: the y labels change from the response's units to 0, -50, -100.
  X.Hover(Plugin, 300, kPage + 300);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto white = [](unsigned long p) { return ((p >> 16) & 0xFF) > 0x90 && ((p >> 8) & 0xFF) > 0x90 && (p & 0xFF) > 0x90; };
  const int labels = X.Count(Plugin, 9, top - 6, 52, height + 12, white);
  X.Click(Plugin, 555, kPage + 221);
  EXPECT_TRUE(WaitFor(20, [&] { return X.Count(Plugin, 9, top - 6, 52, height + 12, white) != labels; }))
      << "no dB scale: " << labels << " white pixels";

  // The Analysis tab (once the host has stopped the stream, which it does itself after the run),
  // then Export into a file named through its dialog.
  ASSERT_TRUE(WaitFor(60, [&] {
    X.Click(Plugin, 268, 9);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    X.Click(Plugin, 513, kPage + 409);  // "Export"
    return WaitFor(3, [&] { return X.Find("Export Analysis") != 0; });
  })) << Seen();
  const std::string csv = Folder + "/room.csv";
  ASSERT_TRUE(Answer("Export Analysis", csv)) << Seen();
  ASSERT_TRUE(WaitFor(60, [&] { return fs::exists(csv) && fs::exists(Folder + "/room.json"); })) << Seen();
  std::ifstream in(csv);
  std::string line, errors;
  std::getline(in, line);
  EXPECT_EQ(line.rfind("channel,band_hz,t30_s,", 0), 0u);
  int checked = 0;
  while (std::getline(in, line)) {
    const size_t a = line.find(','), b = line.find(',', a + 1), c = line.find(',', b + 1);
    if (a == std::string::npos || c == std::string::npos) continue;
    const std::string band = line.substr(a + 1, b - a - 1);
    if (band == "full") continue;
    const double t30 = std::stod(line.substr(b + 1, c - b - 1));
    EXPECT_NEAR(t30, T, 0.03 * T) << band;
    errors += " " + band + " " + std::to_string(100.0 * (t30 / T - 1.0)) + "%";
    ++checked;
  }
  EXPECT_EQ(checked, 10);  // 31.5 Hz to 16 kHz
  std::printf("T30 error per octave band:%s\n", errors.c_str());
}

}  // namespace
