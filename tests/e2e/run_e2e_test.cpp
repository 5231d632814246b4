// The real program, run as the operator runs it: answers piped in, the report, lastnl.dat and
// the console text checked as they come out.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/banner.h"
#include "platform/platform.h"
#include "report/report_layout.h"
#include "support/child_process.h"
#include "support/test_support.h"

namespace hscompare::testing {
namespace {

namespace fs = std::filesystem;

// Runs the real program in a fresh temporary directory that holds the fixture list as
// NODELIST.351, pipes in the answers for nodelist, zone and report, and checks the exit status,
// both output streams and the files left behind. The constants here are the expected history
// records, prompts and report body that the tests share. A test sets up lastnl.dat, scripts and
// environment before it calls run(), because the program reads them during the run; run() also
// notes the date, so the title check must come after it. The listing program named by COMSPEC runs
// before the banner, and by default it is /bin/true, which prints nothing.
const std::string previousHistory = "\"NODELIST.344\",44,17,0,0,3,1,41,33,30,2,0,0,4\r\n";
// After the name come 13 counts in an order that is not the report's: V32, V32b, V32t, V34, ZYX,
// Z19, HST, H14, H16, H96, CSP, MAX, PEP. The report's change column is this record minus the one
// above: V32 41 - 44 = -3, V32b 22 - 17 = +5, PEP 3 - 4 = -1.
const std::string currentHistory = "\"NODELIST.351\",41,22,0,5,4,1,40,35,30,2,1,0,3\r\n";

const std::string prompts(pipedPrompts);

// Lines 3 to 22 of the worked example's report; line 5 without the previous nodelist name.
const std::vector<std::string> workedExampleBody = {
    " ",
    " Protocol | Number | # of Compatible Systems & % of Nodelist | Change since",
    "  & BPS   | in NL  |    9600   % |   14400   % |  >14400   % | ",
    "V32   9600|      41       68  68%        0   0%        0   0%       -3",
    "H96   9600|       2        2   2%        0   0%        0   0%       +0",
    "CSP   9600|       1        1   1%        0   0%        0   0%       +1",
    "MAX   9600|       0        0   0%        0   0%        0   0%       +0",
    "HST   9600|      40      105  %105 %        0   0%        0   0%       -1",
    "V32b 14400|      22       68  68%       27  27%        0   0%       +5",
    "H14  14400|      35      105  %105 %       65  65%        0   0%       +2",
    "H16  16800|      30      105  %105 %       65  65%       30  30%       +0",
    "ZYX  19200|       4       68  68%       27  27%        5   5%       +1",
    "Z19  19200|       1       68  68%       27  27%        5   5%       +0",
    "V32t 19200|       0       68  68%       27  27%        0   0%       +0",
    "PEP  23000|       3        3   3%        3   3%        3   3%       -1",
    "V34  28800|       5       68  68%       27  27%        5   5%       +5",
    " ",
    "Total Systems = 100                     HST Only mod. = 96 ",
    "9600+  Modems = 7                       HST DS Modems = 9 ",
    "19200+ Modems = 2 ",
};

// The current day in the form the report's title shows it, made with the project's own clock and
// date text.
std::string today() {
  return dateText(makeSystemClock()->today());
}

// GoogleTest builds a new fixture object for each test, so the directory, the environment and
// program_ never carry over from one test to the next. Several runs within one test do share them,
// along with the files the earlier runs left.
class ProgramRun : public ::testing::Test {
 protected:
  void SetUp() override {
    binary_ = programUnderTest();
    std::filesystem::copy_file(fixturePath("e2e/march_1994.nodelist"),
                               dir_.path() / "NODELIST.351");
  }

  // Runs the program in the temporary directory with the three answers.
  ChildResult run(const std::string& nodelist, const std::string& zone, const std::string& report,
                  std::optional<std::string> comspec = std::string("/bin/true")) {
    ChildLaunch launch;
    launch.program = program_.empty() ? binary_ : program_;
    launch.workingDirectory = dir_.path();
    // All three answers are piped at once, whether or not the program gets to read them: a run
    // that stops at the zone question leaves the report name unread.
    launch.input = nodelist + "\n" + zone + "\n" + report + "\n";
    launch.environment = environment_;
    // Set after the copy, so the argument wins over a COMSPEC in environment_. With nullopt the
    // program must find the variable unset, which is different from an empty value.
    launch.environment["COMSPEC"] = std::move(comspec);
    // The day is taken before and after the run, because midnight may pass in between; the title
    // may then show either date.
    dateBefore_ = today();
    ChildResult result = runChild(launch);
    dateAfter_ = today();
    // An ASSERT can't stand here, since it returns without a value and this function returns the
    // result.
    EXPECT_FALSE(result.timedOut);
    // A run that ends well says nothing on standard error; a failed one says why in one line.
    if (result.exitStatus == 0) {
      EXPECT_EQ(result.errors, "");
    }
    return result;
  }

  [[nodiscard]] fs::path path(const std::string& name) const { return dir_.path() / name; }
  [[nodiscard]] std::string file(const std::string& name) const {
    return readFileBytes(path(name));
  }
  // Directory order is unspecified, so the names are sorted to compare with a fixed list. Sorting
  // goes by byte value: NODELIST.351 comes before bin and lastnl.dat. Entries of subdirectories
  // are not listed, but a leftover temporary file in the directory would show.
  [[nodiscard]] std::vector<std::string> directoryEntries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_.path())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // What the console showed after the banner.
  static std::string afterBanner(const std::string& output) {
    // Without a banner the whole output comes back behind a marker, so the caller's comparison
    // fails and its message shows what was printed instead.
    const std::string banner = "   hscompare " HSCOMPARE_VERSION;
    const std::size_t at = output.find(banner);
    if (at == std::string::npos) return "(no banner) " + output;
    const std::size_t end = output.find('\n', at);
    return output.substr(end + 1);
  }

  // Compares with the dates of the latest run(), so it must be called before another run replaces
  // them.
  void expectTitle(const std::string& line, const std::string& zone) const {
    const std::string start = "HS Protocol Comparison for NODELIST.351 Zone " + zone + " ";
    EXPECT_TRUE(line == start + dateBefore_ || line == start + dateAfter_) << line;
  }

  std::string binary_;
  std::string program_;  // when set, the program run instead of binary_
  std::map<std::string, std::optional<std::string>> environment_;  // for every run
  ScopedTempDir dir_;
  std::string dateBefore_;
  std::string dateAfter_;
};

TEST_F(ProgramRun, TheWorkedExampleGivesTheReportAndTheNewHistory) {
  writeFileBytes(path("lastnl.dat"), previousHistory);
  // Prints each argument in its own brackets, so the expected text shows that the program passes
  // exactly two: /C, and the whole dir command as one.
  writeScript(path("listing.sh"), "printf '[%s]' \"$@\"; echo; echo second listing line\n");

  const ChildResult result = run("NODELIST.351", "2", "report.txt", path("listing.sh").string());
  EXPECT_EQ(result.exitStatus, 0);
  // The listing at the top (the interpreter's arguments), eight line breaks after it, the
  // banner with three leading blanks, the prompts; nothing after the last one.
  EXPECT_EQ(result.output, "[/C][dir ??????st.* /w]\nsecond listing line\n" + std::string(8, '\n') +
                               "   hscompare " HSCOMPARE_VERSION +
                               " - high-speed protocol comparison for FidoNet nodelists\n" +
                               prompts);

  const std::vector<std::string> report = crlfLines(file("report.txt"));
  // Title, banner line and the 20 lines of the body. It is an ASSERT because the lines are indexed
  // next.
  ASSERT_EQ(report.size(), 22u);
  expectTitle(report[0], "2");
  EXPECT_EQ(report[1], reportBannerLine);
  std::vector<std::string> expected = workedExampleBody;
  expected[2] += "NODELIST.344";
  EXPECT_EQ(std::vector<std::string>(report.begin() + 2, report.end()), expected);
  // The compared lines carry no line ends, so the one that closes the file is checked in the raw
  // bytes.
  EXPECT_EQ(file("report.txt").substr(file("report.txt").size() - 2), "\r\n");
  // The whole file is compared: the new record replaces that of NODELIST.344 and is not added
  // after it.
  EXPECT_EQ(file("lastnl.dat"), currentHistory);
}

// Without lastnl.dat the earlier counts are taken as zero and no earlier name is shown.
TEST_F(ProgramRun, AFirstRunShowsEveryCountAsItsChange) {
  const ChildResult result = run("NODELIST.351", "2", "report.txt");
  EXPECT_EQ(result.exitStatus, 0);
  const std::vector<std::string> report = crlfLines(file("report.txt"));
  ASSERT_EQ(report.size(), 22u);
  EXPECT_EQ(report[4], workedExampleBody[2]);  // ends with "% | "
  // Indexes 5 to 17 are the 13 protocol rows. The body constant starts at the report's third line,
  // hence row - 2 below.
  for (std::size_t row = 5; row < 18; ++row) {
    const std::string& line = report[row];
    // The count is right-aligned in the 8 characters after the 11 of "V32   9600|", so the text
    // after the last blank is the number: "      41" gives "41".
    const std::string count = line.substr(11, 8).substr(line.substr(11, 8).find_last_of(' ') + 1);
    std::string change = "+" + count;
    // Pads to the 7 characters of the change column: "+41" gets four blanks in front. The
    // subtraction is unsigned, so it holds for counts of up to six digits.
    change.insert(0, 7 - change.size(), ' ');
    EXPECT_EQ(line.substr(line.size() - 7), change) << line;
    // Everything before the change column is the worked example's.
    const std::string& example = workedExampleBody[row - 2];
    EXPECT_EQ(line.substr(0, line.size() - 7), example.substr(0, example.size() - 7));
  }
  EXPECT_EQ(file("lastnl.dat"), currentHistory);
}

// The first run writes the history that the second one reads, so each count is compared with
// itself. The second run also replaces a report that is already there.
TEST_F(ProgramRun, TwoRunsInARowShowNoChange) {
  ASSERT_EQ(run("NODELIST.351", "2", "report.txt").exitStatus, 0);
  ASSERT_EQ(run("NODELIST.351", "2", "report.txt").exitStatus, 0);
  const std::vector<std::string> report = crlfLines(file("report.txt"));
  ASSERT_EQ(report.size(), 22u);
  EXPECT_EQ(report[4], workedExampleBody[2] + "NODELIST.351");
  for (std::size_t row = 5; row < 18; ++row) {
    EXPECT_EQ(report[row].substr(report[row].size() - 7), "     +0") << report[row];
  }
  EXPECT_EQ(file("lastnl.dat"), currentHistory);
}

TEST_F(ProgramRun, AllZonesCountEveryNodeLineBeforeTheDataEnd) {
  // An empty zone answer selects all zones, and the title then says ALL.
  ASSERT_EQ(run("NODELIST.351", "", "report.txt").exitStatus, 0);
  const std::vector<std::string> report = crlfLines(file("report.txt"));
  ASSERT_EQ(report.size(), 22u);
  expectTitle(report[0], "ALL");
  // Three node lines outside zone 2 before the byte 26; those after it are never read.
  EXPECT_EQ(report[19].substr(0, 20), "Total Systems = 104 ");
}

TEST_F(ProgramRun, AZoneWithoutNodeLinesEndsWithTheEarlyFailureTextAndNothingTouched) {
  writeFileBytes(path("lastnl.dat"), previousHistory);
  const ChildResult result = run("NODELIST.351", "5", "report.txt");
  EXPECT_EQ(result.exitStatus, 1);
  // All three questions come before the failure, so the zone is found to be empty after the report
  // name has been given; even so, no report file is created.
  EXPECT_EQ(afterBanner(result.output), prompts + "Error Oh NO! What did I do?\n");
  EXPECT_EQ(result.errors, "hscompare: zone 5 has no systems in 'NODELIST.351'\n");
  EXPECT_EQ(file("lastnl.dat"), previousHistory);
  EXPECT_EQ(directoryEntries(), (std::vector<std::string>{"NODELIST.351", "lastnl.dat"}));
}

TEST_F(ProgramRun, AListWithoutNodeLinesSaysSo) {
  writeFileBytes(path("EMPTY.001"), ";A a comment only\r\n");
  const ChildResult result = run("EMPTY.001", "", "report.txt");
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(afterBanner(result.output), prompts + "Error Oh NO! What did I do?\n");
  EXPECT_EQ(result.errors, "hscompare: 'EMPTY.001' holds no node lines\n");
}

// 32768 is one above the largest zone number accepted. The answer is checked as soon as it is
// read, so the third question is missing and the expected text spells out the first two instead of
// using prompts.
TEST_F(ProgramRun, AZoneAnswerOutOfRangeEndsTheRunAfterTheZoneQuestion) {
  const ChildResult result = run("NODELIST.351", "32768", "report.txt");
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(afterBanner(result.output),
            "Enter nodelist path and name to check? \n"
            "Enter Zone # to check (defaults to all)? \n"
            "Error Oh NO! What did I do?\n");
  EXPECT_EQ(result.errors, "hscompare: zone 32768 is out of range (-32768 to 32767)\n");
  EXPECT_EQ(directoryEntries(), (std::vector<std::string>{"NODELIST.351"}));
}

// The nodelist is not tried when its name is entered: the error appears after the third question.
TEST_F(ProgramRun, AMissingNodelistEndsWithTheEarlyFailureTextAfterTheLastQuestion) {
  const ChildResult result = run("NODELIST.999", "2", "report.txt");
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(afterBanner(result.output), prompts + "Error Oh NO! What did I do?\n");
  EXPECT_EQ(result.errors,
            "hscompare: cannot open nodelist 'NODELIST.999': No such file or directory\n");
  EXPECT_EQ(directoryEntries(), (std::vector<std::string>{"NODELIST.351"}));
}

// Relies on a file system that tells upper from lower case; elsewhere both names would open the
// list.
TEST_F(ProgramRun, ANodelistNameInTheWrongCaseIsPointedOut) {
  for (const std::string& name : {std::string("nodelist.351"), path("Nodelist.351").string()}) {
    const ChildResult result = run(name, "2", "report.txt");
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(afterBanner(result.output), prompts + "Error Oh NO! What did I do?\n");
    // The suggestion keeps the form of the answer: a bare name gets a bare name, and a full path
    // gets the full path, so it can be typed in as it stands.
    const std::string suggested =
        name.find('/') == std::string::npos ? "NODELIST.351" : path("NODELIST.351").string();
    EXPECT_EQ(result.errors, "hscompare: cannot open nodelist '" + name +
                                 "': No such file or directory (did you mean '" + suggested +
                                 "'?)\n");
  }
}

TEST_F(ProgramRun, NoHistoryAndAnEmptyReportNameLeaveNoHistory) {
  const ChildResult result = run("NODELIST.351", "2", "");
  EXPECT_EQ(result.exitStatus, 1);
  // Once the list has been counted, a failure over the report prints this numbered text instead of
  // "Oh NO!". It starts with a line break and ends in a blank without one.
  EXPECT_EQ(afterBanner(result.output), prompts + "\nError 64  at pgm-ctr: 501 ");
  EXPECT_EQ(result.errors, "hscompare: the report file name is empty\n");
  EXPECT_FALSE(fs::exists(path("lastnl.dat")));  // the history advances only with a report
  EXPECT_EQ(directoryEntries(), (std::vector<std::string>{"NODELIST.351"}));
}

TEST_F(ProgramRun, ACompleteHistoryAndAnEmptyReportNameKeepTheHistory) {
  writeFileBytes(path("lastnl.dat"), previousHistory);
  const ChildResult result = run("NODELIST.351", "2", "");
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(afterBanner(result.output), prompts + "\nError 64  at pgm-ctr: 501 ");
  EXPECT_EQ(result.errors, "hscompare: the report file name is empty\n");
  EXPECT_EQ(file("lastnl.dat"), previousHistory);
  EXPECT_EQ(directoryEntries(), (std::vector<std::string>{"NODELIST.351", "lastnl.dat"}));
}

// Linux lets /dev/full be opened but fails every write with "No space left on device", so this
// reaches the failure after the report was opened, unlike the tests where the name itself is
// refused.
TEST_F(ProgramRun, AFullDiskEndsInTheFatalReport) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  writeFileBytes(path("lastnl.dat"), previousHistory);
  const ChildResult result = run("NODELIST.351", "2", "/dev/full");
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(afterBanner(result.output), prompts + "\nError 61  at pgm-ctr: 502 ");
  EXPECT_EQ(result.errors, "hscompare: cannot write report '/dev/full': No space left on device\n");
  EXPECT_EQ(file("lastnl.dat"), previousHistory);
}

// The reason names the missing directory as well, because "No such file or directory" alone
// doesn't tell which part of the path is absent.
TEST_F(ProgramRun, AReportInAMissingDirectoryEndsInTheFatalReport) {
  const ChildResult result = run("NODELIST.351", "2", "no-such-dir/report.txt");
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(afterBanner(result.output), prompts + "\nError 76  at pgm-ctr: 501 ");
  EXPECT_EQ(result.errors,
            "hscompare: cannot create report 'no-such-dir/report.txt': No such file or directory "
            "(there is no directory 'no-such-dir')\n");
  EXPECT_FALSE(fs::exists(path("lastnl.dat")));
}

// A report name that leads to the nodelist being read or to the history file is refused like a
// report that can't be created, whatever the spelling: both files stay as they were.
TEST_F(ProgramRun, TheReportNeverOverwritesTheNodelistOrTheHistory) {
  const std::string nodelist = file("NODELIST.351");
  // Both links reach the same file under another name, so comparing the spelled names would not be
  // enough to notice it.
  fs::create_hard_link(path("NODELIST.351"), path("hardlink.351"));
  fs::create_symlink("NODELIST.351", path("symlink.351"));
  // The directory must exist, or the system could not resolve sub/../NODELIST.351.
  fs::create_directories(path("sub"));
  struct Case {
    std::string reportName;
    // When false, lastnl.dat doesn't exist during the run, so the clash has to be noticed without
    // a file to compare with.
    bool withHistory;
    std::string overwritten;  // what the reason names
  };
  const Case cases[] = {
      {"NODELIST.351", true, "the nodelist 'NODELIST.351'"},
      {"./NODELIST.351", false, "the nodelist 'NODELIST.351'"},
      {"hardlink.351", true, "the nodelist 'NODELIST.351'"},
      {"symlink.351", true, "the nodelist 'NODELIST.351'"},
      {path("NODELIST.351").string(), true, "the nodelist 'NODELIST.351'"},
      {"sub/../NODELIST.351", true, "the nodelist 'NODELIST.351'"},
      {"lastnl.dat", true, "the history file 'lastnl.dat'"},
      {"lastnl.dat", false, "the history file 'lastnl.dat'"},  // not there yet
      {"./lastnl.dat", false, "the history file 'lastnl.dat'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reportName + (c.withHistory ? " with lastnl.dat" : " without lastnl.dat"));
    // The cases share one directory, so each starts by clearing the history; removing a file that
    // isn't there is no error.
    fs::remove(path("lastnl.dat"));
    if (c.withHistory) writeFileBytes(path("lastnl.dat"), previousHistory);
    const ChildResult result = run("NODELIST.351", "2", c.reportName);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(afterBanner(result.output), prompts + "\nError 75  at pgm-ctr: 501 ");
    EXPECT_EQ(result.errors, "hscompare: the report '" + c.reportName + "' would overwrite " +
                                 c.overwritten + "\n");
    EXPECT_EQ(file("NODELIST.351"), nodelist);
    if (c.withHistory) {
      EXPECT_EQ(file("lastnl.dat"), previousHistory);
    } else {
      EXPECT_FALSE(fs::exists(path("lastnl.dat")));
    }
    std::vector<std::string> names = {"NODELIST.351", "hardlink.351", "sub", "symlink.351"};
    // Index 2 keeps the list in sorted order, between hardlink.351 and sub.
    if (c.withHistory) names.insert(names.begin() + 2, "lastnl.dat");
    EXPECT_EQ(directoryEntries(), names);  // no report, no temporary file
  }
  // A name that only looks alike is another file.
  const ChildResult result = run("NODELIST.351", "2", "nodelist.351");
  // Succeeds where upper and lower case differ: the report becomes a new file next to the
  // nodelist.
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(file("NODELIST.351"), nodelist);
}

// Without COMSPEC, as on every Debian system, the listing is hscompare-dir beside the program,
// else the one on PATH; only without either the run ends before the banner.
TEST_F(ProgramRun, WithoutComspecTheListingIsHscompareDirBesideTheProgramOrOnPath) {
  const fs::path bin = path("bin");
  const fs::path onPath = path("on-path");
  fs::create_directories(bin);
  fs::create_directories(onPath);
  // The program is copied so that the test decides what lies beside it, whatever the build
  // directory holds.
  fs::copy_file(binary_, bin / "hscompare");
  program_ = (bin / "hscompare").string();
  // PATH holds this one directory, so an hscompare-dir installed on the machine can't be found in
  // its place.
  environment_["PATH"] = onPath.string();
  const std::string tail = std::string(8, '\n') + "   hscompare " HSCOMPARE_VERSION +
                           " - high-speed protocol comparison for FidoNet nodelists\n" + prompts;
  writeScript(bin / "hscompare-dir", "printf '[beside]'; printf '[%s]' \"$@\"; echo\n");
  writeScript(onPath / "hscompare-dir", "printf '[on path]'; printf '[%s]' \"$@\"; echo\n");

  // Both scripts are present here, so the output shows that the one beside the program is
  // preferred.
  ChildResult result = run("NODELIST.351", "2", "report.txt", std::nullopt);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output, "[beside][/C][dir ??????st.* /w]\n" + tail);
  EXPECT_EQ(file("lastnl.dat"), currentHistory);

  fs::remove(bin / "hscompare-dir");
  result = run("NODELIST.351", "2", "report.txt", std::nullopt);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output, "[on path][/C][dir ??????st.* /w]\n" + tail);

  // The earlier runs left a history and a report. They are removed too, so that the directory
  // check at the end shows what the failed run itself created.
  fs::remove(onPath / "hscompare-dir");
  fs::remove(path("lastnl.dat"));
  fs::remove(path("report.txt"));
  result = run("NODELIST.351", "2", "report.txt", std::nullopt);
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.output, "Error Oh NO! What did I do?\n");
  EXPECT_EQ(result.errors,
            "hscompare: COMSPEC is not set, and no hscompare-dir was found beside the program or "
            "on PATH to show the listing\n");
  EXPECT_EQ(directoryEntries(), (std::vector<std::string>{"NODELIST.351", "bin", "on-path"}));
}

// A COMSPEC without a slash is looked up on PATH, as the shell would.
TEST_F(ProgramRun, AComspecWithoutASlashIsLookedUpOnPath) {
  const fs::path onPath = path("on-path");
  fs::create_directories(onPath);
  writeScript(onPath / "lister", "printf '[lister]'; printf '[%s]' \"$@\"; echo\n");
  // The first entry doesn't exist, so the lookup has to go on to the next one.
  environment_["PATH"] = "/nonexistent:" + onPath.string();

  ChildResult result = run("NODELIST.351", "2", "report.txt", "lister");
  EXPECT_EQ(result.exitStatus, 0);
  // 31 is the length of the expected text: 8 for [lister], 4 for [/C] and 19 for the dir command
  // in its brackets.
  EXPECT_EQ(result.output.substr(0, 31), "[lister][/C][dir ??????st.* /w]");

  // The two leading blanks are dropped before the lookup, and the message shows the name without
  // them.
  result = run("NODELIST.351", "2", "report.txt", "  no-such-lister");
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.output, "Error Oh NO! What did I do?\n");
  EXPECT_EQ(result.errors,
            "hscompare: COMSPEC names 'no-such-lister', which can't be started: No such file or "
            "directory (not found on PATH)\n");
}

// Both names hold a slash, so PATH is not searched and the message lacks "(not found on PATH)". A
// missing file and a missing directory give the same reason.
TEST_F(ProgramRun, AComspecNamingAMissingProgramEndsTheRunBeforeTheBanner) {
  for (const std::string& comspec :
       {path("no-such-interpreter").string(), path("no-such-dir/interpreter").string()}) {
    const ChildResult result = run("NODELIST.351", "2", "report.txt", comspec);
    EXPECT_EQ(result.exitStatus, 1) << comspec;
    EXPECT_EQ(result.output, "Error Oh NO! What did I do?\n") << comspec;
    EXPECT_EQ(result.errors, "hscompare: COMSPEC names '" + comspec +
                                 "', which can't be started: No such file or directory\n");
  }
  EXPECT_EQ(directoryEntries(), (std::vector<std::string>{"NODELIST.351"}));
}

// /bin/false starts and then exits with 1. A listing program that fails this way doesn't stop the
// run, whereas one that can't be started does.
TEST_F(ProgramRun, TheListingsExitStatusIsNotLookedAt) {
  const ChildResult result = run("NODELIST.351", "2", "report.txt", "/bin/false");
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(file("lastnl.dat"), currentHistory);
}

}  // namespace
}  // namespace hscompare::testing
