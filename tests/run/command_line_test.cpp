#include "run/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stats/history_file.h"

namespace hscompare {
namespace {

std::vector<std::string> withProgram(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "hscompare");
  return arguments;
}

TEST(CommandLine, NoArgumentsMeanTheDialog) {
  EXPECT_EQ(readCommandLine({"hscompare"}).action, CommandLineAction::dialog);
  EXPECT_EQ(readCommandLine({}).action, CommandLineAction::dialog);
}

struct RunCase {
  std::vector<std::string> arguments;
  std::string nodelist;
  std::string zoneText;
  int selectedZone;
  std::string report;
  bool keepsHistory;
  std::string history;
};

class CommandLineRuns : public ::testing::TestWithParam<RunCase> {};

TEST_P(CommandLineRuns, GiveTheAnswersAndTheHistory) {
  const RunCase& c = GetParam();
  const CommandLine line = readCommandLine(withProgram(c.arguments));
  ASSERT_EQ(line.action, CommandLineAction::run) << line.reason;
  EXPECT_EQ(line.reason, "");
  EXPECT_EQ(line.run.answers.nodelistName, c.nodelist);
  EXPECT_EQ(line.run.answers.zoneText, c.zoneText);
  EXPECT_EQ(line.run.answers.selectedZone, c.selectedZone);
  EXPECT_EQ(line.run.answers.reportName, c.report);
  EXPECT_EQ(line.run.keepsHistory, c.keepsHistory);
  EXPECT_EQ(line.run.historyName, c.history);
}

const std::string history(historyFileName);

INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineRuns,
    ::testing::Values(
        // The defaults: all zones, the report on standard output, ./lastnl.dat.
        RunCase{{"NODELIST.351"}, "NODELIST.351", "ALL", 0, "-", true, history},
        RunCase{{"-"}, "-", "ALL", 0, "-", true, history},
        // Short and long forms, values attached or in the next argument.
        RunCase{{"-z", "2", "-o", "r.txt", "NL"}, "NL", "2", 2, "r.txt", true, history},
        RunCase{{"-z2", "-or.txt", "NL"}, "NL", "2", 2, "r.txt", true, history},
        RunCase{{"--zone=2", "--output=r.txt", "NL"}, "NL", "2", 2, "r.txt", true, history},
        RunCase{{"--zone", "2", "--output", "r.txt", "NL"}, "NL", "2", 2, "r.txt", true, history},
        // Long options shortened while they stay unambiguous.
        RunCase{{"--zo=3", "--out", "r", "--hist=z3.dat", "NL"}, "NL", "3", 3, "r", true, "z3.dat"},
        // The nodelist anywhere; "--" ends the options, so a name may begin with "-".
        RunCase{{"NL", "-z", "2"}, "NL", "2", 2, "-", true, history},
        RunCase{{"-o", "r", "--", "-z"}, "-z", "ALL", 0, "r", true, history},
        // The zone as typed; the limits of the range.
        RunCase{{"-z", "02", "NL"}, "NL", "02", 2, "-", true, history},
        RunCase{{"-z", "1", "NL"}, "NL", "1", 1, "-", true, history},
        RunCase{{"-z", "32767", "NL"}, "NL", "32767", 32767, "-", true, history},
        RunCase{{"-z", "000032767", "NL"}, "NL", "000032767", 32767, "-", true, history},
        // The last of a repeated option counts; "-o -" is standard output.
        RunCase{
            {"-z", "1", "-z", "2", "-o", "a", "-o", "-", "NL"}, "NL", "2", 2, "-", true, history},
        // The history elsewhere, or none.
        RunCase{{"--history=zone2.dat", "NL"}, "NL", "ALL", 0, "-", true, "zone2.dat"},
        RunCase{{"--no-history", "NL"}, "NL", "ALL", 0, "-", false, ""},
        RunCase{{"--no-history", "--no-history", "NL"}, "NL", "ALL", 0, "-", false, ""}));

struct UsageCase {
  std::vector<std::string> arguments;
  std::string reason;
};

class CommandLineUsageErrors : public ::testing::TestWithParam<UsageCase> {};

TEST_P(CommandLineUsageErrors, GiveOneReasonOfOurOwn) {
  const UsageCase& c = GetParam();
  const CommandLine line = readCommandLine(withProgram(c.arguments));
  EXPECT_EQ(line.action, CommandLineAction::usageError);
  EXPECT_EQ(line.reason, c.reason);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineUsageErrors,
    ::testing::Values(UsageCase{{"-x", "NL"}, "unknown option '-x'"},
                      UsageCase{{"-zx"}, "zone 'x' is not a number from 1 to 32767"},
                      UsageCase{{"--frobnicate", "NL"}, "unknown option '--frobnicate'"},
                      UsageCase{{"--frob=1", "NL"}, "unknown option '--frob'"},
                      UsageCase{{"--h", "NL"}, "option '--h' is ambiguous (--history, --help)"},
                      UsageCase{{"--help=yes"}, "option '--help' takes no value"},
                      UsageCase{{"--no-history=1", "NL"}, "option '--no-history' takes no value"},
                      UsageCase{{"NL", "-z"}, "option '-z' needs a value"},
                      UsageCase{{"NL", "--zone"}, "option '--zone' needs a value"},
                      UsageCase{{"NL", "-o"}, "option '-o' needs a value"},
                      UsageCase{{"NL", "--history"}, "option '--history' needs a value"},
                      // A zone is digits only, from 1 to 32767: a typo in a script fails.
                      UsageCase{{"-z", "2x", "NL"}, "zone '2x' is not a number from 1 to 32767"},
                      UsageCase{{"-z", "+2", "NL"}, "zone '+2' is not a number from 1 to 32767"},
                      UsageCase{{"-z", "2.0", "NL"}, "zone '2.0' is not a number from 1 to 32767"},
                      UsageCase{{"-z", " 2", "NL"}, "zone ' 2' is not a number from 1 to 32767"},
                      UsageCase{{"-z", "-1", "NL"}, "zone '-1' is not a number from 1 to 32767"},
                      UsageCase{{"-z", "0", "NL"}, "zone '0' is not a number from 1 to 32767"},
                      UsageCase{{"-z", "32768", "NL"},
                                "zone '32768' is not a number from 1 to 32767"},
                      UsageCase{{"-z", "99999999999999999999", "NL"},
                                "zone '99999999999999999999' is not a number from 1 to 32767"},
                      UsageCase{{"-z", "", "NL"}, "zone '' is not a number from 1 to 32767"},
                      UsageCase{{"--zone=ALL", "NL"}, "zone 'ALL' is not a number from 1 to 32767"},
                      // The nodelist: exactly one, not empty.
                      UsageCase{{"-z", "2"}, "no NODELIST given"},
                      UsageCase{{"--"}, "no NODELIST given"},
                      UsageCase{{"A", "B", "C"}, "one NODELIST only; 'B' is one more"},
                      UsageCase{{""}, "the NODELIST name is empty"},
                      // Empty names and contradictions.
                      UsageCase{{"-o", "", "NL"}, "the report file name is empty"},
                      UsageCase{{"--history=", "NL"}, "the history file name is empty"},
                      UsageCase{{"--history=-", "NL"}, "the history must be a file, not '-'"},
                      UsageCase{{"--history=h.dat", "--no-history", "NL"},
                                "--history and --no-history exclude each other"}));

TEST(CommandLine, HelpAndVersionEndTheReadingWhereTheyStand) {
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {"--help"}, {"-h"}, {"--he"}, {"-h", "--bogus"}, {"NL", "-z", "2", "-h", "A", "B"}}) {
    EXPECT_EQ(readCommandLine(withProgram(arguments)).action, CommandLineAction::help);
  }
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{"--version"}, {"-V"}, {"--v"}, {"-V", "-h"}}) {
    EXPECT_EQ(readCommandLine(withProgram(arguments)).action, CommandLineAction::version);
  }
  EXPECT_EQ(readCommandLine(withProgram({"--bogus", "--help"})).action,
            CommandLineAction::usageError);
}

TEST(CommandLine, EachReadingStartsAfresh) {
  // The library keeps its place between calls; a reading after a stop in mid-group must not
  // continue there.
  EXPECT_EQ(readCommandLine(withProgram({"-hz2"})).action, CommandLineAction::help);
  const CommandLine line = readCommandLine(withProgram({"-z3", "NL"}));
  ASSERT_EQ(line.action, CommandLineAction::run) << line.reason;
  EXPECT_EQ(line.run.answers.zoneText, "3");
  EXPECT_EQ(readCommandLine(withProgram({"-Vx"})).action, CommandLineAction::version);
  EXPECT_EQ(readCommandLine(withProgram({"-x"})).reason, "unknown option '-x'");
}

TEST(CommandLine, TheTextsOfHelpAndVersion) {
  EXPECT_EQ(versionText(), "hscompare " HSCOMPARE_VERSION "\n");
  const std::string help = helpText();
  EXPECT_EQ(help.substr(0, help.find('\n')), "Usage: hscompare");
  EXPECT_EQ(help.back(), '\n');
  for (std::size_t start = 0; start < help.size();) {
    const std::size_t end = help.find('\n', start);
    EXPECT_LE(end - start, 79u) << help.substr(start, end - start);
    start = end + 1;
  }
}

}  // namespace
}  // namespace hscompare
