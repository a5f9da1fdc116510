// The built plug-in library, opened once per test process through dlopen, for every test that
// loads the plug-in as a host does. Needs QUELLIN_PLUGIN_PATH, the path of the built library.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "hostlib/HostLib.h"

namespace testsupport {

inline hostlib::PluginLibrary& BuiltPlugin() {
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

}  // namespace testsupport
