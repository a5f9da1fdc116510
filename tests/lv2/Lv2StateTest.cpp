// The LV2 plug-in's state: saved to disk by lilv from one instance (the settings through the
// contract's state table, the results folder as a path) and restored into a second instance,
// which then holds the same state and measures into the same folder.
#include "Lv2Host.h"

#include "Results.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using lv2test::SetPortValue;
using lv2test::Settle;
using lv2test::Snapshot;

// One block of a run through a direct loopback, paced loosely.
void LoopBlock(lv2test::Instance& p) {
  std::copy(p.Out(), p.Out() + 512, p.In(0));
  p.Run(512);
  std::this_thread::sleep_for(std::chrono::microseconds(300));
}

// Starts a short identification run and streams it to at least 30 % (or until the limit).
void StartAShortRun(lv2test::Instance& p, std::chrono::steady_clock::time_point limit) {
  p.Set("mode", 1);
  p.Set("sweep_length", 8192);
  p.Set("initial_silence", 0.1f);
  Settle(p);
  p.Set("play", 1);
  while (p.Get("progress") < 30.0f && std::chrono::steady_clock::now() < limit) LoopBlock(p);
}

TEST(Lv2State, RestoredIntoASecondInstance) {
  lv2test::World world;
  ASSERT_NE(world.Plugin(), nullptr);
  const std::string dir = (fs::temp_directory_path() / ("quellin_lv2_state_" + std::to_string(getpid()))).string();
  const std::string results = dir + "/results";
  fs::remove_all(dir);
  fs::create_directories(results);
  fs::create_directories(dir + "/scratch");
  fs::create_directories(dir + "/save");
  lv2test::UridMap& m = lv2test::UridMap::Get();

  lv2test::Instance a(world, 48000, 512);
  a.Set("mode", 1);
  a.Set("input_channels", 3);
  a.Set("input_gain_2", -4.5f);
  a.Set("sweep_length", 8192);
  a.Set("ir_length", 2048);
  a.Set("initial_silence", 0.25f);
  a.Set("sweep_low", 20);
  a.SendResults(results);
  Settle(a);
  LilvState* saved = Snapshot(a, dir);
  ASSERT_NE(saved, nullptr);
  ASSERT_EQ(0, lilv_state_save(world.Lilv(), &m.MapFeature, &m.UnmapFeature, saved, nullptr, (dir + "/save").c_str(),
                               "state.ttl"));
  const std::string text = [&] {
    std::ifstream in(dir + "/save/state.ttl");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }();
  // The settings are the state table's fields, each under its own key.
  EXPECT_NE(text.find("urn:quellin:plugin#state-input-channel"), std::string::npos) << text;
  EXPECT_NE(text.find("urn:quellin:plugin#results"), std::string::npos) << text;

  LilvState* loaded = lilv_state_new_from_file(world.Lilv(), &m.MapFeature, nullptr, (dir + "/save/state.ttl").c_str());
  ASSERT_NE(loaded, nullptr);
  lv2test::Instance b(world, 48000, 512);
  lilv_state_restore(loaded, b.Lilv(), &SetPortValue, &b, 0, b.FeatureArray().data());
  Settle(b);
  EXPECT_EQ(b.Get("input_channels"), 3.0f);
  EXPECT_EQ(b.AnnouncedResults(), results);
  LilvState* again = Snapshot(b, dir);
  EXPECT_TRUE(lilv_state_equals(saved, again));

  // The restored instance measures into the restored folder (a loopback of its own output).
  b.Set("play", 1);
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  std::string published;
  while (published.empty() && std::chrono::steady_clock::now() < limit) {
    for (int c = 0; c < 3; ++c) std::copy(b.Out(), b.Out() + 512, b.In(c));
    b.Run(512);
    if (b.Get("done") == 1.0f) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      for (const auto& e : fs::directory_iterator(results))
        if (e.path().filename().string()[0] != '.') published = e.path().string();
    }
  }
  b.Set("play", 0);
  b.Run(64);
  ASSERT_FALSE(published.empty()) << "nothing published in " << results;
  // The run had the restored settings.
  quellin::host::SessionInfo info;
  std::string error;
  ASSERT_TRUE(quellin::host::ReadSessionInfo(published + "/info.ses", &info, &error)) << error;
  EXPECT_EQ(info.Channels, 3);
  EXPECT_EQ(info.IrLength, 2048);
  EXPECT_EQ(info.SweepLength, 8192);
  EXPECT_EQ(info.InitialSilence, 12000);
  EXPECT_EQ(info.SweepLow, 20.0);
  lilv_state_free(again);
  lilv_state_free(loaded);
  lilv_state_free(saved);
  fs::remove_all(dir);
}

// A preset of port values alone (as hosts keep one for a plug-in's controls), applied by the host
// during a run: its value reaches the plug-in and the run goes on, neither stopped nor started
// again from the beginning.
TEST(Lv2State, APresetOfPortValuesAppliedDuringARunLeavesTheRunGoing) {
  lv2test::World world;
  ASSERT_NE(world.Plugin(), nullptr);
  lv2test::UridMap& m = lv2test::UridMap::Get();
  lv2test::Instance p(world, 48000, 512);
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  auto step = [&] { LoopBlock(p); };
  StartAShortRun(p, limit);
  const float before = p.Get("progress");
  ASSERT_GE(before, 30.0f);

  LilvState* preset = lilv_state_new_from_string(world.Lilv(), &m.MapFeature,
                                                 "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                                                 "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                                                 "<urn:quellin:test#preset> a pset:Preset ;\n"
                                                 "  lv2:appliesTo <urn:quellin:plugin> ;\n"
                                                 "  lv2:port [ lv2:symbol \"average_factor\" ; pset:value 0.5 ] .\n");
  ASSERT_NE(preset, nullptr);
  lilv_state_restore(preset, p.Lilv(), &SetPortValue, &p, 0, p.FeatureArray().data());
  lilv_state_free(preset);
  EXPECT_EQ(p.Get("average_factor"), 0.5f);
  float lowest = before;
  while (p.Get("done") != 1.0f && std::chrono::steady_clock::now() < limit) {
    step();
    lowest = std::min(lowest, p.Get("progress"));
  }
  EXPECT_EQ(p.Get("done"), 1.0f);
  EXPECT_GE(lowest, before) << "the run started again after the preset";
  p.Set("play", 0);
  p.Run(64);
}

// A host that stops and starts again in two cycles, while the plug-in's control step is held
// back (here by a state save that waits in the host's store function), gets a new run: the stop
// is not lost because the step saw only the last value of Play.
TEST(Lv2State, AStopAndAStartBetweenTwoControlStepsStartTheRunAgain) {
  lv2test::World world;
  ASSERT_NE(world.Plugin(), nullptr);
  lv2test::Instance p(world, 48000, 512);
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  auto step = [&] { LoopBlock(p); };
  StartAShortRun(p, limit);
  ASSERT_GE(p.Get("progress"), 30.0f);

  const auto* state = static_cast<const LV2_State_Interface*>(
      lilv_instance_get_extension_data(p.Lilv(), LV2_STATE__interface));
  ASSERT_NE(state, nullptr);
  struct Held {
    std::mutex Lock;
    std::condition_variable Changed;
    bool InStore = false, Release = false;
  } held;
  auto store = [](LV2_State_Handle h, uint32_t, const void*, size_t, uint32_t, uint32_t) -> LV2_State_Status {
    auto& held = *static_cast<Held*>(h);
    std::unique_lock<std::mutex> lock(held.Lock);
    held.InStore = true;
    held.Changed.notify_all();
    held.Changed.wait(lock, [&] { return held.Release; });
    return LV2_STATE_SUCCESS;
  };
  std::thread saver([&] {
    state->save(lilv_instance_get_handle(p.Lilv()), store, &held, LV2_STATE_IS_POD,
                p.FeatureArray().data());
  });
  {
    std::unique_lock<std::mutex> lock(held.Lock);
    ASSERT_TRUE(held.Changed.wait_for(lock, std::chrono::seconds(30), [&] { return held.InStore; }));
  }
  // Stop and start in two cycles while the control step waits for the save.
  p.Set("play", 0);
  p.Run(512);
  p.Set("play", 1);
  p.Run(512);
  {
    std::lock_guard<std::mutex> lock(held.Lock);
    held.Release = true;
  }
  held.Changed.notify_all();
  saver.join();

  bool again = false;
  while (!again && std::chrono::steady_clock::now() < limit) {
    step();
    again = p.Get("progress") < 10.0f;
  }
  EXPECT_TRUE(again) << "the stop was lost: the run went on at " << p.Get("progress") << " %";
  p.Set("play", 0);
  p.Run(64);
}

}  // namespace
