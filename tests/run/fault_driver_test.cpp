// The fault driver: every call of every file operation of a whole run fails in turn, on the
// in-memory file system. For each file and operation, and for a fault that fails one call (once)
// or that call and every one after it (always), the run is made with call k = 0, 1, 2, ... failing
// until a run no longer reaches call k. After each run the same things must hold:
//
//   - the exit status is 0 or 1, and the failure rule decides which (see expectedStatus);
//   - lastnl.dat holds the bytes it had before the run, or this run's record; the record only
//     after a run that succeeded, the old bytes after one that failed;
//   - the report is absent, a prefix of the whole report or the whole report, whole after a run
//     that succeeded;
//   - nothing is left open or held, no temporary file is left, no other file appears;
//   - the console shows the prompts and, after a failure, the classic text of the failure that
//     ended the run; standard error has its one reason line, and nothing after a success.
//
// The named rows of tests/run/fault_matrix_test.cpp give the console text and the files of each
// kind of failure; the driver shows that no call of the run can break these rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/exit_status.h"
#include "common/run_error.h"
#include "platform/fake_file_system.h"
#include "run/command_line.h"
#include "run/command_line_run.h"
#include "run/dialog_run.h"
#include "run/failures.h"
#include "support/fake_run.h"
#include "support/test_support.h"

namespace hscompare {
namespace {

using testing::FakeFileSystem;
using testing::fileOpName;

constexpr std::string_view nodelist = testing::faultNodelist;
const std::string oldHistory(testing::recordBeforeTheRun);
const std::string newHistory(testing::recordOfTheRun);
const std::string history = "lastnl.dat";
const std::string nodelistName = "NODELIST.351";
const std::string reportFile = "out.txt";
const std::string standardOutput = FakeFileSystem::standardOutputName;

// Reads hand out at most this many bytes: the nodelist comes in several pieces, lastnl.dat's
// record in one (a history read that fails midway has its own tests).
constexpr std::size_t readPiece = 48;
static_assert(nodelist.size() > 2 * readPiece);
static_assert(std::string_view("\"NODELIST.344\",3,0,0,0,0,0,2,0,0,0,0,0,0\r\n").size() <=
              readPiece);

// The one error every injected fault raises.
constexpr int injectedError = err::deviceIo;

// How the program is started.
struct Launch {
  std::string name;
  bool dialog;
  bool historyBefore;  // a complete lastnl.dat before the run
  bool reportOnStandardOutput;

  [[nodiscard]] const std::string& report() const {
    return reportOnStandardOutput ? standardOutput : reportFile;
  }
};

void PrintTo(const Launch& launch, std::ostream* out) {
  *out << launch.name;
}

const Launch launches[] = {
    {"Dialog", true, true, false},
    {"DialogWithoutHistory", true, false, false},
    {"CommandLine", false, true, false},
    {"CommandLineToStandardOutput", false, true, true},
};

// The calls of one operation on one file.
struct Site {
  std::string file;
  FileOp op;
};

// Every operation a clean run of the launch makes on each file: lastnl.dat is read only when
// it is there.
std::vector<Site> sitesOf(const Launch& launch) {
  std::vector<Site> sites = {{nodelistName, FileOp::open},
                             {nodelistName, FileOp::read},
                             {nodelistName, FileOp::close},
                             {history, FileOp::open}};
  if (launch.historyBefore) sites.push_back({history, FileOp::read});
  sites.insert(sites.end(), {{history, FileOp::write},
                             {history, FileOp::close},
                             {launch.report(), FileOp::open},
                             {launch.report(), FileOp::write},
                             {launch.report(), FileOp::close}});
  return sites;
}

enum class Persistence { once, always };

// One injected fault: call k of the site fails, and with `always` every later one too.
struct Shot {
  Site site;
  Persistence persistence;
  int k;
};

std::string describe(const Shot& shot) {
  std::ostringstream out;
  out << shot.site.file << " " << fileOpName(shot.site.op) << ", "
      << (shot.persistence == Persistence::once ? "once" : "always") << " from call " << shot.k;
  return out.str();
}

// Where the fault goes in the fake: by the file's name and the operation, whatever the file is
// opened as. The one place that knows how the fake is told.
void inject(FakeFileSystem& files, const Shot& shot) {
  files.addFault(FakeFileSystem::NamedFault{shot.site.file, shot.site.op, shot.k,
                                            shot.persistence == Persistence::once ? 1 : -1,
                                            injectedError});
}

// The classic location numbers a failure of the site can show.
std::vector<Location> locationsOf(const Site& site) {
  const bool onHistory = site.file == history;
  const bool onNodelist = site.file == nodelistName;
  switch (site.op) {
    case FileOp::open:
      if (onNodelist) return {Location::nodelistOpen};
      if (onHistory) return {Location::historyOpen, Location::historyCreate};
      return {Location::reportCreate};
    case FileOp::read:
      return {onNodelist ? Location::nodelistRead : Location::historyRead};
    case FileOp::write:
      return {onHistory ? Location::historyWrite : Location::reportWrite};
    case FileOp::close:
      if (onNodelist) return {Location::nodelistClose};
      if (onHistory) return {Location::historyReadClose, Location::historyWriteClose};
      return {Location::reportClose};
  }
  return {};
}

// One run of a launch on the fake platform, with or without a complete lastnl.dat before it.
struct DriverRun : testing::FakeRun {
  int status = -1;

  explicit DriverRun(bool withHistory) : FakeRun(nodelist) {
    files.maxReadChunk = readPiece;
    if (withHistory) files.files[history] = oldHistory;
  }

  void go(const Launch& launch) {
    if (launch.dialog) {
      status = run({nodelistName, "2", reportFile});
      return;
    }
    std::vector<std::string> arguments = {"hscompare", "-z", "2", nodelistName};
    if (!launch.reportOnStandardOutput) arguments.insert(arguments.begin() + 1, {"-o", reportFile});
    const CommandLine line = readCommandLine(arguments);
    ASSERT_EQ(line.action, CommandLineAction::run) << line.reason;
    status = runCommandLine(platform, line.run);
  }
};

// What clean runs of a launch leave: the report with the history as it stands, and the report
// of a run whose history could not be read.
struct Clean {
  std::string report;
  std::string reportWithoutHistory;
  DriverRun run;

  explicit Clean(const Launch& launch) : run(launch.historyBefore) {
    run.go(launch);
    report = run.file(launch.report()).value_or("(no report)");
    DriverRun without(false);
    without.go(launch);
    reportWithoutHistory = without.file(launch.report()).value_or("(no report)");
  }
};

// Whether the shot fails lastnl.dat's first open: the one that reads it.
bool takesTheHistoryRead(const Shot& shot) {
  return shot.site.file == history && shot.site.op == FileOp::open && shot.k == 0;
}

// The failure rule: a failure up to the end of the scan ends the run. After the scan the first
// failure is absorbed and the run resumes at the rewrite of lastnl.dat; the second ends the run.
// A lastnl.dat that can't be read (a missing one too) is such a first failure. A report on
// standard output is written once: a failure of it, or of putting the record in place after
// it, ends the run at once. `fired` is how many calls the injected fault failed.
int expectedStatus(const Launch& launch, const Shot& shot, int fired) {
  if (fired > 0 && shot.site.file == nodelistName) return exitFailure;
  const bool historyMissing = !launch.historyBefore && !takesTheHistoryRead(shot);
  if (fired + (historyMissing ? 1 : 0) >= 2) return exitFailure;
  if (fired > 0 && launch.reportOnStandardOutput) {
    // lastnl.dat's last close puts the record in place, after the report.
    const int placingClose = launch.historyBefore ? 1 : 0;
    if (shot.site.file == launch.report()) return exitFailure;
    if (shot.site.file == history && shot.site.op == FileOp::close &&
        shot.k + fired - 1 >= placingClose) {
      return exitFailure;
    }
  }
  return exitSuccess;
}

// Checks everything a run under the shot must leave. `fired` is how many calls failed.
void checkRun(const Launch& launch, const Clean& clean, const Shot& shot, const DriverRun& r,
              int fired) {
  const int status = expectedStatus(launch, shot, fired);
  EXPECT_TRUE(r.status == exitSuccess || r.status == exitFailure) << r.status;
  EXPECT_EQ(r.status, status);
  // A run stops at the failure that ends it: the scan's first, or the second after the scan.
  EXPECT_LE(fired, shot.site.file == nodelistName ? 1 : 2);

  // lastnl.dat: the old bytes, or this run's record once the run has succeeded.
  const std::optional<std::string> historyAfter = r.file(history);
  const std::optional<std::string> historyBefore =
      launch.historyBefore ? std::optional(oldHistory) : std::nullopt;
  EXPECT_EQ(historyAfter, r.status == exitSuccess ? std::optional(newHistory) : historyBefore);

  // The report: absent, a prefix, or whole; whole after a success. It is that of a run without
  // a previous record when the shot kept lastnl.dat from being read: its open, or its first
  // read, which brings the whole record.
  const bool historyRead =
      launch.historyBefore && !takesTheHistoryRead(shot) &&
      !(shot.site.file == history && shot.site.op == FileOp::read && shot.k == 0);
  const std::string& whole = historyRead ? clean.report : clean.reportWithoutHistory;
  const std::optional<std::string> report = r.file(launch.report());
  if (report) {
    EXPECT_TRUE(whole.starts_with(*report)) << "not a prefix of the whole report: " << *report;
  }
  if (r.status == exitSuccess) {
    EXPECT_EQ(report, whole);
  }
  // A run that ends before its report is made leaves none: the report is made after the record
  // has been written beside lastnl.dat.
  const bool endsBeforeTheReport = shot.site.file == nodelistName ||
                                   (shot.site.file == history && shot.site.op != FileOp::close);
  if (r.status == exitFailure && endsBeforeTheReport) {
    EXPECT_EQ(report, std::nullopt);
  }
  // A report on standard output is begun once: a second one would follow what the first left.
  if (launch.reportOnStandardOutput) {
    EXPECT_LE(r.files.calls(standardOutput, FileOp::open), 1);
  }

  // Nothing open or held, no temporary file, nothing else.
  EXPECT_EQ(r.files.openFiles(), 0);
  EXPECT_TRUE(r.files.heldHere().empty());
  for (const auto& [name, bytes] : r.files.files) {
    EXPECT_TRUE(name == nodelistName || name == history || name == launch.report())
        << "left behind: " << name;
  }
  EXPECT_EQ(r.file(nodelistName), std::string(nodelist));

  // The console and standard error.
  const std::string& errors = r.console.errors;
  if (r.status == exitSuccess) {
    EXPECT_EQ(errors, "");
  } else {
    EXPECT_TRUE(errors.starts_with("hscompare: ")) << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    EXPECT_TRUE(errors.ends_with("\n")) << errors;
  }
  if (!launch.dialog) {
    EXPECT_EQ(r.console.output, "");
    return;
  }
  const std::string prompts(testing::pipedPrompts);
  if (r.status == exitSuccess) {
    EXPECT_EQ(r.afterBanner(), prompts);
  } else if (shot.site.file == nodelistName) {
    EXPECT_EQ(r.afterBanner(), prompts + "Error Oh NO! What did I do?\n");
  } else {
    // The fatal report shows the injected failure that ended the run, where it happened.
    std::vector<std::string> texts;
    for (const Location where : locationsOf(shot.site)) {
      texts.push_back(prompts + "\nError " + std::to_string(injectedError) +
                      "  at pgm-ctr: " + std::to_string(static_cast<int>(where)) + " ");
    }
    EXPECT_NE(std::find(texts.begin(), texts.end(), r.afterBanner()), texts.end())
        << r.afterBanner();
  }
}

// The runs of one series, for the summary.
struct Series {
  Site site;
  int cleanCalls = 0;
  int faultedRuns[2] = {0, 0};  // once, always
};

class FaultDriver : public ::testing::TestWithParam<Launch> {};

TEST_P(FaultDriver, NoFailingCallBreaksTheRulesOfARun) {
  const Launch& launch = GetParam();
  const Clean clean(launch);
  ASSERT_EQ(clean.run.status, exitSuccess);
  ASSERT_EQ(clean.run.file(history), newHistory);
  ASSERT_TRUE(clean.report.starts_with("HS Protocol Comparison for NODELIST.351 Zone 2 "))
      << clean.report;
  // The previous record shows in the report, so a run that lost it can be told apart.
  ASSERT_EQ(clean.report != clean.reportWithoutHistory, launch.historyBefore);

  std::vector<Series> summary;
  int runs = 0;
  for (const Site& site : sitesOf(launch)) {
    Series series{site, clean.run.files.calls(site.file, site.op)};
    // Every site is reached by a clean run, so every series below fails some call.
    EXPECT_GE(series.cleanCalls, 1) << site.file << " " << fileOpName(site.op);
    for (const Persistence persistence : {Persistence::once, Persistence::always}) {
      // The report lengths that failed runs leave, in the order of k; -1 for no report.
      std::vector<long> leftOfReport;
      for (int k = 0;; ++k) {
        const Shot shot{site, persistence, k};
        SCOPED_TRACE(launch.name + ": " + describe(shot));
        DriverRun r(launch.historyBefore);
        inject(r.files, shot);
        r.go(launch);
        ++runs;
        const int fired = r.files.faultsFired();
        checkRun(launch, clean, shot, r, fired);
        if (r.status == exitFailure) {
          const std::optional<std::string> report = r.file(launch.report());
          leftOfReport.push_back(report ? static_cast<long>(report->size()) : -1);
        }
        if (fired == 0) break;
        ++series.faultedRuns[persistence == Persistence::once ? 0 : 1];
        // A fault fails call k exactly when a clean run makes that call: the calls before the
        // first failure are those of a clean run.
        ASSERT_LT(k, series.cleanCalls) << "a fault beyond the calls of a clean run fired";
      }
      EXPECT_EQ(series.faultedRuns[persistence == Persistence::once ? 0 : 1], series.cleanCalls)
          << site.file << " " << fileOpName(site.op);
      // A later fault never leaves less of the report.
      SCOPED_TRACE(site.file + " " + fileOpName(site.op));
      EXPECT_TRUE(std::is_sorted(leftOfReport.begin(), leftOfReport.end()));
    }
    // The report and lastnl.dat's record each reach their file in one write.
    if (site.op == FileOp::write) {
      EXPECT_EQ(series.cleanCalls, 1) << site.file;
    }
    summary.push_back(series);
  }

  std::ostringstream out;
  out << "Fault driver, " << launch.name << ": " << runs << " runs;";
  for (const Series& s : summary) {
    out << " " << s.site.file << " " << fileOpName(s.site.op) << " " << s.cleanCalls;
  }
  out << " (calls of a clean run, each failed once and always)\n";
  std::cout << out.str();
}

INSTANTIATE_TEST_SUITE_P(FaultDriver, FaultDriver, ::testing::ValuesIn(launches),
                         [](const ::testing::TestParamInfo<Launch>& started) {
                           return started.param.name;
                         });

}  // namespace
}  // namespace hscompare
