// Runs a program as a child process for the end-to-end tests: its standard input fed from a
// pipe, its standard output and error captured, in a working directory of its own.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace hscompare::testing {

struct ChildLaunch {
  std::string program;  // a path; see findProgram for a name on PATH
  std::vector<std::string> arguments;
  std::filesystem::path workingDirectory;
  std::string input;  // the whole standard input (at most 64 KiB); it ends after that
  // Changes to this process's environment: a value sets the variable, nullopt removes it.
  std::map<std::string, std::optional<std::string>> environment;
  std::chrono::seconds timeout{60};
};

struct ChildResult {
  int exitStatus = -1;  // the exit status, or 128 + the signal that ended the child
  std::string output;   // standard output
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

}  // namespace hscompare::testing
