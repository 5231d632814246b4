/*
 * Builds the table of nodelist rows and writes it as CSV, JSON or aligned text. renderTrendTable
 * takes the column names from trendColumnNames, has rowCells turn each row into cells, and hands
 * both to the writer of the chosen format. Names and cells are matched by position alone, so a
 * column added, moved or dropped in one of those two functions needs the same change in the other.
 * The writers get the same cells and differ in how they spell them: JSON quotes texts but not
 * figures, the text form groups digits, and CSV escapes its fields.
 */
#include "report/trend_table.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <stdexcept>

#include "common/protocols.h"

namespace hscompare {

namespace {

// One entry of the table: a text, or a figure; absent for what a list without a header lacks.
struct Cell {
  std::string text;  // a figure's digits, with its sign
  bool figure = false;
  // Tells a missing value from an empty text: JSON writes null for it, while CSV and text print
  // the empty `text`.
  bool absent = false;
};

Cell textCell(std::string text) {
  return {std::move(text), false, false};
}
Cell figureCell(Count value) {
  return {std::to_string(value), true, false};
}
Cell absentCell(bool figure) {
  return {{}, figure, true};
}

// The flag counts are checked first because the writers rely on each row being as long as the
// names: jsonTable indexes a row by the names, and textTable indexes its widths by the row's
// entries.
std::vector<Cell> rowCells(const NodelistRow& row, std::size_t flags) {
  if (row.flagCounts.size() != flags) {
    throw std::invalid_argument("a row's flag counts do not match the flags counted");
  }
  std::vector<Cell> cells;
  const NodelistHeader& header = row.header;
  if (header.date.ok()) {
    std::array<char, 16> date{};
    // A four-digit year takes 10 characters and the closing '\0'; snprintf would cut a longer text
    // rather than overrun the buffer.
    std::snprintf(date.data(), date.size(), "%04d-%02u-%02u", static_cast<int>(header.date.year()),
                  static_cast<unsigned>(header.date.month()),
                  static_cast<unsigned>(header.date.day()));
    cells.push_back(textCell(date.data()));
    cells.push_back(figureCell(header.dayNumber));
    cells.push_back(textCell(header.network));
  } else {
    // Three cells here too, so that the later columns keep their places.
    cells.push_back(absentCell(false));
    cells.push_back(absentCell(true));
    cells.push_back(absentCell(false));
  }
  cells.push_back(textCell(row.whereFound));
  cells.push_back(textCell(row.zone));
  const ReportFigures& figures = row.figures;
  cells.push_back(figureCell(figures.totalSystems));
  // Has to give one cell per entry of protocolTable, in that order, since the column names come
  // from there.
  for (const ReportRow& protocol : figures.rows) cells.push_back(figureCell(protocol.count));
  cells.push_back(figureCell(figures.flag9600Count));
  cells.push_back(figureCell(figures.flag19200Count));
  cells.push_back(figureCell(figures.hstOnly));
  cells.push_back(figureCell(figures.hstDualStandardCount));
  for (const Count count : row.flagCounts) cells.push_back(figureCell(count));
  return cells;
}

// A field without special characters goes out as it is; otherwise a"b becomes "a""b".
std::string csvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) {
    quoted += c;
    if (c == '"') quoted += '"';
  }
  return quoted + "\"";
}

std::string csvRecord(const std::vector<std::string>& fields) {
  std::string record;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) record += ',';
    record += csvField(fields[i]);
  }
  return record + "\r\n";
}

// The length of the UTF-8 character at text[at], or 0 when no well-formed one starts there.
std::size_t utf8Length(std::string_view text, std::size_t at) {
  const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char first = byte(at);
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;  // the range of the second byte
  // C0 and C1 are left out, as they could only start overlong forms; they and stray continuation
  // bytes (80 to BF) end in the last branch.
  if (first >= 0xC2 && first <= 0xDF) {
    length = 2;
  } else if (first >= 0xE0 && first <= 0xEF) {
    length = 3;
    if (first == 0xE0) low = 0xA0;   // no overlong forms
    if (first == 0xED) high = 0x9F;  // no surrogates
  } else if (first >= 0xF0 && first <= 0xF4) {
    length = 4;
    if (first == 0xF0) low = 0x90;
    if (first == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  // Has to come before the reads below, as byte() checks no bounds; a character cut off by the end
  // of the text counts as malformed.
  if (at + length > text.size()) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  }
  return length;
}

// The JSON escape of the character of that number: \u00XX.
std::string unicodeEscape(unsigned char c) {
  // The escape takes six characters and the closing '\0'.
  std::array<char, 8> escape{};
  std::snprintf(escape.data(), escape.size(), "\\u%04x", static_cast<unsigned>(c));
  return escape.data();
}

std::string jsonString(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      out += unicodeEscape(c);
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (const std::size_t length = utf8Length(text, i); length > 0) {
      out.append(text.substr(i, length));
      // The loop's own ++i steps over the last byte.
      i += length - 1;
    } else {
      out += unicodeEscape(c);
    }
  }
  return out + "\"";
}

std::string jsonValue(const Cell& cell) {
  // Tested before `figure`, because an absent figure has no digits and would leave the key without
  // a value.
  if (cell.absent) return "null";
  return cell.figure ? cell.text : jsonString(cell.text);
}

// The digits of a figure with a comma before each group of three.
std::string grouped(const std::string& figure) {
  const std::size_t sign = !figure.empty() && figure.front() == '-' ? 1 : 0;
  std::string out = figure.substr(0, sign);
  const std::size_t digits = figure.size() - sign;
  for (std::size_t i = 0; i < digits; ++i) {
    // digits - i is the number of digits still to come: 1234567 gets commas at i = 1 (six left)
    // and i = 4 (three left), giving 1,234,567. The test i > 0 keeps 123456 from starting with a
    // comma.
    if (i > 0 && (digits - i) % 3 == 0) out += ',';
    out += figure[sign + i];
  }
  return out;
}

std::string csvTable(const std::vector<std::string>& names,
                     const std::vector<std::vector<Cell>>& rows) {
  std::string table = csvRecord(names);
  for (const std::vector<Cell>& row : rows) {
    std::vector<std::string> fields;
    fields.reserve(row.size());
    for (const Cell& cell : row) fields.push_back(cell.text);
    table += csvRecord(fields);
  }
  return table;
}

std::string jsonTable(const std::vector<std::string>& names,
                      const std::vector<std::vector<Cell>>& rows) {
  std::string table = "[";
  for (std::size_t r = 0; r < rows.size(); ++r) {
    table += r == 0 ? "\n  {" : ",\n  {";
    for (std::size_t c = 0; c < names.size(); ++c) {
      if (c > 0) table += ", ";
      table += jsonString(names[c]) + ": " + jsonValue(rows[r][c]);
    }
    table += "}";
  }
  // No rows give "[]" on one line.
  return table + (rows.empty() ? "]\n" : "\n]\n");
}

std::string textTable(const std::vector<std::string>& names,
                      const std::vector<std::vector<Cell>>& rows) {
  // All entries are spelled out before any is written, since a column's width depends on its
  // grouped figures and its heading.
  std::vector<std::vector<std::string>> lines{names};
  for (const std::vector<Cell>& row : rows) {
    std::vector<std::string> entries;
    entries.reserve(row.size());
    for (const Cell& cell : row) {
      entries.push_back(cell.figure && !cell.absent ? grouped(cell.text) : cell.text);
    }
    lines.push_back(std::move(entries));
  }
  std::vector<std::size_t> widths(names.size(), 0);
  for (const std::vector<std::string>& line : lines) {
    for (std::size_t c = 0; c < line.size(); ++c) widths[c] = std::max(widths[c], line[c].size());
  }
  std::string table;
  for (const std::vector<std::string>& line : lines) {
    for (std::size_t c = 0; c < line.size(); ++c) {
      if (c > 0) table += "  ";
      // Can't wrap below zero: widths[c] is the largest size in the column, this entry's included.
      table.append(widths[c] - line[c].size(), ' ');
      table += line[c];
    }
    table += '\n';
  }
  return table;
}

}  // namespace

// Names match exactly, in lower case; `format` is left untouched when the result is false.
bool tableFormatNamed(std::string_view name, TableFormat& format) {
  if (name == "csv") {
    format = TableFormat::csv;
  } else if (name == "json") {
    format = TableFormat::json;
  } else if (name == "text") {
    format = TableFormat::text;
  } else {
    return false;
  }
  return true;
}

std::vector<std::string> trendColumnNames(std::span<const std::string> countedFlags) {
  std::vector<std::string> names = {"date", "day", "network", "where_found", "zone", "total"};
  for (const ProtocolEntry& entry : protocolTable) {
    // Keeps the label up to its first blank, or all of it when it has none, as find then returns
    // npos.
    names.emplace_back(entry.label.substr(0, entry.label.find(' ')));
  }
  for (const char* name : {"9600+", "19200+", "hst_only", "hst_ds"}) names.emplace_back(name);
  // The prefix keeps a counted flag apart from a protocol column of the same name, such as V32.
  for (const std::string& flag : countedFlags) names.push_back("count:" + flag);
  return names;
}

std::string renderTrendTable(std::span<const NodelistRow> rows,
                             std::span<const std::string> countedFlags, TableFormat format) {
  const std::vector<std::string> names = trendColumnNames(countedFlags);
  std::vector<std::vector<Cell>> cells;
  cells.reserve(rows.size());
  // Every row is converted before a writer starts, so a mismatched row raises its exception before
  // any output is built.
  for (const NodelistRow& row : rows) cells.push_back(rowCells(row, countedFlags.size()));
  switch (format) {
    case TableFormat::csv:
      return csvTable(names, cells);
    case TableFormat::json:
      return jsonTable(names, cells);
    case TableFormat::text:
      break;
  }
  return textTable(names, cells);
}

}  // namespace hscompare
