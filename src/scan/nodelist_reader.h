// Reading the nodelist line by line, keeping track of the zone, and handing every node line of
// the selected zone to the classifier.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "common/tally.h"
#include "platform/file_system.h"

namespace hscompare {

inline constexpr std::size_t maxScanLine = 255;
inline constexpr std::size_t nodelistBlockSize = 256 * 1024;
inline constexpr char dataEndByte = 26;  // Ctrl-Z

// Reads a nodelist sequentially in large blocks. Holds one block and one line at a time.
// A line ends at a carriage return (which takes every line feed directly after it along), at a
// line feed that does not follow a carriage return, at the data end, or when it holds 255
// bytes; in the last case the next line starts with the next byte.
class NodelistReader {
 public:
  explicit NodelistReader(InputFile& file, std::size_t blockSize = nodelistBlockSize);

  // True when no byte remains before the data end (the physical end or the first byte 26).
  bool atNodelistEnd();
  // The next line, 0 to 255 bytes without its line end. Valid until the next call.
  // Only called when atNodelistEnd() is false.
  std::string_view readScanLine();

 private:
  bool fill();  // reads the next block; false at the physical end

  InputFile& file_;
  std::vector<char> block_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool eof_ = false;
  bool dataEnded_ = false;
  bool skipLineFeeds_ = false;   // the line feeds after the last carriage return are still unread
  char line_[maxScanLine] = {};  // holds a line that crosses a block boundary
};

// Reads the nodelist to its data end and classifies every node line inside the selected zone.
// selectedZone 0 (zoneText "ALL") selects every zone. Raises RunError on a read failure and on
// a zone number outside the 16-bit range.
void scanNodelist(InputFile& nodelist, std::string_view zoneText, std::int16_t selectedZone,
                  ProtocolTally& tally);

}  // namespace hscompare
