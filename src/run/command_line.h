// The command line: none for the dialog, or options and one nodelist for a run without it, or
// a trend over the nodelists found under PATHs.
//
//   hscompare                           the dialog
//   hscompare [OPTION]... NODELIST      one run, no dialog ('-': read standard input)
//   hscompare --format=F NODELIST       that list's row of a trend instead of its report
//   hscompare --trend [OPTION]... PATH...  one row per nodelist found under the PATHs
//
// The options are read by the C library's getopt_long, in the GNU manner: options and the
// nodelist in any order, "--" ends the options, long options may be shortened while they stay
// unambiguous. The library's own messages are off; a usage error gets a reason of ours, so that
// every C library reads alike.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/zone_selection.h"
#include "platform/file_system.h"  // standardStreamName: the nodelist or report name "-"
#include "report/trend_table.h"
#include "run/operator_dialog.h"

namespace hscompare {

// The second line of a usage error.
inline constexpr std::string_view usageHint = "Try 'hscompare --help'.";

// The zones an option may select.
inline constexpr int firstZoneOption = 1;
inline constexpr int lastZoneOption = 32767;

// A run without the dialog: the answers it would have given and the history it keeps.
struct CommandLineRun {
  // nodelistName "-" reads standard input; reportName "-" (the default) writes standard
  // output. The zone is every zone unless -z chose one.
  OperatorAnswers answers{};
  bool keepsHistory = true;  // false with --no-history: nothing read, nothing written
  std::string historyName;   // the history file when keepsHistory
  // --history named it: it must then be a history file, or none yet (the default lastnl.dat
  // is taken whatever it holds, and a damaged record replaced).
  bool historyNamed = false;
  // --format: the list's row in that format instead of its report; no history is kept.
  std::optional<TableFormat> format;
  std::vector<std::string> countedFlags;  // --count, with --format
};

// Lists read at once in a trend run.
inline constexpr unsigned firstJobsOption = 1;
inline constexpr unsigned lastJobsOption = 256;

// A trend run: the table of the nodelists found under the PATHs.
struct TrendRun {
  std::vector<std::string> paths;
  ZoneSelection zone;
  std::string outputName{standardStreamName};  // "-": standard output
  TableFormat format = TableFormat::csv;
  std::vector<std::string> countedFlags;
  std::string chartName;  // empty: no chart
  unsigned jobs = 0;      // 0: as many as the processor has cores
};

enum class CommandLineAction { dialog, run, trend, help, version, usageError };

struct CommandLine {
  CommandLineAction action = CommandLineAction::dialog;
  CommandLineRun run{};  // for CommandLineAction::run
  TrendRun trend{};      // for CommandLineAction::trend
  std::string reason;    // for CommandLineAction::usageError: what is wrong, in one line
};

// Reads the program's arguments, arguments[0] being the program's name. Without further
// arguments: the dialog. --help and --version end the reading where they stand; so does the
// first usage error. Uses getopt_long, whose state is global: not for two threads at once.
CommandLine readCommandLine(const std::vector<std::string>& arguments);

// What --help and --version write to standard output, each line ending in "\n". The option
// lines of the help come from commandLineOptions (run/command_line_options.h).
std::string helpText();
std::string versionText();

}  // namespace hscompare
