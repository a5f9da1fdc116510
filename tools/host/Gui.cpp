// `quellin-host gui`: the host's own window on X11, titled "quellin-host", which owns the
// plug-in's window. It has a Play/Stop button (also the space bar), the registered parameters of
// the current mode with their values (updated when the plug-in notifies) and the run state, and
// prints one line per parameter notification on standard output. Runs go through the stream the
// measurement options of `measure` describe: the simulated loopback, paced to real time, or a
// JACK client.
#include "Commands.h"
#include "HostRuntime.h"
#include "HostStream.h"
#include "Options.h"
#include "ResultFolder.h"
#include "Results.h"
#include "WindowHost.h"

#include "platform/FileDialog.h"
#include "platform/Platform.h"
#include "widgets/FileDialogWnd.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace quellin::host {

namespace {

namespace fs = std::filesystem;
using namespace plat;

// Options of `gui`: its own, and every option of `measure` that sets up a run.
struct GuiOptions {
  bool Help = false;
  bool Play = false;
  bool QuitWhenDone = false;
  MeasureOptions Measure;  // its Out: where the runs save; empty: the plug-in's dialogs ask
};

GuiOptions ParseGui(int argc, char** argv) {
  GuiOptions o;
  // The window's runs save where --out says, or ask.
  o.Measure = ParseMeasureFor("gui", argc, argv, false,
                              {{"--play", [&] { o.Play = true; }}, {"--quit-when-done", [&] { o.QuitWhenDone = true; }}});
  o.Help = o.Measure.Help;
  if (o.Help) return o;
  if (o.Measure.Display.empty()) {
    const char* env = std::getenv("DISPLAY");
    o.Measure.Display = env ? env : "";
  }
  if (o.Measure.Display.empty()) throw UsageError("no X11 display (give --display or set DISPLAY)");
  return o;
}

const char* GuiHelp() {
  return "usage: quellin-host gui [--play] [--quit-when-done] [--out DIR] [measure options]\n"
         "\n"
         "Opens the host's window (\"quellin-host\") on X11 with the plug-in's window, a\n"
         "Play/Stop button (also the space bar), a \"Plug-in window\" button that shows the\n"
         "plug-in's window again once it was closed, the registered parameters and the run state.\n"
         "Prints \"parameter <id> <name> = <value>\" for every parameter notification.\n"
         "\n"
         "  --out DIR         each finished run is saved into a new folder inside DIR, named by\n"
         "                    its UTC date and time (external save mode); with --replace into\n"
         "                    DIR itself, replaced by every run; without --out the plug-in's own\n"
         "                    dialogs ask\n"
         "  --project FILE    the plug-in's settings are restored from FILE at the start and\n"
         "                    written back when the window closes\n"
         "  --play            start a run at once\n"
         "  --quit-when-done  exit after the first finished run with the status measure gives\n"
         "                    (0 a valid measurement, 1 a failed one, 2 an --out refused at start)\n"
         "\n"
         "Every plug-in setting and measurement option of `measure` applies, its drivers\n"
         "(the loopback, paced to real time, or JACK), rooms and rates (see measure --help);\n"
         "--display NAME picks the X11 display (default: $DISPLAY).\n";
}

// Where the runs of `gui --out DIR` go, by measure's rule: with --replace DIR itself, replaced by
// every run; otherwise a new folder inside DIR for every run, named by its UTC date and time. A
// run saves into a private folder that is checked and published whole, so DIR never holds a mix
// of two runs.
class RunFolders {
 public:
  // Checks DIR as the first run would use it: a refused --out is a bad argument before any run.
  RunFolders(const std::string& out, bool replace) : Out(out), Replace(replace) { ResultFolder probe(NextTarget(), Replace); }

  // The private folder the run about to start saves into.
  std::string Begin() {
    Current = std::make_unique<ResultFolder>(NextTarget(), Replace);
    return Current->Private();
  }
  // A run stopped before its end: its private folder goes.
  void Abandon() { Current.reset(); }

  // A finished run: its folder is checked and each response judged as measure judges them, then
  // published. Returns the status measure gives for it (0, or 1 with the reasons on stderr).
  int Finish(hostlib::Instance& p) {
    if (!Current) return 1;
    std::unique_ptr<ResultFolder> run = std::move(Current);
    Expectation e;
    e.Channels = p.GetInt(ParamInputChannel);
    e.FirstIndex = FirstInputIndex(run->Private());
    e.IrLength = p.GetInt(ParamIrLength);
    e.SampleRate = p.GetInt(ParamSampleRate);
    e.BlockLength = p.Config.BlockLength;
    e.IoLatency = p.GetInt(ParamIoLatency);
    e.Signal = p.GetInt(ParamIdentificationSignal);
    const FolderReport r = CheckSessionFolder(run->Private(), e);
    std::vector<std::string> failures;
    if (!r.Ok) {
      for (const auto& problem : r.Problems) std::fprintf(stderr, "quellin-host gui: %s\n", problem.c_str());
      std::fprintf(stderr, "quellin-host gui: the plug-in's session folder is incomplete: nothing was written to %s\n",
                   run->Target().c_str());
      return 1;
    }
    const double outputGain = p.GetDouble(ParamOutputGain);
    if (e.Signal != 4 && outputGain < MuteBelowDb) {
      char line[160];
      std::snprintf(line, sizeof line, "the stimulus was muted: output gain %.4g dB is below %.0f dB, where the plug-in plays silence",
                    outputGain, MuteBelowDb);
      failures.push_back(line);
    }
    for (int c = 0; e.Signal != 4 && c < e.Channels && c < static_cast<int>(r.Irs.size()); ++c) {
      const std::string wrong = JudgeResponse(r.Irs[static_cast<size_t>(c)]);
      if (!wrong.empty()) failures.push_back("channel " + std::to_string(c + e.FirstIndex) + ": " + wrong);
    }
    std::string error;
    if (!run->Publish(&error)) {
      std::fprintf(stderr, "quellin-host gui: %s\n", error.c_str());
      return 1;
    }
    if (failures.empty()) {
      std::printf("results in %s\n", run->Target().c_str());
      std::fflush(stdout);
      return 0;
    }
    std::printf("session in %s, not a valid measurement\n", run->Target().c_str());
    std::fflush(stdout);
    std::string all = failures.front();
    for (size_t i = 1; i < failures.size(); ++i) all += "; " + failures[i];
    std::fprintf(stderr, "quellin-host gui: the measurement failed: %s\n", all.c_str());
    return 1;
  }

 private:
  // DIR, or a folder inside it named by the UTC date and time that no run has taken yet.
  std::string NextTarget() const {
    if (Replace) return Out;
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
    std::error_code ec;
    std::string target = (fs::path(Out) / stamp).string();
    for (int n = 2; fs::exists(fs::symlink_status(target, ec)); ++n)
      target = (fs::path(Out) / (std::string(stamp) + "-" + std::to_string(n))).string();
    return target;
  }

  std::string Out;
  bool Replace;
  std::unique_ptr<ResultFolder> Current;
};

constexpr int kHostWidth = 900, kHostHeight = 720;
constexpr int kPlayId = 1;
constexpr int kShowWindowId = 2;  // shows the plug-in's window again, as a host's menu does
constexpr int kPanelLeft = 610;
const char* const kHostClass = "QuellinHostWindow";

class GuiHost;
GuiHost* g_host = nullptr;

class GuiHost {
 public:
  GuiHost(const GuiOptions& o) : Options(o) {}

  int Run();
  intptr_t Proc(Wnd w, uint32_t msg, intptr_t wParam, intptr_t lParam);

 private:
  void TogglePlay();
  void Paint(Wnd w);
  void PrintNotifications();
  void Refresh() { if (Top) InvalidateRect(Top, nullptr); }

  const GuiOptions& Options;
  std::unique_ptr<RunFolders> Folders;  // with --out
  Wnd Top = nullptr, PlayButton = nullptr;
  std::unique_ptr<WindowHost> Plugin;
  size_t SeenNotifications = 0;
  std::string State = "stopped";
  bool Quit = false;
  int Status = 0;
  bool Finished = false;
};

intptr_t HostProc(Wnd w, uint32_t msg, intptr_t wParam, intptr_t lParam) {
  if (g_host) return g_host->Proc(w, msg, wParam, lParam);
  return DefWindowProc(w, msg, wParam, lParam);
}

intptr_t GuiHost::Proc(Wnd w, uint32_t msg, intptr_t wParam, intptr_t lParam) {
  switch (msg) {
    case MsgPaint:
      Paint(w);
      return 0;
    case MsgCommand:
      if (LoWord(wParam) == kPlayId && HiWord(wParam) == ButtonClicked) TogglePlay();
      if (LoWord(wParam) == kShowWindowId && HiWord(wParam) == ButtonClicked && Plugin && Plugin->Window())
        ShowWindow(FromValue(Plugin->Window()), true);
      return 0;
    case MsgKeyDown:
      if (wParam == KeySpace) TogglePlay();
      return 0;
    case MsgLButtonDown:
      SetFocus(w);
      return 0;
    case MsgClose:
      Quit = true;
      return 0;
    default:
      return DefWindowProc(w, msg, wParam, lParam);
  }
}

void GuiHost::Paint(Wnd w) {
  PaintInfo paint;
  Canvas* c = BeginPaint(w, &paint);
  if (!c) return;
  const Rect client = GetClientRect(w);
  c->FillRect(client, MakeArgb(255, 236, 236, 236));
  const Font font = Font::Points("Liberation Sans", 9);
  const Argb ink = MakeArgb(255, 0, 0, 0);
  int y = 50;
  auto line = [&](const std::string& text) {
    c->DrawCellText(text.c_str(), {kPanelLeft, y, client.right - 4, y + 16}, font, ink,
                    TextLeft | TextVCenter | TextSingleLine | TextEndEllipsis);
    y += 17;
  };
  line("run: " + State);
  y += 6;
  if (Plugin) {
    hostlib::Instance& p = Plugin->Plugin();
    std::vector<hostlib::RegisteredParameter> list;
    {
      auto lock = p.Lock();
      for (const auto& entry : p.Parameters) list.push_back(entry.second);
    }
    for (const auto& parameter : list) line(parameter.Name + " = " + ShowParameterValue(p, parameter.Id));
  }
  EndPaint(w, c);
}

void GuiHost::PrintNotifications() {
  hostlib::Instance& p = Plugin->Plugin();
  std::vector<int32_t> fresh;
  {
    auto lock = p.Lock();
    if (p.Changed.size() < SeenNotifications) SeenNotifications = 0;
    fresh.assign(p.Changed.begin() + static_cast<std::ptrdiff_t>(SeenNotifications), p.Changed.end());
    SeenNotifications = p.Changed.size();
  }
  // Every id is read as the parameter table says, registered or not (the input gains, a double
  // per channel, are never registered).
  for (int32_t id : fresh) {
    const ParameterInfo* info = FindParameter(id);
    std::printf("parameter %d %s = %s\n", id, info ? info->Name : "(unknown)", ShowParameterValue(p, id).c_str());
  }
  if (!fresh.empty()) {
    std::fflush(stdout);
    Refresh();
  }
}

void GuiHost::TogglePlay() {
  // The plug-in's window shows, and the events queued so far are handled, before the plug-in is
  // handed to the host: a click on Play that early has nothing to start yet.
  if (!Plugin) return;
  if (Plugin->Running()) {
    Plugin->StopRun();
    if (Folders) Folders->Abandon();
    State = "stopped";
  } else {
    if (Folders) {
      // Each run saves into a folder of its own; one that cannot be made keeps the run from starting.
      try {
        Plugin->Plugin().SetText(ParamExternalSaveFolder, Folders->Begin());
      } catch (const std::exception& e) {
        std::fprintf(stderr, "quellin-host gui: %s\n", e.what());
        State = "cannot save: " + std::string(e.what());
        Refresh();
        return;
      }
    }
    Plugin->StartRun(Options.Measure, true);
    State = "playing";
  }
  if (PlayButton) SetWindowText(PlayButton, Plugin->Running() ? "Stop" : "Play");
  Refresh();
}

int GuiHost::Run() {
  const MeasureOptions& m = Options.Measure;
  // Arguments that measure refuses are refused before any window opens: a project that cannot be
  // restored, an --out that cannot take the runs.
  std::vector<uint8_t> projectState;
  const bool restore = !m.Project.empty() && ReadProject(m.Project, &projectState);
  if (!m.Out.empty()) Folders = std::make_unique<RunFolders>(m.Out, m.Replace);
  WindowThreadScope windowThread(m.Display);

  // Without --out the plug-in's own dialogs ask, on screen.
  std::shared_ptr<widgets::InteractiveFileDialogs> dialogs;
  if (Options.Measure.Out.empty()) dialogs = widgets::InstallInteractiveFileDialogs();
  struct ProviderGuard {
    bool Installed;
    ~ProviderGuard() {
      if (Installed) plat::SetFileDialogProvider(nullptr);
    }
  } providerGuard{dialogs != nullptr};

  ClassInfo info;
  info.name = kHostClass;
  info.proc = &HostProc;
  if (!IsClassRegistered(kHostClass) && !RegisterWindowClass(info))
    throw Failure("cannot register the host's window class");
  Top = CreateWindow(0, kHostClass, "quellin-host", StylePopupWindow | StyleCaption, 0, 0,
                     kHostWidth, kHostHeight, nullptr, 0, 0);
  if (!Top) throw Failure("cannot create the host's window");
  PlayButton = CreateWindow(0, ButtonClass, "Play", StyleChild | StyleVisible, kPanelLeft, 10, 80,
                            26, Top, kPlayId, 0);
  ShowWindow(PlayButton, true);
  ShowWindow(CreateWindow(0, ButtonClass, "Plug-in window", StyleChild | StyleVisible, kPanelLeft + 90, 10, 110, 26,
                          Top, kShowWindowId, 0),
             true);
  ShowWindow(Top, true);

  HostStream stream = OpenHostStream(m);
  Plugin = std::make_unique<WindowHost>(m.Plugin, std::move(stream), ToValue(Top));
  hostlib::Instance& p = Plugin->Plugin();
  // The project's state first, as a host restores it; the options given then override it.
  if (restore) p.LoadState(projectState);
  p.SetInt(ParamMode, ModeRealTime);
  ApplyPluginSettings(p, m);
  if (Folders) p.SetInt(ParamExternalSaveMode, 4);
  PumpWindowThread();
  if (Options.Play) TogglePlay();

  while (!Quit) {
    PumpWindowThread();
    PrintNotifications();
    if (Plugin->Running() && Plugin->Done() && !Finished) {
      // The run is over: the host stops the stream, as a user would.
      Finished = true;
      Plugin->StopRun();
      if (Folders) Status = Folders->Finish(p);
      State = Status == 0 ? "done" : "done, not a valid measurement";
      SetWindowText(PlayButton, "Play");
      Refresh();
      if (Options.QuitWhenDone) break;
    }
    if (Plugin->Running() && Finished) Finished = false;
    if (const std::string f = Plugin->DriverFailure(); !f.empty()) {
      Status = 1;
      std::fprintf(stderr, "quellin-host gui: %s\n", f.c_str());
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  PrintNotifications();
  if (Plugin && Plugin->Running()) {
    Plugin->StopRun();
    if (Folders) Folders->Abandon();
  }
  // The host's project keeps the plug-in's state of the moment the window closes.
  if (Plugin && !m.Project.empty()) WriteProject(m.Project, p.SaveState());
  Plugin.reset();
  DestroyWindow(Top);
  if (Options.QuitWhenDone && !Finished) Status = 1;
  return Status;
}

int Gui(const GuiOptions& o) {
  GuiHost host(o);
  g_host = &host;
  struct Reset {
    ~Reset() { g_host = nullptr; }
  } reset;
  return host.Run();
}

}  // namespace

int RunGui(int argc, char** argv) { return RunCommand("gui", argc, argv, ParseGui, GuiHelp(), Gui); }

}  // namespace quellin::host
