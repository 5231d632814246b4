// Numbers as text: the number at the start of a text (a zone answer, the number of a zone line,
// a count of "lastnl.dat") and its rounding to the nearest integer, ties to even. Exact: no
// floating point is involved.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "common/run_error.h"

namespace hscompare {

// whole + part / unit, 0 <= part < unit, rounded to the nearest integer, the tie going to the even
// neighbour. The one rounding rule of every conversion to an integer.
template <typename Unsigned>
constexpr Unsigned roundHalfToEven(Unsigned whole, Unsigned part, Unsigned unit) {
  const Unsigned rest = unit - part;  // the distance to the next integer
  if (part > rest || (part == rest && (whole & 1U) != 0)) ++whole;
  return whole;
}

// The value of a number text: (negative ? -1 : 1) * digits * 10^exponent, exactly.
struct LeadingNumber {
  bool negative = false;
  std::uint64_t digits = 0;  // below 10^18
  int exponent = 0;          // -306 to 306
  friend bool operator==(const LeadingNumber&, const LeadingNumber&) = default;
};

// The number at the start of text; zero when there is none. Blanks, tabs and line feeds at the
// start are skipped unless skipLeadingSpace is false. Understands &H, &O, &Q, &B and plain &
// (octal) integers of 16 bits, and decimal numbers with fraction and exponent (E, e, D, d).
LeadingNumber leadingNumber(std::string_view text, bool skipLeadingSpace = true);

// The integer nearest to the value, ties to the even neighbour; nullopt outside [lo, hi].
std::optional<std::int64_t> nearestInteger(const LeadingNumber& value, std::int64_t lo,
                                           std::int64_t hi);

// nearestInteger in the 16-bit range; raises err::overflow at `where` outside it.
std::int16_t nearestInt16(const LeadingNumber& value, Location where);

}  // namespace hscompare
