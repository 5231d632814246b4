// The trend's progress line on a terminal: the program run by script(1) in a pseudo-terminal of
// its own shows it on standard error, redrawn in place, and takes it away before a reason line
// and at the end. Off a terminal there is none (trend_e2e_test.cpp compares standard error
// whole).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "gen-nodelist/generator.h"
#include "support/child_process.h"
#include "support/test_support.h"

namespace hscompare::testing {
namespace {

namespace fs = std::filesystem;

TEST(TrendTerminal, ProgressIsOneLineRedrawnAndGoneBeforeAReasonAndAtTheEnd) {
  const std::string binary = programUnderTest();
  if (binary.empty()) GTEST_SKIP() << "the hscompare program is not built";
  const auto script = findProgram("script");
  if (!script) GTEST_SKIP() << "script (util-linux) is not installed";
  const ScopedTempDir dir;
  fs::create_directories(dir.path() / "lists");
  for (int i = 0; i < 10; ++i) {
    gen::Options options;
    options.seed = static_cast<std::uint64_t>(i + 1);
    options.lines = 300;
    options.dayNumber = 1 + i * 7;
    writeFileBytes(dir.path() / "lists" / ("NODELIST." + std::to_string(i)),
                   gen::generateToString(options));
  }
  writeFileBytes(dir.path() / "zz-readme.txt", "Not a list\r\n");

  // The program as the shell of script(1) starts it: behind the emulator of a cross build.
  std::string program;
  for (const std::string& word : targetEmulator()) program += "'" + word + "' ";
  program += "'" + binary + "'";
  ChildLaunch launch;
  launch.program = script->string();
  // The table to a file: the terminal shows standard error alone.
  launch.arguments = {"-q", "-e", "-c", program + " --trend -j1 -o t.csv lists zz-readme.txt",
                      "/dev/null"};
  launch.workingDirectory = dir.path();
  const ChildResult result = runChild(launch);
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitStatus, 1) << result.output;  // the named readme is no list
  const std::string& shown = result.output;
  const std::size_t progress = shown.find("\rhscompare: ");
  ASSERT_NE(progress, std::string::npos) << shown;
  EXPECT_NE(shown.find(" of 11 lists read, ", progress), std::string::npos) << shown;
  EXPECT_NE(shown.find(" MB/s", progress), std::string::npos) << shown;
  // The reason line starts its line: the progress line was taken away before it.
  const std::size_t reason = shown.find("hscompare: 'zz-readme.txt'");
  ASSERT_NE(reason, std::string::npos) << shown;
  EXPECT_EQ(shown[reason - 1], '\r') << shown;
  EXPECT_LT(progress, reason);
  EXPECT_EQ(shown.find("lists read", reason), std::string::npos) << shown;
  EXPECT_TRUE(fs::exists(dir.path() / "t.csv"));

  // A run without failures ends with the line blank again, the cursor at its start.
  launch.arguments[3] = program + " --trend -j2 -o t.csv lists";
  const ChildResult clean = runChild(launch);
  ASSERT_FALSE(clean.timedOut);
  EXPECT_EQ(clean.exitStatus, 0) << clean.output;
  EXPECT_NE(clean.output.find("\rhscompare: "), std::string::npos) << clean.output;
  EXPECT_TRUE(clean.output.ends_with(" \r")) << clean.output;
}

}  // namespace
}  // namespace hscompare::testing
