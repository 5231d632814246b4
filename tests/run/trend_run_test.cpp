// The trend front end on the fake platform: the table written where -o says, the failures'
// reason lines in where-found order with the progress line taken away before each, the
// refusal of an output over a list, and the number of workers.
#include "run/trend_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/exit_status.h"
#include "gen-nodelist/generator.h"
#include "platform/fake_platform.h"
#include "scan/scan_kernel.h"

namespace hscompare {
namespace {

using testing::FakePlatform;

std::string list(int day, int lines = 40) {
  gen::Options options;
  options.seed = static_cast<std::uint64_t>(day);
  options.dayNumber = day;
  options.lines = static_cast<std::uint64_t>(lines);
  return gen::generateToString(options);
}

struct FakeTrend : FakePlatform {
  FakeTrend() {
    files.directories = {"lists", "lists/old"};
    files.files["lists/NODELIST.351"] = list(351);
    files.files["lists/old/NODELIST.344"] = list(344);
    files.files["lists/old/NODELIST.337"] = list(337);
  }

  // Runs the trend; the progress lines go to standard error's text as "<LINE>", so that their
  // place among the reason lines shows.
  int run(TrendRun trend) {
    trend.jobs = 1;  // the fake file system is for one thread
    return runTrend(platform, trend, automaticScanKernel(),
                    [this](const std::string& line) { console.errors += "<" + line + ">"; });
  }
};

TEST(TrendFrontEnd, TheTableGoesToTheOutputWithTheRowsByDate) {
  FakeTrend t;
  TrendRun trend;
  trend.paths = {"lists"};
  trend.outputName = "t.csv";
  trend.countedFlags = {"CM"};
  EXPECT_EQ(t.run(trend), exitSuccess) << t.console.errors;
  const std::string table = t.files.files["t.csv"];
  const std::size_t first = table.find("lists/old/NODELIST.337");
  const std::size_t second = table.find("lists/old/NODELIST.344");
  const std::size_t third = table.find("lists/NODELIST.351");
  EXPECT_TRUE(first < second && second < third && third != std::string::npos) << table;
  EXPECT_TRUE(table.starts_with("date,day,") && table.find(",count:CM\r\n") != std::string::npos);
  // The progress line was shown, and taken away at the end.
  EXPECT_TRUE(t.console.errors.starts_with("<hscompare: ")) << t.console.errors;
  EXPECT_TRUE(t.console.errors.find(" lists read, ") != std::string::npos);
  EXPECT_TRUE(t.console.errors.ends_with("<>")) << t.console.errors;
  EXPECT_EQ(t.console.errors.find("hscompare: '"), std::string::npos);
}

TEST(TrendFrontEnd, FailuresComeInWhereFoundOrderEachOnALineOfItsOwn) {
  FakeTrend t;
  t.files.files["lists/old/readme"] = "Old lists\r\n";  // skipped: found under a directory
  t.files.files["named.txt"] = "Not a list\r\n";
  t.files.files["lists/NODELIST.358"] =
      ";A FidoNet Nodelist for Friday, December 23, 1994 -- Day "
      "number 358 : 12345\r\n;S no node lines\r\n";
  TrendRun trend;
  trend.paths = {"named.txt", "lists", "missing"};
  EXPECT_EQ(t.run(trend), exitFailure);
  const std::string& errors = t.console.errors;
  const std::size_t listFailure =
      errors.find("hscompare: 'lists/NODELIST.358' holds no node lines");
  // A PATH that is missing: the reason's words are the file system's. The next reason line is
  // the next "hscompare: " that is no progress line.
  std::size_t missing = listFailure;
  do {
    missing = errors.find("hscompare: ", missing + 1);
  } while (missing != std::string::npos && errors[missing - 1] == '<');
  const std::size_t named = errors.find("hscompare: 'named.txt' is no nodelist");
  ASSERT_NE(listFailure, std::string::npos) << errors;
  ASSERT_NE(missing, std::string::npos) << errors;
  ASSERT_NE(named, std::string::npos) << errors;
  EXPECT_TRUE(listFailure < missing && missing < named) << errors;
  // Each reason line starts a line of its own: the progress line went first.
  for (const std::size_t at : {listFailure, missing, named}) {
    EXPECT_TRUE(errors.compare(at - 2, 2, "<>") == 0 || errors[at - 1] == '\n') << errors;
  }
  EXPECT_EQ(errors.find("readme"), std::string::npos);
  // The table holds the three lists that were read.
  const std::string table = t.files.files[testing::FakeFileSystem::standardOutputName];
  EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 4) << table;
  EXPECT_EQ(table.find("NODELIST.358"), std::string::npos);
}

TEST(TrendFrontEnd, AnOutputOverAListIsRefusedBeforeAnythingIsRead) {
  FakeTrend t;
  const std::string before = t.files.files["lists/old/NODELIST.344"];
  TrendRun trend;
  trend.paths = {"lists"};
  trend.outputName = "lists/old/NODELIST.344";
  EXPECT_EQ(t.run(trend), exitFailure);
  EXPECT_EQ(t.console.errors,
            "hscompare: the table 'lists/old/NODELIST.344' would overwrite "
            "'lists/old/NODELIST.344', which the trend reads\n");
  EXPECT_EQ(t.files.files["lists/old/NODELIST.344"], before);
  for (const std::string& entry : t.files.log()) {
    EXPECT_FALSE(entry.starts_with("read")) << entry;
  }
}

TEST(TrendFrontEnd, TheWorkersAreTheJobsAskedForOrTheCoresAndNoMoreThanTheFiles) {
  EXPECT_EQ(trendWorkers(15, 500), 15u);
  EXPECT_EQ(trendWorkers(15, 4), 4u);
  EXPECT_EQ(trendWorkers(1, 0), 1u);
  EXPECT_GE(trendWorkers(0, 500), 1u);
  EXPECT_LE(trendWorkers(0, 500), 256u);
}

}  // namespace
}  // namespace hscompare
