// Child processes of the tests: a program started with its standard input fed from a pipe and
// its standard output and error captured, in a working directory of its own (runChild); a
// function of the test run in a copy of this process (startInChild, statusOfChild).
#pragma once

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace hscompare::testing {

struct ChildLaunch {
  // What the child's standard output is: a pipe that runChild reads, a pipe whose reader has
  // gone, or no open descriptor at all.
  enum class Output { captured, readerGone, closed };

  std::string program;  // a path; see findProgram for a name on PATH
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

// A copy of the program under test that every user may start, for runs as another user: the
// build tree may lie in a directory that only its owner can enter (a 0700 home directory, a
// `mktemp -d` directory). The copy is made once, in a directory of its own under the temporary
// directory, and removed when the tests end. Throws std::runtime_error, saying why, when it can't
// be made or when another user could not reach it there either.
std::string programUnderTestForAnyUser();

// The full path of a program on PATH; nullopt when there is none.
std::optional<std::filesystem::path> findProgram(const std::string& name);

// Writes an executable shell script.
void writeScript(const std::filesystem::path& path, const std::string& body);

// Starts body in a copy of this process, which ends with body's result (98 when body throws).
// Tests look there at what would end or change the whole process.
template <class F>
pid_t startInChild(F&& body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    int code = 98;
    try {
      code = body();
    } catch (...) {
    }
    ::_exit(code);
  }
  return pid;
}

// The wait status of a child process once it has ended.
inline int waitForChild(pid_t pid) {
  int status = -1;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

inline bool runningAsRoot() {
  return ::geteuid() == 0;
}

// Runs body in a copy of this process and returns the child's wait status.
template <class F>
int statusOfChild(F&& body) {
  return waitForChild(startInChild(std::forward<F>(body)));
}

}  // namespace hscompare::testing
