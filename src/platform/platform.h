// Everything a run needs of the operating system, in one bundle.
#pragma once

#include <memory>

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

}  // namespace hscompare
