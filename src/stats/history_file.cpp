#include "stats/history_file.h"

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>

#include "common/number_text.h"
#include "common/run_error.h"
#include "common/text_limits.h"

namespace hscompare {

namespace {

constexpr int endOfData = -1;
constexpr int blank = ' ';
constexpr int tab = '\t';
constexpr int carriageReturn = '\r';
constexpr int lineFeed = '\n';
constexpr int comma = ',';
constexpr int doubleQuote = '"';

// Reads "lastnl.dat" byte by byte through a block buffer. The data ends at the physical end or at
// the first byte 26; from then on every look gives endOfData and nothing more is read.
class HistoryBytes {
 public:
  explicit HistoryBytes(InputFile& file) : file_(file) {}

  // The next byte (0 to 255) without consuming it, or endOfData.
  int peek() {
    if (ended_) return endOfData;
    if (pos_ == size_) {
      size_ = onFile(FileRole::historyIn, [this] { return file_.read(std::span<char>(block_)); });
      pos_ = 0;
      if (size_ == 0) {
        ended_ = true;
        return endOfData;
      }
    }
    const int byte = static_cast<unsigned char>(block_[pos_]);
    if (byte == dataEndByte) {
      ended_ = true;
      return endOfData;
    }
    return byte;
  }

  // Consumes the byte that peek() gave; only called when it was not endOfData.
  void advance() { ++pos_; }

 private:
  InputFile& file_;
  std::array<char, 4096> block_{};
  std::size_t pos_ = 0;
  std::size_t size_ = 0;
  bool ended_ = false;
};

[[noreturn]] void failPastEnd() {
  raiseRunError(err::inputPastEnd, Location::historyItem,
                std::string(historyFileName) + " ends before its record is complete");
}

bool isLineEnd(int byte) {
  return byte == carriageReturn || byte == lineFeed;
}

// Skips the blanks before an item (tabs are not skipped); the data end is a failure here.
void skipBlanksBeforeItem(HistoryBytes& in) {
  while (in.peek() == blank) in.advance();
  if (in.peek() == endOfData) failPastEnd();
}

// The separator after an item, starting with the byte that ended it: blanks and tabs, then one
// comma or one line end (a carriage return with its line feeds; a line feed, with a carriage
// return or line feed after it and the line feeds after that one). Any other byte starts the
// next item. The data end here is no failure.
void skipSeparator(HistoryBytes& in) {
  int byte = in.peek();
  while (byte == blank || byte == tab) {
    in.advance();
    byte = in.peek();
  }
  if (byte == comma) {
    in.advance();
    return;
  }
  if (byte == lineFeed) {
    in.advance();
    byte = in.peek();
    if (!isLineEnd(byte)) return;
  }
  if (byte == carriageReturn || byte == lineFeed) {
    in.advance();
    while (in.peek() == lineFeed) in.advance();
  }
}

// The name: quoted (anything up to the closing quote) or bare (up to a comma or a line end). A
// quoted name ends after longestHistoryName characters, a bare one after longestLine; when the
// byte after them is the one that would have ended the name anyway, it is taken as that end.
std::string readNameItem(HistoryBytes& in) {
  skipBlanksBeforeItem(in);
  std::string name;
  if (in.peek() == doubleQuote) {
    in.advance();
    for (;;) {
      const int byte = in.peek();
      if (byte == endOfData) failPastEnd();
      if (byte == doubleQuote) break;
      name.push_back(static_cast<char>(byte));
      in.advance();
      if (name.size() == longestHistoryName) {
        if (in.peek() != doubleQuote) return name;
        break;
      }
    }
    in.advance();  // the closing quote
    skipSeparator(in);
    return name;
  }
  for (;;) {
    const int byte = in.peek();
    if (byte == endOfData) failPastEnd();
    if (byte == comma || isLineEnd(byte)) break;
    name.push_back(static_cast<char>(byte));
    in.advance();
    if (name.size() == longestLine) {
      const int next = in.peek();
      if (next != comma && !isLineEnd(next)) return name;
      break;
    }
  }
  skipSeparator(in);
  return name;
}

// The text of one count: up to a comma, a blank, a line end or the data end, at most
// longestLine characters. Tabs belong to the text.
std::string readCountText(HistoryBytes& in) {
  skipBlanksBeforeItem(in);
  std::string text;
  for (;;) {
    const int byte = in.peek();
    if (byte == endOfData) return text;
    if (byte == comma) {
      in.advance();
      return text;
    }
    if (byte == blank || isLineEnd(byte)) {
      skipSeparator(in);
      return text;
    }
    text.push_back(static_cast<char>(byte));
    in.advance();
    if (text.size() == longestLine) return text;
  }
}

}  // namespace

HistoryRecord currentHistoryRecord(std::string_view nodelistName, const ProtocolTally& tally) {
  HistoryRecord record;
  record.nodelistName = std::string(nodelistName);
  for (const ProtocolEntry& entry : protocolTable) {
    record.counts[entry.historyPosition] = tally.*entry.count;
  }
  return record;
}

std::string historyLine(const HistoryRecord& record) {
  std::string line = "\"" + record.nodelistName;
  for (std::size_t c = 1; c < line.size(); ++c) {
    if (line[c] == '"') line[c] = '\'';
  }
  line += '"';
  for (const Count count : record.counts) {
    line += ',';
    line += std::to_string(count);
  }
  line += "\r\n";
  return line;
}

void readHistory(InputFile& file, HistoryRecord& previous) {
  HistoryBytes in(file);
  previous.nodelistName = readNameItem(in);
  bool outOfRange = false;
  for (Count& count : previous.counts) {
    const std::string text = readCountText(in);
    const std::optional<std::int64_t> value = nearestInteger(
        leadingNumber(text, /*skipLeadingSpace=*/false), std::numeric_limits<std::int64_t>::min(),
        std::numeric_limits<std::int64_t>::max());
    count = value.value_or(0);
    if (!value) outOfRange = true;
  }
  if (outOfRange) {
    raiseRunError(err::overflow, Location::historyCount,
                  "a count in " + std::string(historyFileName) + " is out of range");
  }
}

HistoryStart historyStart(InputFile& file) {
  HistoryBytes in(file);
  while (in.peek() == blank) in.advance();  // as before a name
  if (in.peek() != doubleQuote) {
    for (int byte = in.peek(); byte != endOfData; byte = in.peek()) {
      if (byte != blank && byte != tab && !isLineEnd(byte)) return HistoryStart::other;
      in.advance();
    }
    return HistoryStart::nothing;
  }
  const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  try {
    readNameItem(in);
    const std::string count = readCountText(in);
    const std::size_t digit = !count.empty() && count.front() == '-' ? 1 : 0;
    return count.size() > digit && isDigit(count[digit]) ? HistoryStart::record
                                                         : HistoryStart::other;
  } catch (const RunError& error) {
    if (error.errorNumber() != err::inputPastEnd) throw;  // a read failure of the device
    return HistoryStart::other;  // the data ends inside the name or before the first count
  }
}

std::unique_ptr<OutputFile> writeHistory(FileSystem& files, const std::string& name,
                                         const HistoryRecord& record, const KeptInput* keep) {
  // The new content lands only on close(); any failure before that leaves the old file as it was.
  return onFile(FileRole::historyOut, [&] {
    std::unique_ptr<OutputFile> out = files.replace(name, keep);
    out->write(historyLine(record));  // in one write
    return out;
  });
}

void computeChanges(const HistoryRecord& previous, const HistoryRecord& current,
                    ReportFigures& figures) {
  for (const ProtocolEntry& entry : protocolTable) {
    const std::size_t i = entry.historyPosition;
    // Two's-complement difference: wraps instead of overflowing on absurd file contents.
    const auto difference = static_cast<std::uint64_t>(current.counts[i]) -
                            static_cast<std::uint64_t>(previous.counts[i]);
    figures.row(entry.protocol).change = static_cast<Count>(difference);
  }
}

}  // namespace hscompare
