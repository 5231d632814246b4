/*
 * Maps the parsed command line to a RunRequest and performs it without asking anything. The
 * mapping itself opens no file; runCommandLine then adds the scan kernel, swaps a directory for a
 * nodelist inside it and passes the request to runNodelist. A failure of either step ends as one
 * reason line and exitFailure.
 */
#include "run/command_line_run.h"

#include "common/exit_status.h"
#include "run/failures.h"
#include "run/newest_list.h"

namespace hscompare {

RunRequest commandLineRequest(const CommandLineRun& commandLine) {
  const OperatorAnswers& answers = commandLine.answers;
  RunRequest request;
  // The flag, not the name, tells standard input from a file: "-" gives {"-", true},
  // "NODELIST.362" gives {"NODELIST.362", false}.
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
  // A directory stands for the newest nodelist in it, which the report and the history name.
  if (!request.nodelist.standardInput &&
      platform.files.kindOf(request.nodelist.name) == FileKind::directory) {
    // newestListIn raises its failure, whereas runNodelist returns one in its outcome, so this
    // step needs a catch of its own.
    try {
      request.nodelist.name = newestListIn(platform.files, request.nodelist.name);
    } catch (const RunError& error) {
      reportReason(platform.console, error);
      return exitFailure;
    }
  }
  const RunOutcome outcome = runNodelist(platform.files, platform.clock, request);
  if (!outcome.failed()) return exitSuccess;
  reportReason(platform.console, *outcome.error);
  return exitFailure;
}

}  // namespace hscompare
