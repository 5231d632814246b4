/*
 * Asks the operator for nodelist, zone and report, turns the answers into a RunRequest and runs
 * it. Failures come by two ways: the listing and the questions raise RunError, while runNodelist
 * returns an outcome with the stage it reached. Both ways end in a reason line and exitFailure,
 * after a classic text chosen by how far the run got.
 */
#include "run/dialog_run.h"

#include "common/banner.h"
#include "common/exit_status.h"
#include "common/run_error.h"
#include "run/failures.h"
#include "run/listing.h"

namespace hscompare {

namespace {

// Line breaks between the listing and the banner: the banner lands on the ninth line.
constexpr int linesBeforeBanner = 8;

// Clears the screen, shows the listing and the banner and asks the three questions.
OperatorAnswers askOperator(Platform& platform) {
  Console& console = platform.console;
  console.clearScreen();
  showListing(platform, listingCommand);
  for (int i = 0; i < linesBeforeBanner; ++i) console.lineBreak();
  console.write(dialogBannerLine);
  console.lineBreak();

  OperatorAnswers answers;
  answers.nodelistName = askText(console, nodelistPrompt);
  // The zone is converted before the report name is asked, so a RunError from the conversion ends
  // the dialog without the third question.
  answers.zone = selectZone(askText(console, zonePrompt));
  answers.reportName = askText(console, reportPrompt);
  return answers;
}

}  // namespace

RunRequest dialogRequest(const OperatorAnswers& answers) {
  return RunRequest{NodelistInput{answers.nodelistName}, answers.zone,
                    ReportTarget::file(answers.reportName), HistoryChoice::usual()};
}

int runDialog(Platform& platform, const ScanKernel& kernel) {
  Console& console = platform.console;
  RunRequest request;
  try {
    request = dialogRequest(askOperator(platform));
    request.scanKernel = &kernel;
  } catch (const RunError& error) {
    showEarlyFailure(console);
    reportReason(console, error);
    return exitFailure;
  }

  const RunOutcome outcome = runNodelist(platform.files, platform.clock, request);
  if (!outcome.failed()) return exitSuccess;
  // The comparison relies on RunStage listing its stages in the order of the run.
  if (outcome.stage < RunStage::history) {
    showEarlyFailure(console);
  } else {
    reportFatalError(console, *outcome.error);
  }
  reportReason(console, *outcome.error);
  return exitFailure;
}

}  // namespace hscompare
