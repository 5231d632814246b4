// Turning numbers into report text: the row template, plain numbers, and the report writer.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "common/tally.h"
#include "platform/file_system.h"

namespace hscompare {

// The template of every protocol row. "#" is a digit position, "," a digit position that also
// turns on thousands grouping for its field, and "+" at the start of a field a sign position
// (the field always shows a sign). A field is a maximal run of these three characters; every
// other character is copied as it stands.
inline constexpr std::string_view RowFormat =
    " ###,###  ###,###  ##%  ###,###  ##%  ###,###  ##%  +##,###";

// One field of a template.
struct NumericField {
  std::size_t width = 0;     // characters of the run
  bool grouping = false;     // a "," occurs in the run
  bool leadingPlus = false;  // the run begins with "+"
  friend bool operator==(const NumericField&, const NumericField&) = default;
};

inline constexpr std::size_t rowFieldCount = 8;

// The fields of RowFormat, in order.
const std::array<NumericField, rowFieldCount>& rowFormatFields();

// A sign character (blank or "-"), the ungrouped digits, one blank.
std::string PlainNumber(Count value);

// The value right-aligned in the field, with its sign and grouping. A value whose text (sign,
// digits and thousands commas) is wider than the field is shown as "%" followed by its
// PlainNumber text without the leading blank, however long: "###,###" holds up to 999,999.
std::string renderField(Count value, const NumericField& field);

// The RowFormat rendering of eight values (59 characters when no field overflows).
std::string renderRow(const std::array<Count, 8>& values);

// The open report file and its column. The text is gathered in memory and handed to the file
// in one write by close(): a failure of that write leaves in the file what the system took of
// it (nothing, or a first part), and a writer destroyed before close() leaves the file empty.
class ReportWriter {
 public:
  explicit ReportWriter(FileSystem& files) : files_(files) {}

  // Creates the file, or truncates an existing one; column 0. The file `keep` (when not null)
  // is refused (FileSystem::create).
  void open(const std::string& name, const KeptInput* keep);
  // Takes standard output in its place; column 0. Refused when it leads to `keep`.
  void openStandardOutput(const KeptInput* keep);
  void writeText(std::string_view text);
  void writeNumber(Count value);                      // PlainNumber text
  void writeRow(const std::array<Count, 8>& values);  // RowFormat rendering, no line end
  // Pads with blanks so that the next character lands in the 1-based column; when the line is
  // already past it, ends the line first.
  void tabTo(std::size_t column);
  void endLine();  // CR LF; column 0
  void close();    // writes the text, then closes the file

  [[nodiscard]] std::size_t column() const { return column_; }

 private:
  void put(std::string_view text);

  FileSystem& files_;
  std::unique_ptr<OutputFile> file_;
  std::string text_;  // not written yet
  std::size_t column_ = 0;
};

}  // namespace hscompare
