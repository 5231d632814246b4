// A readable form of a ProtocolTally, so that a failed comparison shows which counter differs.
#pragma once

#include <sstream>
#include <string>

#include "common/tally.h"

namespace hscompare::testing {

inline std::string tallyText(const ProtocolTally& t) {
  std::ostringstream out;
  out << "9600=" << t.flag9600Count << " 19200=" << t.flag19200Count << " V34=" << t.v34Count
      << " V32t=" << t.v32tCount << " ZYX=" << t.zyxCount << " Z19=" << t.z19Count
      << " V32=" << t.v32Count << " V32b=" << t.v32bCount << " HST=" << t.hstCount
      << " H14=" << t.h14Count << " H16=" << t.h16Count << " PEP=" << t.pepCount
      << " CSP=" << t.cspCount << " H96=" << t.h96Count << " MAX=" << t.maxCount
      << " DS=" << t.hstDualStandardCount << " total=" << t.totalSystems;
  return out.str();
}

}  // namespace hscompare::testing
