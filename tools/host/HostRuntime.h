// What every command of quellin-host shares: the window thread's set-up (the platform layer's
// loop, headless unless a display is named), finding and opening the plug-in library, pumping the
// loop while waiting, the host's project file, and the typed reading of registered parameters.
#pragma once

#include <signal.h>

#include "hostlib/HostLib.h"
#include "platform/FileDialog.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace quellin::host {

// Thrown for a failure that ends a command with status 1 and a one-line message.
struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Makes the calling thread the window thread: the X11 backend on `display` when it is not empty,
// else the headless one.
void InitWindowThread(const std::string& display);
void ShutdownWindowThread();
// Answers the plug-in's dialogs with the given provider (none: as before) for as long as it lives.
class DialogProviderScope {
 public:
  explicit DialogProviderScope(std::shared_ptr<plat::FileDialogProvider> provider) : Installed(provider != nullptr) {
    if (Installed) Previous = plat::SetFileDialogProvider(std::move(provider));
  }
  ~DialogProviderScope() {
    if (Installed) plat::SetFileDialogProvider(Previous);
  }
  DialogProviderScope(const DialogProviderScope&) = delete;
  DialogProviderScope& operator=(const DialogProviderScope&) = delete;

 private:
  bool Installed;
  std::shared_ptr<plat::FileDialogProvider> Previous;
};

// The window thread for the life of a command: made by the constructor, shut down at the end.
struct WindowThreadScope {
  explicit WindowThreadScope(const std::string& display) { InitWindowThread(display); }
  ~WindowThreadScope() { ShutdownWindowThread(); }
  WindowThreadScope(const WindowThreadScope&) = delete;
  WindowThreadScope& operator=(const WindowThreadScope&) = delete;
};
// Runs what the window system has pending (posted messages, sends from other threads, timers).
void PumpWindowThread();

// The signals that stop a command cleanly.
inline constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
// From now on the stop signals only note that they came (the command stops at its next check
// and cleans up), and a file that grows past the file-size limit fails its write instead of
// killing the program.
void WatchStopSignals();
// The signal that asked the program to stop, or 0; and its name ("SIGHUP").
int StopSignal();
const char* StopSignalName(int signal);
// Throws Interrupted ("stopped by SIGINT; nothing was written to --out") once a stop signal came.
void ThrowIfStopped();

// The plug-in's path: the given one, or libquellin.so beside the program (in an installed tree,
// in ../lib).
std::string PluginPath(const std::string& given);
void OpenPlugin(const std::string& path, hostlib::PluginLibrary& library);
// Opens the plug-in (the given path, see PluginPath) into `library` and loads one instance of it,
// owned by the window `owner` (0: none), with its parameters registered. Throws Failure when the
// library cannot be opened or makes no instance.
std::unique_ptr<hostlib::Instance> LoadPluginInstance(const std::string& given, hostlib::PluginLibrary& library,
                                                      const hostlib::HostConfig& config, intptr_t owner = 0);

// The host's project file: the plug-in's saved state as the host keeps it between sessions.
// Reading a missing file gives false (a new project); a folder, a FIFO or device, a file larger
// than a project can be, an unreadable file or one that is not a whole project throws UsageError
// (a bad --project).
bool ReadProject(const std::string& path, std::vector<uint8_t>* state);
// Writes through a temporary file of an unpredictable name and a rename (ReplaceFile), so a
// failed write leaves the old project intact and no link beside it is written through.
void WriteProject(const std::string& path, const std::vector<uint8_t>& state);

// A parameter's value as a host shows it ("0.5", "ON", "Sweep (1)", "format 0x2, 1024 samples"),
// read through the contract's parameter table; "?" for an id that cannot be read.
std::string ShowParameterValue(hostlib::Instance& instance, int32_t id);
const char* ParameterTypeName(int32_t type);

}  // namespace quellin::host
