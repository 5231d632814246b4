// The README's examples for scripts and cron, as they stand in it, run by the shell on the real
// program: pasted into a shell, they make the report of the newest nodelist and say nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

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
        fs::path(binary_).parent_path().string() + ":" + (path != nullptr ? path : "/usr/bin:/bin");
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

  std::string binary_;
  std::string readme_;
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

TEST_F(ReadmeExample, TheCrontabLineWorksAndMailsOnlyAFailure) {
  const std::vector<std::string> lines = blockAfter(readme_, readme_.find("\n### From cron\n"));
  ASSERT_EQ(lines.size(), 1u);
  const std::string command = cronCommand(lines[0]);
  ASSERT_EQ(command.find('%'), std::string::npos) << "cron would cut the line at a %";
  ASSERT_NE(command.find(spoolDirectory), std::string::npos) << command;

  const ChildResult result = shell(replaced(command, spoolDirectory, dir_.path().string()));
  EXPECT_EQ(result.exitStatus, 0) << result.errors;
  EXPECT_EQ(result.output + result.errors, "");  // cron mails nothing
  expectZone2ReportOfTheNewestList();

  // Without a nodelist the job fails, and what cron mails says why.
  fs::remove(dir_.path() / "NODELIST.344");
  fs::remove(dir_.path() / "NODELIST.351");
  const ChildResult failed = shell(replaced(command, spoolDirectory, dir_.path().string()));
  EXPECT_NE(failed.exitStatus, 0);
  EXPECT_NE(failed.errors.find("hscompare: "), std::string::npos) << failed.errors;
}

}  // namespace
}  // namespace hscompare::testing
