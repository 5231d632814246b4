// "lastnl.dat": the counts of the previous run, and the change since then.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "common/figures.h"
#include "common/tally.h"
#include "platform/file_system.h"

namespace hscompare {

inline constexpr std::string_view historyFileName = "lastnl.dat";

// The 13 counts in the order they stand in the file.
enum class HistoryIndex : std::size_t { v32, v32b, v32t, v34, zyx, z19, hst, h14, h16, h96, csp, max, pep };
inline constexpr std::size_t historyCountCount = 13;

struct HistoryRecord {
  std::string nodelistName;
  std::array<Count, historyCountCount> counts{};
  friend bool operator==(const HistoryRecord&, const HistoryRecord&) = default;
};

// This run's record: the nodelist name as typed and the 13 counts of the tally.
HistoryRecord currentHistoryRecord(std::string_view nodelistName, const ProtocolTally& tally);

// The file's one line: the quoted name, 13 comma-prefixed counts, CR LF.
std::string historyLine(const HistoryRecord& record);

// Fills `previous` from the open file item by item. Every item read stays in `previous` also
// when a later one fails; a failure raises RunError.
void readHistory(InputFile& file, HistoryRecord& previous);

// Replaces "lastnl.dat" with the record; the old file stays intact on any failure.
void writeHistory(FileSystem& files, const HistoryRecord& record);

// change = current count - previous count, matched by protocol.
void computeChanges(const HistoryRecord& previous, const HistoryRecord& current,
                    ReportFigures& figures);

}  // namespace hscompare
