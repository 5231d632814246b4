// What a failure shows: the dialog's two classic texts, the reason line on standard error, and
// the start-up refusal when memory is short.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

#include "common/run_error.h"
#include "platform/console.h"

namespace hscompare {

// The dialog's text for a failure before the history step: nothing has been written.
inline constexpr std::string_view earlyFailureText = "Error Oh NO! What did I do?";
inline constexpr std::string_view startupRefusal = "Program too big to fit in memory";

// The early failure's text, on a fresh line when it does not fit into the rest of the current
// one, then a line break.
void showEarlyFailure(Console& console);

// The fatal error report, for a failure from the history step on: a line break, then "Error", the
// error number, " at pgm-ctr:" and the location number, each number as a plain number. No line
// break follows, unless the output is a terminal: there the line is ended, so that the shell's
// prompt starts on a line of its own.
void reportFatalError(Console& console, const RunError& error);

// The reason line of a failure, written on standard error (in the dialog after the classic text):
// "hscompare: " and the error's reason, or "hscompare: error N at L" for one without a reason.
// It is one line: the reasons quote names with quotedName, and a control byte that still reached
// the reason is shown as '?'.
void reportReason(Console& console, const RunError& error);
std::string reasonLine(const RunError& error);

// The memory a whole run needs at once: one nodelist block, the line and answer buffers.
std::size_t runMemoryNeed();

// Gets `bytes` of memory, of which the nodelist block is kept for the scan (reserveScanBlock) and
// the rest given back; throws std::bad_alloc when it can't.
using MemoryReserve = void (*)(std::size_t bytes);
void reserveMemory(std::size_t bytes);

// Made before the console is touched. True when the run can have the memory it needs;
// otherwise writes the refusal to `out` (none when it is null, as for a command-line run), without
// a line end unless `out` is a terminal, writes the reason line to `errors` and returns false. C
// streams, so that the program needs no iostreams, whose start-up costs more than a small run.
bool startupCheck(std::FILE* out, std::FILE* errors, bool outIsTerminal,
                  MemoryReserve reserve = reserveMemory);

}  // namespace hscompare
