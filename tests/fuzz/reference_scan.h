// A plain reference of the nodelist scan: the whole text at hand, cut into lines byte by byte,
// the zone kept line by line, and each node line classified by a table of flag forms. Nothing
// here is fast; it exists so that the block reader and the classifier of src/scan can be
// compared with the rules on any input.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/number_text.h"
#include "common/run_error.h"
#include "common/tally.h"
#include "common/text_limits.h"

namespace hscompare::reference {

// The lines of a nodelist: the data ends at the first byte 26; a carriage return ends a line and
// takes every line feed right after it along; a line feed alone ends a line too; a line that
// reaches 255 bytes ends there and the next one starts with the next byte.
inline std::vector<std::string> nodelistLines(std::string_view data) {
  if (const std::size_t end = data.find(dataEndByte); end != std::string_view::npos) {
    data = data.substr(0, end);
  }
  std::vector<std::string> lines;
  std::size_t i = 0;
  while (i < data.size()) {
    std::string line;
    for (;;) {
      if (i == data.size() || line.size() == longestLine) break;
      const char c = data[i++];
      if (c == '\n') break;
      if (c == '\r') {
        while (i < data.size() && data[i] == '\n') ++i;
        break;
      }
      line += c;
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

// What one node line adds to the tally, from the flags it carries.
inline void classify(std::string_view line, ProtocolTally& t) {
  auto carries = [line](std::initializer_list<std::string_view> forms) {
    for (std::string_view form : forms) {
      if (line.find(form) != std::string_view::npos) return true;
    }
    return false;
  };
  const bool v32t = carries({",V32t", ",v32T", ",v32t", ",V32T"});
  const bool v32bForm = carries({",V32b", ",v32B", ",v32b", ",V32B"});
  const bool v32 = carries({",V32", ",v32"});
  const bool zyx = carries({",ZYX"});
  const bool z19 = carries({",Z19"});
  const bool v34 = carries({",V34"});
  const bool hst = carries({",HST"});
  const bool h14 = carries({",H14"});
  const bool h16 = carries({",H16"});
  const bool v32b = v32bForm || zyx || z19;  // ZYX and Z19 modems are V32b modems as well

  t.flag9600Count += carries({",9600"}) ? 1 : 0;
  t.flag19200Count += carries({",19200"}) ? 1 : 0;
  t.v34Count += v34 ? 1 : 0;
  t.v32tCount += v32t ? 1 : 0;
  t.zyxCount += zyx ? 1 : 0;
  t.z19Count += z19 ? 1 : 0;
  t.v32bCount += v32b ? 1 : 0;
  // The net V32 count: the V32 forms are found inside the V32t and V32b forms too, so those
  // take their 1 back, and a ZYX or Z19 line takes one whether or not a V32 form is there.
  t.v32Count += (v32 ? 1 : 0) - (v32t ? 1 : 0) - (v32b ? 1 : 0);
  t.hstCount += hst ? 1 : 0;
  t.h14Count += h14 ? 1 : 0;
  t.h16Count += h16 ? 1 : 0;
  t.pepCount += carries({",PEP"}) ? 1 : 0;
  t.cspCount += carries({",CSP"}) ? 1 : 0;
  t.h96Count += carries({",H96"}) ? 1 : 0;
  t.maxCount += carries({",MAX"}) ? 1 : 0;
  const bool hstFamily = hst || h14 || h16;
  const bool v32Family = v34 || v32t || v32 || v32b;
  t.hstDualStandardCount += hstFamily && v32Family ? 1 : 0;
  t.totalSystems += 1;
}

struct ScanOutcome {
  ProtocolTally tally;
  std::optional<RunError> error;  // the zone line out of range, when there is one
  Count nodeLines = 0;            // lines that reached the classifier
};

// The scan of the whole text: zoneText "ALL" takes every node line; otherwise a line counts when
// the latest zone line ("Zone", one character, the number) opened the selected zone.
inline ScanOutcome scan(std::string_view data, std::string_view zoneText,
                        std::int16_t selectedZone) {
  ScanOutcome out;
  std::int16_t currentZone = 0;
  for (const std::string& line : nodelistLines(data)) {
    if (zoneText != "ALL") {
      if (line.compare(0, 4, "Zone") == 0 && line.size() >= 4) {
        try {
          currentZone = nearestInt16(leadingNumber(line.size() > 5 ? line.substr(5) : ""),
                                     Location::zoneLine);
        } catch (const RunError& e) {
          out.error = e;
          return out;
        }
      }
      if (currentZone != selectedZone) continue;
    }
    if (!line.empty() && line[0] == ',') {
      classify(line, out.tally);
      ++out.nodeLines;
    }
  }
  return out;
}

}  // namespace hscompare::reference
