// A host for one plug-in instance: the built library opened once through dlopen, an instance made
// through LoadEffect with a chosen host configuration, and readers for the saved state.
//
// Peek looks at data members of the plug-in object the library made, for the few run figures no
// host parameter shows; every action goes through the operations table.
#pragma once

#include "hostlib/HostLib.h"
#include "support/BuiltPlugin.h"
#include "plugin/PlugIn.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace fixture {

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
    host = std::make_unique<hostlib::Instance>(testsupport::BuiltPlugin(), config);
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
