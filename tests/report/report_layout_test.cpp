/*
 * Checks the finished report: the banner, the date text and the bytes that writeReport() leaves in
 * the file. WorkedExample derives figures from a tally and bundles them with names and a zone as
 * ReportInputs; the tests change some of these and compare the result with workedExampleReport().
 * FakeClock gives the date and counts its reads, while FakeFileSystem gives faults, a limited disk
 * and a log; the last test writes to the real disk instead. The text is formed in memory and sent
 * in one write, so a write that fails leaves a first part of the full report.
 */
#include "report/report_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "common/banner.h"
#include "platform/fake_clock.h"
#include "platform/fake_file_system.h"
#include "platform/platform.h"
#include "report/worked_example.h"
#include "stats/derived_figures.h"
#include "support/run_errors.h"
#include "support/test_support.h"

namespace hscompare {
namespace {

using testing::expectRunError;
using testing::FakeClock;
using testing::FakeFileSystem;

// Splits at "\r\n" and expects the text to end with one: "a\r\nb\r\n" gives "a" and "b" and leaves
// start at 6, the size. Bytes left over after the last line end fail the test, though the lines
// found are still returned.
std::vector<std::string> splitLines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(bytes.substr(start, end - start));
  }
  EXPECT_EQ(start, bytes.size()) << "bytes after the last line end";
  return lines;
}

// The worked example's figures, derived from its tally, with the change column filled in.
struct WorkedExample {
  // Members are initialized in the order they are declared, so tally must come before figures, and
  // figures before inputs.
  ProtocolTally tally = testing::workedExampleTally();
  ReportFigures figures = [this] {
    ReportFigures f = computeReportFigures(tally);
    testing::fillChanges(f, testing::workedExamplePreviousCounts);
    return f;
  }();
  ReportInputs inputs{"REPORT.TXT", "NODELIST.351", ZoneSelection::oneZone(2, "2"),
                      testing::workedExamplePreviousName, figures};
};

TEST(Banner, NamesTheProgramAndVersionInTheReportAndAfterThreeBlanksInTheDialog) {
  const std::string banner = std::string("hscompare ") + HSCOMPARE_VERSION +
                             " - high-speed protocol comparison for FidoNet nodelists";
  EXPECT_EQ(reportBannerLine, banner);
  EXPECT_EQ(dialogBannerLine, "   " + banner);
}

TEST(DateText, MonthDayYearWithLeadingZeros) {
  struct DateCase {
    LocalDate date;
    const char* text;
  };
  // The year is padded too: 987 becomes "0987".
  const DateCase cases[] = {
      {{1994, 3, 5}, "03-05-1994"},
      {{2026, 12, 31}, "12-31-2026"},
      {{1999, 10, 1}, "10-01-1999"},
      {{987, 1, 9}, "01-09-0987"},
  };
  for (const DateCase& c : cases) EXPECT_EQ(dateText(c.date), c.text);
}

TEST(WriteReport, WorkedExampleByteForByte) {
  WorkedExample example;
  FakeFileSystem fs;
  FakeClock clock({1994, 3, 5});
  std::string atDateRead;
  // Copies the file's contents at the moment the date is asked for, which shows how far the
  // writing had got by then.
  clock.onRead([&] { atDateRead = fs.files["REPORT.TXT"]; });

  writeReport(fs, clock, example.inputs);

  const std::string& written = fs.files["REPORT.TXT"];
  std::string expected = testing::workedExampleReport();
  EXPECT_EQ(written, expected);
  std::vector<std::string> lines = splitLines(written);
  ASSERT_EQ(lines.size(), 22U);
  for (std::size_t row = 6; row <= 18; ++row) {
    // A usual line is 11 characters of label and 59 of fields. A percentage of three characters,
    // such as 100, is shown as "%100 %" instead of in three places, which adds three.
    bool overflowing = row == 10 || row == 12 || row == 13;
    EXPECT_EQ(lines[row - 1].size(), overflowing ? 73U : 70U) << "line " << row;
  }

  // The date is read once, while the report is formed, before any of it reaches the file.
  EXPECT_EQ(clock.reads(), 1);
  EXPECT_EQ(atDateRead, "");

  EXPECT_EQ(fs.log().front(), "create report REPORT.TXT");
  EXPECT_EQ(fs.log().back(), "close report");
  EXPECT_EQ(fs.openFiles(), 0);
}

TEST(WriteReport, TitleAndHeadingFollowTheInputs) {
  WorkedExample example;
  example.inputs.zone = ZoneSelection::allZones();
  example.inputs.previousNodelistName = "";
  std::string longName(300, 'N');
  example.inputs.nodelistName = longName;
  FakeFileSystem fs;
  FakeClock clock({2001, 11, 9});

  writeReport(fs, clock, example.inputs);

  std::vector<std::string> lines = splitLines(fs.files["REPORT.TXT"]);
  ASSERT_EQ(lines.size(), 22U);
  EXPECT_EQ(lines[0], "HS Protocol Comparison for " + longName + " Zone ALL 11-09-2001");
  EXPECT_EQ(lines[4], "  & BPS   | in NL  |    9600   % |   14400   % |  >14400   % | ");
  // The rest does not depend on the names.
  std::vector<std::string> expected = splitLines(testing::workedExampleReport());
  // std::equal() is given no end for the second range, so expected must have at least as many
  // lines as the 22 asserted above.
  EXPECT_TRUE(std::equal(lines.begin() + 5, lines.end(), expected.begin() + 5));
}

// The report reaches its file in one write; a failure of it leaves what the system took of it
// before it failed, and nothing is attempted after it.
TEST(WriteReport, OneWriteWhoseFailureLeavesWhatItTook) {
  WorkedExample example;
  const std::string expected = testing::workedExampleReport();
  FakeClock clock;
  {
    FakeFileSystem fs;
    writeReport(fs, clock, example.inputs);
    EXPECT_EQ(std::count(fs.log().begin(), fs.log().end(), "write report"), 1);
    EXPECT_EQ(fs.files["REPORT.TXT"], expected);
  }
  for (const std::size_t taken : {std::size_t{0}, std::size_t{1}, std::size_t{100},
                                  expected.size() / 2, expected.size() - 1}) {
    FakeFileSystem fs;
    fs.addFault({FileRole::report, FileOp::write, 0, 1, err::mediaError});
    fs.failedWriteTakes = taken;
    SCOPED_TRACE(taken);
    expectRunError([&] { writeReport(fs, clock, example.inputs); }, err::mediaError,
                   Location::reportWrite);
    EXPECT_EQ(fs.files["REPORT.TXT"], expected.substr(0, taken));
    // The failed write is the last entry, so no close is logged after it; the file is given up all
    // the same, as openFiles() shows.
    EXPECT_EQ(fs.log().back(), "fail write report");
    EXPECT_EQ(fs.openFiles(), 0);
  }
}

TEST(WriteReport, FullDiskKeepsEveryByteThatFitted) {
  WorkedExample example;
  const std::string expected = testing::workedExampleReport();
  FakeClock clock;
  // Stops one short of the full size, since a disk of exactly that size would take the whole
  // report and nothing would fail.
  for (std::size_t capacity = 0; capacity < expected.size(); ++capacity) {
    FakeFileSystem fs;
    fs.diskCapacity = capacity;
    SCOPED_TRACE(capacity);
    // Leaves at the first failure, which would otherwise be repeated for the remaining capacities.
    if (!expectRunError([&] { writeReport(fs, clock, example.inputs); }, err::diskFull,
                        Location::reportWrite))
      return;
    ASSERT_EQ(fs.files["REPORT.TXT"], expected.substr(0, capacity));
  }
}

TEST(WriteReport, CreateAndCloseFailures) {
  WorkedExample example;
  FakeClock clock;
  {
    FakeFileSystem fs;
    example.inputs.reportName = "";
    expectRunError([&] { writeReport(fs, clock, example.inputs); }, err::badFileName,
                   Location::reportCreate);
    EXPECT_TRUE(fs.files.empty());
    // The file is created before the date is read, so a refused name never gets as far as the
    // clock.
    EXPECT_EQ(clock.reads(), 0);
  }
  {
    FakeFileSystem fs;
    example.inputs.reportName = "REPORT.TXT";
    fs.addFault({FileRole::report, FileOp::close, 0, 1, err::diskNotReady});
    expectRunError([&] { writeReport(fs, clock, example.inputs); }, err::diskNotReady,
                   Location::reportClose);
    // The write came before the close, so the whole report is in the file even though the run ends
    // in an error.
    EXPECT_EQ(fs.files["REPORT.TXT"], testing::workedExampleReport());
  }
}

TEST(WriteReport, SecondRunReplacesTheFirstReport) {
  FakeFileSystem fs;
  FakeClock clock;
  WorkedExample first;
  std::string longName(400, 'L');
  first.inputs.nodelistName = longName;
  writeReport(fs, clock, first.inputs);
  // The first report has to be the longer one; otherwise a file that was overwritten but not cut
  // would pass the last check.
  ASSERT_GT(fs.files["REPORT.TXT"].size(), testing::workedExampleReport().size());

  WorkedExample second;
  writeReport(fs, clock, second.inputs);
  EXPECT_EQ(fs.files["REPORT.TXT"], testing::workedExampleReport());
}

TEST(WriteReport, SecondRunOnDiskLeavesOnlyTheSecondReport) {
  testing::ScopedTempDir dir;
  std::string name = (dir.path() / "REPORT.TXT").string();
  // The real file system has to cut the older, longer file as well; the fake one cannot show that
  // it does.
  std::unique_ptr<FileSystem> files = makeSystemFileSystem();
  FakeClock clock;
  WorkedExample first;
  std::string longName(400, 'L');
  first.inputs.nodelistName = longName;
  first.inputs.reportName = name;
  writeReport(*files, clock, first.inputs);
  ASSERT_GT(testing::readFileBytes(name).size(), testing::workedExampleReport().size());

  WorkedExample second;
  second.inputs.reportName = name;
  writeReport(*files, clock, second.inputs);
  EXPECT_EQ(testing::readFileBytes(name), testing::workedExampleReport());
}

}  // namespace
}  // namespace hscompare
