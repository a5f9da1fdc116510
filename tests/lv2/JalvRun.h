// What the jalv tests share: a scratch folder of their own, the run's settings as a state jalv
// loads (with the results folder), the folder a finished run was published to, and the error of
// its response against the simulated room.
#pragma once

#include "Lv2Host.h"

#include "JackClient.h"
#include "Results.h"
#include "Room.h"

#include <filesystem>
#include <string>

namespace lv2test {

// Made empty at construction, removed with everything in it at destruction.
struct ScratchFolder {
  explicit ScratchFolder(std::string path) : Path(std::move(path)) {
    std::filesystem::remove_all(Path);
    std::filesystem::create_directories(Path);
  }
  ~ScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(Path, ec);
  }
  std::string Path;
};

// The Identification settings of the run, the room's round trip of one period as the latency,
// and the results folder, saved as jalv's state in `stateDir`, on the page of `mode`. False when
// it cannot be written.
inline bool SaveRunState(const std::string& scratch, const std::string& stateDir, const std::string& results,
                         int32_t period, float initialSilence, int32_t mode = ModeRealTime) {
  World world;
  if (!world.Plugin()) return false;
  Instance p(world, 48000, period);
  p.Set("mode", static_cast<float>(mode));
  p.Set("io_latency", static_cast<float>(period));
  p.Set("sweep_length", 8192);
  p.Set("initial_silence", initialSilence);
  p.Set("filter_ir", 0);
  p.SendResults(results);
  Settle(p);
  LilvState* state = Snapshot(p, scratch);
  if (!state) return false;
  UridMap& m = UridMap::Get();
  const int saved =
      lilv_state_save(world.Lilv(), &m.MapFeature, &m.UnmapFeature, state, nullptr, stateDir.c_str(), "state.ttl");
  lilv_state_free(state);
  return saved == 0;
}

// The test's own JACK client on `server`, which counts the server's xruns. False with the reason
// in `error`.
inline bool OpenWatch(quellin::hostdrivers::JackClient& watch, const std::string& server, std::string* error) {
  quellin::hostdrivers::JackClientOptions options;
  options.Server = server;
  options.ClientName = "quellin-test-watch";
  options.WaitSeconds = 10.0;
  return watch.Open(options, error) &&
         watch.Activate([](void*, const float* const*, float* const*, int) {}, nullptr, error);
}

// jalv's ports ("quellin-lv2") wired to the room's by the watching client, once jalv has them.
inline bool WireJalv(quellin::hostdrivers::JackClient& watch, std::string* error) {
  return watch.Connect("quellin-lv2:out", "quellin-room:in", 20.0, error) &&
         watch.Connect("quellin-room:out", "quellin-lv2:in_1", 20.0, error);
}

// Both: the watching client opened, and jalv wired to the room through it.
inline bool WireRoom(quellin::hostdrivers::JackClient& watch, const std::string& server, std::string* error) {
  return OpenWatch(watch, server, error) && WireJalv(watch, error);
}

inline std::string PublishedRun(const std::string& results) {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(results, ec))
    if (e.path().filename().string()[0] != '.') return e.path().string();
  return {};
}

// The published run checked as a whole; its response's error against the room in dB, or +inf
// with the first problem in `problem`.
inline double RoomErrorDb(const std::string& published, int32_t period, std::string* problem) {
  using namespace quellin;
  host::Expectation e;
  e.Channels = 1;
  e.FirstIndex = host::FirstInputIndex(published);
  e.IrLength = 4096;
  e.SampleRate = 48000;
  e.BlockLength = period;
  e.IoLatency = period;
  const host::FolderReport r = CheckPublished(published, e);
  if (!r.Ok) {
    if (problem) *problem = r.Problems.empty() ? "" : r.Problems.front();
    return HUGE_VAL;
  }
  return host::ResponseErrorDb(r.Irs[0], host::ResponseScale(1, 32768.0, -6.0),
                               hostdrivers::BuiltinRoomResponse(0, 48000), 0);
}

}  // namespace lv2test
