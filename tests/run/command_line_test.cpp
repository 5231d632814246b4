/*
 * Checks how readCommandLine turns an argument list into an action with its settings or a reason,
 * and holds the help and version texts to the manual page and LICENSE. Two tables carry the bulk
 * of the cases: argument lists that make a run, with each resulting setting, and lists that are
 * refused, with the exact reason. Single tests cover the trend, the table row, the options that
 * stop the reading, and repeated readings in one process. For the texts, roffText strips the
 * page's markup, and manualEntries and helpEntries bring page and help to the same tag and text
 * pairs, so that plain equality compares them.
 */
#include "run/command_line.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "run/command_line_options.h"
#include "stats/history_file.h"
#include "support/test_support.h"

namespace hscompare {
namespace {

// The reader expects the program's name in the first place, as in argv. The list is taken by
// value, so the insertion leaves the rows of the case tables as they are.
std::vector<std::string> withProgram(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "hscompare");
  return arguments;
}

TEST(CommandLine, NoArgumentsMeanTheDialog) {
  EXPECT_EQ(readCommandLine({"hscompare"}).action, CommandLineAction::dialog);
  // A list without even a program name must be accepted as well, and means the same.
  EXPECT_EQ(readCommandLine({}).action, CommandLineAction::dialog);
}

// One accepted argument list and the settings it must give.
struct RunCase {
  std::vector<std::string> arguments;
  std::string nodelist;
  // The zone's text is kept apart from its number because leading zeros survive in it: "000032767"
  // selects 32767 but is still shown with its zeros.
  std::string zoneText;
  // 0 stands for all zones. The value is free for this, since a typed zone 0 is refused.
  int selectedZone;
  std::string report;
  bool keepsHistory;
  // Empty when no history is kept.
  std::string history;
};

class CommandLineRuns : public ::testing::TestWithParam<RunCase> {};

TEST_P(CommandLineRuns, GiveTheAnswersAndTheHistory) {
  const RunCase& c = GetParam();
  const CommandLine line = readCommandLine(withProgram(c.arguments));
  // The checks below read line.run, which means something for a run only, so another action ends
  // the test here and shows the reason it was given.
  ASSERT_EQ(line.action, CommandLineAction::run) << line.reason;
  EXPECT_EQ(line.reason, "");
  EXPECT_EQ(line.run.answers.nodelistName, c.nodelist);
  EXPECT_EQ(line.run.answers.zone.text(), c.zoneText);
  EXPECT_EQ(line.run.answers.zone.number(), c.selectedZone);
  // Holds in both directions: a row with 0 must select all zones, and a row with any other number
  // must not.
  EXPECT_EQ(line.run.answers.zone.all(), c.selectedZone == 0);
  EXPECT_EQ(line.run.answers.reportName, c.report);
  EXPECT_EQ(line.run.keepsHistory, c.keepsHistory);
  EXPECT_EQ(line.run.historyName, c.history);
}

// The name a row expects when its arguments hold neither --history nor --no-history.
const std::string history(historyFileName);

// Each row gives the arguments, then the nodelist, zone text, zone number, report, whether a
// history is kept, and its name. In the row with "--", the "-z" after it is the nodelist's name
// and no longer an option, so the zone stays "ALL". GoogleTest numbers the rows from 0 in the test
// names, so a row put in the middle renames those after it.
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

// One refused argument list. The reason is the bare message, without the program's name before it
// or a newline after it.
struct UsageCase {
  std::vector<std::string> arguments;
  std::string reason;
};

class CommandLineUsageErrors : public ::testing::TestWithParam<UsageCase> {};

// Both checks are EXPECT, so a list that is wrongly accepted also shows the reason it lacks. The
// wording is compared whole: a changed message has to be changed in the table too.
TEST_P(CommandLineUsageErrors, GiveOneReasonOfOurOwn) {
  const UsageCase& c = GetParam();
  const CommandLine line = readCommandLine(withProgram(c.arguments));
  EXPECT_EQ(line.action, CommandLineAction::usageError);
  EXPECT_EQ(line.reason, c.reason);
}

// Where a list has more than one thing wrong, the row also fixes which is told: "-zx" alone has a
// bad zone and no nodelist, and the zone is named; of "A", "B", "C" the first surplus name, 'B',
// is named. In "-z", "-1" the second argument is taken as the value of -z although it looks like
// an option. A contradiction is told with the long name, so "-j" is answered with "--jobs".
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineUsageErrors,
    ::testing::Values(
        UsageCase{{"-x", "NL"}, "unknown option '-x'"},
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
        UsageCase{{"-z", "32768", "NL"}, "zone '32768' is not a number from 1 to 32767"},
        UsageCase{{"-z", "99999999999999999999", "NL"},
                  "zone '99999999999999999999' is not a number from 1 to 32767"},
        UsageCase{{"-z", "", "NL"}, "zone '' is not a number from 1 to 32767"},
        UsageCase{{"--zone=ALL", "NL"}, "zone 'ALL' is not a number from 1 to 32767"},
        // The nodelist: exactly one, not empty.
        UsageCase{{"-z", "2"}, "no NODELIST given"}, UsageCase{{"--"}, "no NODELIST given"},
        UsageCase{{"A", "B", "C"}, "one NODELIST only; 'B' is one more"},
        UsageCase{{""}, "the NODELIST name is empty"},
        // Empty names and contradictions.
        UsageCase{{"-o", "", "NL"}, "the report file name is empty"},
        UsageCase{{"--history=", "NL"}, "the history file name is empty"},
        UsageCase{{"--history=-", "NL"}, "the history must be a file, not '-'"},
        UsageCase{{"--history=h.dat", "--no-history", "NL"},
                  "--history and --no-history exclude each other"},
        // The trend's options go with it; a trend keeps no history.
        UsageCase{{"--chart=c.svg", "NL"}, "--chart goes with --trend only"},
        UsageCase{{"-j", "4", "NL"}, "--jobs goes with --trend only"},
        UsageCase{{"--count=IBN", "NL"}, "--count goes with --trend or --format only"},
        UsageCase{{"--format=csv", "--history=h.dat", "NL"},
                  "--history does not go with --format, which keeps no history"},
        UsageCase{{"--trend", "--history=h.dat", "lists"},
                  "--history does not go with --trend, which keeps no history"},
        UsageCase{{"--no-history", "--trend", "lists"},
                  "--no-history does not go with --trend, which keeps no history"},
        UsageCase{{"--trend"}, "no PATH given"}, UsageCase{{"--trend", "a", ""}, "a PATH is empty"},
        UsageCase{{"--trend", "--chart=", "a"}, "the chart file name is empty"},
        // The values of the trend's options.
        UsageCase{{"--trend", "-j", "0", "a"}, "jobs '0' is not a number from 1 to 256"},
        UsageCase{{"--trend", "--jobs=257", "a"}, "jobs '257' is not a number from 1 to 256"},
        UsageCase{{"--trend", "-j4x", "a"}, "jobs '4x' is not a number from 1 to 256"},
        UsageCase{{"--trend", "--format=xml", "a"}, "format 'xml' is not csv, json or text"},
        UsageCase{{"--format=CSV", "a"}, "format 'CSV' is not csv, json or text"},
        UsageCase{{"--trend", "--count=", "a"}, "--count has an empty FLAG in ''"},
        UsageCase{{"--trend", "--count=IBN,,INA", "a"}, "--count has an empty FLAG in 'IBN,,INA'"},
        UsageCase{{"--trend", "--count=IBN,", "a"}, "--count has an empty FLAG in 'IBN,'"},
        UsageCase{{"--trend", "--count=IBN:24554", "a"}, "--count: FLAG 'IBN:24554' holds a ':'"}));

// The paths stand between and after options here, and must come out together in the order they
// were given, with no option or value among them.
TEST(CommandLine, ATrendTakesItsPathsAndOptions) {
  const CommandLine line = readCommandLine(
      withProgram({"--trend", "-z", "2", "-o", "t.csv", "--format=json", "--count=IBN,V34", "lists",
                   "--chart=c.svg", "-j", "15", "yearly.zip"}));
  ASSERT_EQ(line.action, CommandLineAction::trend) << line.reason;
  EXPECT_EQ(line.trend.paths, (std::vector<std::string>{"lists", "yearly.zip"}));
  EXPECT_EQ(line.trend.zone.text(), "2");
  EXPECT_EQ(line.trend.zone.number(), 2);
  EXPECT_EQ(line.trend.outputName, "t.csv");
  EXPECT_EQ(line.trend.format, TableFormat::json);
  EXPECT_EQ(line.trend.countedFlags, (std::vector<std::string>{"IBN", "V34"}));
  EXPECT_EQ(line.trend.chartName, "c.svg");
  EXPECT_EQ(line.trend.jobs, 15u);

  // With nothing but a path, each setting falls back to its default.
  const CommandLine defaults = readCommandLine(withProgram({"--trend", "a"}));
  ASSERT_EQ(defaults.action, CommandLineAction::trend) << defaults.reason;
  EXPECT_EQ(defaults.trend.outputName, "-");
  EXPECT_EQ(defaults.trend.format, TableFormat::csv);
  EXPECT_TRUE(defaults.trend.zone.all());
  EXPECT_TRUE(defaults.trend.countedFlags.empty());
  EXPECT_EQ(defaults.trend.chartName, "");
  // 0 can mean that no number was given because "-j 0" is refused; the accepted range is 1 to 256.
  EXPECT_EQ(defaults.trend.jobs, 0u);  // one per core
}

// --format alone switches the history off, without --no-history on the line.
TEST(CommandLine, AFormatGivesTheListsRowAndKeepsNoHistory) {
  const CommandLine line =
      readCommandLine(withProgram({"--format=text", "--count=IBN", "-o", "row.txt", "NL"}));
  ASSERT_EQ(line.action, CommandLineAction::run) << line.reason;
  // An ASSERT, because the next check dereferences the optional.
  ASSERT_TRUE(line.run.format.has_value());
  EXPECT_EQ(*line.run.format, TableFormat::text);
  EXPECT_EQ(line.run.countedFlags, (std::vector<std::string>{"IBN"}));
  EXPECT_FALSE(line.run.keepsHistory);
  EXPECT_EQ(line.run.answers.reportName, "row.txt");
  // An empty optional is what tells a plain run, which writes the report, from one that was asked
  // for a format.
  EXPECT_FALSE(readCommandLine(withProgram({"NL"})).run.format.has_value());
}

// Arguments are judged from left to right, and the first help or version option ends the reading.
// What follows is not looked at: "-h", "--bogus" is still help, and so is the list with the three
// names NL, A and B, which would otherwise be refused. "--he" is long enough to be help, while
// "--h" could also be --history.
TEST(CommandLine, HelpAndVersionEndTheReadingWhereTheyStand) {
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {"--help"}, {"-h"}, {"--he"}, {"-h", "--bogus"}, {"NL", "-z", "2", "-h", "A", "B"}}) {
    EXPECT_EQ(readCommandLine(withProgram(arguments)).action, CommandLineAction::help);
  }
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{"--version"}, {"-V"}, {"--v"}, {"-V", "-h"}}) {
    EXPECT_EQ(readCommandLine(withProgram(arguments)).action, CommandLineAction::version);
  }
  // The other way round the error comes first, so the later --help does not rescue the line.
  EXPECT_EQ(readCommandLine(withProgram({"--bogus", "--help"})).action,
            CommandLineAction::usageError);
}

// The order of the readings matters: each one that stops inside a group of short options is
// followed by one that must start at its own first argument. "-hz2" stops at h with "z2" unread,
// and the next reading must give zone 3, not 2.
TEST(CommandLine, EachReadingStartsAfresh) {
  // The library keeps its place between calls; a reading after a stop in mid-group must not
  // continue there.
  EXPECT_EQ(readCommandLine(withProgram({"-hz2"})).action, CommandLineAction::help);
  const CommandLine line = readCommandLine(withProgram({"-z3", "NL"}));
  ASSERT_EQ(line.action, CommandLineAction::run) << line.reason;
  EXPECT_EQ(line.run.answers.zone.text(), "3");
  EXPECT_EQ(readCommandLine(withProgram({"-Vx"})).action, CommandLineAction::version);
  EXPECT_EQ(readCommandLine(withProgram({"-x"})).reason, "unknown option '-x'");
}

// --version gives the lines of the GNU coding standards: the name and version, the copyright of
// LICENSE (its "(c)" written "(C)"), the licence LICENSE names, and that there is no warranty.
TEST(CommandLine, TheVersionIsTheGnuLinesWithTheCopyrightOfTheLicence) {
  const std::string licence =
      testing::readFileBytes(std::filesystem::path(HSCOMPARE_SOURCE_DIR) / "LICENSE");
  // The version text names the MIT licence, so the file has to be that licence for the comparison
  // to mean anything.
  ASSERT_EQ(licence.substr(0, licence.find('\n')), "MIT License");
  // The leading newline ties the match to the start of a line.
  const std::string copyright = "\nCopyright (c) ";
  const std::size_t at = licence.find(copyright);
  // Must stop the test on a miss, since the position is used in the sums below.
  ASSERT_NE(at, std::string::npos);
  const std::size_t from = at + copyright.size();
  // The rest of that line: the year and the holder, without the newline.
  const std::string yearAndHolder = licence.substr(from, licence.find('\n', from) - from);
  EXPECT_NE(yearAndHolder.find("The hscompare authors"), std::string::npos) << yearAndHolder;
  // The adjacent literals are joined before the first +, so HSCOMPARE_VERSION has to be a macro
  // that expands to a string literal.
  EXPECT_EQ(versionText(),
            "hscompare " HSCOMPARE_VERSION
            "\n"
            "Copyright (C) " +
                yearAndHolder + "\n" +
                "License MIT: <https://opensource.org/licenses/MIT>.\n"
                "This is free software: you are free to change and redistribute it.\n"
                "There is NO WARRANTY, to the extent permitted by law.\n");
}

// Keeps both texts within 79 columns, the newline not counted.
TEST(CommandLine, TheTextsOfHelpAndVersion) {
  const std::string help = helpText();
  EXPECT_EQ(help.substr(0, help.find('\n')), "Usage: hscompare");
  EXPECT_EQ(help.back(), '\n');
  for (const std::string& text : {help, versionText()}) {
    // Relies on each text ending with a newline: the last find then succeeds, and start lands on
    // size() to end the loop.
    for (std::size_t start = 0; start < text.size();) {
      const std::size_t end = text.find('\n', start);
      EXPECT_LE(end - start, 79u) << text.substr(start, end - start);
      start = end + 1;
    }
  }
}

// The manual page's text without its fonts and escapes; a macro line gives its arguments, with
// the blanks between them for .B and .I and none for the alternating ones (.BR, .IR).
std::string roffText(std::string line) {
  // Stays empty for a line of plain text, which switches off the handling of quotes and blanks
  // below.
  std::string macro;
  if (!line.empty() && line.front() == '.') {
    const std::size_t cut = line.find(' ');
    // The name runs from after the dot to the first blank: ".BR x" has its blank at 3, so two
    // characters are taken. A macro without arguments leaves an empty line and so gives no text.
    macro = line.substr(1, cut == std::string::npos ? std::string::npos : cut - 1);
    line = cut == std::string::npos ? "" : line.substr(cut + 1);
  }
  const bool alternating = macro.size() == 2;
  std::string text;
  bool inQuotes = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    // A backslash at the very end of the line has nothing to escape and is copied as it is.
    if (c == '\\' && i + 1 < line.size()) {
      const char next = line[i + 1];
      if (next == 'f') {
        // Passes the f and a font name of one letter; the loop's own step passes the rest.
        i += 2;  // a font change
      } else if (next == '(' && line.compare(i + 2, 2, "aq") == 0) {
        // The page's escape for a straight apostrophe, four characters long, becomes the plain one
        // used in the help.
        text += '\'';
        i += 3;
      } else if (next == '&') {
        // A mark of no width, which prints nothing.
        i += 1;
      } else {
        text += next;  // \- and the like
        i += 1;
      }
    } else if (!macro.empty() && c == '"') {
      // Quotes group the words of a macro's argument and are not printed. In a line of plain text
      // they are ordinary characters and are kept.
      inQuotes = !inQuotes;
    } else if (!macro.empty() && c == ' ' && !inQuotes && alternating) {
      // the next argument follows without a blank
    } else {
      text += c;
    }
  }
  return text;
}

// The tagged paragraphs of a section of the manual page: the tag, and the text up to the next
// macro line, its lines joined by blanks.
std::vector<std::pair<std::string, std::string>> manualEntries(const std::string& page,
                                                               const std::string& section) {
  std::vector<std::string> lines;
  // The newline after the name demands the whole heading. If the section is absent, start is npos,
  // the loop does not run and the result is empty.
  for (std::size_t start = page.find(".SH " + section + "\n"); start < page.size();) {
    const std::size_t end = page.find('\n', start);
    lines.push_back(page.substr(start, end - start));
    start = end + 1;
    // Tested after the step to the next line, because the section's own heading begins with .SH
    // too.
    if (start < page.size() && page.compare(start, 4, ".SH ") == 0) break;
  }
  std::vector<std::pair<std::string, std::string>> entries;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i] != ".TP") continue;
    // The line after .TP is the tag, whether it is a macro line or plain text.
    std::string tag = roffText(lines[++i]);
    std::string text;
    // Any line that begins with a dot ends the text, so a font change within a description has to
    // be written with \f escapes; a .B line would cut it short.
    while (i + 1 < lines.size() && lines[i + 1].front() != '.') {
      // Joining by one blank makes the page's line breaks irrelevant, as the help has each entry
      // on a single line.
      text += (text.empty() ? "" : " ") + roffText(lines[++i]);
    }
    entries.emplace_back(std::move(tag), std::move(text));
  }
  return entries;
}

// The lines of the help text between `heading` (the line before them; empty for the first
// indented block) and the next empty line, as a tag and its text, split at the first run of two
// blanks or more.
std::vector<std::pair<std::string, std::string>> helpEntries(const std::string& help,
                                                             const std::string& heading) {
  std::vector<std::pair<std::string, std::string>> entries;
  // Without a heading, the entries begin after the first empty line; with one, right after the
  // heading's newline.
  std::size_t start =
      heading.empty() ? help.find("\n\n") + 2 : help.find(heading + "\n") + heading.size() + 1;
  // An empty line or the end of the help closes the block.
  for (std::size_t end; start < help.size() && help[start] != '\n'; start = end + 1) {
    end = help.find('\n', start);
    const std::string line = help.substr(start, end - start);
    const std::size_t tagStart = line.find_first_not_of(' ');
    // Searched from the tag on, so the indentation is not taken for the gap. For a line that
    // starts with two blanks and "-z, --zone=N", tagStart is 2 and the gap is at 14; the single
    // blank after the comma does not split the tag.
    const std::size_t gap = line.find("  ", tagStart);
    entries.emplace_back(line.substr(tagStart, gap - tagStart),
                         line.substr(line.find_first_not_of(' ', gap)));
  }
  return entries;
}

// Keeps the help and the manual page from drifting apart: an option or a status reworded, moved or
// added in one of them fails here until the other follows.
TEST(CommandLine, TheHelpSaysWhatTheManualPageSays) {
  const std::string page =
      testing::readFileBytes(std::filesystem::path(HSCOMPARE_SOURCE_DIR) / "man" / "hscompare.1");
  const std::string help = helpText();

  // The usage lines are the synopsis, line for line (.br breaks a line).
  std::string synopsis;
  std::string line;
  // 13 is the length of the heading with its newline, so reading starts on the line below it.
  const std::size_t from = page.find(".SH SYNOPSIS\n") + 13;
  // Ends at the next heading, so the page needs a section after the synopsis.
  for (std::size_t start = from; page.compare(start, 4, ".SH ") != 0;) {
    const std::size_t end = page.find('\n', start);
    const std::string source = page.substr(start, end - start);
    start = end + 1;
    if (source == ".br") {
      // A break closes the usage line gathered so far; source lines without a break between them
      // are joined by a blank.
      synopsis += line + "\n";
      line.clear();
    } else {
      line += (line.empty() ? "" : " ") + roffText(source);
    }
  }
  // No break follows the last usage line, so it is added here.
  synopsis += line + "\n";
  EXPECT_EQ(synopsis,
            "hscompare\nhscompare [OPTION]... NODELIST\nhscompare --trend [OPTION]... PATH...\n");
  // The same three forms with the prefixes of the help. The + 1 keeps the newline that ends the
  // last usage line and leaves out the paragraph that begins with "Without".
  EXPECT_EQ(help.substr(0, help.find("\nWithout") + 1),
            "Usage: hscompare\n  or:  hscompare [OPTION]... NODELIST\n"
            "  or:  hscompare --trend [OPTION]... PATH...\n");

  // Each option and each exit status, in the same order with the same words.
  const auto options = helpEntries(help, "");
  // Ties the help to the option table itself, so an option added there needs its line in the help.
  // It also makes sure that front() has an entry to return.
  ASSERT_EQ(options.size(), commandLineOptions.size());
  // One known entry is spelled out, as is the first status below, so that two results misread in
  // the same way cannot pass as equal.
  EXPECT_EQ(options.front().first, "-z, --zone=N");
  // Compares tags, texts and order at once.
  EXPECT_EQ(manualEntries(page, "OPTIONS"), options);
  const auto statuses = helpEntries(help, "Exit status:");
  ASSERT_EQ(statuses.size(), 5u);
  EXPECT_EQ(statuses.front(), (std::pair<std::string, std::string>{
                                  "0", "the report, the row or the table was written"}));
  EXPECT_EQ(manualEntries(page, "EXIT STATUS"), statuses);
}

}  // namespace
}  // namespace hscompare
