// The real program with a command line, where POSIX systems differ: the system's words for a
// missing file and a hint about the case of its name, and a report on a standard output that
// fails or is gone, as a shell sets it up.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <string>

#include "common/exit_status.h"
#include "run/command_line.h"
#include "run/failures.h"
#include "support/child_process.h"
#include "support/test_support.h"

namespace hscompare::testing {
namespace {

namespace fs = std::filesystem;

const std::string nodelistName = "NODELIST.351";

TEST(CommandLinePosixProgram, AMissingNodelistSaysWhyWithTheSystemsWordsAndAHint) {
  const ScopedTempDir dir;
  writeFileBytes(dir.path() / nodelistName, readFileBytes(fixturePath("e2e/march_1994.nodelist")));
  ChildLaunch launch;
  launch.program = programUnderTest();
  launch.workingDirectory = dir.path();
  launch.arguments = {"-o", "r.txt", "NODELIST.999"};
  const ChildResult missing = runChild(launch);
  EXPECT_EQ(missing.exitStatus, exitFailure);
  EXPECT_EQ(missing.errors,
            "hscompare: cannot open nodelist 'NODELIST.999': No such file or directory\n");
  launch.arguments = {"-o", "r.txt", "nodelist.351"};
  const ChildResult otherCase = runChild(launch);
  EXPECT_EQ(otherCase.exitStatus, exitFailure);
  EXPECT_EQ(otherCase.errors,
            "hscompare: cannot open nodelist 'nodelist.351': No such file or directory (did you "
            "mean 'NODELIST.351'?)\n");
  EXPECT_FALSE(fs::exists(dir.path() / "r.txt"));
}

// getopt_long takes options after NODELIST too, unless POSIXLY_CORRECT is set: then the first
// word that is no option ends the options, and what follows counts as more NODELISTs.
TEST(CommandLinePosixProgram, WithPosixlyCorrectOptionsMustComeBeforeTheNodelist) {
  const ScopedTempDir dir;
  writeFileBytes(dir.path() / nodelistName, readFileBytes(fixturePath("e2e/march_1994.nodelist")));
  ChildLaunch launch;
  launch.program = programUnderTest();
  launch.workingDirectory = dir.path();
  launch.arguments = {nodelistName, "--no-history", "-o", "r.txt"};
  for (const char* value : {"1", ""}) {  // set, whatever its value
    launch.environment["POSIXLY_CORRECT"] = value;
    const ChildResult after = runChild(launch);
    EXPECT_EQ(after.exitStatus, exitUsage);
    EXPECT_EQ(after.errors,
              "hscompare: one NODELIST only; '--no-history' is one more\n"
              "Try 'hscompare --help'.\n");
    EXPECT_FALSE(fs::exists(dir.path() / "r.txt"));
  }

  launch.arguments = {"--no-history", "-o", "r.txt", nodelistName};
  const ChildResult before = runChild(launch);
  EXPECT_EQ(before.exitStatus, exitSuccess) << before.errors;
  EXPECT_TRUE(fs::exists(dir.path() / "r.txt"));

  fs::remove(dir.path() / "r.txt");
  launch.environment["POSIXLY_CORRECT"] = std::nullopt;
  launch.arguments = {nodelistName, "--no-history", "-o", "r.txt"};
  const ChildResult unset = runChild(launch);
  EXPECT_EQ(unset.exitStatus, exitSuccess) << unset.errors;
  EXPECT_TRUE(fs::exists(dir.path() / "r.txt"));
  EXPECT_FALSE(fs::exists(dir.path() / "lastnl.dat"));
}

// The report on standard output of a failing device: the reason, once, and status 1.
TEST(CommandLinePosixProgram, AFailureToWriteStandardOutputEndsTheRun) {
  const std::string binary = programUnderTest();
  if (binary.empty()) GTEST_SKIP() << "the hscompare program is not built";
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  const ScopedTempDir dir;
  writeFileBytes(dir.path() / nodelistName, readFileBytes(fixturePath("e2e/march_1994.nodelist")));
  ChildLaunch launch;
  launch.program = "/bin/sh";
  launch.arguments = {"-c", "exec \"$0\" \"$@\" >/dev/full", binary, "-o", "-", nodelistName};
  launch.workingDirectory = dir.path();
  const ChildResult result = runChild(launch);
  EXPECT_EQ(result.exitStatus, exitFailure);
  EXPECT_EQ(result.errors, "hscompare: cannot write report '-': No space left on device\n");

  launch.arguments = {"-c", "exec \"$0\" \"$@\" >/dev/full", binary, "--help"};
  const ChildResult help = runChild(launch);
  EXPECT_EQ(help.exitStatus, exitFailure);
  EXPECT_EQ(help.errors, "hscompare: cannot write to standard output: No space left on device\n");
}

// A standard output whose reader has gone, or that is not open: the run ends as a program
// writing there ends (SIGPIPE), or, where broken pipes are ignored, says why; never silently.
TEST(CommandLinePosixProgram, AStandardOutputThatIsGoneEndsTheRun) {
  const std::string binary = programUnderTest();
  if (binary.empty()) GTEST_SKIP() << "the hscompare program is not built";
  const ScopedTempDir dir;
  writeFileBytes(dir.path() / nodelistName, readFileBytes(fixturePath("e2e/march_1994.nodelist")));
  ChildLaunch launch;
  launch.program = binary;
  launch.arguments = {"-o", "-", nodelistName};
  launch.workingDirectory = dir.path();

  launch.output = ChildLaunch::Output::readerGone;
  const ChildResult killed = runChild(launch);
  EXPECT_EQ(killed.exitStatus, 128 + SIGPIPE);
  EXPECT_EQ(killed.errors, "");

  launch.ignoreBrokenPipe = true;
  const ChildResult ignored = runChild(launch);
  EXPECT_EQ(ignored.exitStatus, exitFailure);
  EXPECT_EQ(ignored.errors, "hscompare: cannot write report '-': Broken pipe\n");

  launch.ignoreBrokenPipe = false;
  launch.output = ChildLaunch::Output::closed;
  const ChildResult closed = runChild(launch);
  EXPECT_EQ(closed.exitStatus, exitFailure);
  EXPECT_EQ(closed.errors, "hscompare: cannot create report '-': Bad file descriptor\n");
}

}  // namespace
}  // namespace hscompare::testing
