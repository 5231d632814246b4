#include "run/command_line.h"

#include <getopt.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "common/reason_text.h"
#include "run/command_line_options.h"
#include "scan/flag_count.h"
#include "stats/history_file.h"

namespace hscompare {

namespace {

// getopt_long's tables, made from the option table. A leading ':' in the short options makes a
// missing value show as ':', apart from an unknown option ('?').
constexpr std::size_t shortOptionsSize = 2 + 2 * commandLineOptions.size();
constexpr std::array<char, shortOptionsSize> shortOptions = [] {
  std::array<char, shortOptionsSize> letters{};
  std::size_t at = 0;
  letters[at++] = ':';
  for (const CommandLineOption& o : commandLineOptions) {
    if (o.letter == 0) continue;
    letters[at++] = o.letter;
    if (o.value != OptionValue::none) letters[at++] = ':';
  }
  return letters;  // the rest stays '\0'
}();

constexpr std::array<option, commandLineOptions.size() + 1> longOptions = [] {
  std::array<option, commandLineOptions.size() + 1> table{};
  for (std::size_t i = 0; i < commandLineOptions.size(); ++i) {
    const CommandLineOption& o = commandLineOptions[i];
    // The names are literals, so each ends in '\0' as getopt_long wants.
    table[i] = {o.name.data(), o.value == OptionValue::none ? no_argument : required_argument,
                nullptr, o.id};
  }
  table.back() = {nullptr, 0, nullptr, 0};
  return table;
}();

std::string quoted(std::string_view text) {
  return quotedName(text);
}

// The long name of an option by its value; empty for one that has none.
std::string_view longNameOf(int value) {
  for (const option& o : longOptions) {
    if (o.name != nullptr && o.val == value) return o.name;
  }
  return {};
}

// How the option of `value` was written in `word`: its long form when the word is one, else its
// letter.
std::string spelling(int value, std::string_view word) {
  if (word.substr(0, 2) == "--" || value > 255) return "--" + std::string(longNameOf(value));
  return std::string("-") + static_cast<char>(value);
}

// The reason for an option that getopt_long refused. `word` is the argument it stood in.
std::string refusedOption(int optionValue, std::string_view word) {
  for (const option& o : longOptions) {
    if (o.name == nullptr || optionValue == 0 || o.val != optionValue) continue;
    if (o.has_arg == required_argument) {
      return "option " + quoted(spelling(optionValue, word)) + " needs a value";
    }
    return "option " + quoted(spelling(optionValue, word)) + " takes no value";
  }
  if (optionValue != 0) {
    return "unknown option " + quoted(std::string("-") + static_cast<char>(optionValue));
  }
  // A long option that names none of ours, or more than one of them by its first letters.
  const std::string_view name = word.substr(0, word.find('='));
  std::string candidates;
  int matches = 0;
  for (const option& o : longOptions) {
    if (o.name == nullptr || name.size() < 2) continue;
    if (std::string_view(o.name).substr(0, name.size() - 2) == name.substr(2)) {
      candidates += (matches++ == 0 ? "" : ", ") + ("--" + std::string(o.name));
    }
  }
  if (matches > 1) {
    return "option " + quoted(name) + " is ambiguous (" + candidates + ")";
  }
  return "unknown option " + quoted(name);
}

// A zone option: digits only, from firstZoneOption to lastZoneOption.
bool readZone(std::string_view text, std::int16_t& zone) {
  if (text.empty()) return false;
  long value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
    if (value > lastZoneOption) return false;
  }
  if (value < firstZoneOption) return false;
  zone = static_cast<std::int16_t>(value);
  return true;
}

// A jobs option: digits only, from firstJobsOption to lastJobsOption.
bool readJobs(std::string_view text, unsigned& jobs) {
  if (text.empty()) return false;
  unsigned value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
    if (value > lastJobsOption) return false;
  }
  if (value < firstJobsOption) return false;
  jobs = value;
  return true;
}

// The flags of a count option, separated by commas; the reason why they can't be counted, or
// empty.
std::string readFlags(std::string_view text, std::vector<std::string>& flags) {
  flags.clear();
  for (std::size_t start = 0;;) {
    const std::size_t comma = text.find(',', start);
    const std::string_view flag = text.substr(start, comma - start);
    if (!countableFlag(flag)) {
      return flag.empty() ? "--count has an empty FLAG in " + quoted(text)
                          : "--count: FLAG " + quoted(flag) + " holds a ':'";
    }
    flags.emplace_back(flag);
    if (comma == std::string_view::npos) return {};
    start = comma + 1;
  }
}

}  // namespace

CommandLine readCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  if (arguments.size() <= 1) return line;

  // getopt_long may reorder the pointers (options first), never the texts.
  std::vector<std::string> texts(arguments);
  std::vector<char*> argv;
  argv.reserve(texts.size() + 1);
  for (std::string& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);
  char** const args = argv.data();
  const int argc = static_cast<int>(texts.size());

  CommandLineRun run;
  run.answers.reportName = std::string(standardStreamName);
  run.historyName = std::string(historyFileName);
  bool historyNamed = false;
  bool historyRefused = false;
  bool trend = false;
  std::optional<TableFormat> format;
  std::optional<std::vector<std::string>> countedFlags;
  std::optional<std::string> chartName;
  std::optional<unsigned> jobs;

  auto fail = [&line](std::string reason) {
    line.action = CommandLineAction::usageError;
    line.reason = std::move(reason);
    return line;
  };

  opterr = 0;  // no message of the library's own
  optind = 0;  // start afresh (glibc and mingw-w64 both read 0 so)
  for (;;) {
    const int previousIndex = optind == 0 ? 1 : optind;
    const int option = getopt_long(argc, args, shortOptions.data(), longOptions.data(), nullptr);
    if (option == -1) break;
    switch (option) {
      case optionId::zone: {
        std::int16_t zone = 0;
        if (!readZone(optarg, zone)) {
          return fail("zone " + quoted(optarg) + " is not a number from 1 to 32767");
        }
        run.answers.zone = ZoneSelection::oneZone(zone, optarg);
        break;
      }
      case optionId::output:
        if (*optarg == '\0') return fail("the report file name is empty");
        run.answers.reportName = optarg;
        break;
      case optionId::history:
        if (*optarg == '\0') return fail("the history file name is empty");
        if (optarg == standardStreamName) {
          return fail("the history must be a file, not '-'");
        }
        run.historyName = optarg;
        historyNamed = true;
        break;
      case optionId::noHistory:
        historyRefused = true;
        break;
      case optionId::trend:
        trend = true;
        break;
      case optionId::format: {
        TableFormat named = TableFormat::csv;
        if (!tableFormatNamed(optarg, named)) {
          return fail("format " + quoted(optarg) + " is not csv, json or text");
        }
        format = named;
        break;
      }
      case optionId::count: {
        std::vector<std::string> flags;
        if (const std::string refused = readFlags(optarg, flags); !refused.empty()) {
          return fail(refused);
        }
        countedFlags = std::move(flags);
        break;
      }
      case optionId::chart:
        if (*optarg == '\0') return fail("the chart file name is empty");
        chartName = optarg;
        break;
      case optionId::jobs: {
        unsigned value = 0;
        if (!readJobs(optarg, value)) {
          return fail("jobs " + quoted(optarg) + " is not a number from 1 to 256");
        }
        jobs = value;
        break;
      }
      case optionId::help:
        line.action = CommandLineAction::help;
        return line;
      case optionId::version:
        line.action = CommandLineAction::version;
        return line;
      default: {
        // The word that held the refused option: the one getopt_long stepped past, or, when it
        // stopped inside a group of short options, the one it stands in.
        const int at = optind > previousIndex ? optind - 1 : previousIndex;
        const std::string_view word = at < argc ? std::string_view(args[at]) : std::string_view();
        return fail(refusedOption(optopt, word));
      }
    }
  }
  if (historyNamed && historyRefused) {
    return fail("--history and --no-history exclude each other");
  }
  const int operands = argc - optind;
  if (trend) {
    if (historyNamed || historyRefused) {
      return fail(std::string(historyNamed ? "--history" : "--no-history") +
                  " does not go with --trend, which keeps no history");
    }
    if (operands == 0) return fail("no PATH given");
    TrendRun trendRun;
    for (int at = optind; at < argc; ++at) {
      if (*args[at] == '\0') return fail("a PATH is empty");
      trendRun.paths.emplace_back(args[at]);
    }
    trendRun.zone = run.answers.zone;
    trendRun.outputName = run.answers.reportName;
    trendRun.format = format.value_or(TableFormat::csv);
    if (countedFlags) trendRun.countedFlags = std::move(*countedFlags);
    if (chartName) trendRun.chartName = std::move(*chartName);
    trendRun.jobs = jobs.value_or(0);
    line.action = CommandLineAction::trend;
    line.trend = std::move(trendRun);
    return line;
  }
  if (chartName) return fail("--chart goes with --trend only");
  if (jobs) return fail("--jobs goes with --trend only");
  if (countedFlags && !format) return fail("--count goes with --trend or --format only");
  if (format && historyNamed) {
    return fail("--history does not go with --format, which keeps no history");
  }

  if (operands == 0) return fail("no NODELIST given");
  if (operands > 1) {
    return fail("one NODELIST only; " + quoted(args[optind + 1]) + " is one more");
  }
  run.answers.nodelistName = args[optind];
  if (run.answers.nodelistName.empty()) return fail("the NODELIST name is empty");
  run.keepsHistory = !historyRefused && !format;
  run.format = format;
  if (countedFlags) run.countedFlags = std::move(*countedFlags);
  run.historyNamed = historyNamed;
  if (!run.keepsHistory) run.historyName.clear();

  line.action = CommandLineAction::run;
  line.run = std::move(run);
  return line;
}

// One line of the help for an option: its forms, padded to optionHelpColumn, and its text.
std::string optionHelpLine(const CommandLineOption& o) {
  std::string line = o.letter != 0 ? std::string("  -") + o.letter + ", " : std::string(6, ' ');
  line += "--" + std::string(o.name);
  if (o.value != OptionValue::none) line += "=" + std::string(o.valueName);
  line.resize(std::max(line.size() + 2, optionHelpColumn), ' ');
  return line + std::string(o.help) + "\n";
}

std::string helpText() {
  std::string text =
      "Usage: hscompare\n"
      "  or:  hscompare [OPTION]... NODELIST\n"
      "  or:  hscompare --trend [OPTION]... PATH...\n"
      "Without arguments, ask for the nodelist, the zone and the report file.\n"
      "With a NODELIST ('-': standard input), make its report at once, asking nothing;\n"
      "with --format, write its row of a trend instead, keeping no history.\n"
      "A directory as the NODELIST stands for the newest nodelist in it.\n"
      "With --trend, write one row per nodelist found in the files, directories and\n"
      "archives given: its date, day number, network, where found, zone, the report's\n"
      "figures, and the node lines that carry each --count FLAG (a field FLAG or\n"
      "FLAG:...). See the manual page for the columns.\n"
      "A ZIP, 7z, RAR, LZH, tar, cpio or ar archive, or a gzip, xz or bzip2 file, is\n"
      "read in place of the nodelist it holds: its only file, or the one named like\n"
      "NODELIST.351. ARC archives are not read: unpack them first.\n"
      "\n";
  for (const CommandLineOption& o : commandLineOptions) text += optionHelpLine(o);
  return text +
         "\n"
         "Exit status:\n"
         "  0       the report, the row or the table was written\n"
         "  1       the run or a list failed, or no list was found; see standard error\n"
         "  2       the command line is wrong; nothing was touched\n"
         "  130     interrupted by Ctrl-C\n"
         "  128+N   ended by signal N\n";
}

std::string versionText() {
  // The lines of the GNU coding standards: the name and version, the copyright of LICENSE, the
  // licence, and that there is no warranty.
  return "hscompare " HSCOMPARE_VERSION
         "\n"
         "Copyright (C) 2026 The hscompare authors\n"
         "License MIT: <https://opensource.org/licenses/MIT>.\n"
         "This is free software: you are free to change and redistribute it.\n"
         "There is NO WARRANTY, to the extent permitted by law.\n";
}

}  // namespace hscompare
