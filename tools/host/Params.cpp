// `quellin-host params`: the parameters the plug-in registers in a mode, as a host lists them.
#include "Commands.h"
#include "HostRuntime.h"
#include "Options.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace quellin::host {

namespace {

const char* ModeName(int mode) {
  switch (mode) {
    case ModeCalibration: return "Calibration";
    case ModeRealTime: return "Real Time Identification";
    case ModeOffline: return "Offline Identification";
  }
  return "?";
}

// The saved project is applied before the mode, so a mode given on the command line wins over the
// one in the project's state.
int Params(const ParamsOptions& o) {
  hostlib::HostConfig config;
  config.SampleRate = o.Rate;
  config.BlockLength = o.Block;
  // Locals are destroyed in reverse order: the instance goes first, then the library it came from,
  // and this scope last.
  WindowThreadScope windowThread("");
  hostlib::PluginLibrary library;
  std::unique_ptr<hostlib::Instance> instance = LoadPluginInstance(o.Plugin, library, config);
  hostlib::Instance& p = *instance;
  if (!o.Project.empty()) {
    std::vector<uint8_t> state;
    if (!ReadProject(o.Project, &state)) throw UsageError("--project: there is no project file " + o.Project);
    p.LoadState(state);
  }
  // A negative o.Mode means none was asked for, and a mode already current is not set a second
  // time.
  if (o.Mode >= 0 && p.GetInt(ParamMode) != o.Mode) p.SetInt(ParamMode, o.Mode);
  PumpWindowThread();

  // The host's list in registration order; an id registered again keeps its last place.
  std::vector<int32_t> order;
  {
    auto lock = p.Lock();
    // Walking AddOrder backwards meets each id's latest registration first; ids no longer in
    // Parameters are dropped. With AddOrder 1, 2, 3, 2, last becomes 2, 3, 1, and reversing it
    // gives 1, 3, 2.
    std::vector<int32_t> last;
    for (auto it = p.AddOrder.rbegin(); it != p.AddOrder.rend(); ++it)
      if (p.Parameters.count(*it) && std::find(last.begin(), last.end(), *it) == last.end()) last.push_back(*it);
    order.assign(last.rbegin(), last.rend());
  }
  const int mode = p.GetInt(ParamMode);
  std::printf("parameters of mode %d (%s), in registration order:\n", mode, ModeName(mode));
  std::printf("%4s  %-38s %-8s %-8s %s\n", "id", "name", "type", "enabled", "value");
  for (int32_t id : order) {
    // The entry is copied under the lock, which is released before the value is formatted and
    // printed.
    hostlib::RegisteredParameter r;
    {
      auto lock = p.Lock();
      r = p.Parameters.at(id);
    }
    const std::string value = ShowParameterValue(p, r.Id);
    std::printf("%4d  %-38s %-8s %-8s %s\n", r.Id, r.Name.c_str(), ParameterTypeName(r.Type), r.Enabled ? "yes" : "no",
                value.c_str());
  }
  return 0;
}

}  // namespace

int RunParams(int argc, char** argv) {
  return RunCommand("params", argc, argv, ParseParams, ParamsHelp(), Params);
}

}  // namespace quellin::host
