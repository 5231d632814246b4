// Classification of one node line by its speed flags.
#pragma once

#include <cstddef>
#include <string_view>

#include "common/tally.h"

namespace hscompare {

// Per-line markers: whether the line carries an HST-family flag and a V.32-family flag.
struct LineMarkers {
  int hstFamilySeen = 0;
  int v32FamilySeen = 0;
};

// 1-based position of the first occurrence of pattern in line; 0 when absent. Bytes are
// compared exactly (case-sensitive). An empty pattern is never found.
std::size_t flagPosition(std::string_view line, std::string_view pattern);

// Applies the counting rules for one node line (a line that begins with ",") to the tally.
// Every flag is searched as a comma-prefixed, case-sensitive substring of the whole line, so a
// longer token that begins with a flag counts as that flag. Cannot fail.
void classifyNodeLine(std::string_view line, ProtocolTally& tally);

}  // namespace hscompare
