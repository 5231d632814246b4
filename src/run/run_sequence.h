// One whole run: the dialog, the scan, the figures, the history and the report, in that order,
// with the error traps that decide what a failure does.
#pragma once

#include <string>

#include "platform/platform.h"
#include "run/command_line.h"
#include "scan/scan_kernel.h"

namespace hscompare {

// The banner shown under the listing (three blanks, then the program and what it does).
std::string versionBanner();

// Performs one run on the given platform and returns the process's exit status: exitSuccess
// after a normal run, exitFailure after the start trap's message or the fatal error report.
// The scan uses `kernel` (see chooseScanKernel), by default the fastest this processor runs.
int runSequence(Platform& platform, const ScanKernel& kernel = automaticScanKernel());

// Performs the run of a command line: the steps of the dialog's run after its third answer,
// with the command line's answers and history, on the same platform. Nothing is shown on the
// console; a failure writes only its reason line. Returns exitSuccess or exitFailure.
int runCommandLine(Platform& platform, const CommandLineRun& commandLine,
                   const ScanKernel& kernel = automaticScanKernel());

}  // namespace hscompare
