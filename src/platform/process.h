// The environment and the command interpreter that shows the listing.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace hscompare {

class CommandRunner {
 public:
  virtual ~CommandRunner() = default;
  // The value of an environment variable, matched exactly; nullopt when it is not set.
  [[nodiscard]] virtual std::optional<std::string> environmentVariable(
      const std::string& name) const = 0;
  // The program that shows the listing when COMSPEC is not set, or nullopt when the system
  // offers none. On POSIX systems, which set no COMSPEC, that is hscompare-dir from this
  // program's own directory, else from PATH; on Windows, which always sets it, there is none.
  [[nodiscard]] virtual std::optional<std::string> defaultInterpreter() const = 0;
  // Starts the program with the arguments (never through a shell), lets it use the console,
  // and waits for it to end. Its exit status is not looked at. A failure to start it raises
  // RunError (err::fileNotFound, pathNotFound, pathFileAccess, tooManyFiles, outOfMemory)
  // at Location::listingStart, whose reason is the system's reason alone ("No such file or
  // directory"); the caller says what the program was for. Called while the program catches no
  // signal.
  virtual void runAndWait(const std::string& program,
                          const std::vector<std::string>& arguments) = 0;
};

}  // namespace hscompare
