// The plug-in with its window on the window thread, and the runs of the window commands.
#include "WindowHost.h"

#include "HostRuntime.h"

#include "platform/Platform.h"


namespace quellin::host {

WindowHost::WindowHost(const std::string& pluginPath, HostStream stream, intptr_t owner)
    : Jack(std::move(stream.Jack)) {
  Instance = LoadPluginInstance(pluginPath, Library, stream.Config, owner);
  const intptr_t window = Instance->GetWindow();
  if (!window) throw Failure("the plug-in has no window");
  plat::ShowWindow(plat::FromValue(window), true);
  PumpWindowThread();
}

WindowHost::~WindowHost() {
  StopRun();
  Instance.reset();
}

void WindowHost::StartRun(const MeasureOptions& o, bool paced, bool held) {
  if (Driver) return;
  hostlib::Instance& p = *Instance;
  const hostlib::HostConfig& config = p.Config;
  const int channels = p.GetInt(ParamInputChannel);
  const bool jack = o.Driver == "jack";
  std::string error;
  if (jack) {
    // A JACK client serves one run: the next one opens its own on the same server.
    std::unique_ptr<hostdrivers::JackDriver> client = Jack ? std::move(Jack) : ReopenJack(o, config);
    PrepareJack(*client, o, channels);
    Driver = std::move(client);
  } else {
    hostdrivers::Room r;
    if (o.Room == "builtin" || o.Room.empty()) {
      r = hostdrivers::BuiltinRoom(channels, config.SampleRate, o.Shape);
    } else if (!hostdrivers::LoadRoomWav(o.Room, channels, config.SampleRate, &r, &error)) {
      throw Failure("--room: " + error);
    }
    Driver = std::make_unique<hostdrivers::LoopbackDriver>(LoopbackFor(config, o, r), config.SampleRate);
  }
  Gate.Instance = &p;
  Gate.SampleRate = config.SampleRate;
  Gate.Paced = paced && !jack;
  Gate.Frames = 0;
  // An unpaced identification slows down once it is recorded, while the plug-in finishes it.
  Gate.SlowAfter = !Gate.Paced && !jack && p.GetInt(ParamMode) == ModeRealTime ? RecordedFrames(p) : -1;
  if (jack) {
    // Every connection is in place before the run starts.
    try {
      if (!Driver->Start(&GatedProcess, &Gate, &error)) throw Failure(error);
      ConnectJack(static_cast<hostdrivers::JackDriver&>(*Driver), o);
    } catch (...) {
      Driver.reset();
      throw;
    }
  }
  LoopbackWaits = !jack;
  p.StartProcessing();
  DoneNotices = p.ChangedCount(ParamSaveDone);
  if (!held) Release();
}

void WindowHost::Release() {
  if (!Driver || Gate.Open.load(std::memory_order_acquire)) return;
  Gate.StartNs = SteadyNowNs();
  Gate.Open.store(true, std::memory_order_release);
  // The loopback starts with the run, not streaming silence at full speed while it is prepared
  // or held.
  std::string error;
  if (LoopbackWaits && !Driver->Start(&GatedProcess, &Gate, &error)) {
    Gate.Open.store(false, std::memory_order_release);
    Driver.reset();
    Instance->StopProcessing();
    throw Failure(error);
  }
  LoopbackWaits = false;
}

void WindowHost::StopRun() {
  if (!Driver) return;
  Gate.Open.store(false, std::memory_order_release);
  Driver->Stop();
  Driver.reset();
  Instance->StopProcessing();
  PumpWindowThread();
}

bool WindowHost::Done() {
  return Instance->ChangedCount(ParamSaveDone) > DoneNotices && Instance->GetInt(ParamSaveDone) == 1;
}

}  // namespace quellin::host
