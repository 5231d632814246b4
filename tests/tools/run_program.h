// Runs a program of the project with arguments (no shell) and collects what it wrote.
#pragma once

#include <string>
#include <vector>

namespace hscompare::testing {

struct ProgramResult {
  std::string out;
  std::string err;
  int status = -1;  // the exit status; -1 when it did not exit normally
};

// Runs `program` in the current directory with `arguments` (argv[1] on), standard input from
// `input`, and waits for it.
ProgramResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& input = "");

}  // namespace hscompare::testing
