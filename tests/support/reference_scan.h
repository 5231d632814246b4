// The straightforward scan, kept as the reference that the block kernels of src/scan are
// compared with by the unit tests, the fuzz targets and the benchmark: a reader that hands out
// one line at a time (byte by byte, the line feeds after a carriage return dropped as they
// come), the line rules once more with the whole text at hand, and a classifier that searches
// every line for each flag form in turn and applies the counting rules with positions, one line
// at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/run_error.h"
#include "common/tally.h"
#include "common/zone_selection.h"
#include "platform/file_system.h"

namespace hscompare::reference {

// The lines of a nodelist with the whole text at hand: the data ends at the first byte 26; a
// carriage return ends a line and takes every line feed right after it along; a line feed alone
// ends a line too; a line that reaches 255 bytes ends there and the next one starts with the
// next byte. NodelistReader must agree with it, whatever its block and read sizes.
std::vector<std::string> nodelistLines(std::string_view data);

// Reads a nodelist sequentially in blocks. Holds one block and one line at a time.
// A line ends at a carriage return (which takes every line feed directly after it along), at a
// line feed that does not follow a carriage return, at the data end, or when it holds 255
// bytes; in the last case the next line starts with the next byte.
class NodelistReader {
 public:
  explicit NodelistReader(InputFile& file, std::size_t blockSize = 256 * 1024);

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
  bool skipLineFeeds_ = false;  // the line feeds after the last carriage return are still unread
  char line_[255] = {};         // holds a line that crosses a block boundary
};

// The counting rules for one node line, with a position per family as the rules describe them.
void classifyNodeLine(std::string_view line, ProtocolTally& tally);

// The scan loop over NodelistReader with the zone filter and classifyNodeLine above: with every
// zone selected every node line counts; otherwise a line counts when the latest zone line
// ("Zone", one character, the number) opened the selected zone. A failure raises RunError.
void scanNodelist(InputFile& nodelist, const ZoneSelection& zone, ProtocolTally& tally,
                  std::size_t blockSize = 256 * 1024);

struct ScanOutcome {
  ProtocolTally tally;
  std::optional<RunError> error;  // the failure that ended the scan, when there is one
  Count nodeLines = 0;            // lines that reached the classifier
};

// The scan of bytes in memory, with the failure it ends in, if any.
ScanOutcome scan(std::string_view data, const ZoneSelection& zone = ZoneSelection::allZones());

}  // namespace hscompare::reference
