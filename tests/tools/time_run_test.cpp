// The built hscompare-time program, which bench/compare times short commands with.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/test_support.h"

namespace hscompare::testing {
namespace {

ChildResult timeRun(const std::vector<std::string>& arguments) {
  ChildLaunch launch;
  launch.program = HSCOMPARE_TIME_BINARY;
  launch.arguments = arguments;
  return runChild(launch);
}

std::vector<double> secondsOf(const std::string& out) {
  std::vector<double> seconds;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) seconds.push_back(std::stod(line));
  return seconds;
}

TEST(TimeRun, PrintsTheSecondsOfEachRun) {
  const ChildResult r = timeRun({"--runs", "3", "--", "true"});  // found on PATH
  EXPECT_EQ(r.exitStatus, 0) << r.errors;
  const std::vector<double> seconds = secondsOf(r.output);
  ASSERT_EQ(seconds.size(), 3u) << r.output;
  for (double s : seconds) {
    EXPECT_GT(s, 0.0);
    EXPECT_LT(s, 30.0);
  }
  // A run takes as long as the program: a sleep of 0.2 s is timed at no less.
  const ChildResult slow = timeRun({"--", "/bin/sleep", "0.2"});
  ASSERT_EQ(slow.exitStatus, 0) << slow.errors;
  EXPECT_GE(secondsOf(slow.output).at(0), 0.2);
}

TEST(TimeRun, GivesTheProgramItsInputAndSettingsAndNoticesAFailedRun) {
  const ScopedTempDir dir;
  const std::string input = (dir.path() / "answers").string();
  writeFileBytes(input, "ok\n");
  // Exits 0 only when it reads "ok" and sees both settings; its output goes nowhere.
  const std::string check =
      "read a; echo noise; [ \"$a\" = ok ] && [ \"$HSC_A\" = one ] && [ \"$HSC_B\" = 'two=2' ]";
  ::setenv("HSC_A", "zero", 1);  // replaced, not doubled
  const ChildResult good = timeRun({"--stdin", input, "--env", "HSC_A=one", "--env", "HSC_B=two=2",
                                    "--", "/bin/sh", "-c", check});
  EXPECT_EQ(good.exitStatus, 0) << good.errors;
  EXPECT_EQ(secondsOf(good.output).size(), 1u) << good.output;
  // Without the input, the same check fails: the time is printed and the status tells.
  const ChildResult bad =
      timeRun({"--env", "HSC_A=one", "--env", "HSC_B=two=2", "--", "/bin/sh", "-c", check});
  EXPECT_EQ(bad.exitStatus, 1);
  EXPECT_EQ(secondsOf(bad.output).size(), 1u) << bad.output;
  ::unsetenv("HSC_A");
}

TEST(TimeRun, WithMemoryGivesThePeakOfEachRun) {
  // A program that takes 40 MiB more shows that much more.
  const ChildResult small = timeRun({"--memory", "--", "/bin/sh", "-c", "true"});
  const ChildResult large = timeRun(
      {"--memory", "--", "/bin/sh", "-c", "x=$(head -c 41943040 /dev/zero | tr '\\0' a); true"});
  ASSERT_EQ(small.exitStatus, 0) << small.errors;
  ASSERT_EQ(large.exitStatus, 0) << large.errors;
  double seconds = 0;
  long smallKiB = 0;
  long largeKiB = 0;
  ASSERT_EQ(std::sscanf(small.output.c_str(), "%lf %ld", &seconds, &smallKiB), 2) << small.output;
  ASSERT_EQ(std::sscanf(large.output.c_str(), "%lf %ld", &seconds, &largeKiB), 2) << large.output;
  EXPECT_GT(smallKiB, 0);
  EXPECT_GT(largeKiB - smallKiB, 40 * 1024) << smallKiB << " KiB, then " << largeKiB << " KiB";
}

TEST(TimeRun, RefusesAWrongCommandLine) {
  const std::vector<std::vector<std::string>> wrong = {
      {},
      {"--"},
      {"--runs", "0", "--", "true"},
      {"--runs", "x", "--", "true"},
      {"--env", "NOEQUALS", "--", "true"},
      {"--stdin"},
      {"--colour", "red", "--", "true"},
  };
  for (const auto& arguments : wrong) {
    const ChildResult r = timeRun(arguments);
    EXPECT_EQ(r.exitStatus, 2) << ::testing::PrintToString(arguments);
    EXPECT_EQ(r.output, "");
  }
  if (!targetEmulator().empty()) {
    GTEST_SKIP() << "the program that can't be started: under qemu-user posix_spawn's child is a "
                    "copy of the process, whose failed exec can't reach the parent's memory";
  }
  const ChildResult missing = timeRun({"--", "/nonexistent/program"});
  EXPECT_EQ(missing.exitStatus, 1);
  EXPECT_NE(missing.errors.find("can't start"), std::string::npos) << missing.errors;
}

}  // namespace
}  // namespace hscompare::testing
