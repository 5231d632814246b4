// ReportRow and ReportFigures: the comparison table as numbers, before it is rendered.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "common/tally.h"

namespace hscompare {

// The protocols of the comparison table and of "lastnl.dat".
inline constexpr std::size_t protocolCount = 13;

// The 13 protocol rows in report order.
enum class ReportRowId : std::size_t {
  v32,
  h96,
  csp,
  max,
  hst,
  v32b,
  h14,
  h16,
  zyx,
  z19,
  v32t,
  pep,
  v34
};
inline constexpr std::size_t reportRowCount = 13;

// Row labels, 11 characters each, in report order.
inline constexpr std::array<std::string_view, reportRowCount> reportRowLabels = {
    "V32   9600|", "H96   9600|", "CSP   9600|", "MAX   9600|", "HST   9600|",
    "V32b 14400|", "H14  14400|", "H16  16800|", "ZYX  19200|", "Z19  19200|",
    "V32t 19200|", "PEP  23000|", "V34  28800|"};

struct ReportRow {
  Count count = 0;
  Count count9600 = 0;
  Count percent9600 = 0;
  Count count14400 = 0;
  Count percent14400 = 0;
  Count countAbove14400 = 0;
  Count percentAbove14400 = 0;
  Count change = 0;

  // The eight figures in print order.
  [[nodiscard]] std::array<Count, 8> values() const {
    return {count,        count9600,       percent9600,       count14400,
            percent14400, countAbove14400, percentAbove14400, change};
  }
  friend bool operator==(const ReportRow&, const ReportRow&) = default;
};

// The comparison table and the totals under it.
struct ReportFigures {
  std::array<ReportRow, reportRowCount> rows{};
  Count totalSystems = 0;          // "Total Systems ="
  Count hstOnly = 0;               // "HST Only mod. =": the HST family less the dual standard
  Count flag9600Count = 0;         // "9600+  Modems ="
  Count hstDualStandardCount = 0;  // "HST DS Modems ="
  Count flag19200Count = 0;        // "19200+ Modems ="

  ReportRow& row(ReportRowId id) { return rows[static_cast<std::size_t>(id)]; }
  [[nodiscard]] const ReportRow& row(ReportRowId id) const {
    return rows[static_cast<std::size_t>(id)];
  }
  friend bool operator==(const ReportFigures&, const ReportFigures&) = default;
};

}  // namespace hscompare
