// The validator's verdicts, run as a program against a small plug-in that misbehaves on request:
// a fault in the processing routine fails exactly the rows that watch for it, and the same rows
// pass when the plug-in behaves.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct ProgramRun {
  int Status = -1;
  std::string Output;
};

ProgramRun Validate(const std::string& faults, const std::string& args) {
  setenv("QUELLIN_FIXTURE_FAULTS", faults.c_str(), 1);
  const std::string command = std::string(QUELLIN_VALIDATE_PROGRAM) + " --plugin " +
                              QUELLIN_FAULTY_PLUGIN + " " + args + " 2>&1";
  ProgramRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  std::array<char, 4096> buf;
  while (size_t n = std::fread(buf.data(), 1, buf.size(), pipe)) run.Output.append(buf.data(), n);
  const int status = pclose(pipe);
  run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  unsetenv("QUELLIN_FIXTURE_FAULTS");
  return run;
}

// The verdict on the table row whose check text starts with `check`: "pass", "FAIL" or "".
std::string Verdict(const std::string& output, const std::string& check) {
  size_t at = 0;
  while ((at = output.find(check, at)) != std::string::npos) {
    const size_t eol = output.find('\n', at);
    const std::string line = output.substr(at, eol - at);
    at = eol;
    // Table rows end in the verdict column; the failure details below the table start "FAIL ".
    if (line.find("  pass") != std::string::npos) return "pass";
    if (line.find("  FAIL") != std::string::npos) return "FAIL";
  }
  return "";
}

}  // namespace

// Each fault of the processing routine is reported in its own row, and the run exits with 1.
TEST(Validate, FaultsInProcessFailTheirRows) {
  struct Expect {
    const char* Faults;
    const char* Row;
  };
  const Expect cases[] = {
      {"alloc", "in Process: no allocation"},
      {"alloc", "in Process: no free"},
      {"lock", "in Process: no lock"},
      {"sleep", "in Process: no sleep"},
      {"nan", "calibration: no NaN/inf/subnormal output"},
  };
  const ProgramRun faulty = Validate("alloc,lock,sleep,nan", "--quick --only processing");
  const ProgramRun good = Validate("", "--quick --only processing");
  EXPECT_EQ(faulty.Status, 1) << faulty.Output;
  for (const Expect& c : cases) {
    EXPECT_EQ(Verdict(faulty.Output, c.Row), "FAIL") << c.Row << "\n" << faulty.Output;
    EXPECT_EQ(Verdict(good.Output, c.Row), "pass") << c.Row << "\n" << good.Output;
  }
  // The checker's own rows pass in both runs.
  for (const ProgramRun* r : {&faulty, &good})
    EXPECT_EQ(Verdict(r->Output, "deliberate forbidden calls are counted"), "pass") << r->Output;
}

// A plug-in that crashes inside one check fails that check's own row, and the validator still
// runs the other checks and prints the whole table.
// A plug-in whose own calls are long (a millisecond, three blocks at 192000 Hz and 64 samples)
// fails the call-time row of the short blocks: the machine's floor, the same calls muted, does
// not cover them. Its calls at 48000 Hz and 1024 samples stay within a quarter block.
TEST(Validate, LongCallsOfThePlugInFailTheCallTimeRow) {
#if defined(QUELLIN_RTCHECK_SANITIZER)
  GTEST_SKIP() << "call times are shown, not judged, under a sanitizer";
#else
  const ProgramRun slow = Validate("slow", "--only calltime");
  EXPECT_EQ(slow.Status, 1) << slow.Output;
  EXPECT_EQ(Verdict(slow.Output, "192 kHz, block 64"), "FAIL") << slow.Output;
  EXPECT_EQ(Verdict(slow.Output, "defaults, 1 channel"), "pass") << slow.Output;
  EXPECT_EQ(Verdict(slow.Output, "in Process: no allocation"), "pass") << slow.Output;
  const ProgramRun good = Validate("", "--only calltime");
  EXPECT_EQ(Verdict(good.Output, "192 kHz, block 64"), "pass") << good.Output;
#endif
}

TEST(Validate, ACrashFailsOnlyItsCheck) {
  const ProgramRun run = Validate("crash", "--quick --only lifecycle,processing");
  EXPECT_EQ(run.Status, 1) << run.Output;
  const size_t crashed = run.Output.find("processing   the check ran to its end");
  ASSERT_NE(crashed, std::string::npos) << run.Output;
  EXPECT_EQ(Verdict(run.Output.substr(crashed), "the check ran to its end"), "FAIL") << run.Output;
  // The lifecycle check ran in a child of its own and is unaffected, and the table is complete.
  EXPECT_EQ(Verdict(run.Output, "open and close warm"), "pass") << run.Output;
  EXPECT_EQ(Verdict(run.Output, "in Process: no allocation"), "pass") << run.Output;
  EXPECT_NE(run.Output.find("validate: "), std::string::npos) << run.Output;
}

// Options the validator does not know, or a library that cannot be loaded, are errors.
TEST(Validate, BadArgumentsAndMissingLibrary) {
  EXPECT_EQ(Validate("", "--no-such-option").Status, 2);
  EXPECT_EQ(Validate("", "--seed x").Status, 2);
  const std::string command =
      std::string(QUELLIN_VALIDATE_PROGRAM) + " --quick --plugin /nonexistent/lib.so >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
}
