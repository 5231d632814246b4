// The options of the command line, one entry each. getopt_long's tables, the option lines of
// --help and the bash completion (tools/bash-completion) are all made from this one table, so an
// option is added, renamed or explained in one place.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace hscompare {

// What an option takes after it: nothing, a number, a file name (which the completion offers
// from the directory), or a word of its own (a format, a list of flags).
enum class OptionValue { none, number, file, word };

struct CommandLineOption {
  int id = 0;             // what getopt_long returns for it: its letter, or a number above 255
  char letter = 0;        // the short form, '\0' for none
  std::string_view name;  // the long form, without "--"
  OptionValue value = OptionValue::none;
  std::string_view valueName;  // the value's name in the help ("N", "FILE"); empty for none
  std::string_view help;       // the help's text for the option, one line
};

// The ids that the reading of the command line acts on.
namespace optionId {
inline constexpr int zone = 'z';
inline constexpr int output = 'o';
inline constexpr int history = 256;
inline constexpr int noHistory = 257;
inline constexpr int trend = 258;
inline constexpr int format = 259;
inline constexpr int count = 260;
inline constexpr int chart = 261;
inline constexpr int jobs = 'j';
inline constexpr int help = 'h';
inline constexpr int version = 'V';
}  // namespace optionId

// In the order of the help.
inline constexpr std::array<CommandLineOption, 11> commandLineOptions = {{
    {optionId::zone, 'z', "zone", OptionValue::number, "N",
     "count zone N only (1 to 32767); default: all zones"},
    {optionId::output, 'o', "output", OptionValue::file, "FILE",
     "write the report to FILE; '-' or no -o: standard output"},
    {optionId::history, 0, "history", OptionValue::file, "FILE",
     "compare with FILE and update it, instead of ./lastnl.dat"},
    {optionId::noHistory, 0, "no-history", OptionValue::none, "",
     "read and write no history (the report shows a first run)"},
    {optionId::trend, 0, "trend", OptionValue::none, "",
     "one row per nodelist found under the PATHs, no report"},
    {optionId::format, 0, "format", OptionValue::word, "FORMAT",
     "csv (default), json, or text (aligned columns)"},
    {optionId::count, 0, "count", OptionValue::word, "FLAG[,FLAG]...",
     "add a column per flag: node lines that carry it"},
    {optionId::chart, 0, "chart", OptionValue::file, "FILE.svg",
     "with --trend: also draw each protocol's share"},
    {optionId::jobs, 'j', "jobs", OptionValue::number, "N",
     "with --trend: lists read at once, 1 to 256; all cores"},
    {optionId::help, 'h', "help", OptionValue::none, "", "show this help and exit"},
    {optionId::version, 'V', "version", OptionValue::none, "",
     "show the name and version and exit"},
}};

// The column at which the help's text for an option begins; the tag before it is padded with
// blanks to it (a longer tag is followed by two blanks).
inline constexpr std::size_t optionHelpColumn = 23;

}  // namespace hscompare
