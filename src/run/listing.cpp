#include "run/listing.h"

#include <optional>
#include <string>
#include <vector>

#include "common/run_error.h"

namespace hscompare {

void showListing(Platform& platform, std::string_view commandLine) {
  const std::optional<std::string> value =
      platform.commands.environmentVariable(std::string(interpreterVariable));
  if (!value) {
    raiseRunError(err::noInterpreter, Location::listingLookup,
                  "COMSPEC is not set; it names the program that shows the listing");
  }
  std::string interpreter = *value;
  interpreter.erase(0, interpreter.find_first_not_of(' '));

  platform.console.savePosition();
  try {
    platform.commands.runAndWait(interpreter, {"/C", std::string(commandLine)});
  } catch (RunError& error) {
    error.setReason("COMSPEC names '" + interpreter +
                    "', which can't be started: " + error.reason());
    throw;
  }
  platform.console.restorePosition();
}

}  // namespace hscompare
