// The real program kept off its inputs: a history that is the nodelist under any name (the
// command line, standard input, a link, the dialog's answer), a --history file that is no
// history, a report on the nodelist read from standard input; and a nodelist name longer than
// any typed answer, read back whole from the history by the next run.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/test_support.h"

namespace hscompare::testing {
namespace {

namespace fs = std::filesystem;

const std::string history = "\"NODELIST.344\",44,17,0,0,3,1,41,33,30,2,0,0,4\r\n";
// Last week's list: a nodelist of its own, not the one the runs read.
const std::string lastWeeksList =
    ";A Friday, March 1, 2024 -- Day number 061\r\n"
    "Zone,1,North_America,Hamilton_ON,Sysop,1-905-555-0100,9600,CM,XA,V32b\r\n"
    ",2,Two,City,Sysop,1-2,9600,HST,V32b\r\n";
const std::string pythonZip =
    "import sys, zipfile\n"
    "with zipfile.ZipFile(sys.argv[2], 'w', zipfile.ZIP_DEFLATED) as z: z.write(sys.argv[1], "
    "sys.argv[3])\n";

// Every name in the directory, links and files below it included, with the bytes of the files
// (a link as "-> TARGET").
using Snapshot = std::map<std::string, std::string>;

class KeptInputs : public ::testing::Test {
 public:  // for the rows' arrangements
  void SetUp() override {
    binary_ = programUnderTest();
    if (binary_.empty()) GTEST_SKIP() << "the hscompare program is not built";
    freshDirectory();
  }

  // A new directory for the runs, holding this week's list (NODELIST.362) and last week's.
  void freshDirectory() {
    dir_ = std::make_unique<ScopedTempDir>();
    fs::copy_file(fixturePath("e2e/march_1994.nodelist"), path("NODELIST.362"));
    writeFileBytes(path("NODELIST.003"), lastWeeksList);
  }

  [[nodiscard]] fs::path path(const std::string& name) const { return dir_->path() / name; }

  // The program started by sh as `exec "$0" "$@" WORDS` (redirections allowed), in the
  // directory: behind the emulator of a cross build, $0 is the emulator and "$@" its words and
  // the program.
  ChildResult run(const std::string& words, const std::string& input = {}) {
    ChildLaunch launch;
    launch.program = "/bin/sh";
    launch.arguments = {"-c", "exec \"$0\" \"$@\" " + words, binary_};
    launch.workingDirectory = dir_->path();
    launch.input = input;
    launch.environment["COMSPEC"] = "/bin/true";
    launch.timeout = std::chrono::seconds(30);
    return runChild(launch);
  }

  [[nodiscard]] Snapshot snapshot() const {
    Snapshot out;
    for (const auto& entry : fs::recursive_directory_iterator(dir_->path())) {
      const std::string name = fs::relative(entry.path(), dir_->path()).string();
      if (entry.is_symlink()) {
        out[name] = "-> " + fs::read_symlink(entry.path()).string();
      } else if (entry.is_regular_file()) {
        out[name] = readFileBytes(entry.path());
      } else {
        out[name] = "(directory)";
      }
    }
    return out;
  }

  // Makes a ZIP of `source` holding it as `member`; false (with the reason in `missing_`) when
  // there is no Python here.
  bool zip(const std::string& source, const std::string& archive, const std::string& member) {
    const std::optional<fs::path> python = findProgram("python3");
    if (!python) {
      missing_ = "no python3 to make a ZIP";
      return false;
    }
    ChildLaunch launch;
    launch.program = python->string();
    launch.arguments = {"-c", pythonZip, source, archive, member};
    launch.workingDirectory = dir_->path();
    return runChild(launch).exitStatus == 0;
  }

  std::string binary_;
  std::unique_ptr<ScopedTempDir> dir_;
  std::string missing_;
};

struct RefusedRun {
  const char* what;
  std::function<bool(KeptInputs&)> arrange;  // false: the row can't be set up here
  std::string words;                         // after `exec "$0"`
  std::string input;                         // the dialog's answers
  std::string reason;                        // the line on standard error, after "hscompare: "
  std::string screenEnd;                     // how the dialog's screen ends
};

// The history named as the nodelist, in each way it can be: refused with error 75 at the
// history's creation (the dialog shows that classic text), the reason on standard error,
// and every file as it was: no report, no history, no temporary file.
TEST_F(KeptInputs, TheHistoryIsNeverTheNodelist) {
  const auto withHistory = [](KeptInputs& t) {
    writeFileBytes(t.path("lastnl.dat"), history);
    return true;
  };
  const auto listAsHistory = [](KeptInputs& t) {
    fs::copy_file(t.path("NODELIST.362"), t.path("lastnl.dat"));
    return true;
  };
  const std::string notAHistory =
      "'NODELIST.003' is not a history file (it does not begin with a quoted name and a count)";
  const std::vector<RefusedRun> rows = {
      {"--history names last week's list", withHistory,
       "--history NODELIST.003 -o r.txt NODELIST.362", "", notAHistory, ""},
      {"--history names the nodelist", withHistory, "--history NODELIST.362 -o r.txt NODELIST.362",
       "", "the history file 'NODELIST.362' would overwrite the nodelist 'NODELIST.362'", ""},
      {"--history names it through ./", withHistory,
       "--history ./NODELIST.362 -o r.txt NODELIST.362", "",
       "the history file './NODELIST.362' would overwrite the nodelist 'NODELIST.362'", ""},
      {"--history names standard input", withHistory,
       "--history /dev/stdin -o r.txt - < NODELIST.362", "",
       "the history file '/dev/stdin' would overwrite the nodelist '-'", ""},
      {"a nodelist named lastnl.dat", listAsHistory, "-o r.txt lastnl.dat", "",
       "the history file 'lastnl.dat' would overwrite the nodelist 'lastnl.dat'", ""},
      {"lastnl.dat a symbolic link to the nodelist",
       [](KeptInputs& t) {
         fs::create_symlink("NODELIST.362", t.path("lastnl.dat"));
         return true;
       },
       "-o r.txt NODELIST.362", "",
       "the history file 'lastnl.dat' would overwrite the nodelist 'NODELIST.362'", ""},
      {"lastnl.dat a hard link to the nodelist",
       [](KeptInputs& t) {
         fs::create_hard_link(t.path("NODELIST.362"), t.path("lastnl.dat"));
         return true;
       },
       "-o r.txt - < lastnl.dat", "",
       "the history file 'lastnl.dat' would overwrite the nodelist '-'", ""},
      {"a ZIP named lastnl.dat",
       [](KeptInputs& t) {
         return HSCOMPARE_ARCHIVES_BUILT && t.zip("NODELIST.362", "lastnl.dat", "NODELIST.362");
       },
       "-o r.txt lastnl.dat", "",
       "the history file 'lastnl.dat' would overwrite the nodelist 'lastnl.dat'", ""},
      {"the dialog answering lastnl.dat", listAsHistory, "", "lastnl.dat\n\nr.txt\n",
       "the history file 'lastnl.dat' would overwrite the nodelist 'lastnl.dat'",
       "\nError 75  at pgm-ctr: 411 "},
  };
  for (const RefusedRun& row : rows) {
    SCOPED_TRACE(row.what);
    freshDirectory();
    if (!row.arrange(*this)) {
      std::cout << "[  SKIPPED ] " << row.what << ": "
                << (missing_.empty() ? "no archives in this build" : missing_) << "\n";
      continue;
    }
    const Snapshot before = snapshot();
    const ChildResult result = run(row.words, row.input);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.errors, "hscompare: " + row.reason + "\n");
    if (row.screenEnd.empty()) {
      EXPECT_EQ(result.output, "");
    } else {
      EXPECT_TRUE(result.output.ends_with(row.screenEnd)) << result.output;
      EXPECT_EQ(result.output.find("Oh NO"), std::string::npos);
    }
    EXPECT_EQ(snapshot(), before);
  }
}

struct HistoryCase {
  const char* what;
  std::optional<std::string> before;  // the history file's bytes; nullopt: none
  bool named;                         // given with --history (else the default lastnl.dat)
  int exitStatus;
  std::string errors;
};

// --history takes a history file, a missing one or an empty one (a first run); any other file is
// refused before the scan, and nothing is written. The default lastnl.dat still replaces a
// damaged record.
TEST_F(KeptInputs, HistoryTakesOnlyAHistory) {
  const std::string report = "HS Protocol Comparison for NODELIST.351 Zone ALL 12-23-2026\r\n";
  const std::vector<HistoryCase> cases = {
      {"a history", history, true, 0, ""},
      {"no file", std::nullopt, true, 0, ""},
      {"an empty file", "", true, 0, ""},
      {"blank lines", "\r\n\r\n", true, 0, ""},
      {"a report", report, true, 1,
       "hscompare: 'h.dat' is not a history file (it does not begin with a quoted name and a "
       "count)\n"},
      {"a name without counts", "\"NODELIST.344\"\r\n", true, 1,
       "hscompare: 'h.dat' is not a history file (it does not begin with a quoted name and a "
       "count)\n"},
      {"a damaged default lastnl.dat", "damaged", false, 0, ""},
  };
  const std::string record = "\"NODELIST.362\",";
  for (const HistoryCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = c.named ? "h.dat" : "lastnl.dat";
    fs::remove(path(name));
    fs::remove(path("r.txt"));
    if (c.before) writeFileBytes(path(name), *c.before);
    const Snapshot before = snapshot();
    const ChildResult result =
        run((c.named ? "--history h.dat" : "") + std::string(" -o r.txt NODELIST.362"));
    EXPECT_EQ(result.exitStatus, c.exitStatus);
    EXPECT_EQ(result.errors, c.errors);
    if (c.exitStatus != 0) {
      EXPECT_EQ(snapshot(), before);
      continue;
    }
    ASSERT_TRUE(fs::exists(path(name)));
    EXPECT_TRUE(readFileBytes(path(name)).starts_with(record)) << readFileBytes(path(name));
    const std::vector<std::string> lines = crlfLines(readFileBytes(path("r.txt")));
    ASSERT_GE(lines.size(), 5U);
    EXPECT_TRUE(lines[4].ends_with(c.before == history ? "| NODELIST.344" : "% | ")) << lines[4];
  }
}

// The report is never written over the nodelist read from standard input, under whatever name
// it reaches it: refused with error 75 before anything is cut, the list and the history as
// they were.
TEST_F(KeptInputs, TheReportNeverOverwritesTheListOnStandardInput) {
  writeFileBytes(path("lastnl.dat"), history);
  fs::copy_file(path("NODELIST.362"), path("T.002"));
  // A shared directory (sticky, writable by all) where the report is opened by another way.
  fs::create_directory(path("shared"));
  fs::permissions(path("shared"), fs::perms::all | fs::perms::sticky_bit);
  fs::create_hard_link(path("T.002"), path("shared/r.txt"));
  struct Case {
    std::string words;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"--no-history -o /dev/stdin - < T.002",
       "the report '/dev/stdin' would overwrite the nodelist '-'"},
      {"--no-history -o /proc/self/fd/0 - < T.002",
       "the report '/proc/self/fd/0' would overwrite the nodelist '-'"},
      {"-o /dev/stdin - < T.002", "the report '/dev/stdin' would overwrite the nodelist '-'"},
      {"--no-history - < T.002 1<>T.002", "the report '-' would overwrite the nodelist '-'"},
      {"--no-history -o shared/r.txt - < T.002",
       "the report 'shared/r.txt' would overwrite the nodelist '-'"},
      {"--no-history -o /dev/stdin T.002 < T.002",
       "the report '/dev/stdin' would overwrite the nodelist 'T.002'"},
  };
  const Snapshot before = snapshot();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words);
    const ChildResult result = run(c.words);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.errors, "hscompare: " + c.reason + "\n");
    EXPECT_EQ(snapshot(), before);
  }
  // Standard input that is not the list is written as any report is.
  writeFileBytes(path("other.txt"), "old\r\n");
  const ChildResult other = run("--no-history -o /dev/stdin T.002 < other.txt");
  EXPECT_EQ(other.exitStatus, 0) << other.errors;
  EXPECT_TRUE(readFileBytes(path("other.txt")).starts_with("HS Protocol Comparison for T.002"));
}

// A nodelist path of 280 bytes, longer than any typed answer, is stored in the history and read
// back whole by the next run: every change is +0, and the second heading names the path.
TEST_F(KeptInputs, ALongNodelistPathReadsBackWhole) {
  std::string relative;
  while (relative.size() < 280 - std::string("/NODELIST.362").size() - 41) {
    relative += (relative.empty() ? "" : "/") + std::string(40, 'd');
  }
  relative += "/" + std::string(280 - relative.size() - std::string("//NODELIST.362").size(), 'e');
  fs::create_directories(path(relative));
  relative += "/NODELIST.362";
  ASSERT_EQ(relative.size(), 280U);
  fs::copy_file(path("NODELIST.362"), path(relative));

  const ChildResult first = run("-o r1.txt " + relative);
  ASSERT_EQ(first.exitStatus, 0) << first.errors;
  EXPECT_EQ(readFileBytes(path("lastnl.dat")).substr(0, 282), "\"" + relative + "\"");
  const ChildResult second = run("-o r2.txt " + relative);
  ASSERT_EQ(second.exitStatus, 0) << second.errors;
  const std::vector<std::string> lines = crlfLines(readFileBytes(path("r2.txt")));
  ASSERT_GE(lines.size(), 18U);
  EXPECT_TRUE(lines[4].ends_with("| " + relative)) << lines[4];
  for (std::size_t row = 5; row < 18; ++row) {
    EXPECT_TRUE(lines[row].ends_with(" +0")) << lines[row];
  }
}

}  // namespace
}  // namespace hscompare::testing
