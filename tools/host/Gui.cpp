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
#include "WindowHost.h"

#include "platform/FileDialog.h"
#include "platform/Platform.h"
#include "widgets/FileDialogWnd.h"

#include <chrono>
#include <cstdio>
#include <cstring>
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
         "Play/Stop button (also the space bar), the registered parameters and the run state.\n"
         "Prints \"parameter <id> <name> = <value>\" for every parameter notification.\n"
         "\n"
         "  --out DIR         a finished run is saved into DIR (external save mode); without it\n"
         "                    the plug-in's own dialogs ask\n"
         "  --play            start a run at once\n"
         "  --quit-when-done  exit after the first finished run with its status\n"
         "\n"
         "Every plug-in setting and measurement option of `measure` applies, its drivers\n"
         "(the loopback, paced to real time, or JACK), rooms and rates (see measure --help);\n"
         "--display NAME picks the X11 display (default: $DISPLAY).\n";
}

constexpr int kHostWidth = 900, kHostHeight = 720;
constexpr int kPlayId = 1;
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
    State = "stopped";
  } else {
    Plugin->StartRun(Options.Measure, true);
    State = "playing";
  }
  if (PlayButton) SetWindowText(PlayButton, Plugin->Running() ? "Stop" : "Play");
  Refresh();
}

int GuiHost::Run() {
  const MeasureOptions& m = Options.Measure;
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
  ShowWindow(Top, true);

  HostStream stream = OpenHostStream(m);
  Plugin = std::make_unique<WindowHost>(m.Plugin, std::move(stream), ToValue(Top));
  hostlib::Instance& p = Plugin->Plugin();
  p.SetInt(ParamMode, ModeRealTime);
  ApplyPluginSettings(p, m);
  if (!Options.Measure.Out.empty()) {
    std::error_code ec;
    fs::create_directories(Options.Measure.Out, ec);
    const std::string folder = fs::absolute(Options.Measure.Out, ec).lexically_normal().string();
    p.SetInt(ParamExternalSaveMode, 4);
    p.SetText(ParamExternalSaveFolder, folder);
  }
  PumpWindowThread();
  if (Options.Play) TogglePlay();

  while (!Quit) {
    PumpWindowThread();
    PrintNotifications();
    if (Plugin->Running() && Plugin->Done() && !Finished) {
      // The run is over: the host stops the stream, as a user would.
      Finished = true;
      Plugin->StopRun();
      State = "done";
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
