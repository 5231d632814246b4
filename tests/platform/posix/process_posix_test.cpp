// Starting programs and reading the environment on a POSIX system.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/platform.h"
#include "support/child_process.h"
#include "support/run_errors.h"
#include "support/test_support.h"

namespace hscompare {
namespace {

namespace fs = std::filesystem;
using testing::expectRunError;
using testing::readFileBytes;
using testing::ScopedTempDir;
using testing::writeFileBytes;

// A program that writes its arguments, one a line, into "argv.txt" beside itself and ends with a
// status other than 0.
constexpr const char* recorderScript =
    "#!/bin/sh\n"
    "out=\"$(dirname \"$0\")/argv.txt\"\n"
    "printf '%s\\n' \"$0\" > \"$out\"\n"
    "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$out\"; done\n"
    "exit 3\n";

class PosixCommandRunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    writeFileBytes(dir.path() / "recorder", recorderScript);
    ::chmod((dir.path() / "recorder").c_str(), 0755);
    writeFileBytes(dir.path() / "not-executable", recorderScript);
    ::chmod((dir.path() / "not-executable").c_str(), 0644);
    // Executable, but in no format the system can start: only exec itself tells.
    writeFileBytes(dir.path() / "no-program",
                   "\x7f"
                   "ELF, but not really\n");
    ::chmod((dir.path() / "no-program").c_str(), 0755);
    fs::create_directory(dir.path() / "sub");
  }
  ScopedTempDir dir;
  std::unique_ptr<CommandRunner> runner = makeSystemCommandRunner();
};

TEST_F(PosixCommandRunnerTest, RunsTheProgramWithItsArgumentsUntouchedAndWaits) {
  const std::string program = (dir.path() / "recorder").string();
  runner->runAndWait(program, {"/C", "dir ??????st.* /w", "", "$HOME \"q\""});
  // Written by the program before it ended with status 3, which is not looked at.
  EXPECT_EQ(readFileBytes(dir.path() / "argv.txt"),
            program + "\n/C\ndir ??????st.* /w\n\n$HOME \"q\"\n");
}

TEST_F(PosixCommandRunnerTest, AProgramThatCannotStartGivesTheErrorOfTheReason) {
  struct Case {
    const char* name;
    int errorNumber;
    bool toldByExec;  // only exec finds it out, and the child tells the parent
  };
  const Case cases[] = {
      {"missing", err::fileNotFound, false},
      {"nodir/program", err::pathNotFound, false},
      {"recorder/program", err::pathNotFound, false},  // a path through a regular file
      {"not-executable", err::pathFileAccess, false},
      {"sub", err::pathFileAccess, true},
      {"no-program", err::osOther, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.toldByExec && !testing::targetEmulator().empty()) {
      GTEST_SKIP() << "the rows from '" << c.name
                   << "' on: under qemu-user a vfork child is a copy of the process, whose "
                      "failed exec can't reach the parent's memory";
    }
    expectRunError(
        [&] {
          runner->runAndWait((dir.path() / c.name).string(), {"/C", "dir"});
        },
        c.errorNumber, Location::listingStart);
  }
}

// A name without a slash is looked up on PATH, as a shell does: not in the current directory.
TEST_F(PosixCommandRunnerTest, ABareNameIsLookedUpOnThePath) {
  const ScopedTempDir here(true);
  runner->runAndWait("sh", {"-c", "true"});  // found on PATH
  writeFileBytes(here.path() / "local-lister", "#!/bin/sh\n");
  fs::permissions(here.path() / "local-lister", fs::perms::owner_all);
  expectRunError([&] { runner->runAndWait("local-lister", {}); }, err::fileNotFound,
                 Location::listingStart);
}

TEST_F(PosixCommandRunnerTest, EnvironmentVariablesAreMatchedExactlyAndKeptRaw) {
  const std::string name = "HSCOMPARE_TEST_VARIABLE_" + std::to_string(::getpid());
  ::setenv(name.c_str(), "  /bin/sh ", 1);
  EXPECT_EQ(runner->environmentVariable(name), "  /bin/sh ");
  std::string lower = name;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(runner->environmentVariable(lower), std::nullopt);
  ::setenv(name.c_str(), "", 1);
  EXPECT_EQ(runner->environmentVariable(name), "");
  ::unsetenv(name.c_str());
  EXPECT_EQ(runner->environmentVariable(name), std::nullopt);
  EXPECT_EQ(runner->environmentVariable(""), std::nullopt);
}

// The date is the local one: in zones 26 hours apart it differs by one or two days.
TEST(PosixClock, TodayIsTheDateOfTheLocalTimeZone) {
  const char* previous = std::getenv("TZ");
  const std::optional<std::string> saved =
      previous ? std::optional<std::string>(previous) : std::nullopt;
  auto clock = makeSystemClock();
  auto dayNumber = [](LocalDate d) {
    using namespace std::chrono;
    return sys_days(year(d.year) / month(static_cast<unsigned>(d.month)) /
                    day(static_cast<unsigned>(d.day)))
        .time_since_epoch()
        .count();
  };
  ::setenv("TZ", "UTC+12", 1);
  ::tzset();
  const LocalDate west = clock->today();
  ::setenv("TZ", "UTC-14", 1);
  ::tzset();
  const LocalDate east = clock->today();
  if (saved) {
    ::setenv("TZ", saved->c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
  for (const LocalDate& d : {west, east}) {
    EXPECT_GE(d.year, 2000);
    EXPECT_TRUE(d.month >= 1 && d.month <= 12) << d.month;
    EXPECT_TRUE(d.day >= 1 && d.day <= 31) << d.day;
  }
  const auto apart = dayNumber(east) - dayNumber(west);
  EXPECT_TRUE(apart == 1 || apart == 2) << apart;
}

}  // namespace
}  // namespace hscompare
