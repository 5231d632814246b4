#include "scan/nodelist_reader.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "scan/speed_flags.h"
#include "scan/zone_number.h"

namespace hscompare {
namespace {

constexpr char carriageReturn = 13;
constexpr char lineFeed = 10;

bool endsScanRun(char c) {
  return c == carriageReturn || c == lineFeed || c == dataEndByte;
}

}  // namespace

NodelistReader::NodelistReader(InputFile& file, std::size_t blockSize)
    : file_(file), block_(std::max<std::size_t>(blockSize, 1)) {}

bool NodelistReader::fill() {
  if (eof_) return false;
  std::size_t n = file_.read(std::span<char>(block_));  // a failure raises RunError
  if (n == 0) {
    eof_ = true;
    pos_ = end_ = 0;
    return false;
  }
  pos_ = 0;
  end_ = n;
  return true;
}

bool NodelistReader::atNodelistEnd() {
  if (dataEnded_) return true;
  for (;;) {
    if (pos_ == end_ && !fill()) {
      dataEnded_ = true;
      return true;
    }
    // The line feeds directly after a carriage return belong to that line's end. They are
    // dropped here, not when the line is read, so that the line can still point into the
    // block while the next block would be needed to see them all.
    if (skipLineFeeds_ && block_[pos_] == lineFeed) {
      ++pos_;
      continue;
    }
    skipLineFeeds_ = false;
    if (block_[pos_] == dataEndByte) {
      dataEnded_ = true;
      return true;
    }
    return false;
  }
}

std::string_view NodelistReader::readScanLine() {
  if (atNodelistEnd()) return {};
  std::size_t held = 0;  // bytes of this line already copied to line_
  for (;;) {
    const char* start = block_.data() + pos_;
    const std::size_t room = std::min(end_ - pos_, maxScanLine - held);
    std::size_t n = 0;
    while (n < room && !endsScanRun(start[n])) ++n;

    if (n == room && held + n < maxScanLine) {
      // The block ends inside the line: keep what we have and go on in the next block.
      std::memcpy(line_ + held, start, n);
      held += n;
      pos_ += n;
      if (!fill()) return {line_, held};  // the last line of the file, without a line end
      continue;
    }
    if (n == room) {
      pos_ += n;  // the line is full; the next one starts with the next byte
    } else if (start[n] == carriageReturn) {
      pos_ += n + 1;
      skipLineFeeds_ = true;
    } else if (start[n] == lineFeed) {
      pos_ += n + 1;
    } else {
      pos_ += n;  // the byte 26 stays unread
      dataEnded_ = true;
    }
    if (held == 0) return {start, n};  // the whole line lies in the block
    std::memcpy(line_ + held, start, n);
    held += n;
    return {line_, held};
  }
}

void scanNodelist(InputFile& nodelist, std::string_view zoneText, std::int16_t selectedZone,
                  ProtocolTally& tally) {
  NodelistReader reader(nodelist);
  const bool allZones = zoneText == "ALL";
  std::int16_t currentZone = 0;
  while (!reader.atNodelistEnd()) {
    std::string_view line = reader.readScanLine();
    if (!allZones) {
      if (line.substr(0, 4) == "Zone") {
        // The number starts at the sixth character: "Zone", one separator, then the number.
        std::string_view number = line.size() > 5 ? line.substr(5) : std::string_view();
        currentZone = nearestInt16(leadingNumber(number), Location::zoneLine);
      }
      if (selectedZone != currentZone) continue;  // every line outside the zone is dropped
    }
    if (!line.empty() && line.front() == ',') classifyNodeLine(line, tally);
  }
}

}  // namespace hscompare
