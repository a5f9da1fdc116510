// The plug-in's own window in Debian's jalv GTK host, under a virtual X server and on a JACK
// server of the test's own wired to the simulated room, used as a person uses it with mouse and
// keyboard: a click on the "Identification" tab; a run started with the window's own Play button
// (which jalv sees on its play port), the progress bar advancing, the response on the graph and
// the run's files saved and matching the room; the page's own file dialogs (Save Session, Load
// Session, Export) standing by jalv's window while jalv's window goes on answering; then a
// setting typed into the page and found in the state jalv saves through its File menu (every
// port's value as jalv holds it); a preset saved and applied again through jalv's Presets menu,
// and a preset of a port's value alone applied from it, each shown by the page.
//
// With QUELLIN_JALV_PICTURES naming a folder, the test leaves a picture of jalv's window there at
// each step, for a person to look at.
#include "JackServer.h"
#include "JalvRun.h"
#include "VirtualServer.h"

#include "JackClient.h"

// After the plug-in's headers: Xlib's macros would rename their names.
#include "JalvGtk.h"

// Xlib's Status macro would rename the process runner's field of that name.
#undef Status
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace quellin;
using hosttest::WaitFor;
using jalvgtk::Pixels;
using jalvgtk::NameOf;

constexpr int kPeriod = 256;
constexpr int kWidth = 602, kHeight = 470;  // the plug-in's window

// Points of the plug-in's window (the pages start 20 pixels below its top).
constexpr int kTabY = 9, kCalibrationTabX = 43, kIdentificationTabX = 130;
constexpr int kPlayX = kWidth - 2 - 32;                      // the Play / Stop button in the tab row
constexpr int kBarLeft = 8, kBarRight = 543, kBarY = 426;    // the Identification page's progress bar
constexpr int kIrLengthX = 208, kIrLengthY = 280;            // its "IR Length" field, 60 x 14
constexpr int kGraphLeft = 8, kGraphTop = 28, kGraphWidth = 535, kGraphHeight = 200;
constexpr int kOfflineTabX = 207;
constexpr int kSaveSessionX = 38, kSaveSessionY = 405;  // "Save Session", and the Offline page's "Load Session"
constexpr int kExportX = 513;                           // the Offline page's "Export", in that row
constexpr int kExportRowY = 419, kExportListRight = 572;  // the first row of its list, a point of the list's white

bool IsBarBlue(uint32_t p) { return (p & 0xFF) > 0xC0 && ((p >> 16) & 0xFF) < 0x40; }
// The bar's grey face (0xC1C0C0 in the window's palette, as the server's visual holds it).
bool IsBarFace(uint32_t p) {
  for (int shift : {0, 8, 16})
    if (((p >> shift) & 0xFF) < 0xBE || ((p >> shift) & 0xFF) > 0xC4) return false;
  return true;
}
bool IsCurveRed(uint32_t p) { return ((p >> 16) & 0xFF) > 0xC0 && ((p >> 8) & 0xFF) < 0x60 && (p & 0xFF) < 0x60; }

// The last value jalv printed for a control output ("progress = 42.000000").
double LastPrinted(const std::string& log, const std::string& symbol) {
  const std::string key = "\n" + symbol + " = ";
  const size_t at = log.rfind(key);
  return at == std::string::npos ? -1.0 : std::atof(log.c_str() + at + key.size());
}

// A port's value in a state or preset jalv wrote ("lv2:symbol "x" ; pset:value 4096.0"); NaN
// when the file does not hold it.
double PortValueIn(const std::string& file, const std::string& symbol) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  const std::string s = text.str(), key = "lv2:symbol \"" + symbol + "\"";
  const size_t at = s.find(key);
  if (at == std::string::npos) return NAN;
  const size_t value = s.find("pset:value", at);
  if (value == std::string::npos) return NAN;
  return std::atof(s.c_str() + value + std::strlen("pset:value"));
}

// Rows of the graph's area that hold a pixel of the response's curve: one or two for the flat
// line before a response, most of the plot's height for a room's response scaled to the plot.
int CurveRows(const Pixels& graph) {
  int rows = 0;
  for (int y = 0; y < graph.Height; ++y) {
    bool red = false;
    for (int x = 0; x < graph.Width && !red; ++x) red = IsCurveRed(graph.At(x, y));
    rows += red;
  }
  return rows;
}

int BarFill(const Pixels& row) {
  int n = 0;
  for (uint32_t p : row.Values) n += IsBarBlue(p);
  return n;
}

TEST(X11Jack, JalvGtkMeasuresFromThePageAndSharesSettingsWithJalv) {
  if (!hosttest::OnPath("jackd") || !hosttest::OnPath("jalv.gtk3")) GTEST_SKIP() << "jackd or jalv.gtk3 is not installed";
#ifdef QUELLIN_SANITIZER_BUILD
  // A sanitizer build's bundle needs the sanitizer's runtime preloaded into jalv, and jalv's GTK
  // host then hangs at its start inside GTK's own set-up (even for --help); the window is checked
  // under the sanitizers in a host of our own (lv2.X11Ui).
  GTEST_SKIP() << "jalv's GTK host does not start with a sanitizer's runtime preloaded";
#endif
  // Room for jalv's file dialogs beside its window.
  VirtualServer server("1280x1024x24");
  if (server.Name().empty()) GTEST_SKIP() << "no virtual X server could be started";
  lv2test::ScratchFolder scratch((fs::temp_directory_path() / ("quellin_lv2_jalvgtk_" + std::to_string(getpid()))).string());
  const std::string results = scratch.Path + "/results", stateDir = scratch.Path + "/state",
                    home = scratch.Path + "/home";
  // jalv keeps its presets in the user's ~/.lv2: a home of the test's own.
  const std::string shortPreset = home + "/.lv2/quellin-short.preset.lv2";
  for (const std::string& d : {results, stateDir, shortPreset}) fs::create_directories(d);
  // A preset of port values alone, as a user writes one or brings it from another host: jalv
  // lists it from ~/.lv2 and, applying it, sets the plug-in's port and nothing else.
  {
    const char* prefixes =
        "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
        "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
        "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n";
    std::ofstream(shortPreset + "/manifest.ttl")
        << prefixes << "<short.ttl> a pset:Preset ; lv2:appliesTo <urn:quellin:plugin> ; rdfs:seeAlso <short.ttl> .\n";
    std::ofstream(shortPreset + "/short.ttl")
        << prefixes
        << "<> a pset:Preset ; lv2:appliesTo <urn:quellin:plugin> ; rdfs:label \"Short\" ;\n"
           "  lv2:port [ lv2:symbol \"ir_length\" ; pset:value 1024.0 ] .\n";
  }
  // The run's settings and results folder as the state jalv starts from, on the Calibration page.
  ASSERT_TRUE(lv2test::SaveRunState(scratch.Path, stateDir, results, kPeriod, 0.5f, ModeCalibration));
  const char* pictures = std::getenv("QUELLIN_JALV_PICTURES");

  // In real time where the machine allows it, as a user's server runs.
  hosttest::JackServer jack(kPeriod, hosttest::CanRunRealTime());
  ASSERT_TRUE(jack.Jackd.Started());
  ASSERT_EQ(hosttest::Run({"jack_wait", "-w", "-t", "30"}, 35.0, jack.Env).Status, 0) << jack.Jackd.Log();
  hosttest::Background room({QUELLIN_HOST_BIN, "room", "--jack", "--server", jack.Name, "--wait", "10"},
                            jack.Logs + "-room", jack.Env);
  ASSERT_TRUE(hosttest::RoomReady(room, 30.0)) << room.Log() << jack.Jackd.Log();
  std::vector<std::string> env = jack.Env;
  env.push_back("LV2_PATH=" QUELLIN_LV2_DIR ":" + home + "/.lv2");
  env.push_back("DISPLAY=" + server.Name());
  env.push_back("HOME=" + home);
  env.push_back("GSETTINGS_BACKEND=memory");  // GTK's file chooser keeps its settings to itself
  hosttest::Background jalv({"jalv.gtk3", "--jack-name", "quellin-lv2", "-x", "-l", stateDir, "--print-controls",
                             lv2test::Uri},
                            jack.Logs + "-jalvgtk", env);
  ASSERT_TRUE(jalv.Started());
  hostdrivers::JackClient watch;
  std::string error;
  ASSERT_TRUE(lv2test::WireRoom(watch, jack.Name, &error)) << error << jalv.Log();

  jalvgtk::TakeXErrorsCalmly();
  ::Display* user = XOpenDisplay(server.Name().c_str());
  ASSERT_NE(user, nullptr);
  jalvgtk::Desk desk(user);
  ASSERT_TRUE(WaitFor(20, [&] { return desk.Find(kWidth, kHeight); })) << jalv.Log();
  auto picture = [&](const char* name) {
    if (pictures) jalvgtk::SavePicture(user, desk.Top, std::string(pictures) + "/" + name + ".png");
  };
  auto grab = [&](int x, int y, int w, int h) { return jalvgtk::Grab(user, desk.Plugin, x, y, w, h); };
  auto pixel = [&](int x, int y) { return static_cast<uint32_t>(PixelAt(user, desk.Plugin, x, y)); };
  // The window shows the state's page: not the Identification page's progress bar.
  ASSERT_TRUE(WaitFor(10, [&] { return pixel(12, 20) != 0xDEAD && NameOf(user, desk.Top) == "Quellin"; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  picture("1-calibration");
  EXPECT_FALSE(IsBarFace(pixel(12, kBarY)));
  const Pixels playCaption = grab(kPlayX - 28, 3, 56, 12);

  // A click on the "Identification" tab shows its page.
  desk.Click(kIdentificationTabX, kTabY);
  ASSERT_TRUE(WaitFor(10, [&] { return IsBarFace(pixel(12, kBarY)); })) << std::hex << pixel(12, kBarY);
  picture("2-identification");
  EXPECT_LE(CurveRows(grab(kGraphLeft, kGraphTop, kGraphWidth, kGraphHeight)), 2);

  // Runs started with the window's own Play button. A run during which the server had xruns (a
  // busy machine gives them to an idle client too) is stopped and made again, as a user on a
  // shared machine would, up to four runs; the run judged is one without.
  std::string published;
  double db = 0.0;
  bool judged = false;
  for (int run = 1; run <= 4 && !judged; ++run) {
    std::error_code ec;
    if (!published.empty()) fs::remove_all(published, ec);
    const int64_t xrunsBefore = watch.Xruns().Read(false).Count;
    desk.Click(kPlayX, kTabY);
    desk.Hover(300, 250);
    // The button turns to "Stop", and the bar fills from the left in the run's blue.
    ASSERT_TRUE(WaitFor(10, [&] { return jalvgtk::Differing(grab(kPlayX - 28, 3, 56, 12), playCaption) > 10; }));
    int fill = 0;
    ASSERT_TRUE(WaitFor(20, [&] { return (fill = BarFill(grab(kBarLeft, kBarY, kBarRight - kBarLeft, 1))) > 0; }))
        << jalv.Log();
    picture("3-running");
    // A click on "Calibration" during the run: the page stays.
    desk.Click(kCalibrationTabX, kTabY);
    // The bar advances.
    EXPECT_TRUE(WaitFor(20, [&] { return BarFill(grab(kBarLeft, kBarY, kBarRight - kBarLeft, 1)) > fill + 20; }))
        << "the page changed during a run, or the bar stood still at " << fill;

    // The run ends with its files; jalv printed the progress all along.
    ASSERT_TRUE(WaitFor(60, [&] { return !(published = lv2test::PublishedRun(results)).empty() || !jalv.Running(); }));
    ASSERT_FALSE(published.empty()) << jalv.Log() << room.Log();
    EXPECT_TRUE(WaitFor(5, [&] { return LastPrinted(jalv.Log(), "progress") == 100.0; })) << jalv.Log();
    const int64_t xruns = watch.Xruns().Read(false).Count - xrunsBefore;
    std::string problem;
    db = lv2test::RoomErrorDb(published, kPeriod, &problem);
    ASSERT_TRUE(problem.empty()) << problem;
    std::printf("run %d: %lld xruns, %.1f dB against the room\n", run, static_cast<long long>(xruns), db);
    judged = xruns == 0;
    // The response on the graph, the bar full.
    EXPECT_TRUE(WaitFor(5, [&] { return CurveRows(grab(kGraphLeft, kGraphTop, kGraphWidth, kGraphHeight)) > 40; }))
        << CurveRows(grab(kGraphLeft, kGraphTop, kGraphWidth, kGraphHeight));
    EXPECT_TRUE(WaitFor(5, [&] { return IsBarBlue(pixel(kBarRight - 4, kBarY)); }));
    picture("4-response");
    // Stop: the button says "Play" again.
    desk.Click(kPlayX, kTabY);
    desk.Hover(300, 250);
    ASSERT_TRUE(WaitFor(10, [&] { return jalvgtk::Differing(grab(kPlayX - 28, 3, 56, 12), playCaption) == 0; }));
    ASSERT_TRUE(jalv.Running()) << jalv.Log();
  }
  ASSERT_TRUE(judged) << "every run had xruns";
  std::printf("jalv.gtk3 with the window on JACK: %.1f dB against the room\n", db);
  EXPECT_LT(db, -100.0);

  // The page's own file dialogs inside jalv, each standing by jalv's top-level window: the run's
  // session saved where the user types, loaded again on the Offline page and its recording
  // exported. While a dialog is open jalv's own window answers: its File menu opens and closes.
  auto answerOurs = [&](const char* title, const std::string& path, const char* pictureName) {
    Window dialog = 0;
    if (!WaitFor(20, [&] { return (dialog = jalvgtk::TopLevelNamed(user, title)) != 0; })) {
      ADD_FAILURE() << "no dialog \"" << title << "\" opened: " << desk.Titles();
      return false;
    }
    EXPECT_EQ(jalvgtk::TransientFor(user, dialog), desk.Top) << title;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    if (pictures)
      jalvgtk::SavePicture(user, DefaultRootWindow(user), std::string(pictures) + "/" + pictureName + ".png", 640, 540);
    desk.Focus(dialog);
    xkeys::Type(user, path.c_str(), 10);
    desk.Key(XK_Return);
    const bool closed = WaitFor(20, [&] { return jalvgtk::TopLevelNamed(user, title) == 0; });
    EXPECT_TRUE(closed) << title << " did not take " << path;
    return closed;
  };
  const std::string session = scratch.Path + "/run.ses", exported = scratch.Path + "/mic";
  std::error_code ec;
  desk.Click(kSaveSessionX, kSaveSessionY);
  ASSERT_TRUE(WaitFor(20, [&] { return jalvgtk::TopLevelNamed(user, "Save Session") != 0; })) << desk.Titles();
  const size_t shown = desk.Shown().size();
  ASSERT_TRUE(desk.OpenFirstMenu()) << "jalv's window does not answer while the page's dialog is open";
  desk.Key(XK_Escape);
  EXPECT_TRUE(WaitFor(10, [&] { return desk.Shown().size() == shown; })) << desk.Titles();
  ASSERT_TRUE(answerOurs("Save Session", session, "5a-save-session"));
  ASSERT_TRUE(WaitFor(10, [&] { return fs::file_size(session, ec) > 0 && !ec; })) << session;
  auto exportCaption = [&] { return grab(kExportX - 30, kSaveSessionY - 7, 60, 14); };
  const Pixels identificationThere = exportCaption();
  desk.Click(kOfflineTabX, kTabY);
  ASSERT_TRUE(WaitFor(10, [&] { return jalvgtk::Differing(exportCaption(), identificationThere) > 10; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const Pixels exportDim = exportCaption();
  desk.Click(kSaveSessionX, kSaveSessionY);  // "Load Session", at the same place of the Offline page
  ASSERT_TRUE(answerOurs("Load Session", session, "5b-load-session"));
  // Loaded: "Export" lights up.
  ASSERT_TRUE(WaitFor(10, [&] { return jalvgtk::Differing(exportCaption(), exportDim) > 10; }));
  picture("5c-offline-loaded");
  // "Export", then the list's first row, "Mic In Recording".
  desk.Click(kExportX, kSaveSessionY);
  ASSERT_TRUE(WaitFor(10, [&] { return pixel(kExportListRight, kExportRowY + 13) == 0xFFFFFF; }))
      << std::hex << pixel(kExportListRight, kExportRowY + 13);
  desk.Click(kExportX + 10, kExportRowY);
  ASSERT_TRUE(answerOurs("Export Session", exported, "5d-export-session"));
  auto exportedFiles = [&] {
    int n = 0;
    for (const auto& e : fs::directory_iterator(scratch.Path, ec))
      n += e.path().filename().string().rfind("mic", 0) == 0 && fs::file_size(e.path(), ec) > 0;
    return n;
  };
  ASSERT_TRUE(WaitFor(10, [&] { return exportedFiles() > 0; })) << "no recording exported beside " << exported;
  desk.Click(kIdentificationTabX, kTabY);
  ASSERT_TRUE(WaitFor(10, [&] { return IsBarFace(pixel(12, kBarY)) || IsBarBlue(pixel(12, kBarY)); }));

  // A setting typed into the page, then jalv's File > Save: the state jalv writes holds the
  // values of its ports, the page's IR length and mode among them, and Play off.
  auto typeIrLength = [&](const char* text) {
    desk.Click(kIrLengthX + 20, kIrLengthY + 7);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    desk.Key(XK_a, XK_Control_L);
    xkeys::Type(user, text, 10);
    desk.Key(XK_Return);
  };
  auto field = [&] { return grab(kIrLengthX, kIrLengthY, 40, 14); };
  // The field as it shows once the keyboard is elsewhere (in jalv's window) and the page has
  // repainted it: the same picture for the same value, whatever the field showed before.
  auto settledField = [&] {
    desk.Focus(desk.Top);
    Pixels last = field();
    WaitFor(10, [&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      Pixels now = field();
      const bool same = jalvgtk::Differing(now, last) == 0;
      last = std::move(now);
      return same;
    });
    return last;
  };
  // A dialog that does not take the answer is kept in a picture.
  auto answer = [&](const char* title, const std::string& name) {
    const bool answered = desk.AnswerFileDialog(title, name);
    if (!answered && pictures)
      jalvgtk::SavePicture(user, jalvgtk::TopLevelNamed(user, title), std::string(pictures) + "/unanswered.png");
    return answered;
  };
  typeIrLength("2048");
  picture("6-ir-length-2048");
  const std::string saved = scratch.Path + "/saved";
  ASSERT_TRUE(desk.PickMenuItem(0, 0));  // File > Save
  ASSERT_TRUE(answer("Save State", saved)) << desk.Titles() << jalv.Log();
  ASSERT_TRUE(WaitFor(10, [&] { return fs::exists(saved + "/state.ttl"); })) << jalv.Log();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(PortValueIn(saved + "/state.ttl", "ir_length"), 2048.0);
  EXPECT_EQ(PortValueIn(saved + "/state.ttl", "mode"), 1.0);
  EXPECT_EQ(PortValueIn(saved + "/state.ttl", "play"), 0.0);
  // The field showing 2048, with the keyboard gone to jalv's menu and dialog.
  const Pixels field2048 = settledField();

  // jalv's Presets > Save Preset... keeps that as the preset "two". With 1024 typed into the page
  // and kept as the preset "one", jalv applies "two" again: it sets the plug-in's ports (and the
  // state it keeps beside them), and the page shows 2048 again.
  ASSERT_TRUE(desk.PickMenuItem(1, 0));  // Presets > Save Preset...
  ASSERT_TRUE(answer("Save Preset", "two")) << desk.Titles() << jalv.Log();
  const std::string preset = home + "/.lv2/Quellin_two.preset.lv2/two.ttl";
  ASSERT_TRUE(WaitFor(10, [&] { return fs::exists(preset); })) << jalv.Log();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(PortValueIn(preset, "ir_length"), 2048.0);
  typeIrLength("1024");
  ASSERT_TRUE(desk.PickMenuItem(1, 0));  // Presets > Save Preset...
  ASSERT_TRUE(answer("Save Preset", "one")) << desk.Titles() << jalv.Log();
  ASSERT_TRUE(WaitFor(10, [&] { return NameOf(user, desk.Top) == "Quellin - one"; })) << NameOf(user, desk.Top);
  EXPECT_EQ(PortValueIn(home + "/.lv2/Quellin_one.preset.lv2/one.ttl", "ir_length"), 1024.0);
  // The same field, in the same state, at 1024: the grabs tell the two values apart.
  const Pixels field1024 = settledField();
  EXPECT_GT(jalvgtk::Differing(field1024, field2048), 20);
  picture("7-ir-length-1024");
  // The presets follow the menu's two items and its separator, "one", "two" and "Short" in an
  // order of jalv's; jalv puts the name of the preset it applied in its title.
  auto apply = [&](const std::string& label) {
    const std::string title = "Quellin - " + label;
    for (int item = 0; item < 3 && NameOf(user, desk.Top) != title; ++item) {
      if (!desk.PickMenuItem(1, item, true)) return false;
      WaitFor(3, [&] { return NameOf(user, desk.Top) == title; });
    }
    return NameOf(user, desk.Top) == title;
  };
  ASSERT_TRUE(apply("two")) << NameOf(user, desk.Top);
  EXPECT_TRUE(WaitFor(10, [&] { return jalvgtk::Differing(field(), field2048) < 6; }))
      << jalvgtk::Differing(field(), field2048);
  picture("8-preset-two-applied");
  // The preset of the port alone: the page follows the port jalv set.
  ASSERT_TRUE(apply("Short")) << NameOf(user, desk.Top);
  EXPECT_TRUE(WaitFor(10, [&] { return jalvgtk::Differing(field(), field1024) < 6; }))
      << jalvgtk::Differing(field(), field1024);
  picture("9-port-preset-applied");
  EXPECT_TRUE(jalv.Running()) << jalv.Log();
  watch.Close();
  XCloseDisplay(user);
}

}  // namespace
