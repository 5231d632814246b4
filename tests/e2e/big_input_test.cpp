// Big and strange inputs on the real program: a nodelist of 50,000 node lines, a single line of
// 10 MB, files of nothing but line ends or byte 26, 10 MB of random bytes, a lastnl.dat of 1 MB
// and answers of 255 characters. The program must end as the rules say, with a report whose
// figures agree with a count made here, independently of the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/reference_scan.h"
#include "support/test_support.h"

namespace hscompare::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string prompts(pipedPrompts);
const std::string earlyFailureScreen = prompts + "Error Oh NO! What did I do?\n";

std::string randomBytes(std::size_t size, std::uint32_t seed) {
  std::mt19937 gen(seed);
  std::string out(size, '\0');
  for (char& c : out) c = static_cast<char>(gen() & 0xFF);
  return out;
}

class BigInput : public ::testing::Test {
 protected:
  void SetUp() override { binary_ = programUnderTest(); }

  fs::path path(const std::string& name) const { return dir_.path() / name; }

  ChildResult run(const std::string& nodelist, const std::string& zone, const std::string& report) {
    ChildLaunch launch;
    launch.program = binary_;
    launch.workingDirectory = dir_.path();
    launch.input = nodelist + "\n" + zone + "\n" + report + "\n";
    launch.environment["COMSPEC"] = "/bin/true";
    launch.timeout = 120s;
    ChildResult result = runChild(launch);
    EXPECT_FALSE(result.timedOut);
    if (result.exitStatus == 0) {
      EXPECT_EQ(result.errors, "");
    }
    return result;
  }

  static std::string afterBanner(const std::string& output) {
    const std::size_t at = output.find("   hscompare " HSCOMPARE_VERSION);
    if (at == std::string::npos) return "(no banner) " + output;
    return output.substr(output.find('\n', at) + 1);
  }

  // The report's 22 lines, or an empty list (with a failure) when it is not there.
  std::vector<std::string> report(const std::string& name = "report.txt") const {
    if (!fs::exists(path(name))) {
      ADD_FAILURE() << "no report " << name;
      return {};
    }
    std::vector<std::string> lines = crlfLines(readFileBytes(path(name)));
    EXPECT_EQ(lines.size(), 22u);
    return lines;
  }

  // The totals block must show the reference's counts of the same bytes.
  void expectTotals(const std::vector<std::string>& lines, const reference::ScanOutcome& want) {
    ASSERT_EQ(lines.size(), 22u);
    const ProtocolTally& t = want.tally;
    auto column = [](const std::string& left, Count value) {
      std::string text = left + " " + std::to_string(value) + " ";
      return text + std::string(text.size() < 40 ? 40 - text.size() : 0, ' ');
    };
    EXPECT_EQ(lines[19],
              column("Total Systems =", t.totalSystems) + "HST Only mod. = " +
                  std::to_string(t.hstCount + t.h14Count + t.h16Count - t.hstDualStandardCount) +
                  " ");
    EXPECT_EQ(lines[20], column("9600+  Modems =", t.flag9600Count) +
                             "HST DS Modems = " + std::to_string(t.hstDualStandardCount) + " ");
    EXPECT_EQ(lines[21], "19200+ Modems = " + std::to_string(t.flag19200Count) + " ");
  }

  // A nodelist that must end in the division failure: nothing written, lastnl.dat untouched.
  void expectNoNodeLine(const std::string& bytes) {
    writeFileBytes(path("NODELIST.351"), bytes);
    ASSERT_EQ(reference::scan(bytes).nodeLines, 0);
    writeFileBytes(path("lastnl.dat"), "\"OLD\",1,2,3,4,5,6,7,8,9,10,11,12,13\r\n");
    const ChildResult result = run("NODELIST.351", "", "report.txt");
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(afterBanner(result.output), earlyFailureScreen);
    EXPECT_EQ(result.errors, "hscompare: 'NODELIST.351' holds no node lines\n");
    EXPECT_FALSE(fs::exists(path("report.txt")));
    EXPECT_EQ(readFileBytes(path("lastnl.dat")), "\"OLD\",1,2,3,4,5,6,7,8,9,10,11,12,13\r\n");
  }

  std::string binary_;
  ScopedTempDir dir_;
};

TEST_F(BigInput, FiftyThousandNodeLinesCountWithoutWrapping) {
  std::string nodelist =
      ";A nodelist of 50,000 systems\r\nZone,2,Europe,City,Sysop,1-2,9600,CM\r\n";
  struct Kind {
    int lines;
    const char* flags;
  };
  for (const Kind& kind :
       {Kind{20'000, "V32b"}, Kind{15'000, "HST"}, Kind{10'000, "V34"}, Kind{5'000, "PEP"}}) {
    for (int i = 0; i < kind.lines; ++i) {
      nodelist += "," + std::to_string(i + 1) + ",Sys,City,Sysop,1-2-" + std::to_string(i) +
                  ",9600," + kind.flags + "\r\n";
    }
  }
  writeFileBytes(path("NODELIST.351"), nodelist);
  const ChildResult result = run("NODELIST.351", "2", "report.txt");
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(afterBanner(result.output), prompts);
  const std::vector<std::string> lines = report();
  ASSERT_EQ(lines.size(), 22u);
  // V32b and V34 lines are 30,000 V.32-family systems: 60 % of 50,000.
  EXPECT_EQ(lines[5], "V32   9600|       0   30,000  60%        0   0%        0   0%       +0");
  EXPECT_EQ(lines[9], "HST   9600|  15,000   15,000  30%        0   0%        0   0%  +15,000");
  EXPECT_EQ(lines[10], "V32b 14400|  20,000   30,000  60%   30,000  60%        0   0%  +20,000");
  EXPECT_EQ(lines[16], "PEP  23000|   5,000    5,000  10%    5,000  10%    5,000  10%   +5,000");
  EXPECT_EQ(lines[17], "V34  28800|  10,000   30,000  60%   30,000  60%   10,000  20%  +10,000");
  expectTotals(lines, reference::scan(nodelist, ZoneSelection::oneZone(2, "2")));
  EXPECT_EQ(lines[19].substr(0, 22), "Total Systems = 50000 ");
  EXPECT_EQ(readFileBytes(path("lastnl.dat")),
            "\"NODELIST.351\",0,20000,0,10000,0,0,15000,0,0,0,0,0,5000\r\n");
}

TEST_F(BigInput, ALineOfTenMegabytesIsReadIn255BytePieces) {
  // The pieces are 255 bytes; the one that begins at a multiple of 255 with a comma counts.
  std::string line = ",1,A,City,Sysop,1-1,9600,HST";
  line.resize(255 * 20'000, 'x');
  line[255 * 7'777] = ',';
  line.replace(255 * 7'777 + 1, 4, "V34,");
  line.resize(10'000'000, 'y');
  line += ",H16\r\n";
  writeFileBytes(path("NODELIST.351"), line);
  const reference::ScanOutcome want = reference::scan(line);
  ASSERT_EQ(want.nodeLines, 2);
  const ChildResult result = run("NODELIST.351", "", "report.txt");
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(afterBanner(result.output), prompts);
  const std::vector<std::string> lines = report();
  expectTotals(lines, want);
}

TEST_F(BigInput, FilesOfOnlyLineEndsOrDataEndsHoldNoNodeLine) {
  expectNoNodeLine(std::string(1'000'000, '\n'));
  expectNoNodeLine(std::string(1'000'000, '\r'));
  expectNoNodeLine(std::string(1'000'000, '\x1a'));
  expectNoNodeLine("\x1a,1,A,City,Sysop,1-1,9600,HST\r\n");  // the data ends before the line
}

TEST_F(BigInput, TenMegabytesOfRandomBytesGiveTheReferenceCounts) {
  for (std::uint32_t seed : {1u, 2u}) {
    SCOPED_TRACE(seed);
    // Byte 26 would end the data early; elsewhere in the file it stays.
    std::string bytes = randomBytes(10'000'000, seed);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (bytes[i] == '\x1a') bytes[i] = '\x1b';
    }
    if (seed == 2) bytes[9'000'000] = '\x1a';
    writeFileBytes(path("NODELIST.351"), bytes);
    fs::remove(path("report.txt"));
    const reference::ScanOutcome want = reference::scan(bytes);
    ASSERT_GT(want.nodeLines, 0);
    const ChildResult result = run("NODELIST.351", "", "report.txt");
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(afterBanner(result.output), prompts);
    expectTotals(report(), want);
  }
}

TEST_F(BigInput, AHistoryFileOfOneMegabyte) {
  fs::copy_file(fixturePath("e2e/march_1994.nodelist"), path("NODELIST.351"));
  const std::string current = "\"NODELIST.351\",41,22,0,5,4,1,40,35,30,2,1,0,3\r\n";

  // A record followed by a megabyte of anything: read up to its 13th count.
  std::string history = "\"NODELIST.344\",44,17,0,0,3,1,41,33,30,2,0,0,4\r\n";
  history += randomBytes(1'000'000, 3);
  writeFileBytes(path("lastnl.dat"), history);
  ChildResult result = run("NODELIST.351", "2", "report.txt");
  EXPECT_EQ(result.exitStatus, 0);
  std::vector<std::string> lines = report();
  ASSERT_EQ(lines.size(), 22u);
  EXPECT_EQ(lines[4],
            "  & BPS   | in NL  |    9600   % |   14400   % |  >14400   % | NODELIST.344");
  EXPECT_EQ(lines[5].substr(lines[5].size() - 7), "     -3");  // V32: 41 - 44
  EXPECT_EQ(readFileBytes(path("lastnl.dat")), current);

  // A megabyte of junk, blanks and line ends: whatever it reads as, the run goes on and the file
  // is replaced by the current record.
  for (const std::string& junk : {randomBytes(1'000'000, 4), std::string(1'000'000, ' '),
                                  std::string(1'000'000, '\n'), std::string(1'000'000, '"')}) {
    writeFileBytes(path("lastnl.dat"), junk);
    result = run("NODELIST.351", "2", "report.txt");
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(afterBanner(result.output), prompts);
    EXPECT_EQ(report().size(), 22u);
    EXPECT_EQ(readFileBytes(path("lastnl.dat")), current);
  }
}

TEST_F(BigInput, AnswersOf255Characters) {
  const std::string nodelistName = "N" + std::string(250, 'n') + ".351";
  const std::string zoneAnswer = "2" + std::string(254, ' ');
  const std::string reportName = std::string(251, 'r') + ".txt";
  ASSERT_EQ(nodelistName.size(), 255u);
  ASSERT_EQ(reportName.size(), 255u);
  fs::copy_file(fixturePath("e2e/march_1994.nodelist"), path(nodelistName));

  // Typed longer, the answers are cut at 255 characters.
  for (const std::string& tail : {std::string(), std::string(45, 'z')}) {
    SCOPED_TRACE(tail.size());
    const ChildResult result = run(nodelistName + tail, zoneAnswer + tail, reportName + tail);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(afterBanner(result.output), prompts);
    const std::vector<std::string> lines = report(reportName);
    ASSERT_EQ(lines.size(), 22u);
    EXPECT_EQ(lines[0].rfind(
                  "HS Protocol Comparison for " + nodelistName + " Zone " + zoneAnswer + " ", 0),
              0u);
    EXPECT_EQ(readFileBytes(path("lastnl.dat")),
              "\"" + nodelistName + "\",41,22,0,5,4,1,40,35,30,2,1,0,3\r\n");
  }
  // The second run read the 255-character name back.
  EXPECT_EQ(report(reportName)[4],
            "  & BPS   | in NL  |    9600   % |   14400   % |  >14400   % | " + nodelistName);
}

TEST_F(BigInput, NamesWithANulByteNameNoFile) {
  // Cut at the NUL byte, the names would be those of other files, which must stay as they were.
  fs::copy_file(fixturePath("e2e/march_1994.nodelist"), path("NODELIST.351"));
  writeFileBytes(path("NODELIST"), ",1,A,City,Sysop,1-1,9600,HST\r\n");
  writeFileBytes(path("rep"), "precious");
  const std::string history = "\"NODELIST.344\",44,17,0,0,3,1,41,33,30,2,0,0,4\r\n";
  writeFileBytes(path("lastnl.dat"), history);

  ChildResult result = run(std::string("NODELIST\0.351", 13), "2", "report.txt");
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(afterBanner(result.output), earlyFailureScreen);
  EXPECT_EQ(result.errors,
            "hscompare: cannot open nodelist 'NODELIST': the name holds a NUL byte\n");
  EXPECT_EQ(readFileBytes(path("lastnl.dat")), history);
  EXPECT_FALSE(fs::exists(path("report.txt")));

  result = run("NODELIST.351", "2", std::string("rep\0ort.txt", 11));
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(afterBanner(result.output), prompts + "\nError 51  at pgm-ctr: 501 ");
  EXPECT_EQ(result.errors, "hscompare: cannot create report 'rep': the name holds a NUL byte\n");
  EXPECT_EQ(readFileBytes(path("rep")), "precious");
  EXPECT_EQ(readFileBytes(path("lastnl.dat")), history);  // no report, so no new history
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir_.path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"NODELIST", "NODELIST.351", "lastnl.dat", "rep"}));
}

}  // namespace
}  // namespace hscompare::testing
