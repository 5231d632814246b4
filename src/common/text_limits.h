// What every text the program reads has in common: where its data ends, and how long a line or
// an item of a line may be.
#pragma once

#include <cstddef>

namespace hscompare {

// Ctrl-Z: a file's data ends at its physical end or at the first of these bytes, whichever comes
// first; that byte and everything after it are never read.
inline constexpr char dataEndByte = 26;

// The longest line or item taken as one: a nodelist line (a longer one goes on as the next line),
// a typed line (further keys are ignored) and an item of "lastnl.dat" (the next item begins
// after it).
inline constexpr std::size_t longestLine = 255;

}  // namespace hscompare
