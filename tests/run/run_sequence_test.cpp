#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/banner.h"
#include "common/exit_status.h"
#include "common/run_error.h"
#include "common/tally.h"
#include "run/command_line_run.h"
#include "run/dialog_run.h"
#include "run/failures.h"
#include "support/fake_run.h"
#include "support/test_support.h"

namespace hscompare {
namespace {

using testing::crlfLines;
using testing::FakeConsole;
using testing::FakeFileSystem;

// Two zones; zone 2 holds an HST/V32b dual-standard line and a PEP line.
constexpr std::string_view smallNodelist =
    ";A comment line\r\n"
    ",9,Before_Any_Zone,City,Sysop,1-0,9600,V34\r\n"
    "Zone,1,North_America,City,Sysop,1-1,9600,CM\r\n"
    ",1,One,City,Sysop,1-1,9600,CM,V32b\r\n"
    "Zone,2,Europe,City,Sysop,1-2,9600,CM\r\n"
    ",2,Two,City,Sysop,1-2,9600,HST,V32b\r\n"
    ",3,Three,City,Sysop,1-3,19200,PEP\r\n";

// The record of a zone 2 run over smallNodelist, in history order V32 ... PEP.
constexpr std::string_view zone2History = "\"NODELIST.351\",0,1,0,0,0,0,1,0,0,0,0,0,1\r\n";
constexpr std::string_view completeHistory = "\"NODELIST.344\",3,0,0,0,0,0,2,0,0,0,0,0,0\r\n";

const std::string prompts(testing::pipedPrompts);

// A run over smallNodelist.
struct SmallRun : testing::FakeRun {
  SmallRun() : FakeRun(smallNodelist) {}
};

// The change column of the report's 13 rows, in report order.
std::vector<Count> reportChanges(const std::string& report) {
  const std::vector<std::string> lines = crlfLines(report);
  std::vector<Count> changes;
  for (std::size_t i = 5; i < 18 && i < lines.size(); ++i) {
    std::string field = lines[i].substr(lines[i].find_last_of(' ') + 1);
    std::erase(field, ',');
    changes.push_back(std::stoll(field));
  }
  return changes;
}

// The zone 2 counts of smallNodelist in report order (V32, H96, CSP, MAX, HST, V32b, H14, H16,
// ZYX, Z19, V32t, PEP, V34), and their changes since completeHistory.
const std::vector<Count> zone2Counts = {0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1, 0};
const std::vector<Count> zone2ChangesSinceComplete = {-3, 0, 0, 0, -1, 1, 0, 0, 0, 0, 0, 1, 0};

TEST(RunSequence, AWholeRunGoesThroughTheStepsInOrder) {
  SmallRun r;
  r.commands.environment["COMSPEC"] = "  /bin/cmd";  // blanks after '=' are skipped
  r.commands.whileRunning = [&r] { r.console.write("LISTING"); };

  EXPECT_EQ(r.run({"NODELIST.351", "2", "out.txt"}), exitSuccess);

  // Clear, the listing between save and restore, eight line breaks, the banner, the prompts.
  EXPECT_EQ(r.console.output, "<clear><save>LISTING<restore>" + std::string(8, '\n') +
                                  std::string(dialogBannerLine) + "\n" + prompts);
  EXPECT_EQ(dialogBannerLine.substr(0, 4), "   h");
  ASSERT_EQ(r.commands.calls.size(), 1u);
  EXPECT_EQ(r.commands.calls[0].program, "/bin/cmd");
  EXPECT_EQ(r.commands.calls[0].arguments, (std::vector<std::string>{"/C", "dir ??????st.* /w"}));

  // The nodelist is closed before the history file is opened; nothing stays open.
  const auto& log = r.files.log();
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[0], "open nodelist NODELIST.351");
  EXPECT_EQ(log[1], "close nodelist");
  EXPECT_EQ(log[2], "open historyIn lastnl.dat");
  EXPECT_EQ(r.files.openFiles(), 0);

  EXPECT_EQ(r.files.files["lastnl.dat"], zone2History);
  const std::vector<std::string> report = crlfLines(r.files.files["out.txt"]);
  ASSERT_EQ(report.size(), 22u);
  EXPECT_EQ(report[0], "HS Protocol Comparison for NODELIST.351 Zone 2 03-05-1994");
  EXPECT_EQ(report[4].substr(report[4].size() - 4), "% | ");  // no previous run
  EXPECT_EQ(report[19].substr(0, 18), "Total Systems = 2 ");
  EXPECT_EQ(report[20].substr(0, 18), "9600+  Modems = 1 ");
  EXPECT_EQ(report[21], "19200+ Modems = 1 ");
}

TEST(RunSequence, WithoutComspecTheSystemsOwnListingProgramShowsTheListing) {
  SmallRun r;
  r.commands.environment.erase("COMSPEC");
  r.commands.defaultProgram = "/usr/bin/hscompare-dir";
  EXPECT_EQ(r.run({"NODELIST.351", "2", "out.txt"}), exitSuccess);
  ASSERT_EQ(r.commands.calls.size(), 1u);
  EXPECT_EQ(r.commands.calls[0].program, "/usr/bin/hscompare-dir");
  EXPECT_EQ(r.console.errors, "");

  // Neither COMSPEC nor a program of the system's own: the early failure's text, and the reason.
  SmallRun none;
  none.commands.environment.erase("COMSPEC");
  EXPECT_EQ(none.run({"NODELIST.351", "2", "out.txt"}), exitFailure);
  EXPECT_EQ(none.console.output, "<clear>Error Oh NO! What did I do?\n");
  EXPECT_EQ(none.console.errors,
            "hscompare: COMSPEC is not set, and no hscompare-dir was found beside the program or "
            "on PATH to show the listing\n");
  EXPECT_TRUE(none.commands.calls.empty());
}

// The report is refused twice (the run resumes at the rewrite once), like a report that
// can't be created; the nodelist and the history stay as they were.
TEST(RunSequence, AReportNamedAsTheNodelistOrTheHistoryIsRefused) {
  for (const std::string name : {"NODELIST.351", "./lastnl.dat"}) {
    SmallRun r;
    r.files.files["lastnl.dat"] = std::string(completeHistory);
    EXPECT_EQ(r.run({"NODELIST.351", "2", name}), exitFailure) << name;
    EXPECT_EQ(r.afterBanner(), prompts + "\nError 75  at pgm-ctr: 501 ") << name;
    EXPECT_EQ(r.files.files["NODELIST.351"], smallNodelist);
    EXPECT_EQ(r.files.files["lastnl.dat"], completeHistory);
    EXPECT_EQ(r.files.opens(FileRole::report), 0);
    EXPECT_EQ(r.logged("replace historyOut lastnl.dat"), 2);
  }
}

// The answer lastnl.dat makes the history the nodelist: refused once the list is open, before
// the scan and before anything of the history is made, with the classic text of a history that
// can't be created (not the early failure's); both files stay as they were.
TEST(RunSequence, ANodelistThatIsTheHistoryIsRefusedWithTheHistorysCreateError) {
  SmallRun r;
  r.files.files["lastnl.dat"] = std::string(smallNodelist);
  EXPECT_EQ(r.run({"lastnl.dat", "2", "out.txt"}), exitFailure);
  EXPECT_EQ(r.afterBanner(), prompts + "\nError 75  at pgm-ctr: 411 ");
  EXPECT_EQ(r.console.errors,
            "hscompare: the history file 'lastnl.dat' would overwrite the nodelist 'lastnl.dat'\n");
  EXPECT_EQ(r.files.files["lastnl.dat"], smallNodelist);
  EXPECT_EQ(r.files.opens(FileRole::historyIn), 0);
  EXPECT_EQ(r.files.opens(FileRole::historyOut), 0);
  EXPECT_EQ(r.files.opens(FileRole::report), 0);
  EXPECT_EQ(r.logged("close nodelist"), 0);
}

// The history is opened only when it is a regular file; the nodelist is read whatever file it
// is. A history that is none counts as one that can't be read: the report shows a first run,
// and the history gets this run's record.
TEST(RunSequence, TheHistoryIsReadOnlyFromARegularFileAndTheNodelistFromAnyFile) {
  SmallRun r;
  r.files.files["lastnl.dat"] = std::string(completeHistory);
  r.files.notRegular = {"NODELIST.351", "lastnl.dat"};
  EXPECT_EQ(r.run({"NODELIST.351", "2", "out.txt"}), 0);
  const std::vector<std::string> report = crlfLines(r.files.files["out.txt"]);
  ASSERT_EQ(report.size(), 22u);
  EXPECT_TRUE(report[4].ends_with("% | ")) << report[4];
  EXPECT_EQ(reportChanges(r.files.files["out.txt"]), zone2Counts);
  EXPECT_EQ(r.files.files["lastnl.dat"], zone2History);

  SmallRun regular;
  regular.files.files["lastnl.dat"] = std::string(completeHistory);
  EXPECT_EQ(regular.run({"NODELIST.351", "2", "out.txt"}), 0);
  EXPECT_TRUE(crlfLines(regular.files.files["out.txt"])[4].ends_with("% | NODELIST.344"));
}

TEST(RunSequence, AnEmptyZoneAnswerCountsEveryZone) {
  SmallRun r;
  EXPECT_EQ(r.run({"NODELIST.351", "", "out.txt"}), exitSuccess);
  const std::vector<std::string> report = crlfLines(r.files.files["out.txt"]);
  ASSERT_EQ(report.size(), 22u);
  EXPECT_EQ(report[0], "HS Protocol Comparison for NODELIST.351 Zone ALL 03-05-1994");
  EXPECT_EQ(report[19].substr(0, 18), "Total Systems = 4 ");
}

TEST(RunSequence, NamesAreUsedAsTheAnswerRuleReturnsThem) {
  SmallRun r;
  r.files.files["my list, 351 "] = std::string(smallNodelist);
  EXPECT_EQ(r.run({"  \"my list, 351 \"", "02", "Out.Txt,ignored"}), exitSuccess);
  EXPECT_EQ(r.files.files.count("Out.Txt"), 1u);
  const std::vector<std::string> report = crlfLines(r.files.files["Out.Txt"]);
  ASSERT_FALSE(report.empty());
  EXPECT_EQ(report[0], "HS Protocol Comparison for my list, 351  Zone 02 03-05-1994");
  EXPECT_EQ(r.files.files["lastnl.dat"].substr(0, 16), "\"my list, 351 \",");
}

TEST(RunSequence, WithoutComspecTheEarlyFailureEndsTheRunBeforeTheBanner) {
  SmallRun r;
  r.commands.environment.clear();
  r.commands.environment["comspec"] = "/bin/cmd";  // the name is matched exactly
  EXPECT_EQ(r.run({"NODELIST.351", "2", "out.txt"}), exitFailure);
  EXPECT_EQ(r.console.output, "<clear>Error Oh NO! What did I do?\n");
  EXPECT_TRUE(r.commands.calls.empty());
  EXPECT_TRUE(r.files.log().empty());
  EXPECT_EQ(r.console.inputLines.size(), 3u);
}

TEST(RunSequence, AnInterpreterThatCannotStartEndsTheRunWithTheEarlyFailureText) {
  SmallRun r;
  r.commands.startFailure = RunError(err::fileNotFound, Location::listingStart);
  EXPECT_EQ(r.run({"NODELIST.351", "2", "out.txt"}), exitFailure);
  EXPECT_EQ(r.console.output, "<clear><save>Error Oh NO! What did I do?\n");
  EXPECT_TRUE(r.files.log().empty());
}

TEST(RunSequence, AZoneOutsideTheRangeEndsTheRunRightAfterTheZoneQuestion) {
  for (const char* zone : {"32768", "1E5"}) {
    SmallRun r;
    EXPECT_EQ(r.run({"NODELIST.351", zone, "out.txt"}), exitFailure) << zone;
    EXPECT_EQ(r.afterBanner(),
              "Enter nodelist path and name to check? \n"
              "Enter Zone # to check (defaults to all)? \n"
              "Error Oh NO! What did I do?\n")
        << zone;
    EXPECT_EQ(r.console.inputLines.size(), 1u) << zone;  // the third answer is never read
    EXPECT_TRUE(r.files.log().empty()) << zone;
  }
}

TEST(RunSequence, NodelistFailuresEndTheRunWithTheEarlyFailureText) {
  struct Case {
    const char* what;
    std::string nodelistName;
    std::optional<FakeFileSystem::Fault> fault;
  };
  const Case cases[] = {
      {"empty name", "", std::nullopt},
      {"missing file", "NODELIST.999", std::nullopt},
      {"read failure", "NODELIST.351",
       FakeFileSystem::Fault{FileRole::nodelist, FileOp::read, 0, -1, err::deviceIo}},
      {"close failure", "NODELIST.351",
       FakeFileSystem::Fault{FileRole::nodelist, FileOp::close, 0, -1, err::deviceIo}},
  };
  for (const Case& c : cases) {
    SmallRun r;
    r.files.files["lastnl.dat"] = std::string(completeHistory);
    if (c.fault) r.files.addFault(*c.fault);
    EXPECT_EQ(r.run({c.nodelistName, "2", "out.txt"}), exitFailure) << c.what;
    EXPECT_EQ(r.afterBanner(), prompts + "Error Oh NO! What did I do?\n") << c.what;
    EXPECT_EQ(r.files.openFiles(), 0) << c.what;
    EXPECT_EQ(r.files.opens(FileRole::historyIn), 0) << c.what;
    EXPECT_EQ(r.files.opens(FileRole::report), 0) << c.what;
    EXPECT_EQ(r.files.files["lastnl.dat"], completeHistory) << c.what;
  }
}

TEST(RunFailures, AnEmptySelectionEndsWithTheEarlyFailureTextNothingTouched) {
  SmallRun r;
  r.files.files["lastnl.dat"] = std::string(completeHistory);
  EXPECT_EQ(r.run({"NODELIST.351", "3", "out.txt"}), exitFailure);
  EXPECT_EQ(r.afterBanner(), prompts + "Error Oh NO! What did I do?\n");
  EXPECT_EQ(r.files.log(),
            (std::vector<std::string>{"open nodelist NODELIST.351", "close nodelist"}));
  EXPECT_EQ(r.files.files["lastnl.dat"], completeHistory);
  EXPECT_EQ(r.files.files.count("out.txt"), 0u);
}

TEST(RunFailures, NoHistoryAndAnEmptyReportNameEndInTheFatalReport) {
  SmallRun r;
  EXPECT_EQ(r.run({"NODELIST.351", "2", ""}), exitFailure);
  EXPECT_EQ(r.afterBanner(), prompts + "\nError 64  at pgm-ctr: 501 ");
  EXPECT_EQ(r.console.errors, "hscompare: error 64 at 501\n");  // the fake gives no reason
  // The record was written beside lastnl.dat, and never put in place without a report.
  EXPECT_EQ(r.file("lastnl.dat"), std::nullopt);
  EXPECT_EQ(r.logged("replace historyOut lastnl.dat"), 1);
  EXPECT_EQ(r.logged("discard historyOut"), 1);
  EXPECT_EQ(r.files.files.count(""), 0u);
  EXPECT_EQ(r.files.openFiles(), 0);
}

TEST(RunFailures, ACompleteHistoryAndAnEmptyReportNameWriteTheRecordTwiceAndKeepTheHistory) {
  SmallRun r;
  r.files.files["lastnl.dat"] = std::string(completeHistory);
  EXPECT_EQ(r.run({"NODELIST.351", "2", ""}), exitFailure);
  EXPECT_EQ(r.afterBanner(), prompts + "\nError 64  at pgm-ctr: 501 ");
  EXPECT_EQ(r.logged("replace historyOut lastnl.dat"), 2);
  EXPECT_EQ(r.logged("discard historyOut"), 2);
  EXPECT_EQ(r.files.files["lastnl.dat"], completeHistory);
}

TEST(RunFailures, AReportThatFailsOnceIsWrittenAgainFromItsFirstLine) {
  SmallRun clean;
  clean.files.files["lastnl.dat"] = std::string(completeHistory);
  ASSERT_EQ(clean.run({"NODELIST.351", "2", "out.txt"}), exitSuccess);
  const std::string cleanReport = clean.files.files["out.txt"];
  ASSERT_EQ(crlfLines(cleanReport).size(), 22u);
  EXPECT_EQ(clean.logged("create report out.txt"), 1);

  SmallRun r;
  r.files.files["lastnl.dat"] = std::string(completeHistory);
  r.files.addFault({FileRole::report, FileOp::write, 0, 1, err::diskFull});
  r.files.failedWriteTakes = 100;  // the disk was full after a first part of the report
  EXPECT_EQ(r.run({"NODELIST.351", "2", "out.txt"}), exitSuccess);
  EXPECT_EQ(r.afterBanner(), prompts);  // nothing shown for the absorbed failure
  EXPECT_EQ(r.files.files["out.txt"], cleanReport);
  EXPECT_EQ(reportChanges(cleanReport), zone2ChangesSinceComplete);
  EXPECT_EQ(r.logged("create report out.txt"), 2);
  EXPECT_EQ(r.logged("replace historyOut lastnl.dat"), 2);
  EXPECT_EQ(r.files.files["lastnl.dat"], zone2History);
  EXPECT_EQ(r.files.openFiles(), 0);
}

TEST(RunFailures, AReportThatFailsTwiceKeepsWhatWasWrittenBeforeTheSecondFailure) {
  // The disk is full after the first 100 bytes of the report's one write.
  constexpr std::size_t takenBefore = 100;
  // The same failure when a failure was already absorbed (no lastnl.dat): the report ends
  // after its first bytes.
  SmallRun first;
  first.files.addFault({FileRole::report, FileOp::write, 0, 1, err::diskFull});
  first.files.failedWriteTakes = takenBefore;
  EXPECT_EQ(first.run({"NODELIST.351", "2", "out.txt"}), exitFailure);
  EXPECT_EQ(first.afterBanner(), prompts + "\nError 61  at pgm-ctr: 502 ");
  const std::string prefix = first.files.files["out.txt"];
  ASSERT_EQ(prefix.size(), takenBefore);
  EXPECT_EQ(prefix.rfind("HS Protocol Comparison for NODELIST.351", 0), 0u);

  // With a complete lastnl.dat the first failure is absorbed; the second ends the run.
  SmallRun r;
  r.files.files["lastnl.dat"] = std::string(completeHistory);
  r.files.addFault({FileRole::report, FileOp::write, 0, 2, err::diskFull});
  r.files.failedWriteTakes = takenBefore;
  EXPECT_EQ(r.run({"NODELIST.351", "2", "out.txt"}), exitFailure);
  EXPECT_EQ(r.afterBanner(), prompts + "\nError 61  at pgm-ctr: 502 ");
  EXPECT_EQ(r.logged("create report out.txt"), 2);
  EXPECT_EQ(r.logged("replace historyOut lastnl.dat"), 2);
  EXPECT_EQ(r.files.files["lastnl.dat"], completeHistory);
  EXPECT_EQ(r.files.files["out.txt"], prefix);
  EXPECT_EQ(r.files.openFiles(), 0);
}

TEST(RunFailures, AReadOnlyHistoryEndsInTheFatalReportWithoutAReport) {
  SmallRun r;
  r.files.files["lastnl.dat"] = std::string(completeHistory);
  r.files.readOnly.insert("lastnl.dat");
  EXPECT_EQ(r.run({"NODELIST.351", "2", "out.txt"}), exitFailure);
  EXPECT_EQ(r.afterBanner(), prompts + "\nError 75  at pgm-ctr: 411 ");
  EXPECT_EQ(r.logged("replace historyOut lastnl.dat"), 2);
  EXPECT_EQ(r.files.opens(FileRole::report), 0);
  EXPECT_EQ(r.files.files["lastnl.dat"], completeHistory);
}

// --- The rewrite of the history ---------------------------------------------------------------

// A failure while "lastnl.dat" is read is absorbed: nothing is shown, the record is written
// once, the report once, with what was read before the failure.
TEST(HistoryRewrite, AReadFailureIsAbsorbedAndTheRunGoesOnWithTheRewrite) {
  struct Case {
    const char* what;
    std::optional<std::string_view> history;  // nullopt: no "lastnl.dat"
    std::optional<FakeFileSystem::Fault> fault;
    std::string_view previousName;
    std::vector<Count> changes;
  };
  const Case cases[] = {
      {"first run, no file", std::nullopt, std::nullopt, "", zone2Counts},
      {"complete file", completeHistory, std::nullopt, "NODELIST.344", zone2ChangesSinceComplete},
      {"device failure while reading", completeHistory,
       FakeFileSystem::Fault{FileRole::historyIn, FileOp::read, 0, 1, err::diskNotReady}, "",
       zone2Counts},
      {"failure closing the read file", completeHistory,
       FakeFileSystem::Fault{FileRole::historyIn, FileOp::close, 0, 1, err::deviceIo},
       "NODELIST.344", zone2ChangesSinceComplete},
  };
  for (const Case& c : cases) {
    SmallRun r;
    if (c.history) r.files.files["lastnl.dat"] = std::string(*c.history);
    if (c.fault) r.files.addFault(*c.fault);
    EXPECT_EQ(r.run({"NODELIST.351", "2", "out.txt"}), exitSuccess) << c.what;
    EXPECT_EQ(r.afterBanner(), prompts) << c.what;
    EXPECT_EQ(r.logged("replace historyOut lastnl.dat"), 1) << c.what;
    EXPECT_EQ(r.logged("create report out.txt"), 1) << c.what;
    EXPECT_EQ(r.files.files["lastnl.dat"], zone2History) << c.what;
    const std::string& report = r.files.files["out.txt"];
    const std::vector<std::string> lines = crlfLines(report);
    ASSERT_EQ(lines.size(), 22u) << c.what;
    EXPECT_EQ(lines[4].substr(lines[4].rfind("% | ") + 4), c.previousName) << c.what;
    EXPECT_EQ(reportChanges(report), c.changes) << c.what;
    EXPECT_EQ(r.files.openFiles(), 0) << c.what;
    // The read file is closed before the rewrite begins.
    const std::vector<std::string>& log = r.files.log();
    const auto replaced = std::find(log.begin(), log.end(), "replace historyOut lastnl.dat");
    EXPECT_LT(std::find(log.begin(), log.end(), "open historyIn lastnl.dat"), replaced) << c.what;
    if (c.history) {
      EXPECT_LT(std::find(log.begin(), log.end(), "close historyIn"), replaced) << c.what;
    }
  }
}

// A read failure is the one absorbed: the next failure, of the rewrite or of the report,
// ends the run in the fatal error report at once.
TEST(HistoryRewrite, AFailureAfterAnAbsorbedOneEndsInTheFatalReport) {
  struct Case {
    const char* what;
    std::string_view history;
    std::string reportName;
    std::optional<std::size_t> diskCapacity;
    std::string_view fatalReport;
    int historyWrites;
    std::string_view historyAfter;
  };
  const Case cases[] = {
      // The read fails at the fourth count, the report can't be created.
      {"read failure, then the report", "\"NODELIST.351\",100,98,2\r\n", "", std::nullopt,
       "\nError 64  at pgm-ctr: 501 ", 1, "\"NODELIST.351\",100,98,2\r\n"},
      // The file was read completely; both writes fail on the full disk, the old file stays.
      {"a full disk, twice", completeHistory, "out.txt", 20, "\nError 61  at pgm-ctr: 412 ", 2,
       completeHistory},
  };
  for (const Case& c : cases) {
    SmallRun r;
    r.files.files["lastnl.dat"] = std::string(c.history);
    r.files.diskCapacity = c.diskCapacity;
    EXPECT_EQ(r.run({"NODELIST.351", "2", c.reportName}), exitFailure) << c.what;
    EXPECT_EQ(r.afterBanner(), prompts + std::string(c.fatalReport)) << c.what;
    EXPECT_EQ(r.logged("replace historyOut lastnl.dat"), c.historyWrites) << c.what;
    EXPECT_EQ(r.files.files["lastnl.dat"], c.historyAfter) << c.what;
    EXPECT_EQ(r.files.files.count("out.txt"), 0u) << c.what;
    EXPECT_EQ(r.files.openFiles(), 0) << c.what;
  }
}

TEST(HistoryRewrite, TwoRunsInARowShowNoChange) {
  SmallRun first;
  ASSERT_EQ(first.run({"NODELIST.351", "2", "out.txt"}), exitSuccess);
  SmallRun second;
  second.files.files["lastnl.dat"] = first.files.files["lastnl.dat"];
  ASSERT_EQ(second.run({"NODELIST.351", "2", "out.txt"}), exitSuccess);
  EXPECT_EQ(second.logged("replace historyOut lastnl.dat"), 1);
  EXPECT_EQ(second.files.files["lastnl.dat"], zone2History);
  const std::vector<std::string> lines = crlfLines(second.files.files["out.txt"]);
  ASSERT_EQ(lines.size(), 22u);
  EXPECT_TRUE(lines[4].ends_with("% | NODELIST.351"));
  EXPECT_EQ(reportChanges(second.files.files["out.txt"]), std::vector<Count>(13, 0));
}

// The hold on the history is taken before it is read and let go only once the new record is in
// place, also when the report fails once and the history is written again; without a history
// file, and on a file system that keeps no holds, the run goes on without one.
TEST(HistoryLock, IsHeldFromBeforeTheReadUntilTheNewRecordIsInPlace) {
  struct Case {
    const char* what;
    bool history;
    bool refusesLocks;
    std::optional<FakeFileSystem::Fault> fault;
    bool held;
  };
  const Case cases[] = {
      {"a complete history", true, false, std::nullopt, true},
      {"the report fails once", true, false,
       FakeFileSystem::Fault{FileRole::report, FileOp::write, 0, 1, err::diskFull}, true},
      {"no history file", false, false, std::nullopt, false},
      {"a file system that keeps no holds", true, true, std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SmallRun r;
    if (c.history) r.files.files["lastnl.dat"] = std::string(completeHistory);
    r.files.refusesLocks = c.refusesLocks;
    if (c.fault) r.files.addFault(*c.fault);
    EXPECT_EQ(r.run({"NODELIST.351", "2", "out.txt"}), exitSuccess);
    EXPECT_EQ(r.afterBanner(), prompts);
    EXPECT_EQ(r.files.files["lastnl.dat"], zone2History);
    EXPECT_TRUE(r.files.heldHere().empty());
    const std::vector<std::string>& log = r.files.log();
    const auto lock = std::find(log.begin(), log.end(), "lock lastnl.dat");
    const auto unlock = std::find(log.begin(), log.end(), "unlock lastnl.dat");
    if (!c.held) {
      EXPECT_EQ(lock, log.end());
      EXPECT_EQ(unlock, log.end());
      continue;
    }
    const auto placed = std::prev(std::find(log.rbegin(), log.rend(), "close historyOut").base());
    EXPECT_LT(lock, std::find(log.begin(), log.end(), "open historyIn lastnl.dat"));
    EXPECT_LT(placed, unlock);
    EXPECT_EQ(r.logged("lock lastnl.dat"), 1);
  }
}

// A history that another run keeps held past the wait is not written: the run resumes at
// the rewrite, which fails with error 75 where the history is created, and the run
// ends in the fatal error report with the reason; the history and the report are not touched.
TEST(HistoryLock, AHistoryHeldPastTheWaitEndsTheRunAtTheHistorysCreation) {
  SmallRun r;
  r.files.files["lastnl.dat"] = std::string(completeHistory);
  r.files.heldElsewhere.insert("lastnl.dat");
  EXPECT_EQ(r.run({"NODELIST.351", "2", "out.txt"}), exitFailure);
  EXPECT_EQ(r.afterBanner(), prompts + "\nError 75  at pgm-ctr: 411 ");
  EXPECT_EQ(r.console.errors,
            "hscompare: cannot create history file 'lastnl.dat': another run has held it locked "
            "for 30 seconds\n");
  EXPECT_EQ(r.files.files["lastnl.dat"], completeHistory);
  EXPECT_EQ(r.logged("fail lock lastnl.dat"), 1);
  EXPECT_EQ(r.files.opens(FileRole::historyIn), 0);
  EXPECT_EQ(r.files.opens(FileRole::historyOut), 0);
  EXPECT_EQ(r.files.opens(FileRole::report), 0);
  EXPECT_EQ(r.files.openFiles(), 0);
}

TEST(FailureTexts, TheEarlyFailureTextGoesOnAFreshLineWhenItDoesNotFit) {
  struct Case {
    std::size_t column;
    std::size_t width;
    bool breakFirst;
  };
  const Case cases[] = {{0, 80, false}, {53, 80, false}, {54, 80, true},
                        {79, 80, true}, {0, 20, false},  {1, 20, true}};
  for (const Case& c : cases) {
    FakeConsole console(false, c.width);
    console.write(std::string(c.column, '.'));
    showEarlyFailure(console);
    EXPECT_EQ(console.output, std::string(c.column, '.') + (c.breakFirst ? "\n" : "") +
                                  "Error Oh NO! What did I do?\n")
        << "column " << c.column << " width " << c.width;
  }
}

TEST(FailureTexts, TheFatalReportStartsOnANewLineAndEndsWithoutOneUnlessOnATerminal) {
  FakeConsole console;
  reportFatalError(console, RunError(err::badFileName, Location::reportCreate));
  EXPECT_EQ(console.output, "\nError 64  at pgm-ctr: 501 ");
  EXPECT_EQ(console.column(), 26u);

  FakeConsole terminal;
  terminal.terminalOutput = true;
  reportFatalError(terminal, RunError(err::badFileName, Location::reportCreate));
  EXPECT_EQ(terminal.output, "\nError 64  at pgm-ctr: 501 \n");
  EXPECT_EQ(terminal.column(), 0u);
}

TEST(StartupCheck, RefusesToStartWhenTheMemoryIsNotThere) {
  const testing::ScopedTempDir dir;
  // A C stream over a new file of the directory, and what it holds from its start.
  using Stream = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;
  const auto open = [&](const char* name) {
    return Stream(std::fopen((dir.path() / name).string().c_str(), "w+b"), &std::fclose);
  };
  const auto contents = [](std::FILE* f) {
    std::rewind(f);
    std::string text;
    for (int c = std::fgetc(f); c != EOF; c = std::fgetc(f)) text.push_back(static_cast<char>(c));
    return text;
  };

  const auto refuse = [](std::size_t) { throw std::bad_alloc(); };
  const std::string reason = "hscompare: not enough memory: a run needs " +
                             std::to_string(runMemoryNeed()) + " bytes at once\n";
  // Piped output stays as it always was; on a terminal the line is ended.
  for (const bool terminal : {false, true}) {
    const Stream out = open(terminal ? "refused-terminal.txt" : "refused.txt");
    const Stream errors = open(terminal ? "errors-terminal.txt" : "errors.txt");
    ASSERT_NE(out, nullptr);
    ASSERT_NE(errors, nullptr);
    EXPECT_FALSE(startupCheck(out.get(), errors.get(), terminal, refuse));
    EXPECT_EQ(contents(out.get()),
              std::string("Program too big to fit in memory") + (terminal ? "\n" : ""));
    EXPECT_EQ(contents(errors.get()), reason);
  }
  // A command-line run, whose output is the report alone, has only the reason line.
  const Stream errors = open("errors-command-line.txt");
  ASSERT_NE(errors, nullptr);
  EXPECT_FALSE(startupCheck(nullptr, errors.get(), false, refuse));
  EXPECT_EQ(contents(errors.get()), reason);

  const Stream fine = open("fine.txt");
  const Stream quiet = open("quiet.txt");
  ASSERT_NE(fine, nullptr);
  ASSERT_NE(quiet, nullptr);
  static std::size_t asked = 0;
  EXPECT_TRUE(
      startupCheck(fine.get(), quiet.get(), true, [](std::size_t bytes) { asked = bytes; }));
  EXPECT_GE(asked, std::size_t{128});
  EXPECT_TRUE(startupCheck(fine.get(), quiet.get(), false));  // the real reservation
  EXPECT_EQ(contents(fine.get()), "");
  EXPECT_EQ(contents(quiet.get()), "");
}

}  // namespace
}  // namespace hscompare
