// The processing routine under the real-time checker while the plug-in's background measurer has
// a child process measuring: the fork, the measuring and the import all happen off the audio
// thread, which makes no forbidden call meanwhile.
#include "Checks.h"
#include "RtCheck.h"
#include "host/Contract.h"
#include "hostlib/HostLib.h"
#include "support/BuiltPlugin.h"
#include "support/ChildProcesses.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

TEST(RtCheckWhileMeasuring, ProcessingMakesNoForbiddenCallWhileAChildMeasures) {
  char pattern[] = "/tmp/quellin-rt-wisdom-XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(pattern));
  const std::string dir = pattern;
  setenv("XDG_CACHE_HOME", dir.c_str(), 1);  // before the plug-in loads its wisdom
  {
    hostlib::Instance h(testsupport::BuiltPlugin());
    ASSERT_TRUE(h.Load());
    h.SetInt(ParamMode, ModeRealTime);
    h.SetInt(ParamSweepLength, 1 << 20);  // plans of 2^20 and 2^21 points: seconds of measuring
    h.StartProcessing();
    h.StopProcessing();
    const auto measuring = testsupport::WaitForChildProcess(120.0);
    ASSERT_EQ(1u, measuring.size()) << "no measuring child after the stop";

    h.SetInt(ParamSweepLength, 4096);
    h.SetInt(ParamSweepRepetitions, 1);
    h.SetInt(ParamIrLength, 1024);
    validate::InstallProcessHooks();
    rtcheck::Reset();
    h.StartProcessing();
    validate::BlockFeeder feed(PinFloat64, 32768.0, 1);
    for (int block = 0; block < 400; ++block) feed.Block(h, 256);
    h.StopProcessing();
    hostlib::ProcessEnter = hostlib::ProcessLeave = nullptr;
    validate::RealTimeTally tally;
    validate::CollectRealTime(tally);

    const auto after = testsupport::ChildProcesses();
    ASSERT_EQ(1u, after.size());
    EXPECT_EQ(measuring[0].Pid, after[0].Pid) << "the child was not measuring all along";
    EXPECT_EQ(400u, tally.Calls);
    for (int f = 0; f < 48; ++f)
      EXPECT_EQ(0u, tally.PerFunction[f]) << (tally.Names[f] ? tally.Names[f] : "?");
  }
  EXPECT_TRUE(testsupport::ChildProcesses().empty());
  std::filesystem::remove_all(dir);
}

}  // namespace
