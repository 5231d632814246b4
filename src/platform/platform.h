// Everything a run needs of the operating system, in one bundle.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/process.h"

namespace hscompare {

struct Platform {
  Console& console;
  FileSystem& files;
  CommandRunner& commands;
  Clock& clock;
};

// The real operating system's implementations (chosen at build time).
std::unique_ptr<FileSystem> makeSystemFileSystem();
std::unique_ptr<Clock> makeSystemClock();
std::unique_ptr<CommandRunner> makeSystemCommandRunner();
std::unique_ptr<Console> makeSystemConsole();
// Whether the process's standard output is a terminal (a console window), asked before the
// console is made.
bool standardOutputIsTerminal();
// Whether the process's standard error is a terminal (a console window).
bool standardErrorIsTerminal();

// The process's standard streams, for what is written without a console: the help, the version,
// the reason of a wrong command line.
enum class StandardStream { output, error };
// Writes all of the text to the stream, in as many calls as the system takes for it, a call
// that a signal interrupts being made again. Empty when all of it was written, else the
// system's reason.
std::string writeToStandardStream(StandardStream stream, std::string_view text);

}  // namespace hscompare
