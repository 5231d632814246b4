// One history shared by runs that overlap, on the real program.
//
// Runs that share lastnl.dat take turns on it: started together as nobody, in a directory that
// takes no new file (the record is rewritten in place) and in one that does (it is renamed into
// place), they leave a whole record every time, and each run compares with the record of the
// run before it. A run that finds the history locked waits for it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/test_support.h"

namespace hscompare::testing {
namespace {

namespace fs = std::filesystem;

constexpr uid_t nobody = 65534;

// The record a run leaves when it reads the worked example under `name`, all zones.
std::string recordOf(const std::string& name, const std::string& counts) {
  return "\"" + name + "\"" + counts;
}

// The name the report compares with: what follows the last "% | " of its fifth line.
std::optional<std::string> previousNameIn(const std::string& report) {
  const std::vector<std::string> lines = crlfLines(report);
  if (lines.size() != 22) return std::nullopt;
  const std::size_t at = lines[4].rfind("% | ");
  if (at == std::string::npos) return std::nullopt;
  return lines[4].substr(at + 4);
}

// setpriv and a copy of the program that nobody may start; `why` says what is missing.
struct AsNobody {
  std::string setpriv;
  std::string program;
  std::string why;
};

AsNobody asNobody() {
  if (::geteuid() != 0) return {{}, {}, "the runs must be another user's: needs root"};
  const std::optional<fs::path> setpriv = findProgram("setpriv");
  if (!setpriv) return {{}, {}, "no setpriv to run the program as nobody"};
  try {
    return {setpriv->string(), programUnderTestForAnyUser(), {}};
  } catch (const std::exception& e) {
    return {{}, {}, std::string("nobody can't run the program: ") + e.what()};
  }
}

ChildLaunch nobodysRun(const AsNobody& as, const fs::path& dir, std::vector<std::string> words) {
  ChildLaunch launch;
  launch.program = as.setpriv;
  launch.arguments = {"--reuid=" + std::to_string(nobody), "--regid=" + std::to_string(nobody),
                      "--clear-groups", as.program};
  launch.arguments.insert(launch.arguments.end(), words.begin(), words.end());
  launch.workingDirectory = dir;
  launch.timeout = std::chrono::seconds(120);
  return launch;
}

struct SharingCase {
  const char* what;
  bool directoryTakesNewFiles;  // the record is renamed into place; else rewritten in place
  int runsAtOnce;
};

// Each round starts the runs together on lastnl.dat holding a long record. Each run names the
// nodelist differently ("./NODELIST.351", "././NODELIST.351", ...), so its record has a length of
// its own. A torn history is anything but one run's whole record; a lost turn is a round in
// which two runs compared with the same record (one of them did not see the other's).
TEST(SharedHistory, RunsStartedTogetherTakeTurnsAndLeaveAWholeRecord) {
  const AsNobody as = asNobody();
  if (!as.why.empty()) GTEST_SKIP() << as.why;
  const SharingCase cases[] = {
      {"in place, 2 runs at once", false, 2},
      {"in place, 8 runs at once", false, 8},
      {"renamed, 2 runs at once", true, 2},
      {"renamed, 8 runs at once", true, 8},
  };
  constexpr int rounds = 200;
  const std::string longest = "NODELIST.344 of a week when the name was much longer than now";
  for (const SharingCase& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedTempDir dir;
    ScopedTempDir reports;  // nobody's
    const fs::path history = dir.path() / "lastnl.dat";
    fs::copy_file(fixturePath("e2e/worked_example.nodelist"), dir.path() / "NODELIST.351");
    ASSERT_EQ(::chmod(reports.path().c_str(), 0777), 0);
    ASSERT_EQ(::chown(dir.path().c_str(), c.directoryTakesNewFiles ? nobody : 0, 0), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);

    // One run alone gives the counts every run writes.
    writeFileBytes(history, "");
    ASSERT_EQ(::chown(history.c_str(), nobody, nobody), 0);
    const ChildResult alone = runChild(
        nobodysRun(as, dir.path(), {"-o", (reports.path() / "alone").string(), "NODELIST.351"}));
    ASSERT_EQ(alone.exitStatus, 0) << alone.errors;
    const std::string counts =
        readFileBytes(history).substr(std::string("\"NODELIST.351\"").size());

    std::vector<std::string> names;
    std::set<std::string> records{recordOf(longest, counts)};
    for (int i = 1; i <= c.runsAtOnce; ++i) {
      std::string name;
      for (int k = 0; k < i; ++k) name += "./";
      names.push_back(name + "NODELIST.351");
      records.insert(recordOf(names.back(), counts));
    }

    int torn = 0;
    int lostTurns = 0;
    int failedRuns = 0;
    std::string example;
    for (int round = 0; round < rounds; ++round) {
      writeFileBytes(history, recordOf(longest, counts));
      std::vector<ChildResult> results(names.size());
      std::vector<std::thread> runs;
      for (std::size_t i = 0; i < names.size(); ++i) {
        runs.emplace_back([&, i] {
          results[i] = runChild(
              nobodysRun(as, dir.path(),
                         {"-o", (reports.path() / ("r" + std::to_string(i))).string(), names[i]}));
        });
      }
      for (std::thread& run : runs) run.join();

      std::set<std::string> previous;
      for (std::size_t i = 0; i < names.size(); ++i) {
        if (results[i].exitStatus != 0) {
          ++failedRuns;
          if (example.empty()) example = "a run failed: " + results[i].errors;
          continue;
        }
        const std::optional<std::string> name =
            previousNameIn(readFileBytes(reports.path() / ("r" + std::to_string(i))));
        if (name) previous.insert(*name);
      }
      if (previous.size() != names.size()) ++lostTurns;
      const std::string after = readFileBytes(history);
      if (records.count(after) == 0) {
        ++torn;
        if (example.empty()) example = "torn: " + after;
      }
    }
    std::cout << c.what << ": " << rounds << " rounds, " << torn << " torn, " << lostTurns
              << " with a lost turn, " << failedRuns << " failed runs\n";
    EXPECT_EQ(torn, 0) << example;
    EXPECT_EQ(lostTurns, 0) << example;
    EXPECT_EQ(failedRuns, 0) << example;
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"NODELIST.351", "lastnl.dat"}));
    ::chmod(dir.path().c_str(), 0700);
  }
}

// A run that finds lastnl.dat held (here with flock, as another run holds it) waits, leaves
// the file alone meanwhile, and makes its run once the hold is let go.
TEST(SharedHistory, ARunWaitsWhileAnotherHoldsTheHistory) {
  const std::string program = programUnderTest();
  if (program.empty()) GTEST_SKIP() << "the hscompare program is not built";
  ScopedTempDir dir;
  const fs::path history = dir.path() / "lastnl.dat";
  const std::string before = "\"NODELIST.344\",44,17,0,0,3,1,41,33,30,2,0,0,4\r\n";
  fs::copy_file(fixturePath("e2e/worked_example.nodelist"), dir.path() / "NODELIST.351");
  writeFileBytes(history, before);
  const int held = ::open(history.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);

  constexpr std::chrono::seconds holding{2};
  std::string atRelease;
  std::thread holder([&] {
    std::this_thread::sleep_for(holding);
    atRelease = readFileBytes(history);
    ::close(held);
  });
  ChildLaunch launch;
  launch.program = program;
  launch.arguments = {"-o", "report.txt", "NODELIST.351"};
  launch.workingDirectory = dir.path();
  const auto start = std::chrono::steady_clock::now();
  const ChildResult result = runChild(launch);
  const auto took = std::chrono::steady_clock::now() - start;
  holder.join();

  EXPECT_EQ(result.exitStatus, 0) << result.errors;
  EXPECT_EQ(atRelease, before);
  EXPECT_GE(took, holding);
  EXPECT_EQ(readFileBytes(history).rfind("\"NODELIST.351\",", 0), 0u);
  EXPECT_EQ(previousNameIn(readFileBytes(dir.path() / "report.txt")), "NODELIST.344");
}

}  // namespace
}  // namespace hscompare::testing
