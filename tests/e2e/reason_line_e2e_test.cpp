// The real program's reason line is one line, and safe: names that hold control bytes (an ESC
// sequence, a line feed that would forge a second "hscompare:" line) are shown shell-escaped, as
// ls --quoting-style=shell-escape shows them; the report and the history keep the name as given.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/test_support.h"

namespace hscompare::testing {
namespace {

namespace fs = std::filesystem;

// Puts files whose names hold control bytes into a temporary directory, runs the real program
// there with command-line arguments, and compares standard error as one whole string, so that one
// raw byte or one more line fails the test. The fixture finds the program, or skips the test when
// it is not built, and starts it with the temporary directory as its working directory, which is
// why the arguments and the expected messages can use bare names. The archive tests first let
// python3 build the ZIP, and skip without it.
class ReasonLine : public ::testing::Test {
 protected:
  void SetUp() override {
    binary_ = programUnderTest();
    if (binary_.empty()) GTEST_SKIP() << "the hscompare program is not built";
  }

  [[nodiscard]] fs::path path(const std::string& name) const { return dir_.path() / name; }
  // Gives the test a valid list under a name of its choice. fs::copy_file refuses a target that
  // exists, so a test can use each name once.
  void copyNodelist(const std::string& name) const {
    fs::copy_file(fixturePath("e2e/march_1994.nodelist"), path(name));
  }

  ChildResult run(const std::vector<std::string>& arguments) const {
    ChildLaunch launch;
    launch.program = binary_;
    launch.arguments = arguments;
    launch.workingDirectory = dir_.path();
    return runChild(launch);
  }

  std::string binary_;
  ScopedTempDir dir_;
};

// One failing run. Standard output has no field here because it must be empty in every case.
struct ReasonCase {
  std::string what;
  std::vector<std::string> arguments;
  int exitStatus;
  std::string errors;  // all of standard error
};

TEST_F(ReasonLine, NamesWithControlBytesAreShownEscapedOnOneLine) {
  copyNodelist("NODE\x1bLIST.351");
  // The one line is a zone header, which doesn't count as a node line, so this list isn't empty
  // and still ends with "holds no node lines".
  writeFileBytes(path("E\n.351"), "Zone,1,Nowhere,City,Sysop,1-1,9600,CM\r\n");
  // Ordinary text stands in '...' and each control byte in its own $'...': N, ESC, [31m, line
  // feed, X.351 become 'N'$'\033''[31m'$'\n''X.351', where octal 033 is 0x1b. In the names, the
  // character after \x1b must not be a hex digit, since C++ would take it into the escape.
  const ReasonCase cases[] = {
      {"a missing nodelist",
       {"N\x1b[31m\nX.351"},
       1,
       "hscompare: cannot open nodelist 'N'$'\\033''[31m'$'\\n''X.351': No such file or "
       "directory\n"},
      {"the name of a file found beside it",
       {"node\x1blist.351"},
       1,
       "hscompare: cannot open nodelist 'node'$'\\033''list.351': No such file or directory (did "
       "you mean 'NODE'$'\\033''LIST.351'?)\n"},
      {"a list without node lines",
       {"--no-history", "E\n.351"},
       1,
       "hscompare: 'E'$'\\n''.351' holds no node lines\n"},
      {"a report named as the nodelist",
       {"--no-history", "-o", "./NODE\x1bLIST.351", "NODE\x1bLIST.351"},
       1,
       "hscompare: the report './NODE'$'\\033''LIST.351' would overwrite the nodelist "
       "'NODE'$'\\033''LIST.351'\n"},
      {"a directory that is not there",
       {"--no-history", "-o", "no\x1b[2J/report.txt", "NODE\x1bLIST.351"},
       1,
       "hscompare: cannot create report 'no'$'\\033''[2J/report.txt': No such file or directory "
       "(there is no directory 'no'$'\\033''[2J')\n"},
      {"a NODELIST too many",
       {"NODE\x1bLIST.351", "x\nhscompare: forged"},
       2,
       "hscompare: one NODELIST only; 'x'$'\\n''hscompare: forged' is one more\n"
       "Try 'hscompare --help'.\n"},
  };
  for (const ReasonCase& c : cases) {
    const ChildResult result = run(c.arguments);
    EXPECT_EQ(result.exitStatus, c.exitStatus) << c.what;
    EXPECT_EQ(result.errors, c.errors) << c.what;
    EXPECT_EQ(result.output, "") << c.what;
  }
  // Three of the cases run without --no-history, so this shows that a failed run starts no history
  // file.
  EXPECT_FALSE(fs::exists(path("lastnl.dat")));
}

TEST_F(ReasonLine, MemberNamesWithControlBytesAreShownEscapedOnOneLine) {
  if (!HSCOMPARE_ARCHIVES_BUILT) GTEST_SKIP() << "built without archives";
  const std::optional<fs::path> python = findProgram("python3");
  if (!python) GTEST_SKIP() << "python3 is not installed";
  copyNodelist("NODELIST.351");
  // A ZIP whose two members are named like nodelists, with an ESC sequence and a line feed.
  ChildLaunch make;
  make.program = python->string();
  // With -c, sys.argv[0] is "-c" itself; argv[1] is therefore the file to pack, argv[2] the
  // archive, and the rest are the member names, both given the same content.
  make.arguments = {"-c",
                    "import sys, zipfile\n"
                    "with zipfile.ZipFile(sys.argv[2], 'w') as z:\n"
                    "    for name in sys.argv[3:]: z.write(sys.argv[1], name)\n",
                    "NODELIST.351",
                    "two\x1b.zip",
                    "N\x1b[31m.351",
                    "A\nB.351"};
  make.workingDirectory = dir_.path();
  const ChildResult made = runChild(make);
  ASSERT_EQ(made.exitStatus, 0) << made.errors;

  const ChildResult result = run({"--no-history", "two\x1b.zip"});
  EXPECT_EQ(result.exitStatus, 1);
  // The members are named in the order they were written to the archive, not sorted: N before A.
  EXPECT_EQ(result.errors,
            "hscompare: the ZIP archive 'two'$'\\033''.zip' holds several nodelists "
            "('N'$'\\033''[31m.351', 'A'$'\\n''B.351'): unpack the one to read\n");
}

// libarchive ends some of its messages with a line end (a ZIP member longer than its headers
// say); the reason keeps them on its one line.
TEST_F(ReasonLine, ALibrarysMessageStaysOnTheReasonsLine) {
  if (!HSCOMPARE_ARCHIVES_BUILT) GTEST_SKIP() << "built without archives";
  const std::optional<fs::path> python = findProgram("python3");
  if (!python) GTEST_SKIP() << "python3 is not installed";
  copyNodelist("NODELIST.351");
  ChildLaunch make;
  make.program = python->string();
  // Adds 1 to the uncompressed size in both places a ZIP keeps it: 22 bytes into the local file
  // header (PK\3\4) and 24 bytes into the central directory entry (PK\1\2). The two headers still
  // agree with each other, and the data turns out one byte shorter than they say.
  make.arguments = {"-c",
                    "import sys, struct, zipfile\n"
                    "with zipfile.ZipFile('long.zip', 'w', zipfile.ZIP_DEFLATED) as z:\n"
                    "    z.write('NODELIST.351')\n"
                    "d = bytearray(open('long.zip', 'rb').read())\n"
                    "for at in (d.find(b'PK\\3\\4') + 22, d.find(b'PK\\1\\2') + 24):\n"
                    "    struct.pack_into('<I', d, at, struct.unpack_from('<I', d, at)[0] + 1)\n"
                    "open('long.zip', 'wb').write(d)\n"};
  make.workingDirectory = dir_.path();
  const ChildResult made = runChild(make);
  ASSERT_EQ(made.exitStatus, 0) << made.errors;

  // The message quotes both numbers, so they are taken from the copied list and a changed fixture
  // needs no edit here.
  const std::string size = std::to_string(fs::file_size(path("NODELIST.351")));
  const std::string sizeInHeaders = std::to_string(fs::file_size(path("NODELIST.351")) + 1);
  const ChildResult result = run({"--no-history", "long.zip"});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.errors,
            "hscompare: 'long.zip' is a damaged or truncated ZIP archive (ZIP uncompressed data is "
            "wrong size (read " +
                size + ", expected " + sizeInHeaders + "))\n");
}

// Only the reason line escapes: the report's first line and the history record hold the name as
// it was given, byte for byte.
TEST_F(ReasonLine, TheReportAndTheHistoryKeepTheNameAsGiven) {
  const std::string name = "N\x1b[31m.351";
  copyNodelist(name);
  const ChildResult result = run({"-o", "report.txt", "--history", "h.dat", name});
  ASSERT_EQ(result.exitStatus, 0) << result.errors;
  // rfind with position 0 can match at the start alone, so 0 means "begins with". The rest of the
  // title, which holds the date, is left out of the comparison.
  EXPECT_EQ(crlfLines(readFileBytes(path("report.txt")))
                .at(0)
                .rfind("HS Protocol Comparison for " + name + " Zone ALL ", 0),
            0U);
  EXPECT_EQ(readFileBytes(path("h.dat")).rfind("\"" + name + "\",", 0), 0U);
}

}  // namespace
}  // namespace hscompare::testing
