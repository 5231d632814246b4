// The worked example used across the figures and report tests: the tally of a zone of 100
// systems, the counts of the previous run, and the rows they give (change included).
#pragma once

#include <array>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/banner.h"
#include "common/figures.h"
#include "common/tally.h"
#include "report/report_layout.h"
#include "support/test_support.h"

namespace hscompare::testing {

inline ProtocolTally workedExampleTally() {
  ProtocolTally t;
  t.totalSystems = 100;
  t.v32Count = 41;
  t.v32bCount = 22;
  t.v32tCount = 0;
  t.v34Count = 5;
  t.zyxCount = 4;
  t.z19Count = 1;
  t.hstCount = 40;
  t.h14Count = 35;
  t.h16Count = 30;
  t.h96Count = 2;
  t.cspCount = 1;
  t.maxCount = 0;
  t.pepCount = 3;
  t.hstDualStandardCount = 9;
  t.flag9600Count = 7;
  t.flag19200Count = 2;
  return t;
}

inline constexpr const char* workedExamplePreviousName = "NODELIST.344";

// The previous run's counts, in report order (V32, H96, CSP, MAX, HST, V32b, H14, H16, ZYX,
// Z19, V32t, PEP, V34).
inline constexpr std::array<Count, protocolCount> workedExamplePreviousCounts = {
    44, 2, 0, 0, 41, 17, 33, 30, 3, 1, 0, 4, 0};

// The eight values of each row, in report order.
inline constexpr std::array<std::array<Count, 8>, protocolCount> workedExampleRows = {{
    {41, 68, 68, 0, 0, 0, 0, -3},
    {2, 2, 2, 0, 0, 0, 0, 0},
    {1, 1, 1, 0, 0, 0, 0, 1},
    {0, 0, 0, 0, 0, 0, 0, 0},
    {40, 105, 105, 0, 0, 0, 0, -1},
    {22, 68, 68, 27, 27, 0, 0, 5},
    {35, 105, 105, 65, 65, 0, 0, 2},
    {30, 105, 105, 65, 65, 30, 30, 0},
    {4, 68, 68, 27, 27, 5, 5, 1},
    {1, 68, 68, 27, 27, 5, 5, 0},
    {0, 68, 68, 27, 27, 0, 0, 0},
    {3, 3, 3, 3, 3, 3, 3, -1},
    {5, 68, 68, 27, 27, 5, 5, 5},
}};

inline constexpr Count workedExampleHstOnly = 96;

// The change column: this run's count minus the previous one, row by row.
inline void fillChanges(ReportFigures& figures,
                        const std::array<Count, protocolCount>& previousCounts) {
  for (std::size_t i = 0; i < protocolCount; ++i) {
    figures.rows[i].change = figures.rows[i].count - previousCounts[i];
  }
}

// The expected report file (tests/fixtures/report/worked_example.txt), with this build's banner
// line in place of the placeholder that stands for line 2 there.
inline std::string workedExampleReport() {
  constexpr std::string_view placeholder = "@CREDIT-LINE@";
  std::string bytes = readFileBytes(fixturePath("report/worked_example.txt"));
  std::size_t at = bytes.find(placeholder);
  if (at == std::string::npos) throw std::runtime_error("worked_example.txt lacks line 2");
  bytes.replace(at, placeholder.size(), reportBannerLine);
  return bytes;
}

}  // namespace hscompare::testing
