// The hscompare program: one run on the real console, file system, interpreter and clock. Without
// arguments the run asks its questions; with a nodelist on the command line it asks none.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "common/exit_status.h"
#include "common/reason_text.h"
#include "platform/platform.h"
#include "run/command_line.h"
#include "run/command_line_run.h"
#include "run/dialog_run.h"
#include "run/failures.h"
#include "run/trend_run.h"
#include "scan/scan_kernel.h"

namespace {

using hscompare::StandardStream;
using hscompare::writeToStandardStream;

// The help or the version on standard output; a failure to write it says why.
int answer(const std::string& text) {
  const std::string failed = writeToStandardStream(StandardStream::output, text);
  if (failed.empty()) return hscompare::exitSuccess;
  writeToStandardStream(StandardStream::error,
                        "hscompare: cannot write to standard output: " + failed + "\n");
  return hscompare::exitFailure;
}

// The progress of a trend on standard error when it is a terminal, one line redrawn in place:
// a carriage return, the line, and blanks over what is left of a longer one before.
hscompare::ProgressLine trendProgress() {
  if (!hscompare::standardErrorIsTerminal()) return {};
  return [shown = std::size_t{0}](const std::string& line) mutable {
    std::string text = "\r" + line;
    if (line.size() < shown) text.append(shown - line.size(), ' ');
    if (line.empty()) text += "\r";
    shown = line.size();
    writeToStandardStream(StandardStream::error, text);
  };
}

}  // namespace

int main(int argc, char** argv) {
  using namespace hscompare;
  const CommandLine line = readCommandLine(std::vector<std::string>(argv, argv + argc));
  switch (line.action) {
    case CommandLineAction::help:
      return answer(helpText());
    case CommandLineAction::version:
      return answer(versionText());
    case CommandLineAction::usageError:
      writeToStandardStream(StandardStream::error, "hscompare: " + oneSafeLine(line.reason) + "\n" +
                                                       std::string(usageHint) + "\n");
      return exitUsage;
    case CommandLineAction::dialog:
    case CommandLineAction::run:
    case CommandLineAction::trend:
      break;
  }

  // The checks that come before anything is shown, for the dialog and the command line alike.
  // The scan kernel: a name in HSCOMPARE_SCAN that gives none is refused as a command line's
  // mistake would be. The environment is read here once; the scan itself reads none.
  const ScanKernel* kernel = nullptr;
  try {
    const char* const named = std::getenv("HSCOMPARE_SCAN");
    kernel = &chooseScanKernel(named != nullptr ? named : "");
  } catch (const ScanKernelRefused& refused) {
    writeToStandardStream(StandardStream::error,
                          "hscompare: " + oneSafeLine(refused.what()) + "\n");
    return exitUsage;
  }

  const bool dialog = line.action == CommandLineAction::dialog;
  // The dialog's refusal is its classic text on standard output; a command line's output is
  // the report alone, so there the refusal is only the reason line.
  if (!startupCheck(dialog ? stdout : nullptr, stderr, standardOutputIsTerminal())) {
    return exitFailure;
  }

  const std::unique_ptr<FileSystem> files = makeSystemFileSystem();
  const std::unique_ptr<Clock> clock = makeSystemClock();
  const std::unique_ptr<CommandRunner> commands = makeSystemCommandRunner();
  const std::unique_ptr<Console> console = makeSystemConsole();
  Platform platform{*console, *files, *commands, *clock};
  if (line.action == CommandLineAction::trend) {
    return runTrend(platform, line.trend, *kernel, trendProgress());
  }
  if (line.run.format) return runListRow(platform, line.run, *kernel);
  return dialog ? runDialog(platform, *kernel) : runCommandLine(platform, line.run, *kernel);
}
