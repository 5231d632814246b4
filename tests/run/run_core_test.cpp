// The run of one nodelist on the fake file system, without a console: its stages, the one
// failure it absorbs after the scan, and a run that keeps no history and writes no report.
#include "run/run_core.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/run_error.h"
#include "platform/fake_clock.h"
#include "platform/fake_file_system.h"
#include "platform/file_system.h"
#include "support/memory_input.h"
#include "support/run_errors.h"
#include "support/test_support.h"

namespace hscompare {
namespace {

using testing::FakeClock;
using testing::FakeFileSystem;

constexpr std::string_view twoZones =
    "Zone,1,North_America,City,Sysop,1-1,9600,CM\r\n"
    ",1,One,City,Sysop,1-1,9600,CM,V32b\r\n"
    "Zone,2,Europe,City,Sysop,1-2,9600,CM\r\n"
    ",2,Two,City,Sysop,1-2,9600,HST,V32b\r\n"
    ",3,Three,City,Sysop,1-3,19200,PEP\r\n";
constexpr std::string_view previousRecord = "\"NODELIST.344\",3,0,0,0,0,0,2,0,0,0,0,0,0\r\n";

struct CoreRun {
  FakeFileSystem files;
  FakeClock clock{LocalDate{1994, 3, 5}};
  RunRequest request{NodelistInput{"NODELIST.351"}, ZoneSelection::oneZone(2, "2"),
                     ReportTarget::file("out.txt"), HistoryChoice::usual()};

  CoreRun() { files.files["NODELIST.351"] = std::string(twoZones); }
  RunOutcome run() { return runNodelist(files, clock, request); }
};

TEST(RunCore, ARunWithoutHistoryOrReportGivesTheTallyAndFiguresAndWritesNothing) {
  CoreRun r;
  r.request.zone = ZoneSelection::allZones();
  r.request.report = ReportTarget::none();
  r.request.history = HistoryChoice::none();
  r.files.files["lastnl.dat"] = std::string(previousRecord);

  const RunOutcome outcome = r.run();
  EXPECT_FALSE(outcome.failed());
  EXPECT_EQ(outcome.stage, RunStage::done);
  EXPECT_EQ(outcome.tally.totalSystems, 3);
  EXPECT_EQ(outcome.tally.v32bCount, 2);
  EXPECT_EQ(outcome.tally.pepCount, 1);
  // V32b is the sixth row; without a history its change is its count.
  EXPECT_EQ(outcome.figures.rows[5].count, 2);
  EXPECT_EQ(outcome.figures.rows[5].change, 2);
  // Only the nodelist was touched: opened, read and closed.
  for (const std::string& entry : r.files.log()) {
    EXPECT_TRUE(entry.starts_with("open nodelist") || entry == "read nodelist" ||
                entry == "close nodelist")
        << entry;
  }
  EXPECT_EQ(r.files.files.size(), 2u);  // the nodelist and the untouched history
  EXPECT_EQ(r.files.files["lastnl.dat"], previousRecord);
  EXPECT_EQ(r.files.openFiles(), 0);
}

// A list that is already open (a member a trend found) is read and closed by the run, which
// opens nothing of its own; the counted flags come with the tally, and a failure names the list.
TEST(RunCore, ARunOnAnOpenedNodelistReadsItAndCountsTheFlagsAsked) {
  CoreRun r;
  r.request.report = ReportTarget::none();
  r.request.history = HistoryChoice::none();
  r.request.nodelist.name = "yearly.zip/NODELIST.351";
  r.request.countedFlags = {"CM", "V32b", "PEP"};
  testing::MemoryInput opened{std::string(twoZones)};
  r.request.openedNodelist = &opened;

  const RunOutcome outcome = r.run();
  ASSERT_FALSE(outcome.failed()) << outcome.error->reason();
  EXPECT_EQ(outcome.tally.totalSystems, 2);  // zone 2
  EXPECT_EQ(outcome.flagCounts, (std::vector<Count>{0, 1, 1}));
  EXPECT_TRUE(r.files.log().empty());
  EXPECT_EQ(opened.consumed(), twoZones.size());  // read to its end

  testing::MemoryInput empty{std::string("Zone,3,x\r\n,1,y\r\n")};
  r.request.openedNodelist = &empty;
  const RunOutcome none = r.run();
  ASSERT_TRUE(none.failed());
  EXPECT_EQ(none.error->reason(), "zone 2 has no systems in 'yearly.zip/NODELIST.351'");
}

TEST(RunCore, TheZoneSelectionPicksTheLinesAndNamesTheZoneInTheReport) {
  CoreRun r;
  const RunOutcome outcome = r.run();
  ASSERT_FALSE(outcome.failed()) << outcome.error->reason();
  EXPECT_EQ(outcome.tally.totalSystems, 2);
  const std::vector<std::string> lines = testing::crlfLines(r.files.files["out.txt"]);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "HS Protocol Comparison for NODELIST.351 Zone 2 03-05-1994");
}

// Where a fault ends the run, and whether the run came back to the rewrite of the history for
// it: the report is then created a second time. A failure before the history step is not
// absorbed; after the scan one is, and the second ends the run.
TEST(RunCore, AfterTheScanOneFailureIsAbsorbedAndTheRunResumesAtTheRewrite) {
  struct Case {
    const char* what;
    bool withHistory;
    std::optional<FakeFileSystem::Fault> fault;
    RunStage stage;                   // where the run ended
    std::optional<Location> failure;  // the failure that ended it
    int reportCreates;
    int historyCreates;
  };
  using F = FakeFileSystem::Fault;
  const int all = -1;
  const Case cases[] = {
      {"no fault", true, std::nullopt, RunStage::done, std::nullopt, 1, 1},
      {"the nodelist can't be read", true, F{FileRole::nodelist, FileOp::read, 0, all},
       RunStage::nodelist, Location::nodelistRead, 0, 0},
      {"the history can't be read: absorbed", true, F{FileRole::historyIn, FileOp::read, 0, all},
       RunStage::done, std::nullopt, 1, 1},
      {"the report fails once: absorbed", true, F{FileRole::report, FileOp::write, 0, 1},
       RunStage::done, std::nullopt, 2, 2},
      {"the report fails twice", true, F{FileRole::report, FileOp::write, 0, all}, RunStage::report,
       Location::reportWrite, 2, 2},
      {"the history read fails, then the report", false, F{FileRole::report, FileOp::write, 0, all},
       RunStage::report, Location::reportWrite, 1, 1},
      {"the record can't be created twice", true, F{FileRole::historyOut, FileOp::open, 0, all},
       RunStage::history, Location::historyCreate, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CoreRun r;
    if (c.withHistory) r.files.files["lastnl.dat"] = std::string(previousRecord);
    if (c.fault) r.files.addFault(*c.fault);
    const RunOutcome outcome = r.run();
    EXPECT_EQ(outcome.stage, c.stage);
    ASSERT_EQ(outcome.failed(), c.failure.has_value());
    if (c.failure) {
      EXPECT_EQ(outcome.error->location(), *c.failure);
    }
    EXPECT_EQ(r.files.opens(FileRole::report), c.reportCreates);
    EXPECT_EQ(r.files.opens(FileRole::historyOut), c.historyCreates);
    EXPECT_EQ(r.files.openFiles(), 0);
  }
}

TEST(RunCore, AHistoryThatIsTheNodelistIsRefusedOutrightAsAFailureOfTheHistory) {
  CoreRun r;
  r.request.history = HistoryChoice::usual();
  r.request.history.name = "NODELIST.351";
  const RunOutcome outcome = r.run();
  EXPECT_EQ(outcome.stage, RunStage::history);
  ASSERT_TRUE(outcome.failed());
  EXPECT_EQ(outcome.error->errorNumber(), err::pathFileAccess);
  EXPECT_EQ(outcome.error->location(), Location::historyCreate);
  EXPECT_EQ(r.files.opens(FileRole::historyOut), 0);  // not brought back to the rewrite
  EXPECT_EQ(r.files.opens(FileRole::report), 0);
  EXPECT_EQ(r.files.files["NODELIST.351"], twoZones);
}

TEST(RunCore, AReportOnStandardOutputIsWrittenOnce) {
  CoreRun r;
  r.request.report = ReportTarget::standardOutput();
  r.files.files["lastnl.dat"] = std::string(previousRecord);
  r.files.addFault({FileRole::report, FileOp::write, 0, 1});
  const RunOutcome outcome = r.run();
  EXPECT_EQ(outcome.stage, RunStage::report);
  ASSERT_TRUE(outcome.failed());
  EXPECT_EQ(outcome.error->location(), Location::reportWrite);
  EXPECT_EQ(r.files.opens(FileRole::report), 1);
  EXPECT_EQ(r.files.files["lastnl.dat"], previousRecord);
}

TEST(FileLocation, EveryOperationOfEveryFileHasItsOwnNumber) {
  const FileRole roles[] = {FileRole::nodelist, FileRole::historyIn, FileRole::historyOut,
                            FileRole::report};
  EXPECT_EQ(fileLocation(FileRole::nodelist, FileOp::open), Location::nodelistOpen);
  EXPECT_EQ(fileLocation(FileRole::historyOut, FileOp::write), Location::historyWrite);
  EXPECT_EQ(fileLocation(FileRole::report, FileOp::close), Location::reportClose);
  std::set<Location> seen;
  for (FileRole role : roles) {
    seen.insert(fileLocation(role, FileOp::open));
    seen.insert(fileLocation(role, FileOp::close));
  }
  EXPECT_EQ(seen.size(), 8u);
  EXPECT_EQ(seen.count(Location::none), 0u);
}

TEST(RunError, CarriesNumberAndLocation) {
  const auto e =
      testing::runErrorOf([] { raiseRunError(err::badFileName, Location::reportCreate); });
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->errorNumber(), 64);
  EXPECT_EQ(e->locationNumber(), 501);
}

}  // namespace
}  // namespace hscompare
