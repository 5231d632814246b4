#include "stats/derived_figures.h"

#include <bit>
#include <cstdint>
#include <limits>
#include <optional>

#include "common/number_text.h"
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

}  // namespace

Count percentOfTotal(Count value, Count total) {
  // The divisor total / 100. Both are exact in the format; a normalized total shifted left by
  // 8 bits gives a quotient of 65 or 66 bits.
  if (total == 0) raiseRunError(err::divisionByZero, Location::percentage);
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
  if (!nearest) raiseRunError(err::overflow, Location::percentage);
  const std::uint64_t rounded = *nearest;
  if (negative) return rounded == 0 ? 0 : -static_cast<Count>(rounded - 1) - 1;
  return static_cast<Count>(rounded);
}

ReportFigures computeReportFigures(const ProtocolTally& tally) {
  const ProtocolTally& t = tally;
  const Count total = t.totalSystems;

  const Count v32Sum9600 = t.v32bCount + t.v32Count + t.v32tCount + t.v34Count;
  const Count v32Sum14400 = t.v32tCount + t.v32bCount + t.v34Count;
  const Count v34Sum9600 = t.v32bCount + t.v32Count + t.v34Count;
  const Count hstFamilySum = t.h14Count + t.hstCount + t.h16Count;
  const Count h14h16Sum = t.h16Count + t.h14Count;
  const Count zyxZ19Sum = t.z19Count + t.zyxCount;

  // The percentage of a figure, computed only when the row's own count is above 0.
  auto guarded = [total](Count figure, Count guard) -> Count {
    return guard > 0 ? percentOfTotal(figure, total) : 0;
  };
  auto always = [total](Count figure) { return percentOfTotal(figure, total); };

  ReportFigures figures;
  figures.totalSystems = t.totalSystems;
  figures.hstOnly = t.h14Count + t.hstCount + t.h16Count - t.hstDualStandardCount;
  figures.flag9600Count = t.flag9600Count;
  figures.hstDualStandardCount = t.hstDualStandardCount;
  figures.flag19200Count = t.flag19200Count;

  // Rows in report order, each row's fields left to right: the first percentage computed is
  // the V32 row's 9600-class one, which has no guard, so a total of 0 fails there.
  {
    ReportRow& r = figures.row(ReportRowId::v32);
    r.count = t.v32Count;
    r.count9600 = v32Sum9600;
    r.percent9600 = always(v32Sum9600);
  }
  {
    ReportRow& r = figures.row(ReportRowId::h96);
    r.count = t.h96Count;
    r.count9600 = t.h96Count;
    r.percent9600 = guarded(t.h96Count, t.h96Count);
  }
  {
    ReportRow& r = figures.row(ReportRowId::csp);
    r.count = t.cspCount;
    r.count9600 = t.cspCount;
    r.percent9600 = guarded(t.cspCount, t.cspCount);
  }
  {
    ReportRow& r = figures.row(ReportRowId::max);
    r.count = t.maxCount;
    r.count9600 = t.maxCount;
    r.percent9600 = guarded(t.maxCount, t.maxCount);
  }
  {
    ReportRow& r = figures.row(ReportRowId::hst);
    r.count = t.hstCount;
    r.count9600 = hstFamilySum;
    r.percent9600 = guarded(hstFamilySum, t.hstCount);
  }
  {
    ReportRow& r = figures.row(ReportRowId::v32b);
    r.count = t.v32bCount;
    r.count9600 = v32Sum9600;
    r.percent9600 = always(v32Sum9600);
    r.count14400 = v32Sum14400;
    r.percent14400 = always(v32Sum14400);
  }
  {
    ReportRow& r = figures.row(ReportRowId::h14);
    r.count = t.h14Count;
    r.count9600 = hstFamilySum;
    r.percent9600 = always(hstFamilySum);
    r.count14400 = h14h16Sum;
    r.percent14400 = guarded(h14h16Sum, t.h14Count);
  }
  {
    ReportRow& r = figures.row(ReportRowId::h16);
    r.count = t.h16Count;
    r.count9600 = hstFamilySum;
    r.percent9600 = guarded(hstFamilySum, t.h16Count);
    r.count14400 = h14h16Sum;
    r.percent14400 = guarded(h14h16Sum, t.h16Count);
    r.countAbove14400 = t.h16Count;
    r.percentAbove14400 = guarded(t.h16Count, t.h16Count);
  }
  {
    ReportRow& r = figures.row(ReportRowId::zyx);
    r.count = t.zyxCount;
    r.count9600 = v32Sum9600;
    r.percent9600 = always(v32Sum9600);
    r.count14400 = v32Sum14400;
    r.percent14400 = always(v32Sum14400);
    r.countAbove14400 = zyxZ19Sum;
    r.percentAbove14400 = guarded(zyxZ19Sum, t.zyxCount);
  }
  {
    ReportRow& r = figures.row(ReportRowId::z19);
    r.count = t.z19Count;
    r.count9600 = v32Sum9600;
    r.percent9600 = always(v32Sum9600);
    r.count14400 = v32Sum14400;
    r.percent14400 = always(v32Sum14400);
    r.countAbove14400 = zyxZ19Sum;
    r.percentAbove14400 = guarded(zyxZ19Sum, t.z19Count);
  }
  {
    ReportRow& r = figures.row(ReportRowId::v32t);
    r.count = t.v32tCount;
    r.count9600 = v32Sum9600;
    r.percent9600 = always(v32Sum9600);
    r.count14400 = v32Sum14400;
    r.percent14400 = always(v32Sum14400);
    r.countAbove14400 = t.v32tCount;
    r.percentAbove14400 = guarded(t.v32tCount, t.v32tCount);
  }
  {
    ReportRow& r = figures.row(ReportRowId::pep);
    r.count = t.pepCount;
    r.count9600 = t.pepCount;
    r.percent9600 = guarded(t.pepCount, t.pepCount);
    r.count14400 = t.pepCount;
    r.percent14400 = guarded(t.pepCount, t.pepCount);
    r.countAbove14400 = t.pepCount;
    r.percentAbove14400 = guarded(t.pepCount, t.pepCount);
  }
  {
    // The 14400-class cells show the same figure as the other V.32-family rows.
    ReportRow& r = figures.row(ReportRowId::v34);
    r.count = t.v34Count;
    r.count9600 = v34Sum9600;
    r.percent9600 = always(v34Sum9600);
    r.count14400 = v32Sum14400;
    r.percent14400 = always(v32Sum14400);
    r.countAbove14400 = t.v34Count;
    r.percentAbove14400 = guarded(t.v34Count, t.v34Count);
  }
  return figures;
}

}  // namespace hscompare
