// Counting flags of the operator's choice beside the protocols: the node lines inside the selected
// zone that carry each flag. A line carries FLAG when one of its comma-separated fields is FLAG
// or begins with "FLAG:" (so IBN counts ",IBN" and ",IBN:24554"), case as written.
//
// The count is an addition to the scan, made only when flags are asked for: the scan's own
// passes stay as they are, and the bytes it reads are handed to a line reader of their own on
// the way (the same line rules, the same zone rule), which looks at the node lines' fields.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/tally.h"
#include "common/zone_selection.h"
#include "platform/file_system.h"
#include "scan/scan_kernel.h"

namespace hscompare {

// Whether FLAG can be counted: it is not empty and holds no ',' and no ':'.
bool countableFlag(std::string_view flag);

// Whether the line carries the flag: one of its fields between commas (the line's start and end
// bounding the first and the last) is the flag or begins with the flag and ':'.
bool lineCarriesFlag(std::string_view line, std::string_view flag);

// The node lines of a nodelist that carry each flag, fed with the nodelist's bytes in order:
// lines and zones as the scan takes them (scan/nodelist_reader.h), the data ending at the first
// byte 26. A zone number out of range is left to the scan, which refuses it.
class FlagCounter {
 public:
  FlagCounter(const ZoneSelection& zone, std::span<const std::string> flags);

  // The next bytes of the nodelist.
  void feed(std::span<const char> bytes);
  // The nodelist has ended: the line still open is taken.
  void finish();
  // Per flag, in the order given, the node lines carrying it so far.
  [[nodiscard]] const std::vector<Count>& counts() const { return counts_; }

 private:
  // The line `text` (in line_, or where it was fed) has ended.
  void lineEnded(std::string_view text);

  std::vector<std::string> flags_;
  std::vector<Count> counts_;
  bool allZones_;
  std::int16_t selectedZone_;
  bool outsideZone_;
  bool afterCarriageReturn_ = false;  // line feeds now belong to the line end just taken
  bool dataEnded_ = false;
  std::string line_;  // the line read so far, without its line end
};

// scanNodelist (scan/nodelist_reader.h) with the kernel given, which also counts the node lines
// carrying each flag into `flagCounts` (one entry per flag, in their order). With no flags it is
// scanNodelist itself. Raises what the scan raises; the counts then hold what was counted.
void scanNodelistCountingFlags(InputFile& nodelist, const ZoneSelection& zone,
                               std::span<const std::string> flags, ProtocolTally& tally,
                               std::vector<Count>& flagCounts, const ScanKernel& kernel);

}  // namespace hscompare
