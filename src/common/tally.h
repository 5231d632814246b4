// ProtocolTally: the counters of one run, filled by the classifier line by line.
#pragma once

#include <cstdint>

namespace hscompare {

// Counts are 64-bit so that no nodelist, however large, wraps a counter.
using Count = std::int64_t;

struct ProtocolTally {
  Count flag9600Count = 0;
  Count flag19200Count = 0;
  Count v34Count = 0;
  Count v32tCount = 0;
  Count zyxCount = 0;
  Count z19Count = 0;
  Count v32Count = 0;  // net count: V32t, V32b, ZYX and Z19 lines take 1 back; can be negative
  Count v32bCount = 0;
  Count hstCount = 0;
  Count h14Count = 0;
  Count h16Count = 0;
  Count pepCount = 0;
  Count cspCount = 0;
  Count h96Count = 0;
  Count maxCount = 0;
  Count hstDualStandardCount = 0;
  Count totalSystems = 0;

  friend bool operator==(const ProtocolTally&, const ProtocolTally&) = default;
};

}  // namespace hscompare
