// The host-side library's own promises: the processing lock of opcodes 131/132 against Process,
// the hooks around the plug-in's routine, typed parameter access by the contract's table, and the
// pin storage's word conversions.
#include "Fixture.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

using fixture::PlugInTest;

namespace {

int32_t Call(hostlib::Instance& h, int32_t opcode) {
  return hostlib::Instance::Callback(h.Effect(), opcode, 0, 0);
}

}  // namespace

// While the plug-in holds the lock, Process is skipped with silent outputs and -1; the lock nests,
// and an unlock without a lock is counted, not applied.
TEST_F(PlugInTest, LockSkipsProcessWithSilence) {
  hostlib::Instance& h = Host();
  h.StartProcessing();
  hostlib::PinSet in(1, PinFloat64, 1024), out(1, PinFloat64, 1024);
  std::vector<double> ones(1024, 1.0), read(1024);
  out.Write(0, ones.data());
  Call(h, HostLockProcessing);
  Call(h, HostLockProcessing);
  EXPECT_EQ(-1, h.Process(in.Pins(), out.Pins()));
  out.Read(0, read.data());
  EXPECT_EQ(std::vector<double>(1024, 0.0), read);
  Call(h, HostUnlockProcessing);
  EXPECT_EQ(-1, h.Process(in.Pins(), out.Pins()));
  Call(h, HostUnlockProcessing);
  EXPECT_EQ(1, h.Process(in.Pins(), out.Pins()));
  EXPECT_EQ(2, h.SkippedBlocks());
  Call(h, HostUnlockProcessing);
  EXPECT_EQ(1, h.UnbalancedUnlocks);
  EXPECT_FALSE(h.ProcessingLocked());
  h.StopProcessing();
}

// Opcode 131 waits for a Process call in progress: the hooks run around the plug-in's routine,
// and a lock asked for meanwhile is granted only after it returned.
TEST_F(PlugInTest, LockWaitsForRunningProcess) {
  hostlib::Instance& h = Host();
  h.StartProcessing();
  struct Gate {
    std::mutex M;
    std::condition_variable C;
    bool Entered = false, Release = false, Left = false;
  } gate;
  hostlib::ProcessHookContext = &gate;
  hostlib::ProcessEnter = [](void* ctx) {
    auto* g = static_cast<Gate*>(ctx);
    std::unique_lock<std::mutex> l(g->M);
    g->Entered = true;
    g->C.notify_all();
    g->C.wait(l, [g] { return g->Release; });
  };
  hostlib::ProcessLeave = [](void* ctx) {
    auto* g = static_cast<Gate*>(ctx);
    std::lock_guard<std::mutex> l(g->M);
    g->Left = true;
  };
  hostlib::PinSet in(1, PinFloat64, 1024), out(1, PinFloat64, 1024);
  std::thread audio([&] { h.Process(in.Pins(), out.Pins()); });
  {
    std::unique_lock<std::mutex> l(gate.M);
    gate.C.wait(l, [&] { return gate.Entered; });
  }
  std::atomic<bool> locked{false};
  std::thread window([&] {
    Call(h, HostLockProcessing);
    locked = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(locked.load());
  {
    std::lock_guard<std::mutex> l(gate.M);
    gate.Release = true;
  }
  gate.C.notify_all();
  audio.join();
  window.join();
  EXPECT_TRUE(locked.load());
  EXPECT_TRUE(gate.Left);
  hostlib::ProcessEnter = nullptr;
  hostlib::ProcessLeave = nullptr;
  hostlib::ProcessHookContext = nullptr;
  Call(h, HostUnlockProcessing);
  h.StopProcessing();
}

// Integer words saturate at their limits and truncate toward zero; float words pass through.
// The typed helpers go by the parameter table: the gains come as one double per channel, and a
// read or write of another kind, of a set-only id for reading or of the read-only id for writing
// is refused before anything reaches the plug-in.
TEST_F(PlugInTest, TypedAccessFollowsTheTable) {
  hostlib::Instance& h = Host();
  h.SetInt(ParamInputChannel, 3);
  h.SetDoubles(ParamInputGain, {1.5, -6.0, 12.0});
  EXPECT_EQ((std::vector<double>{1.5, -6.0, 12.0}), h.GetDoubles(ParamInputGain));
  EXPECT_EQ(2u, h.GetDoubles(ParamSweepLimits).size());
  const std::function<void()> refused[] = {
      [&] { h.GetInt(ParamInputGain); },       [&] { h.GetDouble(ParamInputGain); },
      [&] { h.GetDouble(ParamMode); },          [&] { h.GetInt(ParamOutputGain); },
      [&] { h.GetDoubles(ParamMode); },         [&] { h.GetInt(ParamExternalSaveMode); },
      [&] { h.SetInt(ParamSaveDone, 1); },      [&] { h.SetDouble(ParamIrLength, 2.0); },
      [&] { h.SetDoubles(ParamInputGain, {1.0, 2.0}); },  // fewer values than channels
      [&] { h.SetText(ParamMode, "1"); },       [&] { h.GetInt(77); },
  };
  h.ClearLog();
  for (const auto& call : refused) EXPECT_THROW(call(), hostlib::WrongKind);
  EXPECT_TRUE(h.Changed.empty());
  EXPECT_EQ((std::vector<double>{1.5, -6.0, 12.0}), h.GetDoubles(ParamInputGain));
}

TEST(PinSet, WordConversions) {
  const double values[4] = {40000.0, -1e12, -1.7, 2.5};
  struct Case {
    int32_t Bits;
    double Expected[4];
  } cases[] = {
      {PinInt16 | PinFormatValid, {32767, -32768, -1, 2}},
      {PinInt32 | PinFormatValid, {40000, -2147483648.0, -1, 2}},
      {PinFloat32 | PinFormatValid, {40000, static_cast<float>(-1e12), static_cast<float>(-1.7), 2.5}},
      {PinFloat64, {40000, -1e12, -1.7, 2.5}},
  };
  for (const Case& c : cases) {
    hostlib::PinSet pins(1, c.Bits, 4);
    pins.Write(0, values);
    double back[4];
    pins.Read(0, back);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(c.Expected[k], back[k]) << c.Bits << " " << k;
  }
  hostlib::PinSet pins(2, PinFloat64, 8);
  pins.SetConnected(1, false);
  EXPECT_EQ(nullptr, pins.Pins()[1]->Samples);
  EXPECT_EQ(8, pins.Pins()[0]->BlockLength);
}
