// The real program with a command line: one row per argument vector, each checked for its exit
// status, standard output, standard error and every file of its directory afterwards. The same
// table runs on Windows (under Wine); the standard streams of a shell are in
// command_line_streams_e2e_test.cpp.
//
// A run that makes a report is held to the dialog: the same answers typed into the program,
// without arguments, in a twin directory with the same files, must write the same report (the
// date of its first line aside) and the same history record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "common/banner.h"
#include "common/exit_status.h"
#include "run/command_line.h"
#include "run/failures.h"
#include "scan/scan_kernel.h"
#include "support/child_run.h"
#include "support/test_support.h"

namespace hscompare::testing {
namespace {

namespace fs = std::filesystem;

const std::string nodelistName = "NODELIST.351";
const std::string previousHistory = "\"NODELIST.344\",44,17,0,0,3,1,41,33,30,2,0,0,4\r\n";
const std::string tryHelp = std::string(usageHint) + "\n";

using Files = std::map<std::string, std::string>;

// The dialog run that a row must match: its answers, and whether "lastnl.dat" is there first.
struct Twin {
  std::string nodelistAnswer;
  std::string zoneAnswer;
  bool withHistory = true;
};

struct Row {
  std::string name;
  std::vector<std::string> arguments;
  int exitStatus = 0;
  // The report and the history the run must write, as its twin wrote them: where the report
  // goes ("-": standard output) and which file holds the twin's "lastnl.dat" ("": none).
  std::optional<Twin> twin;
  std::string reportAt;
  std::string historyAt;
  std::string output;  // standard output of a row without a report
  std::string errors;  // standard error, exactly; a line ending in ": " is the start of one
  bool nodelistOnStandardInput = false;
};

void PrintTo(const Row& row, std::ostream* out) {
  *out << row.name;
}

// Every file of a directory, by name, with its bytes.
Files filesIn(const fs::path& dir) {
  Files files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    files[entry.path().filename().string()] = readFileBytes(entry.path());
  }
  return files;
}

// A report with the date of its first line masked; any other text as it is.
std::string withoutDate(std::string report) {
  if (!report.starts_with("HS Protocol Comparison for ")) return report;
  const std::size_t lineEnd = report.find("\r\n");
  if (lineEnd != std::string::npos && lineEnd >= 10) report.replace(lineEnd - 10, 10, "MM-DD-YYYY");
  return report;
}

class CommandLineProgram : public ::testing::TestWithParam<Row> {
 protected:
  void SetUp() override {
    binary_ = programUnderTest();
    if (binary_.empty()) GTEST_SKIP() << "the hscompare program is not built";
    nodelist_ = readFileBytes(fixturePath("e2e/march_1994.nodelist"));
  }

  // Runs the program in `dir`. COMSPEC is removed: a run without the dialog needs none.
  [[nodiscard]] ChildResult run(const fs::path& dir, std::vector<std::string> arguments,
                                std::string input = {}) const {
    ChildLaunch launch;
    launch.program = binary_;
    launch.arguments = std::move(arguments);
    launch.workingDirectory = dir;
    launch.input = std::move(input);
    launch.environment["COMSPEC"] = std::nullopt;
    ChildResult result = runChild(launch);
    EXPECT_FALSE(result.timedOut);
    return result;
  }

  // The dialog run of the twin: the report it wrote and its "lastnl.dat".
  [[nodiscard]] std::pair<std::string, std::string> dialogRun(const Twin& twin) const {
    const ScopedTempDir dir;
    writeFileBytes(dir.path() / twin.nodelistAnswer, nodelist_);
    if (twin.withHistory) writeFileBytes(dir.path() / "lastnl.dat", previousHistory);
    ChildLaunch launch;
    launch.program = binary_;
    launch.workingDirectory = dir.path();
    launch.input = twin.nodelistAnswer + "\n" + twin.zoneAnswer + "\nreport.txt\n";
    launch.environment["COMSPEC"] = quietInterpreter();
    const ChildResult result = runChild(launch);
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    return {readFileBytes(dir.path() / "report.txt"), readFileBytes(dir.path() / "lastnl.dat")};
  }

  std::string binary_;
  std::string nodelist_;
};

TEST_P(CommandLineProgram, GivesItsStatusOutputErrorsAndFiles) {
  const Row& row = GetParam();
  const ScopedTempDir dir;
  writeFileBytes(dir.path() / nodelistName, nodelist_);
  if (row.twin && !row.nodelistOnStandardInput) {
    writeFileBytes(dir.path() / row.twin->nodelistAnswer, nodelist_);
  }
  writeFileBytes(dir.path() / "lastnl.dat", previousHistory);
  const Files before = filesIn(dir.path());

  const ChildResult result =
      run(dir.path(), row.arguments, row.nodelistOnStandardInput ? nodelist_ : std::string());
  EXPECT_EQ(result.exitStatus, row.exitStatus);
  const std::string errors = asTextLines(row.errors);
  if (row.errors.ends_with(": \n")) {
    // The system's words for the reason follow (strerror, or Windows' own), on the same line.
    const std::string start = row.errors.substr(0, row.errors.size() - 1);
    EXPECT_EQ(result.errors.substr(0, start.size()), start);
    EXPECT_GT(result.errors.size(), errors.size());
    EXPECT_EQ(result.errors.find('\n'), result.errors.size() - 1) << result.errors;
  } else {
    EXPECT_EQ(result.errors, errors);
  }

  Files expected = before;
  std::string expectedOutput = asTextLines(row.output);  // help and version are text
  if (row.twin) {
    const auto [report, history] = dialogRun(*row.twin);
    ASSERT_FALSE(report.empty());
    if (row.reportAt == std::string(standardStreamName)) {
      expectedOutput = report;
    } else {
      expected[row.reportAt] = report;
    }
    if (!row.historyAt.empty()) expected[row.historyAt] = history;
  }
  EXPECT_EQ(withoutDate(result.output), withoutDate(expectedOutput));
  Files after = filesIn(dir.path());
  if (row.twin && row.reportAt != std::string(standardStreamName)) {
    after[row.reportAt] = withoutDate(after[row.reportAt]);
    expected[row.reportAt] = withoutDate(expected[row.reportAt]);
  }
  EXPECT_EQ(after, expected);
}

// A usage error: nothing on standard output, the reason and the hint on standard error, status
// 2, no file touched.
Row usage(std::string name, std::vector<std::string> arguments, const std::string& reason) {
  Row row;
  row.name = std::move(name);
  row.arguments = std::move(arguments);
  row.exitStatus = exitUsage;
  row.errors = "hscompare: " + reason + "\n" + tryHelp;
  return row;
}

// A run that writes the report of its twin, and the twin's history record to `historyAt`.
Row report(std::string name, std::vector<std::string> arguments, Twin twin, std::string reportAt,
           std::string historyAt = "lastnl.dat") {
  Row row;
  row.name = std::move(name);
  row.arguments = std::move(arguments);
  row.twin = std::move(twin);
  row.reportAt = std::move(reportAt);
  row.historyAt = std::move(historyAt);
  return row;
}

// A run that fails: only the reason line on standard error, status 1, no file touched.
Row failure(std::string name, std::vector<std::string> arguments, const std::string& reason) {
  Row row;
  row.name = std::move(name);
  row.arguments = std::move(arguments);
  row.exitStatus = exitFailure;
  row.errors = "hscompare: " + reason + "\n";
  return row;
}

Row fromStandardInput(Row row) {
  row.nodelistOnStandardInput = true;
  return row;
}

Row answer(std::string name, std::vector<std::string> arguments, std::string output) {
  Row row;
  row.name = std::move(name);
  row.arguments = std::move(arguments);
  row.output = std::move(output);
  return row;
}

INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineProgram,
    ::testing::Values(
        // Help and version, whatever follows them.
        answer("Help", {"--help"}, helpText()), answer("HelpShort", {"-h", "x", "y"}, helpText()),
        answer("Version", {"--version"}, versionText()),
        answer("VersionShort", {"-V", "NODELIST.351"}, versionText()),
        // Reports: to a file or to standard output, each the dialog's bytes.
        report("AllZonesToAFile", {"-o", "report.txt", "NODELIST.351"}, {"NODELIST.351", ""},
               "report.txt"),
        report("OneZoneToStandardOutput", {"-z", "2", "NODELIST.351"}, {"NODELIST.351", "2"}, "-"),
        report("DashOIsStandardOutput", {"-o", "-", "-z2", "NODELIST.351"}, {"NODELIST.351", "2"},
               "-"),
        report("TheZoneAsGiven", {"--zone=02", "NODELIST.351"}, {"NODELIST.351", "02"}, "-"),
        report("OptionsAfterTheNodelist", {"NODELIST.351", "--output", "r.txt", "--zone", "2"},
               {"NODELIST.351", "2"}, "r.txt"),
        report("ADashFirstNodelistAfterTheEndOfOptions", {"-z", "2", "--", "-z"}, {"-z", "2"}, "-"),
        fromStandardInput(report("TheNodelistFromStandardInput", {"-z", "2", "-"}, {"-", "2"},
                                 "-")),
        // The history elsewhere (a first run there; lastnl.dat stays), or none at all.
        report("AHistoryOfItsOwn", {"--history=zone2.dat", "-z", "2", "NODELIST.351"},
               {"NODELIST.351", "2", /*withHistory=*/false}, "-", "zone2.dat"),
        report("NoHistory", {"--no-history", "-z", "2", "-o", "r.txt", "NODELIST.351"},
               {"NODELIST.351", "2", /*withHistory=*/false}, "r.txt", ""),
        // Failures say why, and only that.
        failure("AMissingNodelist", {"-o", "r.txt", "NODELIST.999"},
                "cannot open nodelist 'NODELIST.999': "),
        failure("AZoneWithoutSystems", {"-z", "5", "NODELIST.351"},
                "zone 5 has no systems in 'NODELIST.351'"),
        failure("AnEmptyStandardInput", {"-"}, "'-' holds no node lines"),
        // Usage errors touch nothing.
        usage("UnknownOption", {"-x", "NODELIST.351"}, "unknown option '-x'"),
        usage("UnknownLongOption", {"--zones=2", "NODELIST.351"}, "unknown option '--zones'"),
        usage("AmbiguousOption", {"--h", "NODELIST.351"},
              "option '--h' is ambiguous (--history, --help)"),
        usage("MissingValue", {"NODELIST.351", "-o"}, "option '-o' needs a value"),
        usage("ValueForAFlag", {"--no-history=yes", "NODELIST.351"},
              "option '--no-history' takes no value"),
        usage("ZoneWithALetter", {"-z", "2x", "-o", "r.txt", "NODELIST.351"},
              "zone '2x' is not a number from 1 to 32767"),
        usage("ZoneWithASign", {"-z", "+2", "NODELIST.351"},
              "zone '+2' is not a number from 1 to 32767"),
        usage("ZoneWithAFraction", {"-z", "2.0", "NODELIST.351"},
              "zone '2.0' is not a number from 1 to 32767"),
        usage("ZoneZero", {"-z", "0", "NODELIST.351"}, "zone '0' is not a number from 1 to 32767"),
        usage("ZoneTooLarge", {"-z", "32768", "NODELIST.351"},
              "zone '32768' is not a number from 1 to 32767"),
        usage("NoNodelist", {"-z", "2", "-o", "r.txt"}, "no NODELIST given"),
        usage("TwoNodelists", {"NODELIST.351", "lastnl.dat"},
              "one NODELIST only; 'lastnl.dat' is one more"),
        usage("EmptyReportName", {"-o", "", "NODELIST.351"}, "the report file name is empty"),
        usage("HistoryAndNoHistory", {"--history=h.dat", "--no-history", "NODELIST.351"},
              "--history and --no-history exclude each other")),
    [](const ::testing::TestParamInfo<Row>& row) { return row.param.name; });

// Every real nodelist at hand, all zones and zones 1 and 2: "-o -" prints the bytes that the
// dialog writes to its report file, the date aside, and leaves the same history record; a zone
// the list does not hold fails on both.
TEST(CommandLineProgramOutput, RealNodelistsGiveTheDialogsReportOnStandardOutput) {
  const std::string binary = programUnderTest();
  if (binary.empty()) GTEST_SKIP() << "the hscompare program is not built";
  int compared = 0;
  for (const char* name : {"NODELIST.002", "nodelist.003", "nodelist.032", "nodelist.362",
                           "nodelist.oldzoomer.txt", "nodelist.txt"}) {
    const std::optional<fs::path> source = sharedNodelist(name);
    if (!source) continue;
    for (const std::string zone : {"", "1", "2"}) {
      SCOPED_TRACE(std::string(name) + " zone '" + zone + "'");
      const ScopedTempDir dialogDir;
      const ScopedTempDir commandDir;
      fs::copy_file(*source, dialogDir.path() / name);
      fs::copy_file(*source, commandDir.path() / name);

      ChildLaunch dialog;
      dialog.program = binary;
      dialog.workingDirectory = dialogDir.path();
      dialog.input = std::string(name) + "\n" + zone + "\nreport.txt\n";
      dialog.environment["COMSPEC"] = quietInterpreter();
      const int dialogStatus = runChild(dialog).exitStatus;

      ChildLaunch command;
      command.program = binary;
      command.arguments = {"-o", "-", name};
      if (!zone.empty()) command.arguments.insert(command.arguments.begin(), {"-z", zone});
      command.workingDirectory = commandDir.path();
      command.environment["COMSPEC"] = std::nullopt;
      const ChildResult result = runChild(command);
      ASSERT_EQ(result.exitStatus, dialogStatus) << result.errors;
      if (dialogStatus != 0) {
        EXPECT_EQ(result.output, "");
        EXPECT_EQ(filesIn(commandDir.path()).size(), 1u);
        continue;
      }
      EXPECT_EQ(result.errors, "");
      const std::string report = readFileBytes(dialogDir.path() / "report.txt");
      EXPECT_EQ(crlfLines(report).size(), 22u);
      EXPECT_EQ(withoutDate(result.output), withoutDate(report));
      EXPECT_EQ(readFileBytes(commandDir.path() / "lastnl.dat"),
                readFileBytes(dialogDir.path() / "lastnl.dat"));
      ++compared;
    }
  }
  if (compared == 0) GTEST_SKIP() << sharedNodelistMissing();
}

// HSCOMPARE_SCAN, read once at the start, for the dialog and the command line alike: empty or
// a kernel this processor runs lets the run be what it is without it; any other name ends the
// program with the usage status before it shows or touches anything, with one reason line
// naming the kernels it could take.
TEST(ScanKernelChoice, ANameThatGivesNoKernelEndsTheProgramBeforeAnythingIsShown) {
  const std::string binary = programUnderTest();
  if (binary.empty()) GTEST_SKIP() << "the hscompare program is not built";
  const std::string nodelist = readFileBytes(fixturePath("e2e/march_1994.nodelist"));
  struct FrontEnd {
    std::string name;
    std::vector<std::string> arguments;
    std::string input;
  };
  const FrontEnd frontEnds[] = {
      {"the dialog", {}, nodelistName + "\n2\nreport.txt\n"},
      {"the command line", {nodelistName, "--zone=2", "--output=report.txt"}, ""},
  };
  const auto runWith = [&](const FrontEnd& frontEnd, std::optional<std::string> scan,
                           const fs::path& dir) {
    writeFileBytes(dir / nodelistName, nodelist);
    ChildLaunch launch;
    launch.program = binary;
    launch.arguments = frontEnd.arguments;
    launch.workingDirectory = dir;
    launch.input = frontEnd.input;
    launch.environment["COMSPEC"] = quietInterpreter();
    launch.environment["HSCOMPARE_SCAN"] = std::move(scan);
    ChildResult result = runChild(launch);
    EXPECT_FALSE(result.timedOut);
    return result;
  };
  // What the run itself shows: on Windows the listing before the banner names the run's own
  // directory and the free space, which differ from run to run.
  const auto shownByTheRun = [](const std::string& output) {
    const std::size_t banner = output.find(dialogBannerLine);
    return banner == std::string::npos ? output : output.substr(banner);
  };
  // The kernels the program runs: this processor's, unless a wrapper (valgrind) shows the
  // program a processor of its own, one without AVX-512.
  std::string runs = runnableScanKernelNames();
  std::string automatic(automaticScanKernel().name);
  const char* wrapper = std::getenv("HSCOMPARE_E2E_WRAPPER");
  if (wrapper != nullptr && *wrapper != '\0') {
    const ScopedTempDir probeDir;
    const std::string reason = runWith(frontEnds[1], "bogus", probeDir.path()).errors;
    const std::string lead = "this processor runs: ";
    const std::size_t at = reason.find(lead);
    ASSERT_NE(at, std::string::npos) << reason;
    runs = reason.substr(at + lead.size());
    runs = runs.substr(0, runs.find_first_of("\r\n"));
    automatic = runs.substr(0, runs.find(','));
    ASSERT_NE(runnableScanKernelNames().find(runs), std::string::npos)
        << "the wrapped program runs " << runs;
  }
  for (const FrontEnd& frontEnd : frontEnds) {
    SCOPED_TRACE(frontEnd.name);
    const ScopedTempDir unsetDir;
    const ChildResult unset = runWith(frontEnd, std::nullopt, unsetDir.path());
    ASSERT_EQ(unset.exitStatus, exitSuccess) << unset.errors;
    const std::string report = withoutDate(readFileBytes(unsetDir.path() / "report.txt"));
    // Taken: the same run, the same report.
    for (const std::string& taken :
         {std::string(), std::string(scanKernels().back().name), automatic}) {
      SCOPED_TRACE("HSCOMPARE_SCAN='" + taken + "'");
      const ScopedTempDir dir;
      const ChildResult result = runWith(frontEnd, taken, dir.path());
      EXPECT_EQ(result.exitStatus, exitSuccess) << result.errors;
      EXPECT_EQ(shownByTheRun(result.output), shownByTheRun(unset.output));
      EXPECT_EQ(result.errors, "");
      EXPECT_EQ(withoutDate(readFileBytes(dir.path() / "report.txt")), report);
    }
    // Refused: nothing on standard output, nothing written, one reason line.
    for (const std::string& refused :
         {std::string("bogus"), std::string("AVX2"), std::string("portable ")}) {
      SCOPED_TRACE("HSCOMPARE_SCAN='" + refused + "'");
      const ScopedTempDir dir;
      const ChildResult result = runWith(frontEnd, refused, dir.path());
      EXPECT_EQ(result.exitStatus, exitUsage);
      EXPECT_EQ(result.output, "");
      EXPECT_EQ(result.errors,
                asTextLines("hscompare: HSCOMPARE_SCAN names '" + refused +
                            "', which is no scan kernel of this program; this processor runs: " +
                            runs + "\n"));
      EXPECT_EQ(filesIn(dir.path()), (Files{{nodelistName, nodelist}}));
    }
  }
}

}  // namespace
}  // namespace hscompare::testing
