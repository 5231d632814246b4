#include "run/run_core.h"

#include <memory>
#include <optional>
#include <utility>

#include "archive/archive_reader.h"
#include "common/reason_text.h"
#include "report/report_layout.h"
#include "scan/flag_count.h"
#include "scan/nodelist_reader.h"
#include "stats/derived_figures.h"

namespace hscompare {

namespace {

// What one run holds of the history from its start to its end.
struct HistoryState {
  // The hold on the history that other runs sharing it wait for, from before its read until
  // the new record is in place; declared first, so that it goes last.
  std::unique_ptr<FileLock> historyLock;
  // Why the hold could not be had: the history is then not written.
  std::optional<RunError> historyLockRefusal;
  HistoryRecord previous;                   // what the history held, as far as it could be read
  HistoryRecord current;                    // this run's nodelist name and counts
  std::unique_ptr<InputFile> historyInput;  // the history file, from its opening to the rewrite
  // This run's record, written beside the history file and put in its place only once the
  // report has been written and closed: a run whose report fails leaves the history as it was.
  std::unique_ptr<OutputFile> newHistory;
};

// The nodelist as the run's writes must leave it: a regular file is known by the identity it had
// when it was opened, so that neither the history nor the report is written over it under
// whatever name, link or hard link (/dev/stdin leads to standard input's). A pipe or a terminal
// holds nothing a write could destroy: the run then keeps nothing.
struct KeptNodelist {
  std::optional<KeptInput> file;

  [[nodiscard]] const KeptInput* keep() const { return file ? &*file : nullptr; }
};

// The figures of the tally. A tally without systems can't give percentages; the operator is told
// which zone of which nodelist holds none.
ReportFigures figuresOf(const ProtocolTally& tally, const RunRequest& request) {
  try {
    return computeReportFigures(tally);
  } catch (RunError& error) {
    if (error.errorNumber() == err::divisionByZero) {
      const std::string& nodelist = request.nodelist.name;
      error.setReason(request.zone.all() ? quotedName(nodelist) + " holds no node lines"
                                         : "zone " + shownText(request.zone.text()) +
                                               " has no systems in " + quotedName(nodelist));
    }
    throw;
  }
}

// The nodelist is opened as a plain file, noted as the file to keep, then read as what it holds:
// the file itself, or the nodelist inside the archive it is. A failure of the file is the
// nodelist's.
std::unique_ptr<InputFile> openNodelist(FileSystem& files, const NodelistInput& nodelist,
                                        KeptNodelist& kept) {
  const std::string name = nodelist.standardInput ? std::string(standardStreamName) : nodelist.name;
  return onFile(FileRole::nodelist, [&] {
    std::unique_ptr<InputFile> file =
        nodelist.standardInput ? files.openStandardInput() : files.openRead(nodelist.name);
    if (const std::optional<FileIdentity> identity = file->identity()) {
      kept.file = KeptInput{*identity, name};
    }
    return openNodelistContent(std::move(file), name);
  });
}

// The history is never the nodelist, under whatever name: its record would take the list's
// place. Refused as a history that can't be created, once the nodelist is open.
void refuseHistoryOverNodelist(FileSystem& files, const RunRequest& request,
                               const KeptNodelist& kept) {
  if (request.history.kept() && kept.file &&
      files.identityOf(request.history.name) == kept.file->identity) {
    raiseOverwritesNodelist(FileRole::historyOut, request.history.name, request.nodelist.name);
  }
}

// A history that the operator named is taken only when it is one: missing, empty or beginning
// with a record. Anything else (last week's nodelist, a report) is refused before the scan, and
// nothing is written. A file that can't be opened or read is left to the history step, which
// meets it as it meets the default lastnl.dat.
void refuseNonHistory(FileSystem& files, const RunRequest& request) {
  if (request.history.kind != HistoryChoice::Kind::named) return;
  HistoryStart start = HistoryStart::nothing;
  try {
    const std::unique_ptr<InputFile> history = onFile(
        FileRole::historyIn, [&] { return files.openRegularFileForReading(request.history.name); });
    start = historyStart(*history);
  } catch (const RunError&) {
    return;
  }
  if (start == HistoryStart::other) {
    raiseRunError(err::pathFileAccess, Location::historyOpen,
                  quotedName(request.history.name) +
                      " is not a history file (it does not begin with a quoted name and a count)");
  }
}

// Opens the nodelist, makes sure that the history may be kept beside it, scans the nodelist to
// its data end and closes it. On a failure the file is closed quietly on the way out. A history
// that is the nodelist fails as the history's creation would, so its stage is the history's.
void scanNodelistFile(FileSystem& files, const RunRequest& request, RunOutcome& outcome,
                      KeptNodelist& kept) {
  outcome.stage = RunStage::nodelist;
  const std::unique_ptr<InputFile> opened =
      request.openedNodelist != nullptr ? nullptr : openNodelist(files, request.nodelist, kept);
  InputFile& nodelist = request.openedNodelist != nullptr ? *request.openedNodelist : *opened;
  outcome.stage = RunStage::history;
  refuseHistoryOverNodelist(files, request, kept);
  outcome.stage = RunStage::nodelist;
  refuseNonHistory(files, request);
  const ScanKernel& kernel =
      request.scanKernel != nullptr ? *request.scanKernel : automaticScanKernel();
  onFile(FileRole::nodelist, [&] {
    scanNodelistCountingFlags(nodelist, request.zone, request.countedFlags, outcome.tally,
                              outcome.flagCounts, kernel);
    nodelist.close();
  });
}

// Holds the history against other runs that share it, then opens it and reads the previous
// record from it. The file stays open, also after a failure, until the rewrite closes it. A
// hold that could not be had is kept as the failure of the rewrite.
void readPreviousHistory(FileSystem& files, const RunRequest& request, HistoryState& history) {
  if (!request.history.kept()) return;
  try {
    history.historyLock = onFile(FileRole::historyOut, [&] {
      return files.lockHistory(request.history.name, historyLockWait);
    });
  } catch (const RunError& refusal) {
    history.historyLockRefusal = refusal;
    throw;
  }
  history.historyInput = onFile(
      FileRole::historyIn, [&] { return files.openRegularFileForReading(request.history.name); });
  readHistory(*history.historyInput, history.previous);
}

// Closes the history file if it is still open, drops a new record that a failure left unplaced,
// writes this run's record beside the history file and computes the change figures. A failure
// after the scan brings the run back here.
void rewriteHistory(FileSystem& files, const RunRequest& request, const KeptNodelist& kept,
                    HistoryState& history, ReportFigures& figures) {
  if (history.historyInput) {
    const std::unique_ptr<InputFile> input = std::move(history.historyInput);
    onFile(FileRole::historyIn, [&] { input->close(); });
  }
  history.newHistory.reset();
  // Another run kept the history the whole time: writing it now could tear that run's record.
  if (history.historyLockRefusal) throw *history.historyLockRefusal;
  if (request.history.kept()) {
    history.newHistory = writeHistory(files, request.history.name, history.current, kept.keep());
  }
  computeChanges(history.previous, history.current, figures);
}

// Puts the new record in place of the history file: its close, whose failure counts as one of
// the report's stage.
void placeHistory(HistoryState& history) {
  if (!history.newHistory) return;
  const std::unique_ptr<OutputFile> record = std::move(history.newHistory);
  onFile(FileRole::historyOut, [&] { record->close(); });
}

// The report may not take the place of the nodelist it reports on, nor of the history file the
// run uses: such a name is refused like a report that can't be created.
void refuseReportOverInputs(FileSystem& files, const RunRequest& request) {
  if (request.report.kind != ReportTarget::Kind::file) return;
  const std::string& report = request.report.name;
  const auto refuse = [&report](const std::string& what, const std::string& name) {
    raiseRunError(
        err::pathFileAccess, Location::reportCreate,
        "the report " + quotedName(report) + " would overwrite " + what + " " + quotedName(name));
  };
  if (!request.nodelist.standardInput && files.sameFile(report, request.nodelist.name)) {
    refuse("the nodelist", request.nodelist.name);
  }
  if (request.history.kept() && files.sameFile(report, request.history.name)) {
    refuse("the history file", request.history.name);
  }
}

void writeReportFile(FileSystem& files, const Clock& clock, const RunRequest& request,
                     const KeptNodelist& kept, const HistoryState& history,
                     const ReportFigures& figures) {
  writeReport(files, clock,
              ReportInputs{request.report.name, request.nodelist.name, request.zone,
                           history.previous.nodelistName, figures,
                           request.report.kind == ReportTarget::Kind::standardOutput, kept.keep()});
}

// Closes whatever is still open, quietly: a record never put in place goes.
RunOutcome endRun(HistoryState& history, RunOutcome& outcome) {
  history.historyInput.reset();
  history.newHistory.reset();
  history.historyLock.reset();
  return std::move(outcome);
}

}  // namespace

RunOutcome runNodelist(FileSystem& files, const Clock& clock, const RunRequest& request) {
  RunOutcome outcome;
  KeptNodelist kept;
  HistoryState history;
  bool historyBegun = false;  // the rewrite of the history is there to come back to
  bool resumed = false;       // a failure has brought the run back to the rewrite
  for (;;) {
    try {
      if (!resumed) {
        scanNodelistFile(files, request, outcome, kept);
        outcome.stage = RunStage::figures;
        outcome.figures = figuresOf(outcome.tally, request);
        outcome.stage = RunStage::history;
        history.current = currentHistoryRecord(request.nodelist.name, outcome.tally);
        historyBegun = true;
        readPreviousHistory(files, request, history);
      }
      outcome.stage = RunStage::history;
      rewriteHistory(files, request, kept, history, outcome.figures);
      outcome.stage = RunStage::report;
      if (request.report.kind != ReportTarget::Kind::none) {
        refuseReportOverInputs(files, request);
        writeReportFile(files, clock, request, kept, history, outcome.figures);
      }
      placeHistory(history);
      outcome.stage = RunStage::done;
      return endRun(history, outcome);
    } catch (const RunError& error) {
      // After the scan and its figures one failure is absorbed and the run resumes at the
      // history rewrite: a history that can't be read, or a record or report that can't be
      // written, gets the rewrite and the report once more; a second failure ends the run. Until
      // the history step there is nothing to resume (a history that is the nodelist, checked
      // once the nodelist is open, is refused outright), and a report on standard output is
      // written once: a second one would follow what the first left there.
      const bool reportWrittenOnce = outcome.stage == RunStage::report &&
                                     request.report.kind == ReportTarget::Kind::standardOutput;
      if (historyBegun && !resumed && !reportWrittenOnce) {
        resumed = true;
        continue;
      }
      outcome.error = error;
      return endRun(history, outcome);
    }
  }
}

}  // namespace hscompare
