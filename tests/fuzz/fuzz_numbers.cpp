// The number at the start of a text and its rounding to the nearest integer, on any bytes,
// against a reference that parses the text its own way and rounds in 128-bit arithmetic.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/number_text.h"
#include "fuzz/fuzz_support.h"
#include "support/run_error_of.h"

namespace {

using namespace hscompare;
__extension__ typedef __int128 Int128;  // a GNU extension, which GCC names under -Wpedantic

// An exact value: sign * digits * 10^exponent, with no trailing zero in digits (0 is all zero).
struct Exact {
  bool negative = false;
  std::uint64_t digits = 0;
  int exponent = 0;
  friend bool operator==(const Exact&, const Exact&) = default;
};

// Brings equal values to one form, so that the defaulted comparison of Exact compares values and
// not spellings: 1200 with exponent 0 and 12 with exponent 2 both become 12 with exponent 2.
Exact normalised(bool negative, std::uint64_t digits, int exponent) {
  // Zero must leave before the loop, which would never end on it, as 0 % 10 is always 0. It also
  // loses its sign and exponent here, so "-0" and "0E5" equal a plain 0.
  if (digits == 0) return {};
  while (digits % 10 == 0) {
    digits /= 10;
    ++exponent;
  }
  return {negative, digits, exponent};
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Moves i past the digits it returns, so the caller goes on at the first character that is no
// digit. With no digit at i the run is empty and i stays.
std::string_view digitRun(std::string_view text, std::size_t& i) {
  const std::size_t start = i;
  while (i < text.size() && isDigit(text[i])) ++i;
  return text.substr(start, i - start);
}

// "&" numbers: the base letter, the longest run of that base's digits, 16 bits read signed.
Exact referenceBased(std::string_view text) {
  // Without a base letter the digits are octal and start at once: "&17" gives 1 * 8 + 7 = 15.
  int base = 8;
  std::size_t i = 0;
  if (!text.empty()) {
    const char c = text[0];
    if (c == 'H' || c == 'h') base = 16;
    if (c == 'B' || c == 'b') base = 2;
    if (c == 'H' || c == 'h' || c == 'B' || c == 'b' || c == 'O' || c == 'o' || c == 'Q' ||
        c == 'q') {
      i = 1;
    }
  }
  const std::string_view alphabet = "0123456789ABCDEF";
  long value = 0;
  bool any = false;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    const std::size_t d = alphabet.find(c);
    if (d == std::string_view::npos || static_cast<int>(d) >= base) break;
    any = true;
    value = value * base + static_cast<long>(d);
    // Tested after each digit, which also keeps value far from overflowing however long the run
    // is.
    if (value > 0xFFFF) return {};  // too big: 0, whatever follows
  }
  if (!any) return {};
  // The upper half of the 16 bits stands for negative numbers: "&HFFFF" is 65535 - 65536 = -1, and
  // "&H8000" is -32768.
  if (value >= 0x8000) value -= 0x10000;
  return normalised(value < 0, static_cast<std::uint64_t>(value < 0 ? -value : value), 0);
}

// Takes sign, whole digits, fraction and exponent in that order and joins both digit runs into one
// integer. "-1.50E2" has the digits 150 and the scale 2 - 2 = 0, normalised to -15 with exponent
// 1.
Exact referenceDecimal(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const std::string_view whole = digitRun(text, i);
  std::string_view fraction;
  if (i < text.size() && text[i] == '.') {
    ++i;
    fraction = digitRun(text, i);
  }
  long exponent = 0;
  if (i < text.size() && std::string_view("EeDd").find(text[i]) != std::string_view::npos) {
    ++i;
    bool exponentNegative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) exponentNegative = text[i++] == '-';
    std::string_view e = digitRun(text, i);
    // An exponent letter without digits makes the whole number 0, not just the exponent: "5E"
    // gives 0, not 5.
    if (e.empty()) return {};
    while (e.size() > 1 && e.front() == '0') e.remove_prefix(1);
    // Leading zeros are gone by now, so "E0000002" still counts as 2. The limit also keeps
    // std::stol within its range.
    if (e.size() > 6) return {};  // far outside the range, whatever the fraction
    exponent = std::stol(std::string(e));
    if (exponentNegative) exponent = -exponent;
  }
  const std::size_t count = whole.size() + fraction.size();
  // Every digit written counts, leading and trailing zeros too: nineteen zeros and a 1 give 0. At
  // most 18 digits also fit std::stoull.
  if (count == 0 || count > 18) return {};
  const long scale = exponent - static_cast<long>(fraction.size());
  if (scale < -306 || scale > 306) return {};
  const std::uint64_t digits = std::stoull(std::string(whole) + std::string(fraction));
  return normalised(negative, digits, static_cast<int>(scale));
}

Exact referenceLeadingNumber(std::string_view text, bool skip) {
  if (skip) {
    while (!text.empty() && (text[0] == ' ' || text[0] == '\t' || text[0] == '\n')) {
      text.remove_prefix(1);
    }
  }
  // The "&" counts only as the first character left. After a sign, as in "-&H1", the text goes to
  // the decimal rule, which finds no digit and gives 0.
  if (!text.empty() && text[0] == '&') return referenceBased(text.substr(1));
  return referenceDecimal(text);
}

Int128 power10(int k) {
  Int128 p = 1;
  for (int i = 0; i < k; ++i) p *= 10;
  return p;
}

// The nearest integer to the exact value, ties to even; nullopt beyond the 128-bit range used.
std::optional<Int128> referenceNearest(const LeadingNumber& v) {
  if (v.digits == 0) return Int128{0};
  Int128 magnitude = 0;
  if (v.exponent >= 0) {
    if (v.exponent > 20) return std::nullopt;  // at least 10^21: beyond every 64-bit integer
    // With digits below 10^18 and an exponent of at most 20 the product stays below 10^38, which a
    // signed 128-bit integer holds (about 1.7 * 10^38).
    magnitude = static_cast<Int128>(v.digits) * power10(v.exponent);
  } else if (-v.exponent > 38) {
    magnitude = 0;  // below 10^-20
  } else {
    const Int128 d = power10(-v.exponent);
    const Int128 n = v.digits;
    Int128 q = n / d;
    const Int128 r = n % d;
    // For 25 with exponent -1, q is 2 and r is 5: a tie, and the even 2 stays. For 35 the odd 3
    // goes up to 4. The sign is put on afterwards, so -2.5 gives -2.
    if (2 * r > d || (2 * r == d && q % 2 == 1)) ++q;
    magnitude = q;
  }
  return v.negative ? -magnitude : magnitude;
}

// Takes the digits from the remainders of v as it stands, negative ones included, so v never has
// to be negated.
std::string text128(Int128 v) {
  if (v == 0) return "0";
  const bool negative = v < 0;
  std::string out;
  while (v != 0) {
    const int d = static_cast<int>(v % 10);
    out.insert(out.begin(), static_cast<char>('0' + (d < 0 ? -d : d)));
    v /= 10;
  }
  return negative ? "-" + out : out;
}

std::string valueText(const LeadingNumber& v) {
  return std::string(v.negative ? "-" : "") + std::to_string(v.digits) + "e" +
         std::to_string(v.exponent);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzBytes bytes(data, size);
  const bool skip = (bytes.byte() & 1) == 0;
  std::int64_t lo = bytes.i64();
  std::int64_t hi = bytes.i64();
  const std::int64_t integer = bytes.i64();
  if (lo > hi) std::swap(lo, hi);
  const std::string_view text = bytes.rest();
  const std::string where = "text " + fuzz::printable(text) + (skip ? " (skipping)" : "");

  // The parse.
  const LeadingNumber value = leadingNumber(text, skip);
  // Both sides are normalised, as the parser may keep trailing zeros that the reference has
  // dropped.
  const Exact got = normalised(value.negative, value.digits, value.exponent);
  const Exact want = referenceLeadingNumber(text, skip);
  fuzz::check(got == want, "leadingNumber " + valueText(value) + ", reference " +
                               (want.negative ? "-" : "") + std::to_string(want.digits) + "e" +
                               std::to_string(want.exponent) + "; " + where);
  // referenceNearest below relies on this bound for its 128-bit product.
  fuzz::check(value.digits < 1'000'000'000'000'000'000ULL, "more than 18 digits: " + where);
  fuzz::check(value.exponent >= -306 && value.exponent <= 306, "scale out of range: " + where);

  // The rounding, within the range the fuzzer chose and within the 16-bit range.
  const std::optional<Int128> nearest = referenceNearest(value);
  const std::optional<std::int64_t> rounded = nearestInteger(value, lo, hi);
  // The range is applied to the rounded value: 2.5 lies within an upper limit of 2, as it rounds
  // to 2. A missing reference value is too large for any lo and hi.
  const bool inRange = nearest && *nearest >= lo && *nearest <= hi;
  fuzz::check(rounded.has_value() == inRange,
              "nearestInteger of " + valueText(value) + " in [" + std::to_string(lo) + ", " +
                  std::to_string(hi) + "]: " + (rounded ? std::to_string(*rounded) : "none") +
                  ", reference " + (nearest ? text128(*nearest) : "beyond 64 bits"));
  if (rounded) {
    fuzz::check(*rounded == *nearest, "nearestInteger of " + valueText(value) + " gave " +
                                          std::to_string(*rounded) + ", reference " +
                                          text128(*nearest));
  }
  std::int16_t small = 0;
  const std::optional<RunError> error =
      testing::runErrorOf([&] { small = nearestInt16(value, Location::zoneLine); });
  // Rounding decides at the edges too: -32768.5 goes to the even -32768 and fits, while 32767.5
  // goes to 32768 and must raise the overflow at the location passed in.
  const bool fits16 = nearest && *nearest >= -32768 && *nearest <= 32767;
  if (fits16) {
    fuzz::check(!error && small == *nearest, "nearestInt16 of " + valueText(value) + ": " +
                                                 fuzz::errorText(error) + " / " +
                                                 std::to_string(small));
  } else {
    fuzz::check(
        error && error->errorNumber() == err::overflow && error->location() == Location::zoneLine,
        "nearestInt16 of " + valueText(value) + ": " + fuzz::errorText(error));
  }

  // Every integer of up to 18 digits reads back exactly, in decimal and with its sign.
  const std::int64_t n = integer % 1'000'000'000'000'000'000LL;
  // The remainder keeps the sign of the integer and has at most 18 digits, the most that the
  // parser takes before it gives 0.
  const std::string decimal = std::to_string(n);
  const std::optional<std::int64_t> back =
      nearestInteger(leadingNumber(decimal), std::numeric_limits<std::int64_t>::min(),
                     std::numeric_limits<std::int64_t>::max());
  fuzz::check(back && *back == n,
              "integer " + decimal + " read back as " + (back ? std::to_string(*back) : "none"));
  return 0;
}
