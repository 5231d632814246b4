// The program under test started as a child process, on every system the tests run on: its
// standard input fed from the given bytes and its standard output and error captured, in a
// working directory of its own (runChild). tests/support/child_process.h adds what only POSIX
// systems can do; child_run_win32.cpp is runChild on Windows.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace hscompare::testing {

struct ChildLaunch {
  // What the child's standard output is: a pipe that runChild reads, a pipe whose reader has
  // gone, or no open descriptor at all. On Windows it is always captured.
  enum class Output { captured, readerGone, closed };

  std::string program;  // a path; see findProgram (child_process.h) for a name on PATH
  std::vector<std::string> arguments;
  std::filesystem::path workingDirectory;  // empty: the current directory
  std::string input;  // the whole standard input (at most 64 KiB); it ends after that
  // Changes to this process's environment: a value sets the variable, nullopt removes it.
  std::map<std::string, std::optional<std::string>> environment;
  std::chrono::seconds timeout{60};
  Output output = Output::captured;
  bool ignoreBrokenPipe = false;  // starts the child with SIGPIPE ignored, as some environments do
};

struct ChildResult {
  int exitStatus = -1;  // the exit status, or 128 + the signal that ended the child
  std::string output;   // standard output, when captured
  std::string errors;   // standard error
  bool timedOut = false;
};

ChildResult runChild(const ChildLaunch& launch);

// The path of the hscompare program under test.
std::string programUnderTest();

// A text as a program writes text lines to its standard output or error on this system: as it is,
// or on Windows with each "\n" written as "\r\n" (the C runtime's text mode, the console).
std::string asTextLines(const std::string& text);

// An interpreter for COMSPEC that shows nothing and ends at once, for dialog runs whose
// listing does not matter: /bin/true, or on Windows the system's own interpreter.
std::string quietInterpreter();

}  // namespace hscompare::testing
