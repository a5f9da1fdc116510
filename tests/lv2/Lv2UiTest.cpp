// The plug-in's own window as the bundle's X11 interface, in a host of our own under a virtual X
// server: the window opens inside the host's window at the size it reports, a click on a tab
// reaches the host's port through the write function, a port the host changes shows in the page,
// a file dialog leaves the host's idle calls returning and its caller goes on with the choice,
// closing a window with its dialog open ends the dialog, two instances keep their windows apart,
// opening, closing and reopening a window while a run goes on leaves nothing behind, and the
// window's Play / Stop button starts and stops a run through the host's play port.
#include <gtest/gtest.h>

#include "Lv2Host.h"
#include "VirtualServer.h"
#include "XKeyboard.h"
#include "XServerState.h"

#include <X11/extensions/XTest.h>
#include <cairo.h>
#include <dlfcn.h>
#include <lv2/data-access/data-access.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <thread>

namespace {

using lv2test::Instance;
using lv2test::World;

// The interface of one instance as a host opens it: its parent window, the features, the write
// function that sets the host's port (unless the host gives none), and idle().
class UiHost {
 public:
  UiHost(const LV2UI_Descriptor* ui, Instance& plugin, Window parent, bool giveWrite = true) : Plugin(plugin) {
    Data.data_access = lilv_instance_get_descriptor(plugin.Lilv())->extension_data;
    Resize = {this, [](LV2UI_Feature_Handle h, int w, int hgt) {
                auto* self = static_cast<UiHost*>(h);
                self->Width = w;
                self->Height = hgt;
                return 0;
              }};
    FeatureList = {{LV2_UI__parent, reinterpret_cast<void*>(parent)},
                   {LV2_INSTANCE_ACCESS_URI, lilv_instance_get_handle(plugin.Lilv())},
                   {LV2_DATA_ACCESS_URI, &Data},
                   {LV2_UI__resize, &Resize},
                   {LV2_URID__map, &lv2test::UridMap::Get().MapFeature}};
    for (auto& f : FeatureList) Features.push_back(&f);
    Features.push_back(nullptr);
    Ui = ui;
    Handle = ui->instantiate(ui, lv2test::Uri, QUELLIN_LV2_DIR "/quellin.lv2/", giveWrite ? &Write : nullptr, this, &Widget, Features.data());
    if (Handle) IdleIf = static_cast<const LV2UI_Idle_Interface*>(ui->extension_data(LV2_UI__idleInterface));
  }
  ~UiHost() {
    if (Handle) Ui->cleanup(Handle);
  }
  UiHost(const UiHost&) = delete;
  UiHost& operator=(const UiHost&) = delete;

  bool Open() const { return Handle && IdleIf; }
  Window Native() const { return static_cast<Window>(reinterpret_cast<uintptr_t>(Widget)); }
  void Idle() { IdleIf->idle(Handle); }

  Instance& Plugin;
  int Width = 0, Height = 0;
  std::vector<std::pair<uint32_t, float>> Writes;

 private:
  static void Write(LV2UI_Controller c, uint32_t port, uint32_t size, uint32_t protocol, const void* buffer) {
    auto* self = static_cast<UiHost*>(c);
    if (protocol != 0 || size != sizeof(float)) return;
    float v;
    std::memcpy(&v, buffer, sizeof v);
    self->Writes.emplace_back(port, v);
    // As a host does: the port takes the value for the next run().
    self->Plugin.SetPort(port, v);
  }

  const LV2UI_Descriptor* Ui = nullptr;
  LV2UI_Handle Handle = nullptr;
  LV2UI_Widget Widget = nullptr;
  const LV2UI_Idle_Interface* IdleIf = nullptr;
  LV2_Extension_Data_Feature Data{};
  LV2UI_Resize Resize{};
  std::vector<LV2_Feature> FeatureList;
  std::vector<const LV2_Feature*> Features;
};

// The host's window: a top-level window with one inner window per plug-in window.
struct HostWindows {
  ::Display* d = nullptr;
  Window top = 0, sockets[2] = {};
  explicit HostWindows(const std::string& display) {
    d = XOpenDisplay(display.c_str());
    if (!d) return;
    top = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 620, 960, 0, 0, 0x202020);
    for (int i = 0; i < 2; ++i) {
      sockets[i] = XCreateSimpleWindow(d, top, 0, 480 * i, 602, 470, 0, 0, 0x101010);
      XMapWindow(d, sockets[i]);
    }
    XMapWindow(d, top);
    XSync(d, False);
  }
  ~HostWindows() {
    if (d) XCloseDisplay(d);
  }
  // The pointer moved through the server to a point of the host's top-level window.
  void Hover(int x, int y) {
    XTestFakeMotionEvent(d, -1, x, y, 0);
    XSync(d, False);
  }
  // A click through the server at a point of the host's top-level window.
  void Click(int x, int y) {
    XTestFakeMotionEvent(d, -1, x, y, 0);
    XTestFakeButtonEvent(d, 1, True, 0);
    XTestFakeButtonEvent(d, 1, False, 0);
    XSync(d, False);
  }
};

// Runs the host for up to `seconds`: blocks of run() for every plug-in, idle() for every open
// window, until `done` holds.
template <typename F>
bool RunHost(std::vector<Instance*> plugins, std::vector<UiHost*> uis, double seconds, F done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    for (Instance* p : plugins) p->Run(256);
    for (UiHost* u : uis) u->Idle();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// The pixels of a rectangle of a window, row by row (empty when it cannot be read).
std::vector<unsigned long> Grab(::Display* d, Window w, int x, int y, int width, int height) {
  std::vector<unsigned long> px;
  if (XImage* img = XGetImage(d, w, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap)) {
    for (int j = 0; j < height; ++j)
      for (int i = 0; i < width; ++i) px.push_back(XGetPixel(img, i, j) & 0xFFFFFF);
    XDestroyImage(img);
  }
  return px;
}

// The window's pixels as a PNG, to look at when a check of them fails.
void SaveWindow(::Display* d, Window w, const char* path) {
  XWindowAttributes wa;
  if (!XGetWindowAttributes(d, w, &wa)) return;
  XImage* img = XGetImage(d, w, 0, 0, static_cast<unsigned>(wa.width), static_cast<unsigned>(wa.height), AllPlanes, ZPixmap);
  if (!img) return;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, wa.width, wa.height);
  unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < wa.height; ++y)
    for (int x = 0; x < wa.width; ++x)
      reinterpret_cast<uint32_t*>(data + y * stride)[x] = static_cast<uint32_t>(XGetPixel(img, x, y) & 0xFFFFFF);
  cairo_surface_mark_dirty(s);
  cairo_surface_write_to_png(s, path);
  cairo_surface_destroy(s);
  XDestroyImage(img);
}

const LV2UI_Descriptor* LoadUi() {
  void* lib = dlopen(QUELLIN_LV2_DIR "/quellin.lv2/quellin_lv2.so", RTLD_NOW | RTLD_LOCAL);
  if (!lib) return nullptr;
  auto entry = reinterpret_cast<LV2UI_DescriptorFunction>(dlsym(lib, "lv2ui_descriptor"));
  return entry ? entry(0) : nullptr;
}

// The window's background (the first palette colour) as the server holds it.
constexpr unsigned long kBackground = 0x848485;

// The Play / Stop button at the right end of the tab row: its middle, and its rectangle.
constexpr int kPlayX = 602 - 2 - 32, kPlayY = 9;
constexpr int kButtonLeft = 602 - 2 - 64, kButtonTop = 1, kButtonWidth = 64, kButtonHeight = 16;
// A row of the Identification page's progress bar.
constexpr int kBarLeft = 8, kBarRight = 543, kBarY = 426;

// With QUELLIN_UI_PICTURES=DIR, the whole screen as DIR/<name>.png, to look at.
void Picture(::Display* d, const char* name) {
  if (const char* dir = getenv("QUELLIN_UI_PICTURES"))
    SaveWindow(d, DefaultRootWindow(d), (std::string(dir) + "/" + name + ".png").c_str());
}

// How many colours a grab holds: one for a plain face, more where something is drawn on it.
size_t Colours(std::vector<unsigned long> px) {
  std::sort(px.begin(), px.end());
  return static_cast<size_t>(std::unique(px.begin(), px.end()) - px.begin());
}

// A virtual X server as the host's display, the host's windows on it, the bundle's interface.
class X11Ui : public ::testing::Test {
 protected:
  void SetUp() override {
    if (server.Name().empty()) GTEST_SKIP() << "no virtual X server could be started";
    setenv("DISPLAY", server.Name().c_str(), 1);
    host = std::make_unique<HostWindows>(server.Name());
    ASSERT_NE(host->d, nullptr);
    ui = LoadUi();
    ASSERT_NE(ui, nullptr);
  }
  VirtualServer server{"800x1000x24"};
  std::unique_ptr<HostWindows> host;
  World world;
  const LV2UI_Descriptor* ui = nullptr;
};

TEST_F(X11Ui, TheWindowOpensInTheHostsWindowAndSettingsGoBothWays) {
  Instance plugin(world, 48000, 256);
  {
    UiHost window(ui, plugin, host->sockets[0]);
    ASSERT_TRUE(window.Open());
    EXPECT_EQ(window.Width, 602);
    EXPECT_EQ(window.Height, 470);
    EXPECT_EQ(ChildrenOf(host->d, host->sockets[0]), std::vector<Window>{window.Native()});
    ASSERT_TRUE(RunHost({&plugin}, {&window}, 5, [&] { return PixelAt(host->d, window.Native(), 300, 460) == kBackground; }));

    // The "Identification" tab: the page's Mode reaches the host's port.
    const uint32_t mode = plugin.Port("mode");
    host->Click(131, 9);
    ASSERT_TRUE(RunHost({&plugin}, {&window}, 5, [&] { return plugin.Get("mode") == 1.0f; }));
    ASSERT_FALSE(window.Writes.empty());
    EXPECT_EQ(window.Writes.back(), std::make_pair(mode, 1.0f));

    // The host's port changes the IR length: the page's field shows another value.
    auto field = [&] { return Grab(host->d, window.Native(), 208, 276, 40, 18); };
    RunHost({&plugin}, {&window}, 0.3, [] { return false; });
    const std::vector<unsigned long> before = field();
    plugin.Set("ir_length", 4096);
    const bool changed = RunHost({&plugin}, {&window}, 5, [&] { return field() != before; });
    if (!changed && getenv("QUELLIN_UI_SHOT")) SaveWindow(host->d, window.Native(), getenv("QUELLIN_UI_SHOT"));
    EXPECT_TRUE(changed) << "the IR length field did not change";
  }
  XSync(host->d, False);
  EXPECT_TRUE(ChildrenOf(host->d, host->sockets[0]).empty());
}

// The viewable top-level window of that title (a dialog), or 0.
Window FindTopLevel(::Display* d, const char* title) {
  for (Window w : ChildrenOf(d, DefaultRootWindow(d))) {
    XWindowAttributes wa;
    char* name = nullptr;
    if (!XGetWindowAttributes(d, w, &wa) || wa.map_state != IsViewable || !XFetchName(d, w, &name)) continue;
    const bool match = std::strcmp(name, title) == 0;
    XFree(name);
    if (match) return w;
  }
  return 0;
}

// How many pixels of the rectangle differ from the window's background (text drawn there).
int InkIn(::Display* d, Window w, int x, int y, int width, int height) {
  int n = 0;
  if (XImage* img = XGetImage(d, w, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap)) {
    for (int j = 0; j < height; ++j)
      for (int i = 0; i < width; ++i) n += (XGetPixel(img, i, j) & 0xFFFFFF) != kBackground;
    XDestroyImage(img);
  }
  return n;
}

// A user at a file dialog: the keyboard's focus given to it (as a window manager does when the
// user clicks it), a click into its name field, the name typed over what it holds, Enter.
void TypeIntoDialog(::Display* d, Window dialog, const std::string& name) {
  XSetInputFocus(d, dialog, RevertToParent, CurrentTime);
  int x = 0, y = 0;
  Window child = 0;
  XTranslateCoordinates(d, dialog, DefaultRootWindow(d), 200, 215, &x, &y, &child);
  XTestFakeMotionEvent(d, -1, x, y, 0);
  XTestFakeButtonEvent(d, 1, True, 0);
  XTestFakeButtonEvent(d, 1, False, 0);
  auto key = [d](KeySym ks, KeySym held = 0) {
    if (held) xkeys::Press(d, held, true);
    xkeys::Press(d, ks, true);
    xkeys::Press(d, ks, false);
    if (held) xkeys::Press(d, held, false);
    XSync(d, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
  };
  key(XK_a, XK_Control_L);
  xkeys::Type(d, name.c_str());
  key(XK_Return);
}

TEST_F(X11Ui, ADialogLeavesTheHostRunningAndItsCallerGoesOnWithTheChoice) {
  // Two instances with their windows; a short run in a. At its end a's save thread asks for the
  // response's name: the dialog stands by the host's window, idle() keeps returning (the host's
  // loop here goes on), b's window takes a click and a's refuses one. The name typed into the
  // dialog is where the save writes; the session saved with it is then loaded through the
  // Offline page's "Load Session" dialog and shown in the page, and its stimulus exported
  // through the "Export Session" dialog.
  const std::string dir = ::testing::TempDir() + "quellin_lv2_ui_dialog_" + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  Instance a(world, 48000, 256), b(world, 48000, 256);
  a.Set("mode", 1);
  a.Set("initial_silence", 0.1f);
  a.Set("sweep_length", 8192);
  b.Set("mode", 1);
  UiHost first(ui, a, host->sockets[0]), second(ui, b, host->sockets[1]);
  ASSERT_TRUE(first.Open() && second.Open());
  ASSERT_TRUE(RunHost({&a, &b}, {&first, &second}, 5, [&] {
    return PixelAt(host->d, first.Native(), 300, 460) == kBackground && PixelAt(host->d, second.Native(), 300, 460) == kBackground;
  }));
  a.Set("play", 1);
  Window dialog = 0;
  ASSERT_TRUE(RunHost({&a, &b}, {&first, &second}, 30, [&] { return (dialog = FindTopLevel(host->d, "Save Impulse Response")) != 0; }));
  Window owner = 0;
  EXPECT_TRUE(XGetTransientForHint(host->d, dialog, &owner));
  EXPECT_EQ(owner, host->top);

  host->Click(40, 9);          // a's "Calibration": refused (the window is disabled, and a run is on)
  host->Click(40, 480 + 9);    // b's "Calibration"
  EXPECT_TRUE(RunHost({&a, &b}, {&first, &second}, 10, [&] { return b.Get("mode") == 0.0f; }))
      << "the other instance's window did not take the click while the dialog was open";
  EXPECT_EQ(a.Get("mode"), 1.0f);
  EXPECT_NE(FindTopLevel(host->d, "Save Impulse Response"), 0u);

  TypeIntoDialog(host->d, dialog, dir + "/IR_lv2.f64");
  Window sessionDialog = 0;
  ASSERT_TRUE(RunHost({&a, &b}, {&first, &second}, 30, [&] {
    return (sessionDialog = FindTopLevel(host->d, "Save Session")) != 0;
  }));
  TypeIntoDialog(host->d, sessionDialog, dir + "/Session_lv2.ses");
  EXPECT_TRUE(RunHost({&a, &b}, {&first, &second}, 30, [&] {
    return std::filesystem::exists(dir + "/IR_lv2.f64") && std::filesystem::exists(dir + "/Session_lv2.ses") &&
           a.Get("done") == 1.0f;
  }));
  a.Set("play", 0);

  // a's "Offline", once the run has stopped (the page stays while a run is on).
  ASSERT_TRUE(RunHost({&a, &b}, {&first, &second}, 10, [&] {
    host->Click(210, 9);
    return RunHost({&a, &b}, {&first, &second}, 0.2, [&] { return a.Get("mode") == 2.0f; });
  }));
  // The session's report, under the graph, is empty until a session is loaded.
  EXPECT_EQ(InkIn(host->d, first.Native(), 8, 238, 190, 100), 0);
  host->Click(38, 404);  // "Load Session"
  ASSERT_TRUE(RunHost({&a, &b}, {&first, &second}, 10, [&] { return (dialog = FindTopLevel(host->d, "Load Session")) != 0; }));
  TypeIntoDialog(host->d, dialog, dir + "/Session_lv2.ses");
  const bool shown = RunHost({&a, &b}, {&first, &second}, 10, [&] {
    return FindTopLevel(host->d, "Load Session") == 0 && InkIn(host->d, first.Native(), 8, 238, 190, 100) > 200;
  });
  if (!shown && getenv("QUELLIN_UI_SHOT")) SaveWindow(host->d, DefaultRootWindow(host->d), getenv("QUELLIN_UI_SHOT"));
  EXPECT_TRUE(shown) << "the loaded session's report did not show";

  // The loaded session's stimulus through "Export" and its "Export Session" dialog.
  host->Click(513, 404);  // "Export": the list of what to export
  RunHost({&a, &b}, {&first, &second}, 0.5, [] { return false; });
  host->Click(520, 431);  // "Stimulus"
  ASSERT_TRUE(RunHost({&a, &b}, {&first, &second}, 10, [&] { return (dialog = FindTopLevel(host->d, "Export Session")) != 0; }));
  TypeIntoDialog(host->d, dialog, dir + "/Stimulus_lv2");
  auto exported = [&] {
    std::error_code e;
    for (const auto& entry : std::filesystem::directory_iterator(dir, e))
      if (entry.path().filename().string().rfind("Stimulus_lv2", 0) == 0 && entry.file_size(e) > 8192) return true;
    return false;
  };
  EXPECT_TRUE(RunHost({&a, &b}, {&first, &second}, 10, exported)) << "the stimulus was not exported";

  // The window is enabled again: the Identification tab takes the click.
  host->Click(131, 9);
  EXPECT_TRUE(RunHost({&a, &b}, {&first, &second}, 5, [&] { return a.Get("mode") == 1.0f; }));
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

TEST_F(X11Ui, ClosingAWindowWithItsDialogOpenEndsTheDialogAndLeavesNothing) {
  // a's "Load Session" dialog is open (a's window refuses a click, b's takes them), then b's run
  // asks for its response's name: two dialogs at once. The host closes a's window first: a's dialog goes with it and its caller finishes, while
  // b's dialog and window go on; the name typed into b's dialog is where the save writes. Then b's
  // window closes while its next dialog ("Save Session") is open: that save goes without a
  // session, and after the last window nothing of the window system is left.
  const std::string dir = ::testing::TempDir() + "quellin_lv2_ui_close_" + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  Instance a(world, 48000, 256), b(world, 48000, 256);
  a.Set("mode", 2);
  b.Set("mode", 1);
  b.Set("initial_silence", 0.1f);
  b.Set("sweep_length", 8192);
  RunHost({&a, &b}, {}, 0.2, [] { return false; });
  const int fdsBefore = EntriesIn("/proc/self/fd");
  auto first = std::make_unique<UiHost>(ui, a, host->sockets[0]);
  auto second = std::make_unique<UiHost>(ui, b, host->sockets[1]);
  ASSERT_TRUE(first->Open() && second->Open());
  ASSERT_TRUE(RunHost({&a, &b}, {first.get(), second.get()}, 5, [&] {
    return PixelAt(host->d, first->Native(), 300, 460) == kBackground && PixelAt(host->d, second->Native(), 300, 460) == kBackground;
  }));
  host->Click(38, 404);  // a's "Load Session"
  ASSERT_TRUE(RunHost({&a, &b}, {first.get(), second.get()}, 10, [&] { return FindTopLevel(host->d, "Load Session") != 0; }));
  // a's window is disabled while its dialog is open; b's takes clicks: by the time b's page has
  // changed, the click on a's tab before it has been handled too.
  host->Click(131, 9);         // a's "Identification"
  host->Click(210, 480 + 9);   // b's "Offline"
  ASSERT_TRUE(RunHost({&a, &b}, {first.get(), second.get()}, 10, [&] { return b.Get("mode") == 2.0f; }));
  EXPECT_EQ(a.Get("mode"), 2.0f);
  host->Click(131, 480 + 9);   // b's "Identification" again, for its run
  ASSERT_TRUE(RunHost({&a, &b}, {first.get(), second.get()}, 10, [&] { return b.Get("mode") == 1.0f; }));
  b.Set("play", 1);
  Window dialog = 0;
  ASSERT_TRUE(RunHost({&a, &b}, {first.get(), second.get()}, 30, [&] {
    return (dialog = FindTopLevel(host->d, "Save Impulse Response")) != 0;
  }));
  // b's dialog is centred over b's window, the lower one in the host's window.
  int dialogX = 0, dialogY = 0;
  Window child = 0;
  XTranslateCoordinates(host->d, dialog, DefaultRootWindow(host->d), 0, 0, &dialogX, &dialogY, &child);
  EXPECT_GT(dialogY, 480 + 40);
  EXPECT_LT(dialogY, 480 + 200);

  first.reset();
  XSync(host->d, False);
  EXPECT_EQ(FindTopLevel(host->d, "Load Session"), 0u);
  EXPECT_TRUE(ChildrenOf(host->d, host->sockets[0]).empty());
  EXPECT_NE(FindTopLevel(host->d, "Save Impulse Response"), 0u);
  TypeIntoDialog(host->d, dialog, dir + "/IR_closing.f64");
  const bool asked = RunHost({&a, &b}, {second.get()}, 30, [&] { return FindTopLevel(host->d, "Save Session") != 0; });
  if (!asked && getenv("QUELLIN_UI_SHOT")) SaveWindow(host->d, DefaultRootWindow(host->d), getenv("QUELLIN_UI_SHOT"));
  ASSERT_TRUE(asked);
  EXPECT_TRUE(std::filesystem::exists(dir + "/IR_closing.f64"));

  second.reset();
  XSync(host->d, False);
  EXPECT_EQ(FindTopLevel(host->d, "Save Session"), 0u);
  EXPECT_EQ(ChildrenOf(host->d, DefaultRootWindow(host->d)), std::vector<Window>{host->top});
  // The save thread went on without the session's name and finished the run's save.
  EXPECT_TRUE(RunHost({&a, &b}, {}, 30, [&] { return b.Get("done") == 1.0f; }));
  b.Set("play", 0);
  b.Run(256);
  // The window system's connection went with the last window. (Its threads are counted in the
  // reopening test: here the run's own background work may still go on.)
  EXPECT_EQ(EntriesIn("/proc/self/fd"), fdsBefore);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

TEST_F(X11Ui, AStateRestoredFromAnotherThreadReachesThePageAndTheHostsPort) {
  // The host restores a state from a thread of its own while the window is open: the restore runs
  // where the window lives (no deadlock with idle()), and the host's port follows the restored
  // value through the write function.
  const std::string dir = ::testing::TempDir() + "quellin_lv2_ui_state_" + std::to_string(getpid());
  Instance plugin(world, 48000, 256);
  lv2test::Settle(plugin);
  LilvState* saved = lv2test::Snapshot(plugin, dir);  // IR length 8192
  ASSERT_NE(saved, nullptr);
  std::optional<UiHost> window;
  window.emplace(ui, plugin, host->sockets[0]);
  ASSERT_TRUE(window->Open());
  plugin.Set("ir_length", 4096);
  RunHost({&plugin}, {&*window}, 0.3, [] { return false; });
  std::atomic<bool> restored{false};
  std::thread hostThread([&] {
    lilv_state_restore(saved, plugin.Lilv(), nullptr, nullptr, 0, plugin.FeatureArray().data());
    restored = true;
  });
  // A minute leaves a loaded machine its time. The restore waits for the window thread, so a
  // restore not done by then is answered by closing the window (which answers an operation
  // handed over to it as not run) before the host thread is joined: the test fails instead of
  // hanging.
  const bool done = RunHost({&plugin}, {&*window}, 60, [&] { return restored.load(); });
  if (!done) {
    window.reset();
    RunHost({&plugin}, {}, 30, [&] { return restored.load(); });
  }
  hostThread.join();
  ASSERT_TRUE(done) << "the restore did not finish while the window was pumped";
  EXPECT_TRUE(RunHost({&plugin}, {&*window}, 5, [&] { return plugin.Get("ir_length") == 8192; }))
      << "the host's port shows " << plugin.Get("ir_length");
  lilv_state_free(saved);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

TEST_F(X11Ui, TwoInstancesKeepTheirWindowsAndReopeningDuringARunLeavesNothing) {
  Instance a(world, 48000, 256), b(world, 48000, 256);
  // Both in the Identification mode, b on two channels; a run goes on in a, with its threads.
  a.Set("mode", 1);
  b.Set("mode", 1);
  b.Set("input_channels", 2);
  a.Set("play", 1);
  ASSERT_TRUE(RunHost({&a, &b}, {}, 10, [&] { return a.Get("progress") > 0.0f; }));
  const float progressBefore = a.Get("progress");
  const int fdsBefore = EntriesIn("/proc/self/fd");
  const int threadsBefore = EntriesIn("/proc/self/task");
  auto second = std::make_unique<UiHost>(ui, b, host->sockets[1]);
  ASSERT_TRUE(second->Open());
  for (int round = 0; round < 5; ++round) {
    UiHost first(ui, a, host->sockets[0]);
    ASSERT_TRUE(first.Open()) << "round " << round;
    EXPECT_EQ(ChildrenOf(host->d, host->sockets[0]), std::vector<Window>{first.Native()});
    EXPECT_TRUE(RunHost({&a, &b}, {&first, second.get()}, 5, [&] {
      return PixelAt(host->d, first.Native(), 300, 460) == kBackground &&
             PixelAt(host->d, second->Native(), 300, 460) == kBackground;
    })) << "round " << round;
  }
  XSync(host->d, False);
  EXPECT_TRUE(ChildrenOf(host->d, host->sockets[0]).empty());
  // The run went on through every reopening, and the other window still paints.
  EXPECT_GT(a.Get("progress"), progressBefore);
  EXPECT_EQ(ChildrenOf(host->d, host->sockets[1]), std::vector<Window>{second->Native()});
  XClearArea(host->d, second->Native(), 0, 0, 0, 0, True);  // an expose: the window paints again
  EXPECT_TRUE(RunHost({&a, &b}, {second.get()}, 5, [&] { return PixelAt(host->d, second->Native(), 300, 460) == kBackground; }));
  second.reset();
  XSync(host->d, False);
  EXPECT_TRUE(ChildrenOf(host->d, host->sockets[1]).empty());
  // The last window took the window system's connection and everything it made with it.
  EXPECT_EQ(EntriesIn("/proc/self/fd"), fdsBefore);
  EXPECT_EQ(EntriesIn("/proc/self/task"), threadsBefore);
  a.Set("play", 0);
  a.Run(256);
}

TEST_F(X11Ui, ThePlayButtonStartsAndStopsARunThroughTheHostsPlayPort) {
  // A click on the window's Play button writes play = 1 through the write function; the host
  // hands its port to run(), the run starts, its progress advances and the caption turns to
  // "Stop". A click on Stop writes play = 0: the run stops and the caption says "Play" again;
  // Play once more starts a new run.
  Instance plugin(world, 48000, 256);
  plugin.Set("mode", 1);
  const uint32_t playPort = plugin.Port("play");
  UiHost window(ui, plugin, host->sockets[0]);
  ASSERT_TRUE(window.Open());
  ASSERT_TRUE(RunHost({&plugin}, {&window}, 5, [&] { return PixelAt(host->d, window.Native(), 300, 460) == kBackground; }));
  auto button = [&] { return Grab(host->d, window.Native(), kButtonLeft, kButtonTop, kButtonWidth, kButtonHeight); };
  auto playWrites = [&] {
    std::vector<float> values;
    for (const auto& [port, value] : window.Writes)
      if (port == playPort) values.push_back(value);
    return values;
  };
  // The button's "Play" face, once two grabs in a row agree (the window has painted it).
  std::vector<unsigned long> playButton, grab;
  ASSERT_TRUE(RunHost({&plugin}, {&window}, 5, [&] {
    grab = button();
    const bool settled = Colours(grab) > 2 && grab == playButton;
    playButton = grab;
    return settled;
  })) << "no button at the tab row's right end";
  Picture(host->d, "play-button");

  host->Click(kPlayX, kPlayY);
  host->Hover(300, 300);
  ASSERT_TRUE(RunHost({&plugin}, {&window}, 20, [&] { return plugin.Get("progress") > 0.0f; }))
      << "no run started after the click on Play";
  EXPECT_EQ(playWrites(), std::vector<float>{1.0f});
  EXPECT_EQ(plugin.Get("play"), 1.0f);
  float progress = 0.0f;
  const bool captionStop = RunHost({&plugin}, {&window}, 10, [&] {
    progress = plugin.Get("progress");
    return button() != playButton;
  });
  if (!captionStop) Picture(host->d, "play-caption-stayed");
  ASSERT_TRUE(captionStop) << "the caption did not change during the run";
  // The progress port and the page's bar advance together.
  auto barFill = [&] {
    int n = 0;
    for (unsigned long p : Grab(host->d, window.Native(), kBarLeft, kBarY, kBarRight - kBarLeft, 1))
      n += (p & 0xFF) > 0xC0 && ((p >> 16) & 0xFF) < 0x40;  // the run's blue
    return n;
  };
  int fill = 0;
  EXPECT_TRUE(RunHost({&plugin}, {&window}, 20, [&] { return (fill = barFill()) > 0; })) << "the bar stayed empty";
  progress = plugin.Get("progress");
  EXPECT_TRUE(RunHost({&plugin}, {&window}, 20, [&] { return barFill() > fill + 20 && plugin.Get("progress") > progress; }))
      << "the progress stood at " << progress << " %, the bar at " << fill << " pixels";
  EXPECT_EQ(plugin.Get("done"), 0.0f);
  Picture(host->d, "stop-button");

  host->Click(kPlayX, kPlayY);
  host->Hover(300, 300);
  const bool captionPlay = RunHost({&plugin}, {&window}, 10, [&] { return button() == playButton; });
  if (!captionPlay) Picture(host->d, "stop-caption-stayed");
  ASSERT_TRUE(captionPlay) << "the caption did not say Play again after Stop";
  EXPECT_EQ(playWrites(), (std::vector<float>{1.0f, 0.0f}));
  EXPECT_EQ(plugin.Get("play"), 0.0f);
  // The stopped run's progress stands where it was, through a second of blocks.
  progress = plugin.Get("progress");
  for (int i = 0; i < 200; ++i) {
    plugin.Run(256);
    window.Idle();
  }
  EXPECT_EQ(plugin.Get("progress"), progress);
  EXPECT_EQ(button(), playButton);

  // Play again: a new run from the start, then Stop.
  host->Click(kPlayX, kPlayY);
  host->Hover(300, 300);
  EXPECT_TRUE(RunHost({&plugin}, {&window}, 10, [&] { return plugin.Get("progress") < progress && button() != playButton; }))
      << "no new run after the second click on Play (progress " << plugin.Get("progress") << " %)";
  EXPECT_EQ(playWrites(), (std::vector<float>{1.0f, 0.0f, 1.0f}));
  host->Click(kPlayX, kPlayY);
  host->Hover(300, 300);
  EXPECT_TRUE(RunHost({&plugin}, {&window}, 10, [&] { return button() == playButton; }));
  EXPECT_EQ(plugin.Get("play"), 0.0f);
}

TEST_F(X11Ui, AWindowWhoseHostGivesNoWriteFunctionHasNoPlayButton) {
  // Without a write function a click could not reach the host's play port: the tab row's right
  // end stays plain, beside a window of another instance whose host gives one.
  Instance a(world, 48000, 256), b(world, 48000, 256);
  UiHost with(ui, a, host->sockets[0]), without(ui, b, host->sockets[1], false);
  ASSERT_TRUE(with.Open() && without.Open());
  ASSERT_TRUE(RunHost({&a, &b}, {&with, &without}, 5, [&] {
    return PixelAt(host->d, with.Native(), 300, 460) == kBackground && PixelAt(host->d, without.Native(), 300, 460) == kBackground;
  }));
  auto button = [&](const UiHost& w) { return Grab(host->d, w.Native(), kButtonLeft, kButtonTop, kButtonWidth, kButtonHeight); };
  // Both tab rows painted: their tabs' labels, and the button in the one window.
  auto tabs = [&](const UiHost& w) { return Colours(Grab(host->d, w.Native(), 4, 2, 70, 14)) > 2; };
  ASSERT_TRUE(RunHost({&a, &b}, {&with, &without}, 5, [&] { return tabs(with) && tabs(without) && Colours(button(with)) > 2; }));
  Picture(host->d, "no-write-function");
  // The other window's place for the button is the tab row's plain face, as between its tabs and
  // its button.
  const std::vector<unsigned long> plain = button(without);
  EXPECT_EQ(Colours(plain), 1u);
  EXPECT_EQ(plain.front(), PixelAt(host->d, with.Native(), 400, 9) & 0xFFFFFF);
}

}  // namespace
