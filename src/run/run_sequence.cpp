#include "run/run_sequence.h"

#include <memory>
#include <utility>

#include "common/figures.h"
#include "common/run_error.h"
#include "common/tally.h"
#include "report/report_layout.h"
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

// What one run holds from its start to its end.
struct RunState {
  OperatorAnswers answers;
  ProtocolTally tally;
  ReportFigures figures;
  HistoryRecord previous;                   // what "lastnl.dat" held, as far as it could be read
  HistoryRecord current;                    // this run's nodelist name and counts
  std::unique_ptr<InputFile> historyInput;  // "lastnl.dat", from its opening to the rewrite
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
                          ? "'" + answers.nodelistName + "' holds no node lines"
                          : "zone " + answers.zoneText + " has no systems in '" +
                                answers.nodelistName + "'");
    }
    throw;
  }
}

// Opens the nodelist, scans it to its data end and closes it. On a failure the file is closed
// quietly on the way out.
ProtocolTally scanNodelistFile(FileSystem& files, const OperatorAnswers& answers) {
  ProtocolTally tally;
  const std::unique_ptr<InputFile> nodelist =
      files.openRead(answers.nodelistName, FileRole::nodelist);
  scanNodelist(*nodelist, answers.zoneText, answers.selectedZone, tally);
  nodelist->close();
  return tally;
}

// Opens "lastnl.dat" and reads the previous record from it. The file stays open, also after a
// failure, until the rewrite closes it.
void readPreviousHistory(FileSystem& files, RunState& run) {
  run.historyInput = files.openRead(std::string(historyFileName), FileRole::historyIn);
  readHistory(*run.historyInput, run.previous);
}

// Closes the history file if it is still open, writes this run's record and computes the
// change figures. The history trap brings the run back here.
void rewriteHistory(FileSystem& files, RunState& run) {
  if (run.historyInput) {
    const std::unique_ptr<InputFile> input = std::move(run.historyInput);
    input->close();
  }
  writeHistory(files, run.current);
  computeChanges(run.previous, run.current, run.figures);
}

void writeReportFile(Platform& platform, const RunState& run) {
  writeReport(platform.files, platform.clock,
              ReportInputs{run.answers.reportName, run.answers.nodelistName, run.answers.zoneText,
                           run.previous.nodelistName, run.figures});
}

// Closes whatever is still open, quietly, and gives the exit status.
int endRun(RunState& run, int exitStatus) {
  run.historyInput.reset();
  return exitStatus;
}

}  // namespace

std::string versionBanner() {
  return "   hscompare " HSCOMPARE_VERSION
         " - high-speed protocol comparison for FidoNet nodelists";
}

int runSequence(Platform& platform) {
  ErrorTrap trap;
  trap.armTrap(Continuation::startHandler);
  RunState run;
  bool backAtRewrite = false;  // the history trap has sent the run back to the rewrite
  for (;;) {
    try {
      if (!backAtRewrite) {
        run.answers = askOperator(platform);
        run.tally = scanNodelistFile(platform.files, run.answers);
        run.figures = figuresOf(run.tally, run.answers);
        run.current = currentHistoryRecord(run.answers.nodelistName, run.tally);
        trap.armTrap(Continuation::historyRewrite);
        readPreviousHistory(platform.files, run);
      }
      rewriteHistory(platform.files, run);
      writeReportFile(platform, run);
      return endRun(run, exitSuccess);
    } catch (const RunError& error) {
      // A trap is taken at most once, so the run comes back to the rewrite at most once.
      switch (trap.take()) {
        case Continuation::historyRewrite:
          backAtRewrite = true;
          break;
        case Continuation::startHandler:
          startHandler(platform.console);
          reportReason(platform.console, error);
          return endRun(run, exitFailure);
        case Continuation::none:
          reportFatalError(platform.console, error);
          reportReason(platform.console, error);
          return endRun(run, exitFailure);
      }
    }
  }
}

}  // namespace hscompare
