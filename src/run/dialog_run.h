// The dialog's run: the screen cleared, the listing, the banner and the three questions, then the
// run of the answers, with the classic texts for a failure.
#pragma once

#include "platform/platform.h"
#include "run/operator_dialog.h"
#include "run/run_core.h"

namespace hscompare {

// The run of the dialog's answers: the nodelist and the report are files of those names (also
// "-"), and the history is lastnl.dat in the current directory.
RunRequest dialogRequest(const OperatorAnswers& answers);

// Performs the dialog's whole run on the given platform and returns the process's exit status:
// exitSuccess after a normal run, exitFailure after a failure. A failure before the history step
// (the listing and the questions included) shows "Error Oh NO! What did I do?", a later one the
// fatal error report; then its reason line. The scan uses `kernel` (see chooseScanKernel), by
// default the fastest this processor runs.
int runDialog(Platform& platform, const ScanKernel& kernel = automaticScanKernel());

}  // namespace hscompare
