/*
 * Checks how text becomes a whole number in two steps. The first reads the number at the start of
 * a text into a sign, decimal digits and a power of ten, without rounding. The second rounds that
 * value to the nearest integer, ties to even, and only then tests it against a range. Outside the
 * range, the general form returns no value, while the 16-bit form raises an overflow error at the
 * location its caller names. The rounding rule is also tested alone, with operands near the top of
 * 64 bits.
 */
#include "common/number_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "support/run_errors.h"

namespace hscompare {
namespace {

using testing::expectRunError;

// Both ends serve as the range given to the rounding and as expected results, so a limit off by
// one shows up in either place.
constexpr std::int64_t int64Min = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();

// What a zone answer or the number of a zone line becomes: a zone number, or error 6.
struct ZoneCase {
  // Views a string literal of the table, which outlives the case.
  std::string_view text;
  std::optional<int> zone;  // nullopt: err::overflow
};
// Lets a row of the table read as the error it expects; it converts to an empty optional.
constexpr std::nullopt_t error6 = std::nullopt;

// Text without a number gives 0, not an error. "32767.5" is a tie whose even neighbour 32768 does
// not fit, so it overflows, while "-32768.5" goes to -32768 and fits. Sixteen bits of hex or
// binary are read as a signed pattern, so &HFFFF is -1, and &H10000 is too wide and gives 0. For
// the exponent limit, "1.5E307" is 15 times ten to the 306, read and then too large; "1.5E308"
// needs 307 and is read as 0.
TEST(ZoneAnswer, LeadingNumberThenNearestInt16) {
  const ZoneCase cases[] = {
      {"0", 0},
      {"ALL", 0},
      {"abc", 0},
      {"", 0},
      {"0.4", 0},
      {"2E", 0},
      {"2E+", 0},
      {"2Ex", 0},
      {"02", 2},
      {"  2", 2},
      {"\t\n 2", 2},
      {"2,Europe", 2},
      {"2 3", 2},
      {"- 2", 0},
      {"+", 0},
      {".", 0},
      {"-.", 0},
      {".5", 0},
      {".51", 1},
      {"2.", 2},
      {"1.5", 2},
      {"2.5", 2},
      {"3.5", 4},
      {"2.5000001", 3},
      {"-1", -1},
      {"+7", 7},
      {"-2.5", -2},
      {"-3.5", -4},
      {"32767", 32767},
      {"-32768", -32768},
      {"32767.5", error6},
      {"32767.49", 32767},
      {"-32768.5", -32768},
      {"-32768.51", error6},
      {"32768", error6},
      {"1E5", error6},
      {"1e4", 10000},
      {"1D2", 100},
      {"1d+2", 100},
      {"25E-1", 2},
      {"35e-1", 4},
      {"1.23E2", 123},
      {"&H7F", 127},
      {"&h7f", 127},
      {"&HFFFF", -1},
      {"&H8000", -32768},
      {"&H10000", 0},
      {"&H0000000000FF", 255},
      {"&HG", 0},
      {"&H", 0},
      {"&", 0},
      {"&17", 15},
      {"&O17", 15},
      {"&q17", 15},
      {"&178", 15},
      {"&8", 0},
      {"&B101", 5},
      {"&b1012", 5},
      {"&B1111111111111111", -1},
      {"-&H10", 0},
      // More than 18 digits before the exponent, leading zeros and fraction included.
      {"123456789012345678", error6},
      {"1234567890123456789", 0},
      {"0000000000000000002", 0},
      {"000000000000000002", 2},
      {"1.000000000000000000", 0},
      {"1.00000000000000000", 1},
      // The exponent minus the fraction digits must lie in -306..306.
      {"1E306", error6},
      {"1E307", 0},
      {"10E306", error6},
      {"1.5E307", error6},
      {"1.5E308", 0},
      {"1E-306", 0},
      {"1E999999999999", 0},
      {"1E-999999999999999999999", 0},
      {"1E0000000000000000000000002", 100}};
  for (const ZoneCase& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    // Rows with a zone finish here; the rest must raise the error.
    if (c.zone) {
      EXPECT_EQ(nearestInt16(leadingNumber(c.text), Location::zoneAnswer), *c.zone);
      continue;
    }
    expectRunError([&] { nearestInt16(leadingNumber(c.text), Location::zoneAnswer); },
                   err::overflow, Location::zoneAnswer);
  }
}

// The fields are sign, digits and exponent. Each fraction digit lowers the exponent by one and
// trailing zeros stay: "1.50e-3" is 150 with -3 - 2 = -5. Zero has a single form, so "-0" equals
// the default value and keeps no sign.
TEST(LeadingNumber, KeepsTheNumberExact) {
  struct Case {
    std::string_view text;
    LeadingNumber value;
  };
  const Case cases[] = {
      {"2.5", {false, 25, -1}},
      {"-1", {true, 1, 0}},
      {"1E5", {false, 1, 5}},
      {"1.50e-3", {false, 150, -5}},
      {"&HFFFF", {true, 1, 0}},
      {"&H7FFF", {false, 32767, 0}},
      {"999999999999999999", {false, 999999999999999999, 0}},
      {"-9.99999999999999999E306", {true, 999999999999999999, 289}},
      {"1E-288", {false, 1, -288}},
      {"-0", {}},
      {"0.000E5", {}},
      {"x1", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(leadingNumber(c.text), c.value) << c.text;
}

// With false, a leading blank, tab or newline means that no number is found. A space after the
// digits does no harm, as reading simply ends there.
TEST(LeadingNumber, CanBeToldNotToSkipSpace) {
  EXPECT_EQ(leadingNumber("\t12", false), LeadingNumber{});
  EXPECT_EQ(leadingNumber(" 12", false), LeadingNumber{});
  EXPECT_EQ(leadingNumber("\n12", false), LeadingNumber{});
  EXPECT_EQ(leadingNumber("12 ", false), (LeadingNumber{false, 12, 0}));
  EXPECT_EQ(leadingNumber("\t12"), (LeadingNumber{false, 12, 0}));
  // Other control characters are never skipped.
  EXPECT_EQ(leadingNumber("\r12"), LeadingNumber{});
}

TEST(LeadingNumber, LongTextsAreReadWithoutOverflow) {
  EXPECT_EQ(leadingNumber(std::string(100000, '9')), LeadingNumber{});
  EXPECT_EQ(leadingNumber("&H" + std::string(100000, 'F')), LeadingNumber{});
  // Leading zeros of a hex number do not count towards its width, unlike those of a decimal
  // number, which use up its 18 digits.
  EXPECT_EQ(leadingNumber("&H" + std::string(100000, '0') + "1"), (LeadingNumber{false, 1, 0}));
  EXPECT_EQ(leadingNumber("1E" + std::string(100000, '9')), LeadingNumber{});
  EXPECT_EQ(leadingNumber("1E-" + std::string(100000, '9')), LeadingNumber{});
  // Zeros in front of the exponent's value are free as well, so this is 1E3.
  EXPECT_EQ(leadingNumber("1E" + std::string(100000, '0') + "3"), (LeadingNumber{false, 1, 3}));
}

// The digits are unsigned, so 9223372036854775808 can be given with either sign, but only the
// negative one fits. Scaling up must notice overflow before it happens: 922337203685477581 times
// 10 is just past the top. Scaling down, 18446744073709551615 / 10 ends in 1.5 and goes to the
// even 2. The extreme int exponents must neither overflow when negated nor turn zero digits into
// an error.
TEST(NearestInteger, IsExactOverTheWholeInt64Range) {
  struct Case {
    LeadingNumber value;
    std::optional<std::int64_t> expected;
  };
  const Case cases[] = {
      {{false, 9223372036854775807ULL, 0}, int64Max},
      {{false, 9223372036854775808ULL, 0}, std::nullopt},
      {{true, 9223372036854775808ULL, 0}, int64Min},
      {{true, 9223372036854775809ULL, 0}, std::nullopt},
      {{false, 922337203685477580, 1}, 9223372036854775800},
      {{false, 922337203685477581, 1}, std::nullopt},
      {{true, 922337203685477580, 1}, -9223372036854775800},
      {{false, 1, 18}, 1000000000000000000},
      {{false, 9, 18}, 9000000000000000000},
      {{false, 10, 18}, std::nullopt},
      {{false, 1, 19}, std::nullopt},
      {{false, 1, 306}, std::nullopt},
      {{true, 999999999999999999, 306}, std::nullopt},
      // Ties go to the even neighbour, also far from zero and with a divisor of 10^19.
      {{false, 18446744073709551615ULL, -1}, 1844674407370955162},
      {{false, 18446744073709551605ULL, -1}, 1844674407370955160},
      {{false, 5000000000000000000ULL, -19}, 0},
      {{false, 15000000000000000000ULL, -19}, 2},
      {{false, 15000000000000000001ULL, -19}, 2},
      {{false, 14999999999999999999ULL, -19}, 1},
      {{true, 25, -1}, -2},
      {{true, 35, -1}, -4},
      {{false, 999999999999999999, -18}, 1},
      {{false, 499999999999999999, -18}, 0},
      {{false, 500000000000000000, -18}, 0},
      {{false, 500000000000000001, -18}, 1},
      {{false, 999999999999999999, -20}, 0},
      {{false, 999999999999999999, -306}, 0},
      {{false, 1, std::numeric_limits<int>::min()}, 0},
      {{false, 0, std::numeric_limits<int>::max()}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(nearestInteger(c.value, int64Min, int64Max), c.expected)
        << (c.value.negative ? "-" : "") << c.value.digits << "E" << c.value.exponent;
  }
}

TEST(NearestInteger, HonoursTheGivenRange) {
  EXPECT_EQ(nearestInteger({false, 5, 0}, 0, 5), 5);
  EXPECT_EQ(nearestInteger({false, 6, 0}, 0, 5), std::nullopt);
  EXPECT_EQ(nearestInteger({true, 1, 0}, 0, 5), std::nullopt);
  // The range is tested after rounding: 5.4 is 5, 5.5 is 6.
  EXPECT_EQ(nearestInteger({false, 54, -1}, 0, 5), 5);
  // 5.5 lies between 5 and 6, and the even 6 is outside.
  EXPECT_EQ(nearestInteger({false, 55, -1}, 0, 5), std::nullopt);
  // -0.5 is below the range, but it rounds to 0, which is inside.
  EXPECT_EQ(nearestInteger({true, 5, -1}, 0, 5), 0);
}

// The rule shared by the number texts and the percentages: whole + part / unit.
TEST(RoundHalfToEven, TiesGoToTheEvenNeighbourWithoutOverflowNearTheTop) {
  // This maximum is odd, so as a unit it has no exact half: max / 2 rounds down and max / 2 + 1
  // rounds up. With the even unit max - 1, max / 2 is exactly half, so 5 becomes 6 and 4 stays 4.
  constexpr std::uint64_t u64Max = std::numeric_limits<std::uint64_t>::max();
  struct Case {
    std::uint64_t whole, part, unit, expected;
  };
  const Case cases[] = {
      {2, 5, 10, 2},
      {3, 5, 10, 4},
      {2, 4, 10, 2},
      {2, 6, 10, 3},
      {7, 0, 10, 7},
      {0, 1, 2, 0},
      {1, 1, 2, 2},
      {0, 1, 3, 0},
      {0, 2, 3, 1},
      // A unit above half the range: twice the part would not fit.
      {4, u64Max / 2 + 1, u64Max, 5},
      {4, u64Max / 2, u64Max, 4},
      {5, u64Max / 2, u64Max - 1, 6},
      {4, u64Max / 2, u64Max - 1, 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(roundHalfToEven(c.whole, c.part, c.unit), c.expected)
        << c.whole << " + " << c.part << " / " << c.unit;
  }
}

// Uses a location other than the zone answer's, so a fixed location in the function would fail
// here.
TEST(NearestInt16, RaisesOverflowAtTheGivenLocation) {
  expectRunError(
      [&] {
        // 32768 is the first value above the 16-bit range.
        nearestInt16({false, 32768, 0}, Location::zoneLine);
      },
      err::overflow, Location::zoneLine);
}

}  // namespace
}  // namespace hscompare
