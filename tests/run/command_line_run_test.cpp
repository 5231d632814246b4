// The run of a command line on the fakes: the dialog's steps after its third answer, with
// nothing on the console, the standard streams for "-", the history elsewhere or none, and a
// report on standard output written once (a failure at each of its writes in turn is the fault
// driver's, tests/run/fault_driver_test.cpp).
#include "run/command_line_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/exit_status.h"
#include "platform/fake_platform.h"
#include "run/command_line.h"
#include "run/dialog_run.h"
#include "run/failures.h"
#include "support/test_support.h"

namespace hscompare {
namespace {

using testing::crlfLines;
using testing::FakeFileSystem;

constexpr std::string_view smallNodelist =
    "Zone,1,North_America,City,Sysop,1-1,9600,CM\r\n"
    ",1,One,City,Sysop,1-1,9600,CM,V32b\r\n"
    "Zone,2,Europe,City,Sysop,1-2,9600,CM\r\n"
    ",2,Two,City,Sysop,1-2,9600,HST,V32b\r\n"
    ",3,Three,City,Sysop,1-3,19200,PEP\r\n";
constexpr std::string_view previousHistory = "\"NODELIST.344\",3,0,0,0,0,0,2,0,0,0,0,0,0\r\n";
constexpr std::string_view zone2History = "\"NODELIST.351\",0,1,0,0,0,0,1,0,0,0,0,0,1\r\n";

const std::string standardInput(FakeFileSystem::standardInputName);
const std::string standardOutput(FakeFileSystem::standardOutputName);

struct FakeCommandLineRun : testing::FakePlatform {
  FakeCommandLineRun() {
    files.files["NODELIST.351"] = std::string(smallNodelist);
    files.files["lastnl.dat"] = std::string(previousHistory);
  }

  // Reads the arguments as the program does and makes the run.
  int run(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "hscompare");
    const CommandLine line = readCommandLine(arguments);
    EXPECT_EQ(line.action, CommandLineAction::run) << line.reason;
    return runCommandLine(platform, line.run);
  }

  // The report the dialog writes for the same answers on the same files.
  static std::string dialogReport(const std::string& zone, bool withHistory = true) {
    testing::FakePlatform dialog;
    dialog.commands.environment["COMSPEC"] = "/bin/cmd";
    dialog.files.files["NODELIST.351"] = std::string(smallNodelist);
    if (withHistory) dialog.files.files["lastnl.dat"] = std::string(previousHistory);
    dialog.console.inputLines = {"NODELIST.351", zone, "dialog.txt"};
    EXPECT_EQ(runDialog(dialog.platform), exitSuccess);
    return dialog.files.files["dialog.txt"];
  }

  [[nodiscard]] int logged(std::string_view entry) const {
    const auto& log = files.log();
    return static_cast<int>(std::count(log.begin(), log.end(), entry));
  }
};

TEST(CommandLineRun, MakesTheDialogsReportWithoutTouchingTheConsole) {
  FakeCommandLineRun r;
  EXPECT_EQ(r.run({"-z", "2", "-o", "r.txt", "NODELIST.351"}), exitSuccess);
  EXPECT_EQ(r.console.output, "");  // no clear, no listing, no banner, no prompt
  EXPECT_EQ(r.console.errors, "");
  EXPECT_TRUE(r.commands.calls.empty());
  EXPECT_EQ(r.files.files["r.txt"], FakeCommandLineRun::dialogReport("2"));
  EXPECT_EQ(r.files.files["lastnl.dat"], zone2History);
  EXPECT_EQ(r.files.openFiles(), 0);
}

TEST(CommandLineRun, TheStandardStreamsStandForDash) {
  FakeCommandLineRun r;
  r.files.files[standardInput] = std::string(smallNodelist);
  r.files.files.erase("NODELIST.351");
  EXPECT_EQ(r.run({"--zone=02", "-"}), exitSuccess);
  const std::vector<std::string> report = crlfLines(r.files.files[standardOutput]);
  ASSERT_EQ(report.size(), 22u);
  EXPECT_EQ(report[0], "HS Protocol Comparison for - Zone 02 03-05-1994");
  EXPECT_EQ(r.files.files["lastnl.dat"], "\"-\",0,1,0,0,0,0,1,0,0,0,0,0,1\r\n");
  EXPECT_EQ(r.logged("open nodelist " + standardInput), 1);
  EXPECT_EQ(r.logged("create report " + standardOutput), 1);
  EXPECT_EQ(r.console.output, "");
}

TEST(CommandLineRun, AHistoryOfItsOwnLeavesLastnlDatAlone) {
  FakeCommandLineRun r;
  r.files.files["zone2.dat"] = std::string(previousHistory);
  r.files.files["lastnl.dat"] = "untouched";
  EXPECT_EQ(r.run({"-z", "2", "--history", "zone2.dat", "-o", "r.txt", "NODELIST.351"}),
            exitSuccess);
  EXPECT_EQ(r.files.files["zone2.dat"], zone2History);
  EXPECT_EQ(r.files.files["lastnl.dat"], "untouched");
  EXPECT_EQ(r.files.files["r.txt"], FakeCommandLineRun::dialogReport("2"));
}

// A --history that is the nodelist, or a file that is no history, is refused before the scan:
// nothing is written, nothing replaced. The nodelist's refusal comes first.
TEST(CommandLineRun, AHistoryNamedAsTheNodelistOrNoHistoryIsRefusedBeforeTheScan) {
  struct Case {
    std::vector<std::string> arguments;
    std::string errors;
  };
  const std::vector<Case> cases = {
      {{"--history", "NODELIST.351", "-o", "r.txt", "NODELIST.351"},
       "hscompare: the history file 'NODELIST.351' would overwrite the nodelist 'NODELIST.351'\n"},
      {{"--history", "NODELIST.344", "-o", "r.txt", "NODELIST.351"},
       "hscompare: 'NODELIST.344' is not a history file (it does not begin with a quoted name and "
       "a count)\n"},
      {{"--history", "NODELIST\x1b.344", "-o", "r.txt", "NODELIST\x1b.344"},
       "hscompare: the history file 'NODELIST'$'\\033''.344' would overwrite the nodelist "
       "'NODELIST'$'\\033''.344'\n"},
      {{"--history", "r.txt", "-o", "out.txt", "NODELIST.351"},
       "hscompare: 'r.txt' is not a history file (it does not begin with a quoted name and a "
       "count)\n"},
  };
  for (const Case& c : cases) {
    FakeCommandLineRun r;
    r.files.files["NODELIST.344"] = std::string(smallNodelist);
    r.files.files["NODELIST\x1b.344"] = std::string(smallNodelist);
    r.files.files["r.txt"] = "HS Protocol Comparison for NODELIST.344 Zone ALL 12-16-2026\r\n";
    const auto before = r.files.files;
    EXPECT_EQ(r.run(c.arguments), exitFailure) << c.arguments[1];
    EXPECT_EQ(r.console.errors, c.errors);
    EXPECT_EQ(r.console.output, "");
    EXPECT_EQ(r.files.files, before);
    EXPECT_EQ(r.files.opens(FileRole::historyOut), 0);
    EXPECT_EQ(r.files.opens(FileRole::report), 0);
    EXPECT_EQ(r.logged("close nodelist"), 0);
  }
}

// A missing, empty or blank --history is a first run; the default lastnl.dat, whatever it holds,
// is read as it can be and replaced.
TEST(CommandLineRun, AMissingOrEmptyHistoryIsAFirstRunAndTheDefaultOneIsReplacedWhateverItHolds) {
  for (const std::string& bytes : {std::string("(none)"), std::string(), std::string(" \r\n")}) {
    FakeCommandLineRun r;
    if (bytes != "(none)") r.files.files["h.dat"] = bytes;
    EXPECT_EQ(r.run({"-z", "2", "--history", "h.dat", "-o", "r.txt", "NODELIST.351"}), exitSuccess)
        << r.console.errors;
    EXPECT_EQ(r.files.files["h.dat"], zone2History);
    EXPECT_EQ(r.files.files["r.txt"], FakeCommandLineRun::dialogReport("2", false));
  }
  FakeCommandLineRun r;
  r.files.files["lastnl.dat"] = "not a history";
  EXPECT_EQ(r.run({"-z", "2", "-o", "r.txt", "NODELIST.351"}), exitSuccess);
  EXPECT_EQ(r.files.files["lastnl.dat"], zone2History);
}

TEST(CommandLineRun, WithoutHistoryNothingIsReadOrWrittenAndTheReportShowsAFirstRun) {
  FakeCommandLineRun r;
  EXPECT_EQ(r.run({"--no-history", "-z", "2", "-o", "r.txt", "NODELIST.351"}), exitSuccess);
  EXPECT_EQ(r.files.opens(FileRole::historyIn), 0);
  EXPECT_EQ(r.files.opens(FileRole::historyOut), 0);
  EXPECT_EQ(r.files.files["lastnl.dat"], previousHistory);
  EXPECT_EQ(r.files.files["r.txt"], FakeCommandLineRun::dialogReport("2", /*withHistory=*/false));
}

TEST(CommandLineRun, AFailureShowsOnlyItsReason) {
  FakeCommandLineRun r;
  EXPECT_EQ(r.run({"-o", "r.txt", "NODELIST.999"}), exitFailure);
  EXPECT_EQ(r.console.output, "");  // no "Error Oh NO! What did I do?"
  EXPECT_EQ(r.console.errors.substr(0, 11), "hscompare: ");
  EXPECT_EQ(std::count(r.console.errors.begin(), r.console.errors.end(), '\n'), 1);
  EXPECT_EQ(r.console.errors.back(), '\n');
  EXPECT_EQ(r.files.files.count("r.txt"), 0u);
  EXPECT_EQ(r.files.files["lastnl.dat"], previousHistory);
}

TEST(CommandLineRun, AFatalFailureShowsOnlyItsReasonToo) {
  FakeCommandLineRun r;
  r.files.addFault({FileRole::report, FileOp::open, 0, -1, err::pathNotFound});
  EXPECT_EQ(r.run({"-o", "no/r.txt", "NODELIST.351"}), exitFailure);
  EXPECT_EQ(r.files.opens(FileRole::report), 2);  // the second attempt, after the rewrite
  EXPECT_EQ(r.console.output, "");                // no "Error 76  at pgm-ctr: 501 "
  EXPECT_EQ(std::count(r.console.errors.begin(), r.console.errors.end(), '\n'), 1);
}

TEST(CommandLineRun, AReportToAFileIsWrittenAgainAfterAFailureAsInTheDialog) {
  FakeCommandLineRun r;
  r.files.addFault({FileRole::report, FileOp::write, 0, 1, err::diskFull});
  r.files.failedWriteTakes = 40;  // a first part of the report reached the file
  EXPECT_EQ(r.run({"-z", "2", "-o", "r.txt", "NODELIST.351"}), exitSuccess);
  EXPECT_EQ(r.logged("create report r.txt"), 2);
  EXPECT_EQ(r.files.files["r.txt"], FakeCommandLineRun::dialogReport("2"));
  EXPECT_EQ(r.console.errors, "");
}

// What each front end asks of the run: on a command line "-" is a standard stream and the
// history follows --history and --no-history; in the dialog every name is a file, "-" too, and
// the history is ./lastnl.dat taken whatever it holds.
TEST(FrontEnds, AskTheRunForTheirFilesAndHistory) {
  using Report = ReportTarget::Kind;
  using History = HistoryChoice::Kind;
  struct Case {
    std::vector<std::string> arguments;
    bool standardInput;
    Report report;
    History history;
    std::string historyName;
  };
  const Case cases[] = {
      {{"NODELIST.351"}, false, Report::standardOutput, History::usual, "lastnl.dat"},
      {{"-o", "r.txt", "-"}, true, Report::file, History::usual, "lastnl.dat"},
      {{"--history", "z2.dat", "-o", "-", "NL"},
       false,
       Report::standardOutput,
       History::named,
       "z2.dat"},
      {{"--no-history", "-o", "r.txt", "NL"}, false, Report::file, History::none, ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.begin(), "hscompare");
    const CommandLine line = readCommandLine(arguments);
    ASSERT_EQ(line.action, CommandLineAction::run) << line.reason;
    const RunRequest request = commandLineRequest(line.run);
    SCOPED_TRACE(c.arguments.back());
    EXPECT_EQ(request.nodelist.name, c.arguments.back());
    EXPECT_EQ(request.nodelist.standardInput, c.standardInput);
    EXPECT_EQ(request.report.kind, c.report);
    EXPECT_EQ(request.history.kind, c.history);
    EXPECT_EQ(request.history.name, c.historyName);
  }

  const RunRequest dialog =
      dialogRequest(OperatorAnswers{"-", ZoneSelection::oneZone(2, "02"), "-"});
  EXPECT_EQ(dialog.nodelist.name, "-");
  EXPECT_FALSE(dialog.nodelist.standardInput);
  EXPECT_EQ(dialog.report.kind, Report::file);
  EXPECT_EQ(dialog.report.name, "-");
  EXPECT_EQ(dialog.zone.text(), "02");
  EXPECT_EQ(dialog.history.kind, History::usual);
  EXPECT_EQ(dialog.history.name, "lastnl.dat");
}

}  // namespace
}  // namespace hscompare
