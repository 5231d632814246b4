// The failure that a call raises: runErrorOf for the code that looks at it, expectRunError for a
// test that knows which it must be.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <utility>

#include "common/run_error.h"
#include "support/run_error_of.h"

namespace hscompare::testing {

// Expects call to raise RunError with errorNumber at location; a mismatch is reported at the
// line of the caller. True when the call failed as expected.
template <class Call>
bool expectRunError(Call&& call, int errorNumber, Location location,
                    const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
  const std::optional<RunError> error = runErrorOf(std::forward<Call>(call));
  if (!error) {
    ADD_FAILURE_AT(file, line) << "no RunError; expected error " << errorNumber << " at "
                               << static_cast<int>(location);
    return false;
  }
  if (error->errorNumber() != errorNumber || error->location() != location) {
    ADD_FAILURE_AT(file, line) << "RunError " << error->errorNumber() << " at "
                               << error->locationNumber() << "; expected error " << errorNumber
                               << " at " << static_cast<int>(location);
    return false;
  }
  return true;
}

}  // namespace hscompare::testing
