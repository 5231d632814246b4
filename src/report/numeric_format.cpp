/*
 * Lays numbers out as text by a template and gathers a report's text until it is written. A row is
 * made by scanning RowFormat for runs of field characters, reducing each run to a width and two
 * flags, and fitting a value into it. ReportWriter appends all text through put(), which keeps
 * column_ in step and needs a file opened first; the file gets the text only in close().
 */
#include "report/numeric_format.h"

#include <charconv>
#include <cstdint>
#include <stdexcept>

namespace hscompare {

namespace {

bool isFieldCharacter(char c) {
  return c == '#' || c == ',' || c == '+';
}

// The decimal digits of |value|, without leading zeros.
std::string magnitudeDigits(Count value) {
  auto bits = static_cast<std::uint64_t>(value);
  // The negation works on unsigned bits, where wrapping is defined: for -5 they hold 2^64 - 5, and
  // ~bits + 1 gives 5.
  std::uint64_t magnitude = value < 0 ? ~bits + 1 : bits;  // also right for the most negative
  char buffer[24];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude);
  return std::string(buffer, result.ptr);
}

std::string grouped(const std::string& digits) {
  std::string out;
  out.reserve(digits.size() + digits.size() / 3);
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where a multiple of three digits is left: "1234567" gets one before i = 1
    // (six left) and i = 4 (three left). The test of i keeps "123456" from starting with one.
    if (i != 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

// Where the next field starts at or after pos, and where it ends; npos when none is left.
struct FieldSpan {
  std::size_t begin = std::string_view::npos;
  std::size_t end = std::string_view::npos;
};

FieldSpan nextField(std::string_view format, std::size_t pos) {
  FieldSpan span;
  while (pos < format.size() && !isFieldCharacter(format[pos])) ++pos;
  if (pos == format.size()) return span;
  span.begin = pos;
  while (pos < format.size() && isFieldCharacter(format[pos])) ++pos;
  span.end = pos;
  return span;
}

// "+##,###" gives width 7 with both flags set; "##%" gives width 2, as the percent sign is literal
// text.
NumericField describeField(std::string_view run) {
  NumericField field;
  field.width = run.size();
  field.grouping = run.find(',') != std::string_view::npos;
  field.leadingPlus = !run.empty() && run.front() == '+';
  return field;
}

}  // namespace

const std::array<NumericField, rowFieldCount>& rowFormatFields() {
  static const std::array<NumericField, rowFieldCount> fields = [] {
    std::array<NumericField, rowFieldCount> parsed{};
    std::size_t pos = 0;
    for (NumericField& field : parsed) {
      FieldSpan span = nextField(RowFormat, pos);
      if (span.begin == std::string_view::npos) throw std::logic_error("RowFormat lacks a field");
      field = describeField(RowFormat.substr(span.begin, span.end - span.begin));
      pos = span.end;
    }
    return parsed;
  }();
  return fields;
}

std::string PlainNumber(Count value) {
  return (value < 0 ? "-" : " ") + magnitudeDigits(value) + " ";
}

std::string renderField(Count value, const NumericField& field) {
  std::string digits = magnitudeDigits(value);
  std::string body;
  if (value < 0) {
    body = "-";
  } else if (field.leadingPlus) {
    body = "+";
  }
  body += field.grouping && digits.size() > 3 ? grouped(digits) : digits;
  // The width has to hold sign and commas too: in "###,###", 1234 becomes "  1,234", but 1000000
  // needs nine characters for seven and becomes "%1000000 ".
  if (body.size() > field.width) {
    // Too wide: the plain form, which ends in a blank, behind a "%".
    return std::string("%") + (value < 0 ? "-" : "") + digits + " ";
  }
  return std::string(field.width - body.size(), ' ') + body;
}

std::string renderRow(const std::array<Count, 8>& values) {
  std::string out;
  std::size_t pos = 0;
  for (Count value : values) {
    // RowFormat must have a field for each value: with none left, begin is npos and the substr for
    // the field throws std::out_of_range.
    FieldSpan span = nextField(RowFormat, pos);
    out.append(RowFormat.substr(pos, span.begin - pos));  // literal text before the field
    out += renderField(value, describeField(RowFormat.substr(span.begin, span.end - span.begin)));
    pos = span.end;
  }
  out.append(RowFormat.substr(pos));  // literal text after the last field
  return out;
}

void ReportWriter::open(const std::string& name, const KeptInput* keep) {
  file_.reset();  // a file still open from before is closed quietly
  // Unwritten text of an earlier file is dropped. If the creation throws, file_ stays empty and
  // put() refuses what follows.
  text_.clear();
  column_ = 0;
  file_ = onFile(FileRole::report, [&] { return files_.create(name, keep); });
}

void ReportWriter::openStandardOutput(const KeptInput* keep) {
  file_.reset();
  text_.clear();
  column_ = 0;
  file_ = onFile(FileRole::report, [&] { return files_.openStandardOutput(keep); });
}

void ReportWriter::put(std::string_view text) {
  if (!file_) throw std::logic_error("the report file is not open");
  text_ += text;
  column_ += text.size();
}

void ReportWriter::writeText(std::string_view text) {
  put(text);
}

void ReportWriter::writeNumber(Count value) {
  put(PlainNumber(value));
}

void ReportWriter::writeRow(const std::array<Count, 8>& values) {
  put(renderRow(values));
}

void ReportWriter::tabTo(std::size_t column) {
  std::size_t target = column > 0 ? column - 1 : 0;  // characters before the next one
  // For column 41 the target is 40 characters: a line of 21 gets 19 blanks, while one of 45 is
  // ended and the new line gets 40.
  if (column_ > target) endLine();
  if (column_ < target) put(std::string(target - column_, ' '));
}

void ReportWriter::endLine() {
  put("\r\n");
  // This must follow put(), which has counted CR and LF as two columns.
  column_ = 0;
}

void ReportWriter::close() {
  if (!file_) return;
  // File and text move to locals first, so the writer is already empty if the write throws, and a
  // second close() does nothing.
  std::unique_ptr<OutputFile> file = std::move(file_);
  const std::string text = std::move(text_);
  text_.clear();
  column_ = 0;
  onFile(FileRole::report, [&] {
    if (!text.empty()) file->write(text);  // a failure closes the file quietly
    file->close();
  });
}

}  // namespace hscompare
