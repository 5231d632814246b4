// Child processes of the tests on POSIX systems: the program under test (runChild, in
// child_run.h, here through a pipe), a copy of it for other users, and a function of the test
// run in a copy of this process (startInChild, statusOfChild).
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

#include "support/child_run.h"

namespace hscompare::testing {

// A copy of the program under test that every user may start, for runs as another user: the
// build tree may lie in a directory that only its owner can enter (a 0700 home directory, a
// `mktemp -d` directory). The copy is made once, in a directory of its own under the temporary
// directory, and removed when the tests end. Throws std::runtime_error, saying why, when it can't
// be made or when another user could not reach it there either.
std::string programUnderTestForAnyUser();

// How the program is started as nobody (for runs as another user than root): setpriv, and the
// copy of programUnderTestForAnyUser. `why` says what is missing when it can't be (then the rest
// is empty): such a test skips with it.
struct NobodysProgram {
  std::string setpriv;
  std::string program;
  std::string why;
};
NobodysProgram nobodysProgram();

// The emulator that runs the programs of a cross build on this machine, as its words (such as
// qemu-aarch64, -L, /usr/aarch64-linux-gnu); empty in a native build. runChild puts it in front
// of them by itself.
std::vector<std::string> targetEmulator();

// The wrapper that goes in front of the program under test wherever it is started (the words of
// HSCOMPARE_E2E_WRAPPER, such as "valgrind --error-exitcode=99 -q"); empty when there is none. A
// test that measures the program's own memory or limits it can't do so through a wrapper.
std::string programWrapper();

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
