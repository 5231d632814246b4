/*
 * Runs a command line through the interpreter from COMSPEC, or through the platform's fallback
 * when that is unset, and restores the saved console position only after a run that raised no
 * RunError.
 */
#include "run/listing.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/reason_text.h"
#include "common/run_error.h"

namespace hscompare {

void showListing(Platform& platform, std::string_view commandLine) {
  const std::optional<std::string> value =
      platform.commands.environmentVariable(std::string(interpreterVariable));
  std::string interpreter;
  if (value) {
    interpreter = *value;
    // For a value of blanks alone the search gives npos, so the erase leaves an empty name; the
    // fallback is still not tried.
    interpreter.erase(0, interpreter.find_first_not_of(' '));
  } else if (std::optional<std::string> fallback = platform.commands.defaultInterpreter()) {
    interpreter = std::move(*fallback);
  } else {
    raiseRunError(err::noInterpreter, Location::listingLookup,
                  "COMSPEC is not set, and no hscompare-dir was found beside the program or on "
                  "PATH to show the listing");
  }

  platform.console.savePosition();
  try {
    platform.commands.runAndWait(interpreter, {"/C", std::string(commandLine)});
  } catch (RunError& error) {
    // The old reason stays at the end of the new one.
    error.setReason((value ? "COMSPEC names " : "the listing program ") + quotedName(interpreter) +
                    ", which can't be started: " + error.reason());
    throw;
  }
  platform.console.restorePosition();
}

}  // namespace hscompare
