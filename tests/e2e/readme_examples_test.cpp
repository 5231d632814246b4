// The README's examples for scripts and cron, as they stand in it, run by the shell on the real
// program: pasted into a shell, they make the report of the newest nodelist and say nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/test_support.h"

namespace hscompare::testing {
namespace {

namespace fs = std::filesystem;

const std::string spoolDirectory = "/var/spool/fido/nodelist";

// The lines of the first fenced block of the README after position `from`, without the fences.
std::vector<std::string> blockAfter(const std::string& readme, std::size_t from) {
  std::vector<std::string> lines;
  if (from == std::string::npos) return lines;
  std::size_t at = readme.find("\n```", from);
  if (at == std::string::npos) return lines;
  at = readme.find('\n', at + 1) + 1;
  for (std::size_t end; readme.compare(at, 3, "```") != 0; at = end + 1) {
    end = readme.find('\n', at);
    if (end == std::string::npos) return {};
    lines.push_back(readme.substr(at, end - at));
  }
  return lines;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
  return text;
}

// A crontab line without its five time fields: the command cron hands to the shell.
std::string cronCommand(const std::string& line) {
  std::size_t at = 0;
  for (int field = 0; field < 5; ++field) {
    at = line.find_first_not_of(' ', at);
    at = line.find(' ', at);
  }
  return line.substr(line.find_first_not_of(' ', at));
}

class ReadmeExample : public ::testing::Test {
 protected:
  void SetUp() override {
    binary_ = programUnderTest();
    if (binary_.empty()) GTEST_SKIP() << "the hscompare program is not built";
    readme_ = readFileBytes(fs::path(HSCOMPARE_SOURCE_DIR) / "README.md");
    // Last week's list and this week's, the newer one written last.
    const std::string nodelist = readFileBytes(fixturePath("e2e/march_1994.nodelist"));
    writeFileBytes(dir_.path() / "NODELIST.344", nodelist);
    writeFileBytes(dir_.path() / "NODELIST.351", nodelist);
    const std::string older = (dir_.path() / "NODELIST.344").string();
    utimbuf times{};
    times.actime = times.modtime = 1000000000;
    ASSERT_EQ(::utime(older.c_str(), &times), 0);
  }

  // Runs shell commands with the program first on PATH and COMSPEC unset, as cron would.
  [[nodiscard]] ChildResult shell(const std::string& commands) const {
    ChildLaunch launch;
    launch.program = "/bin/sh";
    launch.arguments = {"-c", commands};
    launch.workingDirectory = dir_.path();
    const char* path = std::getenv("PATH");
    launch.environment["PATH"] =
        programDirectory() + ":" + (path != nullptr ? path : "/usr/bin:/bin");
    launch.environment["COMSPEC"] = std::nullopt;
    return runChild(launch);
  }

  // The zone 2 report of the newest list and its own history, and nothing else.
  void expectZone2ReportOfTheNewestList() const {
    const std::vector<std::string> report = crlfLines(readFileBytes(dir_.path() / "zone2.txt"));
    ASSERT_EQ(report.size(), 22u);
    EXPECT_EQ(report[0].substr(0, 47), "HS Protocol Comparison for NODELIST.351 Zone 2 ");
    EXPECT_EQ(readFileBytes(dir_.path() / "zone2.dat").substr(0, 15), "\"NODELIST.351\",");
    EXPECT_FALSE(fs::exists(dir_.path() / "lastnl.dat"));
  }

  // The directory the shell finds the program in: the build's, or, for a cross build, one whose
  // hscompare starts the build's program behind its emulator (the shell can't start it itself).
  [[nodiscard]] std::string programDirectory() const {
    const std::vector<std::string> emulator = targetEmulator();
    if (emulator.empty()) return fs::path(binary_).parent_path().string();
    std::string words;
    for (const std::string& word : emulator) words += "'" + word + "' ";
    writeScript(bin_.path() / "hscompare", "exec " + words + "'" + binary_ + "' \"$@\"\n");
    return bin_.path().string();
  }

  std::string binary_;
  std::string readme_;
  ScopedTempDir bin_;
  ScopedTempDir dir_;
};

TEST_F(ReadmeExample, TheScriptOfScriptedUseWorks) {
  // The block that follows the advice on one history per kind of run.
  const std::vector<std::string> lines =
      blockAfter(readme_, readme_.find("One history file serves one kind of run"));
  ASSERT_FALSE(lines.empty());
  std::string script;
  for (const std::string& line : lines) script += line + "\n";
  ASSERT_NE(script.find(spoolDirectory), std::string::npos) << script;

  const ChildResult result = shell(replaced(script, spoolDirectory, dir_.path().string()));
  EXPECT_EQ(result.exitStatus, 0) << result.errors;
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(result.errors, "");
  expectZone2ReportOfTheNewestList();
}

// The week's list in the spool directory, under a header of its date.
std::string weeklyList(const std::string& headerDate) {
  return ";A FidoNet Nodelist for Friday, " + headerDate + " -- Day number 350 : 12345\r\n" +
         readFileBytes(fixturePath("e2e/march_1994.nodelist"));
}

// The crontab line on the spool directory as the weeks go by: this week's plain list, then next
// week's still in its ZIP; the newest by the date in its header, not by the file's time.
TEST_F(ReadmeExample, TheCrontabLineWorksOnTheWeeksListAsItArrives) {
  const std::vector<std::string> lines = blockAfter(readme_, readme_.find("\n### From cron\n"));
  ASSERT_EQ(lines.size(), 1u);
  const std::string command = cronCommand(lines[0]);
  ASSERT_EQ(command.find('%'), std::string::npos) << "cron would cut the line at a %";
  const std::string spoolRoot = "/var/spool/fido";
  ASSERT_NE(command.find(spoolRoot), std::string::npos) << command;
  const std::string job = replaced(command, spoolRoot, dir_.path().string());

  const fs::path spool = dir_.path() / "nodelist";
  fs::create_directory(spool);
  writeFileBytes(spool / "NODELIST.351", weeklyList("December 16, 1994"));
  writeFileBytes(spool / "NODELIST.344", weeklyList("December 9, 1994"));  // written last
  writeFileBytes(spool / "NODEDIFF.358",
                 ";A FidoNet Nodelist for Friday, December 23, 1994 -- "
                 "Day number 357 : 1\r\nD3\r\nA1\r\n");
  writeFileBytes(spool / "README", "weekly lists\r\n");
  const ChildResult result = shell(job);
  EXPECT_EQ(result.exitStatus, 0) << result.errors;
  EXPECT_EQ(result.output + result.errors, "");  // cron mails nothing
  const std::vector<std::string> report = crlfLines(readFileBytes(dir_.path() / "zone2.txt"));
  ASSERT_EQ(report.size(), 22u);
  EXPECT_TRUE(report[0].starts_with("HS Protocol Comparison for nodelist/NODELIST.351 Zone 2 "))
      << report[0];
  EXPECT_TRUE(readFileBytes(dir_.path() / "zone2.dat").starts_with("\"nodelist/NODELIST.351\","));
  EXPECT_FALSE(fs::exists(dir_.path() / "lastnl.dat"));

  if (HSCOMPARE_ARCHIVES_BUILT) {
    writeFileBytes(dir_.path() / "week.txt", weeklyList("December 23, 1994"));
    const ChildResult zipped = shell(
        "python3 -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1], \"w\", "
        "zipfile.ZIP_DEFLATED); z.write(sys.argv[2], \"NODELIST.358\"); z.close()' "
        "nodelist/NODELIST.Z58 week.txt");
    if (zipped.exitStatus != 0) GTEST_SKIP() << "python3 could not make a ZIP: " << zipped.errors;
    const ChildResult next = shell(job);
    EXPECT_EQ(next.exitStatus, 0) << next.errors;
    EXPECT_EQ(next.output + next.errors, "");
    EXPECT_TRUE(readFileBytes(dir_.path() / "zone2.txt")
                    .starts_with("HS Protocol Comparison for nodelist/NODELIST.Z58 Zone 2 "));
    EXPECT_TRUE(readFileBytes(dir_.path() / "zone2.dat").starts_with("\"nodelist/NODELIST.Z58\","));
  } else {
    std::printf("built without archives: the week's ZIP is not tried\n");
  }

  // Without a nodelist the job fails, and what cron mails says why.
  for (const auto& entry : fs::directory_iterator(spool)) fs::remove(entry.path());
  const ChildResult failed = shell(job);
  EXPECT_EQ(failed.exitStatus, 1);
  EXPECT_EQ(failed.errors,
            "hscompare: the directory 'nodelist' holds no nodelist: none of its files begins with "
            "a nodelist's header line, nor does the nodelist in any of its archives\n");
}

}  // namespace
}  // namespace hscompare::testing
