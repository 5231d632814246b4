// The row renderer with any eight 64-bit values: the text parses back to those values, field
// by field, and each field has the one form the rendering rules give it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/tally.h"
#include "fuzz/fuzz_support.h"
#include "report/numeric_format.h"

namespace {

using namespace hscompare;
__extension__ typedef unsigned __int128
    Unsigned128;  // a GNU extension, which GCC names under -Wpedantic

// The row template, spelled out: literal text before each field, and the field's shape.
struct FieldShape {
  std::string_view before;
  std::size_t width;
  bool grouping;
  bool plus;
};
constexpr std::array<FieldShape, 8> shapes = {{
    {" ", 7, true, false},
    {"  ", 7, true, false},
    {"  ", 2, false, false},
    {"%  ", 7, true, false},
    {"  ", 2, false, false},
    {"%  ", 7, true, false},
    {"  ", 2, false, false},
    {"%  ", 7, true, true},
}};

// The digits of a magnitude, exactly as the unsigned number reads.
std::string digitsOf(std::uint64_t magnitude) {
  std::string out;
  do {
    out.insert(out.begin(), static_cast<char>('0' + magnitude % 10));
    magnitude /= 10;
  } while (magnitude != 0);
  return out;
}

// Parses a signed number from its sign and digits; nullopt when it is no 64-bit value.
std::optional<Count> valueOf(bool negative, std::string_view digits) {
  if (digits.empty() || digits.size() > 20 || (digits.size() > 1 && digits[0] == '0')) {
    return std::nullopt;
  }
  Unsigned128 magnitude = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    magnitude = magnitude * 10 + static_cast<unsigned>(c - '0');
  }
  const Unsigned128 limit = negative ? (Unsigned128{1} << 63) : (Unsigned128{1} << 63) - 1;
  if (magnitude > limit || (negative && magnitude == 0)) return std::nullopt;
  const auto bits = static_cast<std::uint64_t>(magnitude);
  return negative ? static_cast<Count>(~bits + 1) : static_cast<Count>(bits);
}

// Reads one field at `pos` of the row; the value, or nullopt with `why` set.
std::optional<Count> parseField(std::string_view row, std::size_t& pos, const FieldShape& shape,
                                std::string& why) {
  const std::string_view rest = row.substr(pos);
  if (!rest.empty() && rest[0] == '%') {
    // The overflow form: "%", a minus for a negative value, the plain digits, one blank.
    std::size_t i = 1;
    const bool negative = i < rest.size() && rest[i] == '-';
    if (negative) ++i;
    const std::size_t start = i;
    while (i < rest.size() && rest[i] >= '0' && rest[i] <= '9') ++i;
    if (i >= rest.size() || rest[i] != ' ') {
      why = "overflow form without its blank";
      return std::nullopt;
    }
    const std::optional<Count> v = valueOf(negative, rest.substr(start, i - start));
    if (!v) {
      why = "overflow form without a number";
      return std::nullopt;
    }
    // Only a value whose sign and grouped digits do not fit the field overflows.
    std::string digits =
        digitsOf(negative ? ~static_cast<std::uint64_t>(*v) + 1 : static_cast<std::uint64_t>(*v));
    std::size_t body = digits.size() + (negative || shape.plus ? 1 : 0);
    if (shape.grouping && digits.size() > 3) body += (digits.size() - 1) / 3;
    if (body <= shape.width) {
      why = "overflow form for a value that fits";
      return std::nullopt;
    }
    pos += i + 1;
    return v;
  }
  // The fitting form: exactly `width` characters, blanks on the left, then the signed number.
  if (rest.size() < shape.width) {
    why = "field cut short";
    return std::nullopt;
  }
  const std::string_view field = rest.substr(0, shape.width);
  std::size_t i = 0;
  while (i < field.size() && field[i] == ' ') ++i;
  if (i == field.size()) {
    why = "blank field";
    return std::nullopt;
  }
  bool negative = false;
  if (field[i] == '-' || field[i] == '+') {
    negative = field[i] == '-';
    if (!negative && !shape.plus) {
      why = "plus sign in a field without one";
      return std::nullopt;
    }
    ++i;
  } else if (shape.plus) {
    why = "no sign in the signed field";
    return std::nullopt;
  }
  // Digits, grouped in threes from the right when the field groups and has more than three.
  std::string digits;
  const std::string_view number = field.substr(i);
  for (char c : number) {
    if (c != ',') digits += c;
  }
  std::string regrouped;
  for (std::size_t k = 0; k < digits.size(); ++k) {
    if (shape.grouping && k != 0 && (digits.size() - k) % 3 == 0) regrouped += ',';
    regrouped += digits[k];
  }
  if (regrouped != number) {
    why = "digits not grouped as the field wants";
    return std::nullopt;
  }
  const std::optional<Count> v = valueOf(negative, digits);
  if (!v) {
    why = "no number in the field";
    return std::nullopt;
  }
  pos += shape.width;
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzBytes bytes(data, size);
  std::array<Count, 8> values{};
  for (Count& v : values) {
    // Mostly the sizes a report meets, sometimes any 64-bit value.
    const std::uint8_t kind = bytes.byte();
    const std::int64_t raw = bytes.i64();
    switch (kind % 4) {
      case 0:
        v = raw % 200;
        break;
      case 1:
        v = raw % 100'000;
        break;
      case 2:
        v = raw % 100'000'000;
        break;
      default:
        v = raw;
        break;
    }
  }
  const std::string row = renderRow(values);
  std::string valuesText;
  for (Count v : values) valuesText += std::to_string(v) + " ";
  const std::string where = "values " + valuesText + "row \"" + row + "\"";

  std::size_t pos = 0;
  for (std::size_t f = 0; f < shapes.size(); ++f) {
    const FieldShape& shape = shapes[f];
    fuzz::check(row.compare(pos, shape.before.size(), shape.before) == 0,
                "literal text before field " + std::to_string(f + 1) + " missing; " + where);
    pos += shape.before.size();
    std::string why;
    const std::optional<Count> v = parseField(row, pos, shape, why);
    fuzz::check(v.has_value(), "field " + std::to_string(f + 1) + ": " + why + "; " + where);
    fuzz::check(*v == values[f],
                "field " + std::to_string(f + 1) + " reads " + std::to_string(*v) + "; " + where);
  }
  fuzz::check(pos == row.size(), "text after the last field; " + where);
  bool fits = true;
  for (Count v : values) fits = fits && v >= -9 && v <= 99;
  if (fits)
    fuzz::check(row.size() == RowFormat.size(), "a row of fitting values is not 59 wide; " + where);
  return 0;
}
