#include "run/command_line_run.h"

#include "common/exit_status.h"
#include "run/failures.h"

namespace hscompare {

RunRequest commandLineRequest(const CommandLineRun& commandLine) {
  const OperatorAnswers& answers = commandLine.answers;
  RunRequest request;
  request.nodelist = {answers.nodelistName, answers.nodelistName == standardStreamName};
  request.zone = answers.zone;
  request.report = answers.reportName == standardStreamName
                       ? ReportTarget::standardOutput()
                       : ReportTarget::file(answers.reportName);
  if (!commandLine.keepsHistory) {
    request.history = HistoryChoice::none();
  } else if (commandLine.historyNamed) {
    request.history = HistoryChoice::named(commandLine.historyName);
  } else {
    request.history = HistoryChoice{HistoryChoice::Kind::usual, commandLine.historyName};
  }
  return request;
}

int runCommandLine(Platform& platform, const CommandLineRun& commandLine,
                   const ScanKernel& kernel) {
  RunRequest request = commandLineRequest(commandLine);
  request.scanKernel = &kernel;
  const RunOutcome outcome = runNodelist(platform.files, platform.clock, request);
  if (!outcome.failed()) return exitSuccess;
  reportReason(platform.console, *outcome.error);
  return exitFailure;
}

}  // namespace hscompare
