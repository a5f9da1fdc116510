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
struct SavedState {
  int32_t Mode, InputChannels, Mute, SampleRate, CalibrationSignal;
  double OutputGainDb;
  std::vector<double> InputGainDb;
  double ToneFrequency;
  int32_t MlsOrder, MlsRepetitions;
  double AverageFactor;
  int32_t SweepRepetitions, SweepLength, SweepDomain, SweepLaw;
  double SweepLow, SweepHigh;
  int32_t SweepFade, StimulusLength, IrLength, IoLatency, InitialSilence, IdentificationSignal;
  int32_t SeparateFiles, FirstChannel;
};

inline SavedState Decode(const std::vector<uint8_t>& bytes) {
  SavedState s{};
  size_t pos = 0;
  auto i32 = [&] {
    int32_t v = 0;
    if (pos + 4 <= bytes.size()) std::memcpy(&v, bytes.data() + pos, 4);
    pos += 4;
    return v;
  };
  auto f64 = [&] {
    double v = 0;
    if (pos + 8 <= bytes.size()) std::memcpy(&v, bytes.data() + pos, 8);
    pos += 8;
    return v;
  };
  s.Mode = i32();
  s.InputChannels = i32();
  s.Mute = i32();
  s.SampleRate = i32();
  s.CalibrationSignal = i32();
  s.OutputGainDb = f64();
  for (int32_t i = 0; i < s.InputChannels && i < 8; ++i) s.InputGainDb.push_back(f64());
  s.ToneFrequency = f64();
  s.MlsOrder = i32();
  s.MlsRepetitions = i32();
  s.AverageFactor = f64();
  s.SweepRepetitions = i32();
  s.SweepLength = i32();
  s.SweepDomain = i32();
  s.SweepLaw = i32();
  s.SweepLow = f64();
  s.SweepHigh = f64();
  s.SweepFade = i32();
  s.StimulusLength = i32();
  s.IrLength = i32();
  s.IoLatency = i32();
  s.InitialSilence = i32();
  s.IdentificationSignal = i32();
  s.SeparateFiles = i32();
  s.FirstChannel = i32();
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
