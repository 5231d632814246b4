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

inline constexpr std::string_view RowFormat =
    " ###,###  ###,###  ##%  ###,###  ##%  ###,###  ##%  +##,###";

// A sign character (blank or "-"), the ungrouped digits, one blank.
std::string PlainNumber(Count value);

// The RowFormat rendering of eight values (59 characters when no field overflows).
std::string renderRow(const std::array<Count, 8>& values);

// The open report file and its column.
class ReportWriter {
 public:
  explicit ReportWriter(FileSystem& files) : files_(files) {}

  void open(const std::string& name);
  void writeText(std::string_view text);
  void writeNumber(Count value);
  void writeRow(const std::array<Count, 8>& values);
  void tabTo(std::size_t column);  // 1-based
  void endLine();
  void close();

  [[nodiscard]] std::size_t column() const { return column_; }

 private:
  FileSystem& files_;
  std::unique_ptr<OutputFile> file_;
  std::size_t column_ = 0;
};

}  // namespace hscompare
