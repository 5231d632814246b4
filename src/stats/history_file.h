// "lastnl.dat": the counts of the previous run, and the change since then.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "common/figures.h"
#include "common/protocols.h"
#include "common/tally.h"
#include "platform/file_system.h"

namespace hscompare {

inline constexpr std::string_view historyFileName = "lastnl.dat";

// The longest quoted name that reads back whole, longer than any path a system opens (4095 bytes
// on Linux, 32767 characters on Windows): every record the writer writes reads back as written.
// A longer one ends there, and the next item begins with the byte after it. A name without
// quotes, which the writer never writes, ends after longestLine characters.
inline constexpr std::size_t longestHistoryName = 65535;

struct HistoryRecord {
  std::string nodelistName;
  std::array<Count, protocolCount> counts{};  // in the file's order (historyPosition)
  friend bool operator==(const HistoryRecord&, const HistoryRecord&) = default;
};

// This run's record: the nodelist name as typed and the 13 counts of the tally.
HistoryRecord currentHistoryRecord(std::string_view nodelistName, const ProtocolTally& tally);

// The file's one line: the quoted name, 13 comma-prefixed counts, CR LF. A double quote inside
// the name is stored as an apostrophe, so that the name always reads back whole.
std::string historyLine(const HistoryRecord& record);

// Fills `previous` from the open file item by item. Every item read stays in `previous` also
// when a later one fails; a failure raises RunError. An item required at the data end (the
// physical end or the first byte 26) raises err::inputPastEnd at Location::historyItem; a count
// outside the 64-bit range is stored as 0 and raises err::overflow at Location::historyCount once
// the 13th count has been read. Nothing after the 13th count is read.
void readHistory(InputFile& file, HistoryRecord& previous);

// What an existing file begins with, as readHistory reads it: no data but blanks, tabs and line
// ends (a history not written yet), a record (a double-quoted name, then a count that is a
// number: digits, or a minus sign and digits), or something else: no history file. Reads no
// further than the first count; a read failure raises RunError.
enum class HistoryStart { nothing, record, other };
HistoryStart historyStart(InputFile& file);

// Writes the record to a replacement of the history file `name` ("lastnl.dat" unless the command
// line names another) and hands it back unclosed: its close() puts the new record in place.
// Until then, on any failure, and when the replacement is dropped unclosed, the old file (or its
// absence) stays as it was. The file `keep` (when not null), the nodelist, is refused as the
// history (FileSystem::replace).
[[nodiscard]] std::unique_ptr<OutputFile> writeHistory(FileSystem& files, const std::string& name,
                                                       const HistoryRecord& record,
                                                       const KeptInput* keep);

// change = current count - previous count, matched by protocol.
void computeChanges(const HistoryRecord& previous, const HistoryRecord& current,
                    ReportFigures& figures);

}  // namespace hscompare
