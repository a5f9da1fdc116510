// The window thread, the plug-in library, the project file and parameter display of quellin-host.
#include "HostRuntime.h"

#include "Options.h"
#include "PrivateFiles.h"
#include "ProjectFile.h"

#include "platform/Headless.h"
#include "platform/Platform.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <sstream>

namespace quellin::host {

namespace {

// The first stop signal that came, 0 until then. NoteStopSignal writes it and StopSignal reads it.
// Nothing sets it back to 0, so once a stop is asked for, each later check sees it.
std::atomic<int> StopSignalSeen{0};
// A signal handler can interrupt code that holds a lock, so an atomic built on a lock could hang
// the program there. The build fails instead.
static_assert(std::atomic<int>::is_always_lock_free, "read from a signal handler");

void NoteStopSignal(int signal) {
  int none = 0;
  // The exchange succeeds only while the value is 0, so the first signal wins: SIGINT followed by
  // SIGTERM stays SIGINT. A failed exchange overwrites none, which is why it is a fresh local.
  StopSignalSeen.compare_exchange_strong(none, signal);
}
}  // namespace

void WatchStopSignals() {
  // The braces zero the flags. SA_RESTART is therefore off, and a blocking system call that one of
  // these signals interrupts can return EINTR instead of carrying on.
  struct sigaction action {};
  action.sa_handler = &NoteStopSignal;
  sigemptyset(&action.sa_mask);
  // A closed terminal (SIGHUP) and a quit key (SIGQUIT) stop a run as cleanly as SIGINT and
  // SIGTERM do: the run ends at its next check and its private files go.
  for (const int stop : kStopSignals) sigaction(stop, &action, nullptr);
  signal(SIGXFSZ, SIG_IGN);
}

int StopSignal() { return StopSignalSeen.load(); }

const char* StopSignalName(int signal) {
  switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    case SIGQUIT: return "SIGQUIT";
  }
  // Reached for 0 or a signal outside the four.
  return "a signal";
}

void ThrowIfStopped() {
  // The signal is read once, so the message and the exception name the same one.
  if (const int signal = StopSignal(); signal != 0)
    throw Interrupted(signal, std::string("stopped by ") + StopSignalName(signal) + "; nothing was written to --out");
}

void InitWindowThread(const std::string& display) {
  if (display.empty()) {
    if (!plat::Init(plat::BackendKind::Headless)) throw Failure("cannot start the window system");
    // A host's timers run on real time: the pages' timers poll the run while it goes.
    plat::headless::UseRealClock(true);
    return;
  }
  if (!plat::Init(plat::BackendKind::X11, display.c_str()))
    throw Failure("cannot open the X11 display " + display);
}

void ShutdownWindowThread() {
  if (plat::IsInitialised()) plat::Shutdown();
}

void PumpWindowThread() { plat::PumpUntilIdle(); }

std::string PluginPath(const std::string& given) {
  return given.empty() ? hostlib::DefaultPluginPath() : given;
}

void OpenPlugin(const std::string& path, hostlib::PluginLibrary& library) {
  std::string error;
  if (!library.Open(path, &error)) throw Failure("cannot load the plug-in " + path + ": " + error);
}

std::unique_ptr<hostlib::Instance> LoadPluginInstance(const std::string& given, hostlib::PluginLibrary& library,
                                                      const hostlib::HostConfig& config, intptr_t owner) {
  OpenPlugin(PluginPath(given), library);
  auto instance = std::make_unique<hostlib::Instance>(library, config);
  // The library is open by now and belongs to the caller. If loading fails, the throw destroys the
  // instance while the library object still exists.
  if (!instance->Load(0, owner)) throw Failure("the plug-in did not create an instance");
  instance->RegisterParameters();
  return instance;
}

bool ReadProject(const std::string& path, std::vector<uint8_t>* state) {
  std::vector<uint8_t> bytes;
  std::string why;
  // A missing file returns before state is touched. Failed words its message as a reason after a
  // colon; the other refusals continue the sentence after the path.
  switch (ReadRegularFile(path, kMaxProjectBytes, &bytes, &why)) {
    case ReadOutcome::Missing: return false;
    case ReadOutcome::Read: break;
    case ReadOutcome::Failed: throw UsageError("--project: cannot read " + path + ": " + why);
    default: throw UsageError("--project: " + path + " " + why);
  }
  if (!ParseProject(bytes.data(), bytes.size(), state, &why)) throw UsageError("--project: " + path + " " + why);
  return true;
}

void WriteProject(const std::string& path, const std::vector<uint8_t>& state) {
  // The state is encoded in full before ReplaceFile is entered, so an exception while encoding
  // leaves the file alone.
  ReplaceFile(path, EncodeProject(state), "the project");
}

const char* ParameterTypeName(int32_t type) {
  switch (type) {
    case ParamInt: return "int";
    case ParamDouble: return "double";
    case ParamSwitch: return "switch";
    case ParamPinFormat: return "pins";
    case ParamDoubleArray: return "doubles";
  }
  return "?";
}

namespace {

std::string Number(double v) {
  std::ostringstream s;
  // Ten significant digits, without trailing zeros: 0.5 gives "0.5", and 12345678901 gives
  // "1.23456789e+10".
  s << std::setprecision(10) << v;
  return s.str();
}

}  // namespace

std::string ShowParameterValue(hostlib::Instance& instance, int32_t id) {
  const ParameterInfo* p = FindParameter(id);
  if (!p || !(p->Flags & Readable)) return "?";
  switch (p->Kind) {
    case ValueKind::Int32: {
      const int32_t v = instance.GetInt(id);
      if (p->DescriptorType == ParamSwitch) {
        // Entry 0 is the text for on and entry 1 the text for off, the reverse of the value used
        // as an index.
        if (p->SwitchTexts) return v ? p->SwitchTexts[0] : p->SwitchTexts[1];
        return v ? "on" : "off";
      }
      const char* text = OptionText(*p, v);
      // An option whose text is just its number is shown once, as "3" and not "3 (3)".
      if (!text || text == std::to_string(v)) return std::to_string(v);
      return std::string(text) + " (" + std::to_string(v) + ")";
    }
    case ValueKind::Double:
      return Number(instance.GetDouble(id));
    case ValueKind::ChannelDoubles:
    case ValueKind::DoubleArray: {
      std::string text;
      // The separator goes before each value but the first: 20 and 20000 give "20, 20000". An
      // empty array gives an empty string, not "?".
      for (const double v : instance.GetDoubles(id)) text += (text.empty() ? "" : ", ") + Number(v);
      return text;
    }
    case ValueKind::PinRecord: {
      const PinFormat f = instance.GetPinRecord(id);
      std::ostringstream s;
      // std::hex stays in force on the stream, so without std::dec a block of 1024 would read as
      // 400.
      s << "format 0x" << std::hex << f.Format << std::dec << ", " << f.BlockLength << " samples";
      return s.str();
    }
    case ValueKind::Text:
      break;
  }
  return "?";
}

}  // namespace quellin::host
