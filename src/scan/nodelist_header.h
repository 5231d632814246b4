// Whether a file is a nodelist, told by its first two lines: the first a nodelist's header
// (";A FidoNet Nodelist for Friday, December 27, 1996 -- Day number 362 : 21696", any network's
// name, any case) with a date that exists, the second no command of a nodediff ("A", "C" or "D"
// followed by digits only, as the lines after a nodediff's header are).
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "common/nodelist_row.h"

namespace hscompare {

// How many bytes from the start of a file readNodelistHeader needs (fewer in a shorter file): a
// header line of up to 255 bytes, its line end and the line after it.
inline constexpr std::size_t nodelistHeadLength = 512;

// The header of the nodelist whose first bytes `head` holds (its first nodelistHeadLength bytes,
// or the whole file when it is shorter); nothing when the file is no nodelist: its first line is
// no header, its date does not exist, or its second line is a nodediff's command. Lines end at a
// carriage return or a line feed; the data ends at a byte 26.
std::optional<NodelistHeader> readNodelistHeader(std::string_view head);

}  // namespace hscompare
