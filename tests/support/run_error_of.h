// The failure that a call raises, for code that looks at it: the tests (through run_errors.h),
// the fuzz targets and the reference scan.
#pragma once

#include <optional>
#include <utility>

#include "common/run_error.h"

namespace hscompare::testing {

// The RunError that call raises, or nullopt when it returns. Other exceptions pass through.
template <class Call>
std::optional<RunError> runErrorOf(Call&& call) {
  try {
    std::forward<Call>(call)();
  } catch (const RunError& e) {
    return e;
  }
  return std::nullopt;
}

}  // namespace hscompare::testing
