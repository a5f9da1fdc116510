// The plug-in with its window on the window thread, and loopback runs for the window commands.
#include "WindowHost.h"

#include "HostRuntime.h"

#include "drivers/Loopback.h"
#include "platform/Platform.h"

#include <chrono>
#include <thread>

namespace quellin::host {

namespace {

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The driver's callback on the audio thread. Pacing waits here, in the host, before the block
// is handed to the plug-in, never inside the plug-in's processing routine.
void GatedProcess(void* context, PinFormat** in, PinFormat** out) {
  auto* gate = static_cast<RunGate*>(context);
  if (!gate->Open.load(std::memory_order_acquire)) return;
  const int64_t frames = gate->Frames.load(std::memory_order_relaxed);
  if (gate->Paced && gate->SampleRate > 0) {
    const int64_t due = gate->StartNs + frames * 1000000000 / gate->SampleRate;
    const int64_t wait = due - NowNs();
    if (wait > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(wait));
  }
  gate->Instance->Process(in, out);
  gate->Frames.fetch_add(out[0]->BlockLength, std::memory_order_relaxed);
}

}  // namespace

WindowHost::WindowHost(const std::string& pluginPath, const hostlib::HostConfig& config,
                       intptr_t owner) {
  OpenPlugin(PluginPath(pluginPath), Library);
  Instance = std::make_unique<hostlib::Instance>(Library, config);
  if (!Instance->Load(0, owner)) throw Failure("the plug-in did not create an instance");
  Instance->RegisterParameters();
  const intptr_t window = Instance->GetWindow();
  if (!window) throw Failure("the plug-in has no window");
  plat::ShowWindow(plat::FromValue(window), true);
  PumpWindowThread();
}

WindowHost::~WindowHost() {
  StopRun();
  Instance.reset();
}

void WindowHost::StartRun(const std::string& room, bool paced, double noiseDbfs) {
  if (Driver) return;
  hostlib::Instance& p = *Instance;
  const hostlib::HostConfig& config = p.Config;
  const int channels = p.GetInt(ParamInputChannel);
  hostdrivers::Room r;
  std::string error;
  if (room == "builtin" || room.empty()) {
    r = hostdrivers::BuiltinRoom(channels, config.SampleRate);
  } else if (!hostdrivers::LoadRoomWav(room, channels, config.SampleRate, &r, &error)) {
    throw Failure("--room: " + error);
  }
  hostdrivers::LoopbackConfig lc;
  lc.BlockLength = config.BlockLength;
  lc.InputLatency = config.InputLatency;
  lc.OutputLatency = config.OutputLatency;
  lc.SampleType = config.SampleType;
  lc.Responses = r.Responses;
  if (noiseDbfs > -1e299) lc.NoiseDbfs = noiseDbfs;
  Driver = std::make_unique<hostdrivers::LoopbackDriver>(lc, config.SampleRate);
  Gate.Instance = &p;
  Gate.SampleRate = config.SampleRate;
  Gate.Paced = paced;
  Gate.Frames = 0;
  if (!Driver->Start(&GatedProcess, &Gate, &error)) {
    Driver.reset();
    throw Failure(error);
  }
  p.StartProcessing();
  DoneNotices = p.ChangedCount(ParamSaveDone);
  Gate.StartNs = NowNs();
  Gate.Open.store(true, std::memory_order_release);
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
