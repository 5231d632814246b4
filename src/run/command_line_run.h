// The command line's run: the run of its nodelist, zone, report and history, asking nothing and
// showing nothing but the reason of a failure.
#pragma once

#include "platform/platform.h"
#include "run/command_line.h"
#include "run/run_core.h"

namespace hscompare {

// The run of a command line: a nodelist named "-" is standard input, a report named "-"
// standard output; every other name is a file.
RunRequest commandLineRequest(const CommandLineRun& commandLine);

// Performs the run of a command line on the given platform: the steps of the dialog's run after
// its third answer. Nothing is shown on the console; a failure writes only its reason line.
// Returns exitSuccess or exitFailure. The scan uses `kernel`, by default the fastest this
// processor runs.
int runCommandLine(Platform& platform, const CommandLineRun& commandLine,
                   const ScanKernel& kernel = automaticScanKernel());

}  // namespace hscompare
