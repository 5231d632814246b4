// The exit statuses of the program, for the run and for the console that ends it on Ctrl-C.
// A signal that ends a run gives 128 and its number, as the shell shows it: the process ends
// by that signal itself.
#pragma once

namespace hscompare {

// The report was written (and the history, when the run keeps one); also --help and --version.
inline constexpr int exitSuccess = 0;
// The run failed: the reason is on standard error (in the dialog after the classic text), or
// the memory a run needs was not there.
inline constexpr int exitFailure = 1;
// The command line is wrong; nothing was touched.
inline constexpr int exitUsage = 2;
// Ctrl-C at a question of the dialog, the terminal given back as it was found.
inline constexpr int exitInterrupted = 130;

}  // namespace hscompare
