#include "common/number_text.h"

#include <cstddef>
#include <cstdint>
#include <limits>

namespace hscompare {
namespace {

// The largest number of digits (integer and fraction together) a decimal number may have.
constexpr std::size_t maxDecimalDigits = 18;
// The range of (exponent - fraction digits) a decimal number may have.
constexpr long maxDecimalScale = 306;
// Exponent digits are accumulated up to this value only; anything larger is out of range
// anyway, and capping keeps "1E999999999999" free of overflow.
constexpr long exponentCap = 1'000'000;

bool isDecimalDigit(char c) {
  return c >= '0' && c <= '9';
}

// The value of c as a digit of base, or -1 when it is none.
int digitValue(char c, unsigned base) {
  int v = -1;
  if (c >= '0' && c <= '9') {
    v = c - '0';
  } else if (base == 16 && c >= 'A' && c <= 'F') {
    v = c - 'A' + 10;
  } else if (base == 16 && c >= 'a' && c <= 'f') {
    v = c - 'a' + 10;
  }
  return (v >= 0 && static_cast<unsigned>(v) < base) ? v : -1;
}

// "&" integers: text starts just after the "&". The 16 bits are read as a signed number.
LeadingNumber baseNumber(std::string_view text) {
  std::size_t i = 0;
  unsigned base = 8;
  if (i < text.size()) {
    switch (text[i]) {
      case 'H':
      case 'h':
        base = 16;
        ++i;
        break;
      case 'O':
      case 'o':
      case 'Q':
      case 'q':
        base = 8;
        ++i;
        break;
      case 'B':
      case 'b':
        base = 2;
        ++i;
        break;
      default:
        break;  // not consumed: octal digits follow directly
    }
  }
  std::uint32_t value = 0;
  bool any = false;
  bool tooBig = false;
  for (; i < text.size(); ++i) {
    int d = digitValue(text[i], base);
    if (d < 0) break;
    any = true;
    if (!tooBig) {
      value = value * base + static_cast<std::uint32_t>(d);
      tooBig = value > 0xFFFF;
    }
  }
  if (!any || tooBig || value == 0) return {};
  if (value >= 0x8000) return {true, 0x10000 - value, 0};
  return {false, value, 0};
}

LeadingNumber decimalNumber(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  std::uint64_t digits = 0;
  std::size_t digitCount = 0;  // before the exponent, leading zeros included
  std::size_t fractionDigits = 0;
  auto takeDigits = [&](std::size_t& counter) {
    for (; i < text.size() && isDecimalDigit(text[i]); ++i) {
      if (digitCount < maxDecimalDigits)
        digits = digits * 10 + static_cast<unsigned>(text[i] - '0');
      ++digitCount;
      ++counter;
    }
  };
  std::size_t integerDigits = 0;
  takeDigits(integerDigits);
  if (i < text.size() && text[i] == '.') {
    ++i;
    takeDigits(fractionDigits);
  }
  long exponent = 0;
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
    ++i;
    bool exponentNegative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
      exponentNegative = text[i] == '-';
      ++i;
    }
    if (i >= text.size() || !isDecimalDigit(text[i])) return {};  // an exponent without digits
    for (; i < text.size() && isDecimalDigit(text[i]); ++i) {
      if (exponent < exponentCap) exponent = exponent * 10 + (text[i] - '0');
    }
    if (exponentNegative) exponent = -exponent;
  }
  if (digitCount == 0 || digitCount > maxDecimalDigits) return {};
  // fractionDigits <= 18 here, so the difference cannot overflow.
  long scale = exponent - static_cast<long>(fractionDigits);
  if (scale < -maxDecimalScale || scale > maxDecimalScale) return {};
  if (digits == 0) return {};
  return {negative, digits, static_cast<int>(scale)};
}

}  // namespace

LeadingNumber leadingNumber(std::string_view text, bool skipLeadingSpace) {
  std::size_t i = 0;
  if (skipLeadingSpace) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) ++i;
  }
  text.remove_prefix(i);
  if (!text.empty() && text.front() == '&') return baseNumber(text.substr(1));
  return decimalNumber(text);
}

std::optional<std::int64_t> nearestInteger(const LeadingNumber& value, std::int64_t lo,
                                           std::int64_t hi) {
  constexpr std::uint64_t u64max = std::numeric_limits<std::uint64_t>::max();
  // The magnitude, rounded to the nearest integer with ties to even; nullopt when it exceeds
  // 64 bits (and so every int64).
  std::optional<std::uint64_t> magnitude;
  if (value.digits == 0) {
    magnitude = 0;
  } else if (value.exponent >= 0) {
    std::uint64_t m = value.digits;
    bool fits = true;
    for (int k = 0; k < value.exponent; ++k) {
      if (m > u64max / 10) {
        fits = false;
        break;
      }
      m *= 10;
    }
    if (fits) magnitude = m;
  } else if (value.exponent < -19) {
    // 10^20 exceeds every uint64, so the value is below 0.2.
    magnitude = 0;
  } else {
    std::uint64_t divisor = 1;
    for (int k = 0; k < -value.exponent; ++k) divisor *= 10;  // at most 10^19: fits
    // The quotient is at most u64max / 10, so rounding it up cannot overflow.
    magnitude = roundHalfToEven(value.digits / divisor, value.digits % divisor, divisor);
  }
  if (!magnitude) return std::nullopt;

  constexpr std::uint64_t int64Max = std::numeric_limits<std::int64_t>::max();
  std::int64_t result = 0;
  if (!value.negative) {
    if (*magnitude > int64Max) return std::nullopt;
    result = static_cast<std::int64_t>(*magnitude);
  } else {
    if (*magnitude > int64Max + 1) return std::nullopt;
    result = *magnitude == int64Max + 1 ? std::numeric_limits<std::int64_t>::min()
                                        : -static_cast<std::int64_t>(*magnitude);
  }
  if (result < lo || result > hi) return std::nullopt;
  return result;
}

std::int16_t nearestInt16(const LeadingNumber& value, Location where) {
  std::optional<std::int64_t> n = nearestInteger(value, std::numeric_limits<std::int16_t>::min(),
                                                 std::numeric_limits<std::int16_t>::max());
  if (!n) raiseRunError(err::overflow, where);
  return static_cast<std::int16_t>(*n);
}

}  // namespace hscompare
