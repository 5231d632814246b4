// One history shared by runs that overlap, and the history's access list across its
// replacement, on the real program.
//
// Runs that share lastnl.dat take turns on it: started together as nobody, in a directory that
// takes no new file (the record is rewritten in place) and in one that does (it is renamed into
// place), they leave a whole record every time, and each run compares with the record of the
// run before it. A run that finds the history locked waits for it. The replacement of a history
// that carries an access list (setfacl) carries the same list, or does not take its place.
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

ChildLaunch nobodysRun(const NobodysProgram& as, const fs::path& dir,
                       std::vector<std::string> words) {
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
  const NobodysProgram as = nobodysProgram();
  if (!as.why.empty()) GTEST_SKIP() << as.why;
  if (!targetEmulator().empty()) {
    // Each of the 4,000 runs starts the emulator: more than the time a test may take. The lock
    // is the system's, the same on every processor; the native builds run these rounds.
    GTEST_SKIP() << "4,000 runs, each behind the emulator, take longer than a test may";
  }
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
    fs::copy_file(fixturePath("e2e/march_1994.nodelist"), dir.path() / "NODELIST.351");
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
  fs::copy_file(fixturePath("e2e/march_1994.nodelist"), dir.path() / "NODELIST.351");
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

// getfacl's listing of a file, run in its directory.
std::string accessListing(const fs::path& file, const std::string& getfacl) {
  ChildLaunch launch;
  launch.program = getfacl;
  launch.arguments = {file.filename().string()};
  launch.workingDirectory = file.parent_path();
  const ChildResult result = runChild(launch);
  EXPECT_EQ(result.exitStatus, 0) << result.errors;
  return result.output;
}

// Runs setfacl with the arguments on the file; false (with the reason in `why`) when it fails.
bool setAccessList(const std::string& setfacl, const std::vector<std::string>& arguments,
                   std::string& why) {
  ChildLaunch launch;
  launch.program = setfacl;
  launch.arguments = arguments;
  const ChildResult result = runChild(launch);
  why = result.errors;
  return result.exitStatus == 0;
}

struct AccessCase {
  const char* what;
  mode_t mode;                              // of lastnl.dat before its access list is set
  std::vector<std::string> fileEntries;     // setfacl -m on lastnl.dat; none: the mode alone
  std::vector<std::string> defaultEntries;  // setfacl -d -m on the directory, afterwards
};

// The new lastnl.dat, renamed into place, carries the old one's access list as getfacl shows
// it: named users and groups, the mask and the group entry each as they were (the group entry
// does not take the mask's bits), no more entries than the old file had (none from the
// directory's default list) and no fewer.
TEST(SharedHistory, TheReplacementKeepsTheHistorysAccessList) {
  const std::string program = programUnderTest();
  if (program.empty()) GTEST_SKIP() << "the hscompare program is not built";
  const std::optional<fs::path> setfacl = findProgram("setfacl");
  const std::optional<fs::path> getfacl = findProgram("getfacl");
  if (!setfacl || !getfacl) GTEST_SKIP() << "setfacl and getfacl (Debian's acl) are not installed";
  const AccessCase cases[] = {
      {"a named user, group r--", 0640, {"u:1:rw-"}, {}},
      {"a named user and group, a narrower mask", 0660, {"u:1:rwx,g:4:r--,m::r--"}, {}},
      {"the mode alone", 0604, {}, {}},
      {"a default list on the directory", 0644, {}, {"u:1:rwx"}},
      {"a named user and a default list", 0600, {"u:2:r--"}, {"g:4:rw-"}},
  };
  for (const AccessCase& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedTempDir dir;
    const fs::path history = dir.path() / "lastnl.dat";
    fs::copy_file(fixturePath("e2e/march_1994.nodelist"), dir.path() / "NODELIST.351");
    writeFileBytes(history, "\"NODELIST.344\",44,17,0,0,3,1,41,33,30,2,0,0,4\r\n");
    ASSERT_EQ(::chmod(history.c_str(), c.mode), 0);
    std::string why;
    for (const std::string& entries : c.fileEntries) {
      if (!setAccessList(setfacl->string(), {"-m", entries, history.string()}, why)) {
        GTEST_SKIP() << "this file system takes no access list: " << why;
      }
    }
    for (const std::string& entries : c.defaultEntries) {
      ASSERT_TRUE(setAccessList(setfacl->string(), {"-d", "-m", entries, dir.path().string()}, why))
          << why;
    }
    const std::string before = accessListing(history, getfacl->string());
    struct stat old {};
    ASSERT_EQ(::stat(history.c_str(), &old), 0);

    ChildLaunch launch;
    launch.program = program;
    launch.arguments = {"-o", "-", "NODELIST.351"};
    launch.workingDirectory = dir.path();
    const ChildResult result = runChild(launch);
    ASSERT_EQ(result.exitStatus, 0) << result.errors;

    struct stat replaced {};
    ASSERT_EQ(::stat(history.c_str(), &replaced), 0);
    EXPECT_NE(replaced.st_ino, old.st_ino) << "renamed into place";
    EXPECT_EQ(readFileBytes(history).rfind("\"NODELIST.351\",", 0), 0u);
    EXPECT_EQ(accessListing(history, getfacl->string()), before);
    EXPECT_EQ(replaced.st_mode, old.st_mode);
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"NODELIST.351", "lastnl.dat"}));
  }
}

struct ListFailureCase {
  const char* what;
  bool namedUser;         // lastnl.dat carries u:1:rw- beyond its mode 0640
  std::string injection;  // strace's inject= for the access list's system call
  bool kept;              // the run ends well, the mode of the old file kept
  std::string reason;     // else the reason of error 75 at the history's creation
};

// An access list that can't be read from the old history or given to the new one (the system
// calls made to fail by strace) refuses the replacement with error 75 where the history is
// created: the old file stays, with its list, and nothing is left beside it. Only a file system
// that keeps no lists (EOPNOTSUPP) lets a history whose list says no more than its mode be
// replaced, with that mode.
TEST(SharedHistory, AnAccessListThatCantBeKeptKeepsTheOldHistory) {
  const std::string program = programUnderTest();
  if (program.empty()) GTEST_SKIP() << "the hscompare program is not built";
  const std::optional<fs::path> setfacl = findProgram("setfacl");
  const std::optional<fs::path> getfacl = findProgram("getfacl");
  const std::optional<fs::path> strace = findProgram("strace");
  if (!setfacl || !getfacl) GTEST_SKIP() << "setfacl and getfacl (Debian's acl) are not installed";
  if (!strace) GTEST_SKIP() << "strace is not installed";
  ChildLaunch probe;
  probe.program = strace->string();
  probe.arguments = {"-o", "/dev/null", "/bin/true"};
  if (runChild(probe).exitStatus != 0) GTEST_SKIP() << "strace may not trace here";

  const std::string cannotCreate = "hscompare: cannot create history file 'lastnl.dat': ";
  const ListFailureCase cases[] = {
      {"the new file refuses the list", true, "fsetxattr:error=EIO", false,
       "its access list can't be given to the new file: Input/output error"},
      {"the new file keeps no list, the old one has a named user", true,
       "fsetxattr:error=EOPNOTSUPP", false,
       "its access list can't be given to the new file: Operation not supported"},
      {"the old list can't be read", true, "fgetxattr:error=EIO", false,
       "its access list can't be read: Input/output error"},
      {"no lists at all, the mode alone", false, "fgetxattr:error=EOPNOTSUPP", true, ""},
      {"the new file keeps no list, the old one says no more than its mode", false,
       "fsetxattr:error=EOPNOTSUPP", true, ""},
  };
  const std::string before = "\"NODELIST.344\",44,17,0,0,3,1,41,33,30,2,0,0,4\r\n";
  for (const ListFailureCase& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedTempDir dir;
    const fs::path history = dir.path() / "lastnl.dat";
    fs::copy_file(fixturePath("e2e/march_1994.nodelist"), dir.path() / "NODELIST.351");
    writeFileBytes(history, before);
    ASSERT_EQ(::chmod(history.c_str(), 0640), 0);
    std::string why;
    if (c.namedUser &&
        !setAccessList(setfacl->string(), {"-m", "u:1:rw-", history.string()}, why)) {
      GTEST_SKIP() << "this file system takes no access list: " << why;
    }
    const std::string listBefore = accessListing(history, getfacl->string());
    struct stat old {};
    ASSERT_EQ(::stat(history.c_str(), &old), 0);

    ChildLaunch launch;
    launch.program = strace->string();
    launch.arguments = {"-o",    "/dev/null",
                        "-e",    "trace=fgetxattr,fsetxattr",
                        "-e",    "inject=" + c.injection,
                        program, "-o",
                        "-",     "NODELIST.351"};
    launch.workingDirectory = dir.path();
    launch.environment["ASAN_OPTIONS"] = "detect_leaks=0";  // LeakSanitizer can't work traced
    const ChildResult result = runChild(launch);

    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"NODELIST.351", "lastnl.dat"}));
    struct stat after {};
    ASSERT_EQ(::stat(history.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, old.st_mode);
    if (c.kept) {
      EXPECT_EQ(result.exitStatus, 0) << result.errors;
      EXPECT_EQ(readFileBytes(history).rfind("\"NODELIST.351\",", 0), 0u);
      continue;
    }
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.errors, cannotCreate + c.reason + "\n");
    EXPECT_EQ(result.output, "");  // the report waits for the history
    EXPECT_EQ(readFileBytes(history), before);
    EXPECT_EQ(accessListing(history, getfacl->string()), listBefore);
  }
}

}  // namespace
}  // namespace hscompare::testing
