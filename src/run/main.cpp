// The hscompare program: one run on the real console, file system, interpreter and clock.
// The command line is not read.
#include <cstdio>
#include <memory>

#include "platform/platform.h"
#include "run/error_traps.h"
#include "run/run_sequence.h"

int main() {
  using namespace hscompare;
  if (!startupCheck(stdout, stderr, standardOutputIsTerminal())) return exitFailure;

  const std::unique_ptr<FileSystem> files = makeSystemFileSystem();
  const std::unique_ptr<Clock> clock = makeSystemClock();
  const std::unique_ptr<CommandRunner> commands = makeSystemCommandRunner();
  const std::unique_ptr<Console> console = makeSystemConsole();
  Platform platform{*console, *files, *commands, *clock};
  return runSequence(platform);
}
