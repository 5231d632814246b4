// The figures of the comparison table, derived from the final tally.
#pragma once

#include "common/figures.h"
#include "common/tally.h"

namespace hscompare {

// value as a percentage of total: value / (total / 100), each step rounded to a 64-bit
// significand (ties to even), then rounded to an integer (ties to even). Identical on every
// platform. Raises err::divisionByZero when total is 0 and err::overflow when the result does
// not fit.
Count percentOfTotal(Count value, Count total);

// Every figure of the table but the change column, and the totals under it.
ReportFigures computeReportFigures(const ProtocolTally& tally);

}  // namespace hscompare
