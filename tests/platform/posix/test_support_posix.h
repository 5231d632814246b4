// Helpers of the POSIX platform tests.
#pragma once

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/run_error.h"

namespace hscompare::testing {

// The RunError that f raises, or nullopt when it raises none.
template <class F>
std::optional<RunError> failureOf(F&& f) {
  try {
    f();
  } catch (const RunError& e) {
    return e;
  }
  return std::nullopt;
}

// Starts body in a child process, which ends with body's result (98 when body throws).
template <class F>
pid_t startChild(F&& body) {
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

// Runs body in a child process and returns the child's wait status.
template <class F>
int statusOfChild(F&& body) {
  return waitForChild(startChild(std::forward<F>(body)));
}

// The names in a directory, sorted.
inline std::vector<std::string> namesIn(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

inline bool runningAsRoot() {
  return ::geteuid() == 0;
}

}  // namespace hscompare::testing
