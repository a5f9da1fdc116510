// Feeds arbitrary bytes to the host's project reader and then to the plug-in's state restore, as
// `measure --project FILE` hands them over: a file that is no whole project must be refused with a
// reason, and any state the plug-in takes must settle at once: what it saves after the load, loaded
// again, saves the same bytes (a restore that does not keep its own values would drift from run
// to run). The plug-in is linked in and kept across inputs, as a host keeps its instance.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "ProjectFile.h"
#include "host/Abi.h"
#include "hostlib/HostLib.h"

extern "C" void ZRKORBDefProps(char name[12], int32_t* value, void* props);
extern "C" ZREffect* LoadEffect(HostCallback callback, intptr_t hostValue, intptr_t parentWindow);
extern "C" int32_t UnLoadEffect(ZREffect* effect);

namespace {

// Made once and kept to the end of the process, never destroyed: the fuzzer ends the process
// with exit(), and the host library's registry of instances may be gone by the time a static
// instance's destructor would look it up.
hostlib::Instance& Plugin() {
  static hostlib::Instance* instance = [] {
    static hostlib::PluginLibrary library;
    library.DefProps = &ZRKORBDefProps;
    library.Load = &LoadEffect;
    library.Unload = &UnLoadEffect;
    auto* made = new hostlib::Instance(library);
    if (!made->Load()) std::abort();
    return made;
  }();
  return *instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> state;
  std::string why;
  if (!quellin::host::ParseProject(data, size, &state, &why)) {
    if (why.empty()) std::abort();
    return 0;
  }
  hostlib::Instance& p = Plugin();
  p.LoadState(state);
  const std::vector<uint8_t> saved = p.SaveState();
  p.LoadState(saved);
  if (p.SaveState() != saved) std::abort();
  return 0;
}
