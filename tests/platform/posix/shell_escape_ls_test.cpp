// Names with control bytes in reason lines are quoted as GNU ls --quoting-style=shell-escape
// quotes them: compared here with the ls of this system, and with what bash makes of the quoting.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "common/reason_text.h"
#include "support/child_process.h"
#include "support/test_support.h"

namespace hscompare {
namespace {

namespace fs = std::filesystem;
using testing::ChildLaunch;
using testing::ChildResult;
using testing::findProgram;
using testing::runChild;

class ShellEscapeLs : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::optional<fs::path> found = findProgram("ls");
    const std::optional<fs::path> shell = findProgram("bash");
    if (!found || !shell) GTEST_SKIP() << "ls or bash is not installed";
    ls_ = found->string();
    bash_ = shell->string();
    const ChildResult version = run(ls_, {"--quoting-style=shell-escape", "-d", "."}, "C");
    if (version.exitStatus != 0 || version.output != ".\n") {
      GTEST_SKIP() << "this ls has no --quoting-style=shell-escape (not GNU ls)";
    }
  }

  ChildResult run(const std::string& program, std::vector<std::string> arguments,
                  const std::string& locale) const {
    ChildLaunch launch;
    launch.program = program;
    launch.arguments = std::move(arguments);
    launch.workingDirectory = dir_.path();
    launch.environment["LC_ALL"] = locale;
    return runChild(launch);
  }

  // How ls shows the name of a file it lists, without its line end.
  std::string lsShows(const std::string& name, const std::string& locale) const {
    std::ofstream(dir_.path() / name).close();
    const ChildResult listed = run(ls_, {"--quoting-style=shell-escape", "-d", "--", name}, locale);
    fs::remove(dir_.path() / name);
    EXPECT_EQ(listed.exitStatus, 0) << listed.errors;
    std::string shown = listed.output;
    if (!shown.empty() && shown.back() == '\n') shown.pop_back();
    return shown;
  }

  // The text that bash makes of a quoted word.
  std::string bashReads(const std::string& quoted) const {
    return run(bash_, {"-c", "printf %s " + quoted}, "C").output;
  }

  std::string ls_;
  std::string bash_;
  testing::ScopedTempDir dir_;
};

// Every control byte alone, at the start, the end and between other bytes, in runs, next to
// apostrophes, backslashes, blanks, digits and the shell's special characters.
std::vector<std::string> namesWithControlBytes() {
  std::vector<std::string> names;
  for (int c = 1; c < 0x20; ++c) names.push_back("a" + std::string(1, static_cast<char>(c)) + "b");
  names.emplace_back(
      "a\x7f"
      "b");
  const std::vector<std::string> more = {
      "x\x1b[31m",
      "\x1b]0;title\x07",
      "NODELIST\n.351",
      "a\nhscompare: forged",
      "\x01x",
      "x\x01",
      "\x1b",
      "\x01\x02\x03",
      "a\x01\x02z",
      "x\x1f"
      "9",
      "\x01"
      "9",
      "a b\x1b",
      "a\\b\x02",
      "$HOME\x01",
      "\"q\"\x01",
      "*?[]\x01",
      "~\x01",
      "-\x01",
      "a\x01'b",
      "a\x01b'c",
      "\x01'",
      "'\x01'",
      "'\x01",
      "a'\x01b'",
      "it's\x01",
      "a'b\x01",
      "\x01'\x01",
      "a''\x01",
      "\r\n",
      "a\tb\tc",
  };
  names.insert(names.end(), more.begin(), more.end());
  return names;
}

// coreutils up to 9.1 (Debian 12) carry the $'...' of a name's last control byte over into the
// second pass they make over a name with an apostrophe: where the name neither starts with the
// apostrophe nor ends in a plain byte, the first plain byte gets a needless '' before it, or the
// first control byte loses its $' (and with it the meaning of its escape). Later versions quote
// such a name as we do.
bool quotedWithTheLeftoverEscape(const std::string& name) {
  return name.find('\'') != std::string::npos && name.front() != '\'' &&
         holdsControlBytes(name.substr(name.size() - 1));
}

TEST_F(ShellEscapeLs, NamesWithControlBytesAreQuotedAsLsQuotesThemInEveryLocale) {
  int compared = 0;
  int expected = 0;
  for (const std::string& name : namesWithControlBytes()) {
    const std::string ours = quotedName(name);
    // Pasted into a shell, the quoting gives the name back.
    EXPECT_EQ(bashReads(ours), name) << ours;
    for (const std::string locale : {"C", "C.UTF-8"}) {
      const std::string shown = lsShows(name, locale);
      if (!quotedWithTheLeftoverEscape(name)) ++expected;
      if (shown != ours && quotedWithTheLeftoverEscape(name)) {
        std::cout << "this ls shows " << shown << " where the name is quoted " << ours << "\n";
        continue;
      }
      EXPECT_EQ(ours, shown) << "LC_ALL=" << locale;
      ++compared;
    }
  }
  // At least every name that no ls version quotes otherwise was compared, in both locales.
  EXPECT_GE(compared, expected);
  EXPECT_GE(expected, 2 * 50);
}

// Bytes from 0x80 on stay as they are, as a UTF-8 locale's ls shows a UTF-8 name; a C locale's ls
// would show them in octal: the reason line does not depend on the locale.
TEST_F(ShellEscapeLs, BytesOfAUtf8NameStayAsAUtf8LocalesLsShowsThem) {
  if (lsShows("caf\xc3\xa9", "C.UTF-8") != "caf\xc3\xa9") {
    GTEST_SKIP() << "no C.UTF-8 locale here";
  }
  for (const std::string name : {"caf\xc3\xa9\x1b", "\x1b\xc3\xa9t\xc3\xa9", "\xe2\x82\xac\n"}) {
    EXPECT_EQ(quotedName(name), lsShows(name, "C.UTF-8"));
  }
}

}  // namespace
}  // namespace hscompare
