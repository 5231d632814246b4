#include "stats/derived_figures.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "common/number_text.h"
#include "common/protocols.h"
#include "common/run_error.h"

namespace hscompare {

namespace {

// 128-bit unsigned arithmetic for the exact emulation of the extended format.
__extension__ typedef unsigned __int128 Wide;

// A positive value of the extended format: significand * 2^exponent, the significand's top bit
// (bit 63) set.
struct Extended {
  std::uint64_t significand = 0;
  int exponent = 0;
};

std::uint64_t magnitude(Count value) {
  // Unsigned negation also gives 2^63 for the most negative value.
  std::uint64_t bits = static_cast<std::uint64_t>(value);
  return value < 0 ? ~bits + 1 : bits;
}

int bitLength(Wide value) {
  auto high = static_cast<std::uint64_t>(value >> 64);
  if (high != 0) return 128 - std::countl_zero(high);
  return 64 - std::countl_zero(static_cast<std::uint64_t>(value));
}

// numerator / denominator * 2^exponent, rounded to a 64-bit significand, ties to even.
// The caller scales the numerator so that the quotient has 64 to 66 bits. (An exact tie cannot
// arise from the quotients formed here, but the rule is kept whole.)
Extended roundedQuotient(Wide numerator, Wide denominator, int exponent) {
  Wide quotient = numerator / denominator;
  Wide remainder = numerator % denominator;
  const int extra = bitLength(quotient) - 64;
  if (extra > 0) {
    // Drop `extra` low bits of the quotient: they and the remainder make the part of a unit of
    // 2^extra below the significand.
    const Wide dropped = quotient & ((Wide{1} << extra) - 1);
    quotient >>= extra;
    exponent += extra;
    remainder = dropped * denominator + remainder;
    denominator <<= extra;
  }
  quotient = roundHalfToEven(quotient, remainder, denominator);
  if (quotient >> 64 != 0) {  // carried into a 65th bit
    quotient >>= 1;
    ++exponent;
  }
  return {static_cast<std::uint64_t>(quotient), exponent};
}

// The significand of a nonzero magnitude, shifted so that bit 63 is set, and its exponent.
Extended normalized(std::uint64_t value) {
  int shift = std::countl_zero(value);
  return {value << shift, -shift};
}

// The integer nearest to x, ties to even; nullopt when it exceeds limit.
std::optional<std::uint64_t> nearestIntegerOfExtended(const Extended& x, std::uint64_t limit) {
  Wide whole = 0;
  if (x.exponent >= 0) {
    if (x.exponent >= 64) return std::nullopt;  // at least 2^127
    whole = Wide{x.significand} << x.exponent;
  } else if (-x.exponent > 64) {  // below one half
    whole = 0;
  } else {
    const int shift = -x.exponent;
    const Wide unit = Wide{1} << shift;
    whole = roundHalfToEven(Wide{x.significand} >> shift, Wide{x.significand} & (unit - 1), unit);
  }
  if (whole > limit) return std::nullopt;
  return static_cast<std::uint64_t>(whole);
}

// The sums over the tally that the speed classes of several rows show.
struct FamilySums {
  Count v32Sum9600 = 0;
  Count v32Sum14400 = 0;
  Count v34Sum9600 = 0;  // v32tCount is not part of it
  Count hstFamilySum = 0;
  Count h14h16Sum = 0;
  Count zyxZ19Sum = 0;
};

// What a speed class of a row shows: nothing (its count and percentage stay 0 and are never
// computed), the row's own count or one of the sums.
enum class Figure {
  none,
  ownCount,
  v32Sum9600,
  v32Sum14400,
  v34Sum9600,
  hstFamilySum,
  h14h16Sum,
  zyxZ19Sum
};

// A speed class of a row: its figure, and whether the figure's percentage is computed always or
// only when the row's own count (not the figure) is above 0.
struct SpeedClass {
  Figure figure = Figure::none;
  bool guardedByOwnCount = false;
};

constexpr SpeedClass nothing{};
constexpr SpeedClass always(Figure figure) {
  return {figure, false};
}
constexpr SpeedClass ifOwnCount(Figure figure) {
  return {figure, true};
}

// How each row is made, in report order: the 9600, 14400 and above-14400 classes.
struct RowRule {
  Protocol protocol{};
  SpeedClass at9600;
  SpeedClass at14400;
  SpeedClass above14400;
};

using enum Figure;
constexpr std::array<RowRule, protocolCount> rowRules = {{
    {Protocol::v32, always(v32Sum9600), nothing, nothing},
    {Protocol::h96, ifOwnCount(ownCount), nothing, nothing},
    {Protocol::csp, ifOwnCount(ownCount), nothing, nothing},
    {Protocol::max, ifOwnCount(ownCount), nothing, nothing},
    {Protocol::hst, ifOwnCount(hstFamilySum), nothing, nothing},
    {Protocol::v32b, always(v32Sum9600), always(v32Sum14400), nothing},
    {Protocol::h14, always(hstFamilySum), ifOwnCount(h14h16Sum), nothing},
    {Protocol::h16, ifOwnCount(hstFamilySum), ifOwnCount(h14h16Sum), ifOwnCount(ownCount)},
    {Protocol::zyx, always(v32Sum9600), always(v32Sum14400), ifOwnCount(zyxZ19Sum)},
    {Protocol::z19, always(v32Sum9600), always(v32Sum14400), ifOwnCount(zyxZ19Sum)},
    {Protocol::v32t, always(v32Sum9600), always(v32Sum14400), ifOwnCount(ownCount)},
    {Protocol::pep, ifOwnCount(ownCount), ifOwnCount(ownCount), ifOwnCount(ownCount)},
    // The 14400-class cells show the same figure as the other V.32-family rows.
    {Protocol::v34, always(v34Sum9600), always(v32Sum14400), ifOwnCount(ownCount)},
}};

constexpr bool rulesInReportOrder() {
  for (std::size_t row = 0; row < protocolCount; ++row) {
    if (reportRow(rowRules[row].protocol) != row) return false;
  }
  return true;
}
static_assert(rulesInReportOrder());

Count figureValue(Figure figure, Count own, const FamilySums& sums) {
  switch (figure) {
    case Figure::none:
      return 0;
    case Figure::ownCount:
      return own;
    case Figure::v32Sum9600:
      return sums.v32Sum9600;
    case Figure::v32Sum14400:
      return sums.v32Sum14400;
    case Figure::v34Sum9600:
      return sums.v34Sum9600;
    case Figure::hstFamilySum:
      return sums.hstFamilySum;
    case Figure::h14h16Sum:
      return sums.h14h16Sum;
    case Figure::zyxZ19Sum:
      return sums.zyxZ19Sum;
  }
  return 0;
}

// The count of a speed class, then its percentage.
void fillClass(const SpeedClass& speedClass, Count own, const FamilySums& sums, Count total,
               Count& count, Count& percent) {
  if (speedClass.figure == Figure::none) return;
  count = figureValue(speedClass.figure, own, sums);
  if (!speedClass.guardedByOwnCount || own > 0) percent = percentOfTotal(count, total);
}

}  // namespace

Count percentOfTotal(Count value, Count total) {
  // The divisor total / 100. Both are exact in the format; a normalized total shifted left by
  // 8 bits gives a quotient of 65 or 66 bits.
  if (total == 0)
    raiseRunError(err::divisionByZero, Location::percentage, "no systems were counted");
  Extended totalBits = normalized(magnitude(total));
  Extended divisor =
      roundedQuotient(Wide{totalBits.significand} << 8, Wide{100}, totalBits.exponent - 8);
  if (value == 0) return 0;

  // q = value / divisor: a normalized value shifted left by 64 bits over a 64-bit significand
  // gives a quotient of 64 or 65 bits.
  Extended valueBits = normalized(magnitude(value));
  Extended quotient = roundedQuotient(Wide{valueBits.significand} << 64, Wide{divisor.significand},
                                      valueBits.exponent - 64 - divisor.exponent);

  // Rounding to nearest is symmetric, so the sign is applied to the rounded magnitude.
  bool negative = (value < 0) != (total < 0);
  std::uint64_t limit =
      static_cast<std::uint64_t>(std::numeric_limits<Count>::max()) + (negative ? 1U : 0U);
  const std::optional<std::uint64_t> nearest = nearestIntegerOfExtended(quotient, limit);
  if (!nearest) {
    raiseRunError(err::overflow, Location::percentage,
                  "a share of " + std::to_string(value) + " in " + std::to_string(total) +
                      " systems is out of range as a percentage");
  }
  const std::uint64_t rounded = *nearest;
  if (negative) return rounded == 0 ? 0 : -static_cast<Count>(rounded - 1) - 1;
  return static_cast<Count>(rounded);
}

ReportFigures computeReportFigures(const ProtocolTally& tally) {
  const ProtocolTally& t = tally;
  const FamilySums sums{
      .v32Sum9600 = t.v32bCount + t.v32Count + t.v32tCount + t.v34Count,
      .v32Sum14400 = t.v32tCount + t.v32bCount + t.v34Count,
      .v34Sum9600 = t.v32bCount + t.v32Count + t.v34Count,
      .hstFamilySum = t.h14Count + t.hstCount + t.h16Count,
      .h14h16Sum = t.h16Count + t.h14Count,
      .zyxZ19Sum = t.z19Count + t.zyxCount,
  };

  ReportFigures figures;
  figures.totalSystems = t.totalSystems;
  figures.hstOnly = sums.hstFamilySum - t.hstDualStandardCount;
  figures.flag9600Count = t.flag9600Count;
  figures.hstDualStandardCount = t.hstDualStandardCount;
  figures.flag19200Count = t.flag19200Count;

  // Rows in report order, each row's fields left to right: the first percentage computed is
  // the V32 row's 9600-class one, which has no guard, so a total of 0 fails there.
  for (const RowRule& rule : rowRules) {
    ReportRow& row = figures.row(rule.protocol);
    const Count own = t.*protocolEntry(rule.protocol).count;
    row.count = own;
    fillClass(rule.at9600, own, sums, t.totalSystems, row.count9600, row.percent9600);
    fillClass(rule.at14400, own, sums, t.totalSystems, row.count14400, row.percent14400);
    fillClass(rule.above14400, own, sums, t.totalSystems, row.countAbove14400,
              row.percentAbove14400);
  }
  return figures;
}

}  // namespace hscompare
