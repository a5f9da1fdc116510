// A host for one plug-in instance: the built library opened once through dlopen, an instance made
// through LoadEffect with a chosen host configuration, and readers for the saved state.
//
// Peek looks at data members of the plug-in object the library made, for the few run figures no
// host parameter shows; every action goes through the operations table.
#pragma once

#include "hostlib/HostLib.h"
#include "plugin/PlugIn.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace fixture {

inline hostlib::PluginLibrary& Library() {
  static hostlib::PluginLibrary library;
  if (!library.IsOpen()) {
    // The library and its dependencies stay mapped until the process ends, so that the FFT
    // planner's process-wide state stays reachable for the leak checker after the last close.
    dlopen(QUELLIN_PLUGIN_PATH, RTLD_NOW | RTLD_NODELETE);
    std::string error;
    if (!library.Open(QUELLIN_PLUGIN_PATH, &error)) ADD_FAILURE() << error;
  }
  return library;
}

// The saved state read back item by item, in the order the plug-in writes it.
inline SavedState Decode(const std::vector<uint8_t>& bytes) {
  SavedState s{};
  size_t pos = 0;
  ForEachStateItem(s, [&](const char*, void* value, size_t size) {
    if (pos + size <= bytes.size()) std::memcpy(value, bytes.data() + pos, size);
    pos += size;
  });
  return s;
}

class PlugInTest : public ::testing::Test {
protected:
  // Makes the instance with this host configuration (a previous one is unloaded first).
  hostlib::Instance& Make(hostlib::HostConfig config = hostlib::HostConfig()) {
    host.reset();
    host = std::make_unique<hostlib::Instance>(Library(), config);
    EXPECT_TRUE(host->Load());
    return *host;
  }
  hostlib::Instance& Host() {
    if (!host) Make();
    return *host;
  }
  SavedState State() { return Decode(Host().SaveState()); }
  PlugIn& Peek() { return *PlugIn::From(Host().Effect()); }

  std::unique_ptr<hostlib::Instance> host;
};

}  // namespace fixture
