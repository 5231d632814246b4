// ReportRow and ReportFigures: the comparison table as numbers, before it is rendered.
#pragma once

#include <array>
#include <cstddef>

#include "common/protocols.h"
#include "common/tally.h"

namespace hscompare {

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
  std::array<ReportRow, protocolCount> rows{};  // in report order
  Count totalSystems = 0;                       // "Total Systems ="
  Count hstOnly = 0;               // "HST Only mod. =": the HST family less the dual standard
  Count flag9600Count = 0;         // "9600+  Modems ="
  Count hstDualStandardCount = 0;  // "HST DS Modems ="
  Count flag19200Count = 0;        // "19200+ Modems ="

  ReportRow& row(Protocol protocol) { return rows[reportRow(protocol)]; }
  [[nodiscard]] const ReportRow& row(Protocol protocol) const { return rows[reportRow(protocol)]; }
  friend bool operator==(const ReportFigures&, const ReportFigures&) = default;
};

}  // namespace hscompare
