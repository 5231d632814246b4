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

// 1-based position of the first occurrence of pattern in line; 0 when absent.
std::size_t flagPosition(std::string_view line, std::string_view pattern);

// Applies the counting rules for one node line (a line that begins with ",") to the tally.
void classifyNodeLine(std::string_view line, ProtocolTally& tally);

}  // namespace hscompare
