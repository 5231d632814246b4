// The trend run of the real program on every system the tests run on (Windows under Wine too):
// generated plain lists in a tree of directories give one row each, the same bytes with one job
// and with four, and the trend's usage errors touch nothing. The archives, Python and the real
// lists are in trend_e2e_test.cpp.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "common/exit_status.h"
#include "gen-nodelist/generator.h"
#include "run/command_line.h"
#include "support/child_run.h"
#include "support/test_support.h"

namespace hscompare::testing {
namespace {

namespace fs = std::filesystem;

class PortableTrend : public ::testing::Test {
 protected:
  void SetUp() override {
    binary_ = programUnderTest();
    if (binary_.empty()) GTEST_SKIP() << "the hscompare program is not built";
  }

  [[nodiscard]] ChildResult run(std::vector<std::string> arguments) const {
    ChildLaunch launch;
    launch.program = binary_;
    launch.arguments = std::move(arguments);
    launch.workingDirectory = dir_.path();
    ChildResult result = runChild(launch);
    EXPECT_FALSE(result.timedOut);
    return result;
  }

  void writeList(const std::string& name, int day, int year) const {
    gen::Options options;
    options.seed = static_cast<std::uint64_t>(year * 1000 + day);
    options.lines = 80;
    options.dayNumber = day;
    options.year = year;
    fs::create_directories((dir_.path() / name).parent_path());
    writeFileBytes(dir_.path() / name, gen::generateToString(options));
  }

  std::string binary_;
  ScopedTempDir dir_;
};

TEST_F(PortableTrend, PlainListsInDirectoriesGiveTheSameTableForAnyJobs) {
  for (int i = 0; i < 40; ++i) {
    writeList("lists/" + std::to_string(1990 + i % 5) + "/NODELIST." + std::to_string(i),
              1 + (i * 11) % 360, 1990 + i % 5);
  }
  writeFileBytes(dir_.path() / "lists" / "readme.txt", "The lists of five years\r\n");
  const ChildResult one = run({"--trend", "-j", "1", "--count=CM", "lists"});
  const ChildResult four = run({"--trend", "-j", "4", "--count=CM", "lists"});
  ASSERT_EQ(one.exitStatus, exitSuccess) << one.errors;
  EXPECT_EQ(four.exitStatus, exitSuccess) << four.errors;
  EXPECT_EQ(four.output, one.output);
  EXPECT_EQ(four.errors, one.errors);
  EXPECT_EQ(one.errors, "");
  // The header and one record per list, each ending in CR LF, by date.
  std::vector<std::string> records;
  for (std::size_t start = 0; start < one.output.size();) {
    const std::size_t end = one.output.find("\r\n", start);
    ASSERT_NE(end, std::string::npos) << one.output;
    records.push_back(one.output.substr(start, end - start));
    start = end + 2;
  }
  ASSERT_EQ(records.size(), 41u);
  EXPECT_TRUE(records[0].starts_with("date,day,network,where_found,zone,total,"));
  EXPECT_TRUE(records[0].ends_with(",count:CM"));
  for (std::size_t i = 2; i < records.size(); ++i) {
    EXPECT_LE(records[i - 1].substr(0, 10), records[i].substr(0, 10)) << records[i];
  }
}

TEST_F(PortableTrend, NothingFoundFailsAndUsageErrorsTouchNothing) {
  fs::create_directories(dir_.path() / "empty");
  const ChildResult none = run({"--trend", "empty"});
  EXPECT_EQ(none.exitStatus, exitFailure);
  EXPECT_EQ(none.errors, asTextLines("hscompare: no nodelist was found\n"));

  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--chart=c.svg", "-o", "t.csv", "empty"},
        std::vector<std::string>{"--trend", "--no-history", "-o", "t.csv", "empty"},
        std::vector<std::string>{"--trend", "--jobs=300", "-o", "t.csv", "empty"},
        std::vector<std::string>{"--trend", "--count=a:b", "-o", "t.csv", "empty"}}) {
    const ChildResult result = run(arguments);
    EXPECT_EQ(result.exitStatus, exitUsage) << arguments[1];
    EXPECT_TRUE(result.errors.ends_with(asTextLines(std::string(usageHint) + "\n")))
        << result.errors;
    EXPECT_EQ(namesIn(dir_.path()), std::vector<std::string>{"empty"});
  }
}

}  // namespace
}  // namespace hscompare::testing
