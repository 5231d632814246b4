#include "run/run_sequence.h"

#include <memory>
#include <utility>

#include "common/error_trap.h"
#include "common/figures.h"
#include "common/run_error.h"
#include "common/tally.h"
#include "report/report_layout.h"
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

// The steps from the cleared screen to the written report. A failure leaves as a RunError;
// every file opened here is closed (quietly) on the way out.
void runSteps(Platform& platform, ErrorTrap& trap) {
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

  ProtocolTally tally;
  {
    const std::unique_ptr<InputFile> nodelist =
        platform.files.openRead(answers.nodelistName, FileRole::nodelist);
    scanNodelist(*nodelist, answers.zoneText, answers.selectedZone, tally);
    nodelist->close();
  }

  ReportFigures figures = computeReportFigures(tally);

  // From here on the history trap is in force: the history step takes it itself and runs the
  // rewrite and the report again; what it can't take comes back here.
  HistoryRecord previous;
  runHistoryStep(platform.files, trap, currentHistoryRecord(answers.nodelistName, tally), previous,
                 figures, [&] {
                   writeReport(
                       platform.files, platform.clock,
                       ReportInputs{answers.reportName, answers.nodelistName, answers.zoneText,
                                    previous.nodelistName, figures, tally});
                 });
}

}  // namespace

std::string versionBanner() {
  return "   hscompare " HSCOMPARE_VERSION
         " - high-speed protocol comparison for FidoNet nodelists";
}

int runSequence(Platform& platform) {
  ErrorTrap trap;
  trap.armTrap(Continuation::startHandler);
  try {
    runSteps(platform, trap);
  } catch (const RunError& error) {
    // The files of the failed steps are closed by now.
    if (trap.take() == Continuation::startHandler) {
      startHandler(platform.console);
    } else {
      reportFatalError(platform.console, error);
    }
    return exitFailure;
  }
  return exitSuccess;
}

}  // namespace hscompare
