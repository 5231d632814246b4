// The trend: a front end of the run core that reads every nodelist found under the PATHs
// (run/list_finder.h), several at once, and writes one row per list (report/trend_table.h), and
// the row of one list that a command line with --format asks for instead of its report.
//
// The lists are read by a pool of worker threads, each list by the single-thread scan through
// runNodelist, with no history and no report. Each worker takes the next file found (a file, or
// an archive with all the lists inside it) and keeps its rows and failures apart; the rows are
// then ordered by date and where found, a list found twice kept once, and the failures' reason
// lines come in where-found order: what the run writes is the same for any number of workers.
// Memory grows with the workers (each its scan's buffer and its decoders), not with the lists:
// a row is a few hundred bytes.
#pragma once

#include <functional>
#include <string>

#include "platform/platform.h"
#include "run/command_line.h"
#include "scan/scan_kernel.h"

namespace hscompare {

// Where the progress of a trend goes: each call shows its line in place of the one shown
// before, and an empty line takes it away (before a reason line is written, and at the end).
// None when the callable is empty.
using ProgressLine = std::function<void(const std::string& line)>;

// The trend run of the command line, its table written to the output, its chart drawn when
// asked. Exit status: exitSuccess, or exitFailure when a list or file failed (each one's reason
// line on standard error, and every other list in the table) or no list was found. `-o` and
// --chart are refused over every file found, before any is read.
int runTrend(Platform& platform, const TrendRun& trend, const ScanKernel& kernel,
             const ProgressLine& progress = {});

// The command line's run with --format: the list's row instead of its report, read as the single
// run reads its nodelist, no history read or written. The row's date, day number and network come
// from the list's header; a list without one has none.
int runListRow(Platform& platform, const CommandLineRun& run, const ScanKernel& kernel);

// The number of workers of a trend that asked for `jobs` (0: one per core of the processor) over
// `files` files: at least 1, at most the number of files.
unsigned trendWorkers(unsigned jobs, std::size_t files);

}  // namespace hscompare
