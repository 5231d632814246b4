// NodelistRow: one nodelist's line of a time series. What its header says of the list (network,
// date, day number), where it was found, the zone counted, and the figures that list's single
// run prints, with the node lines that carry each counted flag.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "common/figures.h"
#include "common/tally.h"

namespace hscompare {

// What a nodelist's first line says of it: ";A FidoNet Nodelist for Friday, December 27, 1996 --
// Day number 362 : 21696" names the network "FidoNet", the date 1996-12-27, the day number 362
// and the header's check value "21696" (kept as written).
struct NodelistHeader {
  std::string network;
  std::chrono::year_month_day date{};
  int dayNumber = 0;
  std::string checkValue;
  friend bool operator==(const NodelistHeader&, const NodelistHeader&) = default;
};

struct NodelistRow {
  NodelistHeader header;
  // Where the list was found: the path as reached from the PATH given, then "/" and the name of
  // each archive member on the way: "yearly.zip/NODELIST.Z62/NODELIST.362".
  std::string whereFound;
  std::string zone;       // "ALL", or the zone as the operator gave it
  ProtocolTally tally;    // what the scan counted
  ReportFigures figures;  // the report's figures of that list (no history: each change its count)
  std::vector<Count> flagCounts;  // the node lines carrying each counted flag, in --count order
};

}  // namespace hscompare
