#include "run/run_sequence.h"

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

#include "common/figures.h"
#include "common/reason_text.h"
#include "common/run_error.h"
#include "common/tally.h"
#include "report/report_layout.h"
#include "run/command_line.h"
#include "run/error_trap.h"
#include "run/error_traps.h"
#include "run/listing.h"
#include "run/operator_dialog.h"
#include "scan/nodelist_reader.h"
#include "stats/derived_figures.h"
#include "stats/history_file.h"

namespace hscompare {

namespace {

// Line breaks between the listing and the banner: the banner lands on the ninth line.
constexpr int linesBeforeBanner = 8;

// What a run is asked to do: the dialog, or the answers and the history of a command line.
struct RunPlan {
  bool dialog = true;
  OperatorAnswers answers;  // of a command line; the dialog asks for its own
  bool keepsHistory = true;
  std::string historyName{historyFileName};
  bool historyNamed = false;           // by --history: it must be a history file, or none yet
  const ScanKernel* kernel = nullptr;  // the scan's, chosen at the program's start
};

// The files of a command-line run: a nodelist named "-" is standard input, a report named "-"
// standard output. Every other name is a file, as every name of the dialog is.
class CommandLineFiles final : public FileSystem {
 public:
  explicit CommandLineFiles(FileSystem& files) : files_(files) {}

  std::unique_ptr<InputFile> openRead(const std::string& name, FileRole role) override {
    if (role == FileRole::nodelist && name == standardStreamName) {
      return files_.openStandardInput(role);
    }
    return files_.openRead(name, role);
  }
  std::unique_ptr<OutputFile> create(const std::string& name, FileRole role) override {
    if (role == FileRole::report && name == standardStreamName) {
      return files_.openStandardOutput(role);
    }
    return files_.create(name, role);
  }
  std::unique_ptr<OutputFile> replace(const std::string& name, FileRole role) override {
    return files_.replace(name, role);
  }
  std::unique_ptr<FileLock> lockHistory(const std::string& name,
                                        std::chrono::milliseconds wait) override {
    return files_.lockHistory(name, wait);
  }
  bool sameFile(const std::string& a, const std::string& b) override {
    if (a == standardStreamName || b == standardStreamName) return false;
    return files_.sameFile(a, b);
  }
  bool leadsToNodelist(const std::string& name) override { return files_.leadsToNodelist(name); }
  std::unique_ptr<InputFile> openStandardInput(FileRole role) override {
    return files_.openStandardInput(role);
  }
  std::unique_ptr<OutputFile> openStandardOutput(FileRole role) override {
    return files_.openStandardOutput(role);
  }

 private:
  FileSystem& files_;
};

// What one run holds from its start to its end.
struct RunState {
  // The hold on the history that other runs sharing it wait for, from before its read until
  // the new record is in place; declared first, so that it goes last.
  std::unique_ptr<FileLock> historyLock;
  // Why the hold could not be had: the history is then not written.
  std::optional<RunError> historyLockRefusal;
  OperatorAnswers answers;
  ProtocolTally tally;
  ReportFigures figures;
  HistoryRecord previous;                   // what the history held, as far as it could be read
  HistoryRecord current;                    // this run's nodelist name and counts
  std::unique_ptr<InputFile> historyInput;  // the history file, from its opening to the rewrite
  // This run's record, written beside the history file and put in its place only once the
  // report has been written and closed: a run whose report fails leaves the history as it was.
  std::unique_ptr<OutputFile> newHistory;
};

// Clears the screen, shows the listing and the banner and asks the three questions.
OperatorAnswers askOperator(Platform& platform) {
  Console& console = platform.console;
  console.clearScreen();
  showListing(platform, listingCommand);
  for (int i = 0; i < linesBeforeBanner; ++i) console.lineBreak();
  console.write(versionBanner());
  console.lineBreak();

  OperatorAnswers answers;
  answers.nodelistName = askText(console, nodelistPrompt);
  ZoneSelection zone = selectZone(askText(console, zonePrompt));
  answers.selectedZone = zone.selectedZone;
  answers.zoneText = std::move(zone.zoneText);
  answers.reportName = askText(console, reportPrompt);
  return answers;
}

// The figures of the tally. A tally without systems can't give percentages; the operator is told
// which zone of which nodelist holds none.
ReportFigures figuresOf(const ProtocolTally& tally, const OperatorAnswers& answers) {
  try {
    return computeReportFigures(tally);
  } catch (RunError& error) {
    if (error.errorNumber() == err::divisionByZero) {
      error.setReason(answers.selectedZone == 0
                          ? quotedName(answers.nodelistName) + " holds no node lines"
                          : "zone " + shownText(answers.zoneText) + " has no systems in " +
                                quotedName(answers.nodelistName));
    }
    throw;
  }
}

// The history is never the nodelist, under whatever name: its record would take the list's
// place. Refused as a history that can't be created, once the nodelist is open.
void refuseHistoryOverNodelist(FileSystem& files, const RunPlan& plan,
                               const OperatorAnswers& answers) {
  if (plan.keepsHistory && files.leadsToNodelist(plan.historyName)) {
    raiseOverwritesNodelist(FileRole::historyOut, plan.historyName, answers.nodelistName);
  }
}

// A history that --history names is taken only when it is one: missing, empty or beginning with
// a record. Anything else (last week's nodelist, a report) is refused before the scan, and
// nothing is written. A file that can't be opened or read is left to the history step, which
// meets it as it meets the default lastnl.dat.
void refuseNonHistory(FileSystem& files, const RunPlan& plan) {
  if (!plan.keepsHistory || !plan.historyNamed) return;
  HistoryStart start = HistoryStart::nothing;
  try {
    const std::unique_ptr<InputFile> history =
        files.openRead(plan.historyName, FileRole::historyIn);
    start = historyStart(*history);
  } catch (const RunError&) {
    return;
  }
  if (start == HistoryStart::other) {
    raiseRunError(err::pathFileAccess, Location::historyOpen,
                  quotedName(plan.historyName) +
                      " is not a history file (it does not begin with a quoted name and a count)");
  }
}

// Opens the nodelist, makes sure that the history may be kept beside it, scans the nodelist to
// its data end and closes it. On a failure the file is closed quietly on the way out. The
// refusal of a history that is the nodelist goes past the start trap, as a failure to create
// the history does, so that the dialog shows its number.
ProtocolTally scanNodelistFile(FileSystem& files, const RunPlan& plan,
                               const OperatorAnswers& answers, ErrorTrap& trap) {
  ProtocolTally tally;
  const std::unique_ptr<InputFile> nodelist =
      files.openRead(answers.nodelistName, FileRole::nodelist);
  trap.armTrap(Continuation::none);
  refuseHistoryOverNodelist(files, plan, answers);
  trap.armTrap(Continuation::startHandler);
  refuseNonHistory(files, plan);
  scanNodelist(*nodelist, answers.zoneText, answers.selectedZone, tally, *plan.kernel);
  nodelist->close();
  return tally;
}

// Holds the history against other runs that share it, then opens it and reads the previous
// record from it. The file stays open, also after a failure, until the rewrite closes it. A
// hold that could not be had is kept as the failure of the rewrite.
void readPreviousHistory(FileSystem& files, const RunPlan& plan, RunState& run) {
  if (!plan.keepsHistory) return;
  try {
    run.historyLock = files.lockHistory(plan.historyName, historyLockWait);
  } catch (const RunError& refusal) {
    run.historyLockRefusal = refusal;
    throw;
  }
  run.historyInput = files.openRead(plan.historyName, FileRole::historyIn);
  readHistory(*run.historyInput, run.previous);
}

// Closes the history file if it is still open, drops a new record that a failure left unplaced,
// writes this run's record beside the history file and computes the change figures. The
// history trap brings the run back here.
void rewriteHistory(FileSystem& files, const RunPlan& plan, RunState& run) {
  if (run.historyInput) {
    const std::unique_ptr<InputFile> input = std::move(run.historyInput);
    input->close();
  }
  run.newHistory.reset();
  // Another run kept the history the whole time: writing it now could tear that run's record.
  if (run.historyLockRefusal) throw *run.historyLockRefusal;
  if (plan.keepsHistory) run.newHistory = writeHistory(files, plan.historyName, run.current);
  computeChanges(run.previous, run.current, run.figures);
}

// Puts the new record in place of the history file: its close, whose failure goes through the
// history trap like any other failure of the history.
void placeHistory(RunState& run) {
  if (!run.newHistory) return;
  const std::unique_ptr<OutputFile> record = std::move(run.newHistory);
  record->close();
}

// The report may not take the place of the nodelist it reports on, nor of the history file the
// run uses: such a name is refused like a report that can't be created.
void refuseReportOverInputs(FileSystem& files, const RunPlan& plan, const RunState& run) {
  const std::string& report = run.answers.reportName;
  const auto refuse = [&report](const std::string& what, const std::string& name) {
    raiseRunError(
        err::pathFileAccess, Location::reportCreate,
        "the report " + quotedName(report) + " would overwrite " + what + " " + quotedName(name));
  };
  if (files.sameFile(report, run.answers.nodelistName)) {
    refuse("the nodelist", run.answers.nodelistName);
  }
  if (plan.keepsHistory && files.sameFile(report, plan.historyName)) {
    refuse("the history file", plan.historyName);
  }
}

void writeReportFile(FileSystem& files, const Clock& clock, const RunState& run) {
  writeReport(files, clock,
              ReportInputs{run.answers.reportName, run.answers.nodelistName, run.answers.zoneText,
                           run.previous.nodelistName, run.figures});
}

// Closes whatever is still open, quietly, and gives the exit status.
int endRun(RunState& run, int exitStatus) {
  run.historyInput.reset();
  run.newHistory.reset();  // a record never put in place goes
  run.historyLock.reset();
  return exitStatus;
}

// One run: the dialog's answers or a command line's, then the same five steps. A failure shows
// the classic text of the trap in the dialog, and on a command line only its reason.
int runPlanned(Platform& platform, const RunPlan& plan) {
  CommandLineFiles commandLineFiles(platform.files);
  FileSystem& files = plan.dialog ? platform.files : commandLineFiles;
  const bool reportToStandardOutput = !plan.dialog && plan.answers.reportName == standardStreamName;

  ErrorTrap trap;
  trap.armTrap(Continuation::startHandler);
  RunState run;
  bool backAtRewrite = false;  // the history trap has sent the run back to the rewrite
  for (;;) {
    try {
      if (!backAtRewrite) {
        run.answers = plan.dialog ? askOperator(platform) : plan.answers;
        run.tally = scanNodelistFile(files, plan, run.answers, trap);
        run.figures = figuresOf(run.tally, run.answers);
        run.current = currentHistoryRecord(run.answers.nodelistName, run.tally);
        trap.armTrap(Continuation::historyRewrite);
        readPreviousHistory(files, plan, run);
      }
      rewriteHistory(files, plan, run);
      // A report on standard output is written once: a second one after a failure would follow
      // what the first left there. From here on a failure ends the run.
      if (reportToStandardOutput) trap.armTrap(Continuation::none);
      refuseReportOverInputs(files, plan, run);
      writeReportFile(files, platform.clock, run);
      placeHistory(run);
      return endRun(run, exitSuccess);
    } catch (const RunError& error) {
      // A trap is taken at most once, so the run comes back to the rewrite at most once.
      const Continuation taken = trap.take();
      if (taken == Continuation::historyRewrite) {
        backAtRewrite = true;
        continue;
      }
      if (plan.dialog && taken == Continuation::startHandler) startHandler(platform.console);
      if (plan.dialog && taken == Continuation::none) reportFatalError(platform.console, error);
      reportReason(platform.console, error);
      return endRun(run, exitFailure);
    }
  }
}

}  // namespace

std::string versionBanner() {
  return "   hscompare " HSCOMPARE_VERSION
         " - high-speed protocol comparison for FidoNet nodelists";
}

int runSequence(Platform& platform, const ScanKernel& kernel) {
  RunPlan plan;
  plan.kernel = &kernel;
  return runPlanned(platform, plan);
}

int runCommandLine(Platform& platform, const CommandLineRun& commandLine,
                   const ScanKernel& kernel) {
  RunPlan plan;
  plan.kernel = &kernel;
  plan.dialog = false;
  plan.answers = commandLine.answers;
  plan.keepsHistory = commandLine.keepsHistory;
  plan.historyName = commandLine.historyName;
  plan.historyNamed = commandLine.historyNamed;
  return runPlanned(platform, plan);
}

}  // namespace hscompare
