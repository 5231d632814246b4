// One run over one nodelist: the scan, the figures, the history and the report, in that order,
// and the rule of what a failure does to them. The run shows nothing and needs no console: a
// front end (the dialog, the command line) asks for what the run needs, runs it and shows its
// outcome. What the run holds lives in the call and in the file system it is given; with no
// history and no report it reads the nodelist alone and hands back the tally and the figures.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/figures.h"
#include "common/run_error.h"
#include "common/tally.h"
#include "common/zone_selection.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "scan/scan_kernel.h"
#include "stats/history_file.h"

namespace hscompare {

// The nodelist: a file, or standard input.
struct NodelistInput {
  std::string name;  // as given; the report and the history show it ("-" for standard input)
  bool standardInput = false;
};

// Where the report goes: a file, standard output, or nowhere (the caller takes the figures).
struct ReportTarget {
  enum class Kind { file, standardOutput, none };
  Kind kind = Kind::file;
  std::string name;  // the file's name; "-" for standard output

  static ReportTarget file(std::string name) { return {Kind::file, std::move(name)}; }
  static ReportTarget standardOutput() { return {Kind::standardOutput, "-"}; }
  static ReportTarget none() { return {Kind::none, {}}; }
};

// The history a run compares with and brings up to date.
struct HistoryChoice {
  enum class Kind {
    none,   // nothing read, nothing written: every change is the count
    usual,  // lastnl.dat (or another name), taken whatever it holds; a damaged record gives way
    named,  // a file the operator named: taken only when it is missing, empty or a history
  };
  Kind kind = Kind::usual;
  std::string name{historyFileName};

  static HistoryChoice none() { return {Kind::none, {}}; }
  static HistoryChoice usual() { return {}; }
  static HistoryChoice named(std::string name) { return {Kind::named, std::move(name)}; }
  [[nodiscard]] bool kept() const { return kind != Kind::none; }
};

struct RunRequest {
  NodelistInput nodelist;
  ZoneSelection zone;
  ReportTarget report;
  HistoryChoice history;
  const ScanKernel* scanKernel = nullptr;  // the scan's; null for the fastest this processor runs
  // The nodelist already open, read from where it stands (a list that a trend run found inside
  // an archive): the run reads and closes it, and nodelist.name only names it. Null: the run
  // opens the nodelist itself.
  InputFile* openedNodelist = nullptr;
  // The flags whose node lines the scan counts besides the protocols (scan/flag_count.h).
  std::vector<std::string> countedFlags{};
};

// The stages of a run, in their order.
enum class RunStage {
  nodelist,  // opening the nodelist, checking the history named beside it, the scan
  figures,   // the derived figures
  history,   // reading the history and writing the new record (also a history refused outright)
  report,    // writing the report and putting the new record in place
  done,      // the run has ended without a failure
};

struct RunOutcome {
  RunStage stage = RunStage::nodelist;  // where the run ended: done, or the stage that failed
  std::optional<RunError> error;        // the failure that ended the run
  ProtocolTally tally;                  // what the scan counted, up to a failure in it
  ReportFigures figures;                // from the figures stage on; the changes from the history's
  std::vector<Count> flagCounts{};      // per counted flag, its node lines; as the tally

  [[nodiscard]] bool failed() const { return error.has_value(); }
};

// Runs the request on `files`, the report's date read from `clock`. Never raises a RunError:
// a failure ends up in the outcome.
RunOutcome runNodelist(FileSystem& files, const Clock& clock, const RunRequest& request);

}  // namespace hscompare
