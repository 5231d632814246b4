// Rows for the tests of the chart: a list of one network on one date with its Total Systems, every
// protocol's count a different share of it, and the counted flags' counts.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "common/nodelist_row.h"
#include "common/protocols.h"

namespace hscompare::testing {

// The protocols' counts differ from one another and from row to row (`seed`); V32's is below
// zero, as a net count can be.
inline NodelistRow chartRow(std::string network, std::chrono::year_month_day date, Count total,
                            std::vector<Count> flagCounts = {}, Count seed = 0) {
  NodelistRow row;
  row.header.network = std::move(network);
  row.header.date = date;
  row.zone = "ALL";
  row.figures.totalSystems = total;
  row.tally.totalSystems = total;
  Count k = 1;
  for (const ProtocolEntry& entry : protocolTable) {
    row.tally.*(entry.count) = total == 0 ? 0 : (total * ((k * 7 + seed) % 90)) / 100;
    ++k;
  }
  row.tally.v32Count = -5;
  row.figures.row(Protocol::v32).count = -5;
  row.flagCounts = std::move(flagCounts);
  return row;
}

inline std::chrono::year_month_day ymd(int year, unsigned month, unsigned day) {
  return std::chrono::year{year} / std::chrono::month{month} / std::chrono::day{day};
}

// The names the chart gives its series: the protocols but V32 in report order, then "flag "
// and each counted flag.
inline std::vector<std::string> chartSeriesNames(const std::vector<std::string>& flags) {
  std::vector<std::string> names = {"H96 9600",   "CSP 9600",   "MAX 9600",  "HST 9600",
                                    "V32b 14400", "H14 14400",  "H16 16800", "ZYX 19200",
                                    "Z19 19200",  "V32t 19200", "PEP 23000", "V34 28800"};
  for (const std::string& flag : flags) names.push_back("flag " + flag);
  return names;
}

}  // namespace hscompare::testing
