// A command runner for tests: an environment in a map, and a record of every program started.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/run_error.h"
#include "platform/process.h"

namespace hscompare::testing {

class FakeCommandRunner : public CommandRunner {
 public:
  struct Call {
    std::string program;
    std::vector<std::string> arguments;
  };

  // The environment, by exact name.
  std::map<std::string, std::string> environment;
  // What defaultInterpreter gives.
  std::optional<std::string> defaultProgram;
  // Every runAndWait, in order, also the ones that failed.
  std::vector<Call> calls;
  // When set, runAndWait raises it instead of running anything.
  std::optional<RunError> startFailure;
  // Stands for what the program does while it runs (e.g. writes on the console).
  std::function<void()> whileRunning;

  [[nodiscard]] std::optional<std::string> environmentVariable(
      const std::string& name) const override;
  [[nodiscard]] std::optional<std::string> defaultInterpreter() const override {
    return defaultProgram;
  }
  void runAndWait(const std::string& program, const std::vector<std::string>& arguments) override;
};

}  // namespace hscompare::testing
