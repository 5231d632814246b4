#include "support/reference_scan.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "common/number_text.h"
#include "common/text_limits.h"
#include "scan/speed_flags.h"
#include "support/memory_input.h"
#include "support/run_error_of.h"

namespace hscompare::reference {
namespace {

constexpr char carriageReturn = 13;
constexpr char lineFeed = 10;

bool endsScanRun(char c) {
  return c == carriageReturn || c == lineFeed || c == dataEndByte;
}

// The position of the first form of a family that occurs in line; the forms are tried in the
// order given and the first one found wins. 0 when none occurs.
std::size_t familyPosition(std::string_view line, std::initializer_list<std::string_view> forms) {
  for (std::string_view form : forms) {
    if (std::size_t p = flagPosition(line, form); p > 0) return p;
  }
  return 0;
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
    // The line feeds directly after a carriage return belong to that line's end.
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
    const std::size_t room = std::min(end_ - pos_, longestLine - held);
    std::size_t n = 0;
    while (n < room && !endsScanRun(start[n])) ++n;

    if (n == room && held + n < longestLine) {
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

void classifyNodeLine(std::string_view line, ProtocolTally& tally) {
  // Step 1: every position of the line, before any rule runs.
  const std::size_t v32t = familyPosition(line, {",V32t", ",v32T", ",v32t", ",V32T"});
  const std::size_t zyx = flagPosition(line, ",ZYX");
  const std::size_t z19 = flagPosition(line, ",Z19");
  std::size_t v32b = familyPosition(line, {",V32b", ",v32B", ",v32b", ",V32B"});
  const std::size_t v32 = familyPosition(line, {",V32", ",v32"});
  const std::size_t hst = flagPosition(line, ",HST");
  const std::size_t h14 = flagPosition(line, ",H14");
  const std::size_t h16 = flagPosition(line, ",H16");
  const std::size_t pep = flagPosition(line, ",PEP");
  const std::size_t csp = flagPosition(line, ",CSP");
  const std::size_t h96 = flagPosition(line, ",H96");
  const std::size_t max = flagPosition(line, ",MAX");
  const std::size_t flag9600 = flagPosition(line, ",9600");
  const std::size_t flag19200 = flagPosition(line, ",19200");
  const std::size_t v34 = flagPosition(line, ",V34");

  // Step 2: the counting rules, in order.
  int hstFamilySeen = 0;
  int v32FamilySeen = 0;
  if (flag9600 > 0) tally.flag9600Count += 1;
  if (flag19200 > 0) tally.flag19200Count += 1;
  if (v34 > 0) {
    tally.v34Count += 1;
    v32FamilySeen = 1;
  }
  if (v32t > 0) {
    tally.v32tCount += 1;
    v32FamilySeen = 1;
    tally.v32Count -= 1;
  }
  if (zyx > 0) {
    tally.zyxCount += 1;
    v32FamilySeen = 1;
    v32b = 1;
  }
  if (z19 > 0) {
    tally.z19Count += 1;
    v32FamilySeen = 1;
    v32b = 1;
  }
  if (v32 > 0) {
    tally.v32Count += 1;
    v32FamilySeen = 1;
  }
  if (v32b > 0) {
    tally.v32bCount += 1;
    v32FamilySeen = 1;
    tally.v32Count -= 1;
  }
  if (hst > 0) {
    tally.hstCount += 1;
    hstFamilySeen = 1;
  }
  if (h14 > 0) {
    tally.h14Count += 1;
    hstFamilySeen = 1;
  }
  if (h16 > 0) {
    tally.h16Count += 1;
    hstFamilySeen = 1;
  }
  if (pep > 0) tally.pepCount += 1;
  if (csp > 0) tally.cspCount += 1;
  if (h96 > 0) tally.h96Count += 1;
  if (max > 0) tally.maxCount += 1;

  // Step 3: dual standard.
  if (hstFamilySeen > 0 && v32FamilySeen > 0) tally.hstDualStandardCount += 1;

  // Step 4: the markers die with the line.
  tally.totalSystems += 1;
}

namespace {

// The scan loop; nodeLines, when given, counts the lines that reach the classifier.
void scanLines(InputFile& nodelist, const ZoneSelection& zone, ProtocolTally& tally,
               std::size_t blockSize, Count* nodeLines) {
  NodelistReader reader(nodelist, blockSize);
  const bool allZones = zone.all();
  const std::int16_t selectedZone = zone.number();
  std::int16_t currentZone = 0;
  while (!reader.atNodelistEnd()) {
    std::string_view line = reader.readScanLine();
    if (!allZones) {
      if (line.substr(0, 4) == "Zone") {
        std::string_view number = line.size() > 5 ? line.substr(5) : std::string_view();
        currentZone = nearestInt16(leadingNumber(number), Location::zoneLine);
      }
      if (selectedZone != currentZone) continue;
    }
    if (!line.empty() && line.front() == ',') {
      reference::classifyNodeLine(line, tally);
      if (nodeLines != nullptr) ++*nodeLines;
    }
  }
}

}  // namespace

std::vector<std::string> nodelistLines(std::string_view data) {
  if (const std::size_t end = data.find(dataEndByte); end != std::string_view::npos) {
    data = data.substr(0, end);
  }
  std::vector<std::string> lines;
  std::size_t i = 0;
  while (i < data.size()) {
    std::string line;
    for (;;) {
      if (i == data.size() || line.size() == longestLine) break;
      const char c = data[i++];
      if (c == lineFeed) break;
      if (c == carriageReturn) {
        while (i < data.size() && data[i] == lineFeed) ++i;
        break;
      }
      line += c;
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

void scanNodelist(InputFile& nodelist, const ZoneSelection& zone, ProtocolTally& tally,
                  std::size_t blockSize) {
  scanLines(nodelist, zone, tally, blockSize, nullptr);
}

ScanOutcome scan(std::string_view data, const ZoneSelection& zone) {
  ScanOutcome out;
  testing::MemoryInput input{std::string(data)};
  out.error =
      testing::runErrorOf([&] { scanLines(input, zone, out.tally, 256 * 1024, &out.nodeLines); });
  return out;
}

}  // namespace hscompare::reference
