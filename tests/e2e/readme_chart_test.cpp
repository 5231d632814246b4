// The README's chart, doc/trend-chart.svg, is the one that the README's command, a trend run of
// the real program on the real lists in ../shared/nodelists, draws now.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "support/child_process.h"
#include "support/test_support.h"

namespace hscompare::testing {
namespace {

namespace fs = std::filesystem;

// The text with every `from` in it turned into `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
  return text;
}

TEST(ReadmeChart, TheReadmesChartIsTheTrendChartOfTheRealLists) {
  if (!sharedNodelist("nodelist.362")) GTEST_SKIP() << sharedNodelistMissing();
  const std::optional<fs::path> bash = findProgram("bash");
  if (!bash) GTEST_SKIP() << "bash is not installed";
  const fs::path source(HSCOMPARE_SOURCE_DIR);
  const std::string readme = readFileBytes(source / "README.md");
  const std::string program = "build/dev/src/run/hscompare";
  const std::size_t start = readme.find("`" + program + " --trend ");
  ASSERT_NE(start, std::string::npos) << "the README gives no command for its chart";
  std::string command = readme.substr(start + 1, readme.find('`', start + 1) - start - 1);

  // The command as the README gives it, with this build's program, the lists where they are and
  // the chart in a directory of its own.
  const ScopedTempDir dir;
  const fs::path chart = dir.path() / "trend-chart.svg";
  // The shell starts the program itself: in a cross build, through the emulator.
  std::string drawer;
  for (const std::string& word : targetEmulator()) drawer += "'" + word + "' ";
  command = replaced(command, program, drawer + "'" + programUnderTest() + "'");
  command = replaced(command, "../shared/nodelists", "'" + sharedNodelistFolder().string() + "'");
  const std::string target = "--chart=doc/trend-chart.svg";
  ASSERT_NE(command.find(target), std::string::npos) << command;
  command = replaced(command, target, "--chart='" + chart.string() + "'");
  ChildLaunch launch;
  launch.program = bash->string();
  launch.arguments = {"-c", command};
  launch.workingDirectory = source;
  const ChildResult drawn = runChild(launch);
  ASSERT_EQ(drawn.exitStatus, 0) << command << "\n" << drawn.errors;
  EXPECT_EQ(drawn.output, "");
  EXPECT_EQ(drawn.errors, "");

  const std::string svg = readFileBytes(chart);
  EXPECT_EQ(svg, readFileBytes(source / "doc/trend-chart.svg"))
      << "draw doc/trend-chart.svg again with the README's command";
  // The five FidoNet lists are drawn, and the Zone segment of 1998 is not.
  EXPECT_NE(svg.find("<title>FidoNet nodelists, all zones, 1996-12-27 to 2025-03-08"),
            std::string::npos);
  EXPECT_NE(svg.find("1 list of other networks not drawn"), std::string::npos);
}

}  // namespace
}  // namespace hscompare::testing
