// The 13 protocols of the comparison table and of "lastnl.dat". One table gives each protocol
// its row of the report, its label there, its counter of the tally and the place of its count in
// the history file; every order and every map between them is read from it.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "common/tally.h"

namespace hscompare {

inline constexpr std::size_t protocolCount = 13;

// The protocols, named in the order of the report's rows.
enum class Protocol : std::size_t {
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

struct ProtocolEntry {
  Protocol protocol;
  std::string_view label;       // the report row's label: 11 characters, the last one "|"
  Count ProtocolTally::*count;  // the protocol's counter
  std::size_t historyPosition;  // where its count stands among the 13 of "lastnl.dat", from 0
};

// In report order.
inline constexpr std::array<ProtocolEntry, protocolCount> protocolTable = {{
    {Protocol::v32, "V32   9600|", &ProtocolTally::v32Count, 0},
    {Protocol::h96, "H96   9600|", &ProtocolTally::h96Count, 9},
    {Protocol::csp, "CSP   9600|", &ProtocolTally::cspCount, 10},
    {Protocol::max, "MAX   9600|", &ProtocolTally::maxCount, 11},
    {Protocol::hst, "HST   9600|", &ProtocolTally::hstCount, 6},
    {Protocol::v32b, "V32b 14400|", &ProtocolTally::v32bCount, 1},
    {Protocol::h14, "H14  14400|", &ProtocolTally::h14Count, 7},
    {Protocol::h16, "H16  16800|", &ProtocolTally::h16Count, 8},
    {Protocol::zyx, "ZYX  19200|", &ProtocolTally::zyxCount, 4},
    {Protocol::z19, "Z19  19200|", &ProtocolTally::z19Count, 5},
    {Protocol::v32t, "V32t 19200|", &ProtocolTally::v32tCount, 2},
    {Protocol::pep, "PEP  23000|", &ProtocolTally::pepCount, 12},
    {Protocol::v34, "V34  28800|", &ProtocolTally::v34Count, 3},
}};

// The protocol's row of the report, from 0.
constexpr std::size_t reportRow(Protocol protocol) {
  return static_cast<std::size_t>(protocol);
}

constexpr const ProtocolEntry& protocolEntry(Protocol protocol) {
  return protocolTable[reportRow(protocol)];
}

constexpr std::size_t historyPosition(Protocol protocol) {
  return protocolEntry(protocol).historyPosition;
}

namespace protocol_detail {
// Each entry stands in its own row, and the history positions are 0 to 12, each once.
consteval bool tableIsWhole() {
  std::array<bool, protocolCount> placed{};
  for (std::size_t row = 0; row < protocolCount; ++row) {
    const ProtocolEntry& entry = protocolTable[row];
    if (reportRow(entry.protocol) != row || entry.label.size() != 11 ||
        entry.historyPosition >= protocolCount || placed[entry.historyPosition]) {
      return false;
    }
    placed[entry.historyPosition] = true;
  }
  return true;
}
}  // namespace protocol_detail
static_assert(protocol_detail::tableIsWhole());

}  // namespace hscompare
