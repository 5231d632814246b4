/*
 * Answers lookups from a map and records each program start before raising the set failure or
 * calling the hook, so a refused start is recorded too.
 */
#include "fake_command_runner.h"

namespace hscompare::testing {

std::optional<std::string> FakeCommandRunner::environmentVariable(const std::string& name) const {
  auto it = environment.find(name);
  if (it == environment.end()) return std::nullopt;
  return it->second;
}

void FakeCommandRunner::runAndWait(const std::string& program,
                                   const std::vector<std::string>& arguments) {
  calls.push_back(Call{program, arguments});
  if (startFailure) throw *startFailure;
  if (whileRunning) whileRunning();
}

}  // namespace hscompare::testing
