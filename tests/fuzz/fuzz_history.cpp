// "lastnl.dat" on any bytes: readHistory completes or raises one of its own failures, reads
// nothing past the data end, does not depend on how the file hands out its bytes, and reads
// back every record the writer's line holds; historyStart tells the same of any bytes however
// they come, and takes every line of the writer for a record.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "stats/history_file.h"
#include "support/memory_input.h"
#include "support/run_error_of.h"

namespace {

using namespace hscompare;

struct Outcome {
  HistoryRecord record;
  std::optional<RunError> error;
  int reads = 0;
};

Outcome readFrom(std::string_view bytes, std::size_t chunk,
                 std::optional<int> failAt = std::nullopt) {
  testing::MemoryInput input{std::string(bytes), chunk};
  if (failAt) input.failRead(*failAt, err::mediaError, Location::historyRead);
  Outcome out;
  out.error = testing::runErrorOf([&] { readHistory(input, out.record); });
  out.reads = input.reads();
  return out;
}

HistoryStart startOf(std::string_view bytes, std::size_t chunk) {
  testing::MemoryInput input{std::string(bytes), chunk};
  return historyStart(input);
}

std::string recordText(const HistoryRecord& r) {
  std::string out = "\"" + fuzz::printable(r.nodelistName) + "\"";
  for (Count c : r.counts) out += "," + std::to_string(c);
  return out;
}

std::string outcomeText(const Outcome& o) {
  return recordText(o.record) + " / " + fuzz::errorText(o.error);
}

bool sameOutcome(const Outcome& a, const Outcome& b) {
  return a.record == b.record && fuzz::sameError(a.error, b.error);
}

bool isOwnFailure(const RunError& e) {
  return (e.errorNumber() == err::inputPastEnd && e.location() == Location::historyItem) ||
         (e.errorNumber() == err::overflow && e.location() == Location::historyCount);
}

void checkReading(std::string_view file, std::size_t chunk, int failAt) {
  const std::string where = "file " + fuzz::printable(file) + ", chunk " + std::to_string(chunk);
  const Outcome whole = readFrom(file, std::size_t{1} << 30);
  fuzz::check(!whole.error || isOwnFailure(*whole.error),
              "unexpected failure " + fuzz::errorText(whole.error) + "; " + where);

  // However the file hands out its bytes, the same record.
  const Outcome pieces = readFrom(file, chunk);
  fuzz::check(sameOutcome(whole, pieces),
              "whole " + outcomeText(whole) + "\npieces " + outcomeText(pieces) + "\n" + where);

  const HistoryStart start = startOf(file, std::size_t{1} << 30);
  fuzz::check(start == startOf(file, chunk),
              "what the file begins with changed in pieces; " + where);

  // Nothing at or after the first byte 26 counts.
  const std::size_t end = file.find('\x1a');
  if (end != std::string_view::npos) {
    const Outcome cut = readFrom(file.substr(0, end), chunk);
    fuzz::check(sameOutcome(whole, cut),
                "whole " + outcomeText(whole) + "\ncut at 26 " + outcomeText(cut) + "\n" + where);
  }

  // A device failure on some read stops the reading with that failure, keeping what was read:
  // each field holds either what the clean reading gave it or its first value.
  const Outcome failed = readFrom(file, chunk, failAt);
  if (failed.error && failed.error->errorNumber() == err::mediaError) {
    fuzz::check(failed.error->location() == Location::historyRead,
                "device failure moved: " + fuzz::errorText(failed.error));
    const HistoryRecord first;
    fuzz::check(failed.record.nodelistName == pieces.record.nodelistName ||
                    failed.record.nodelistName == first.nodelistName,
                "failed read invented a name: " + outcomeText(failed) + "; " + where);
    for (std::size_t i = 0; i < protocolCount; ++i) {
      fuzz::check(
          failed.record.counts[i] == pieces.record.counts[i] || failed.record.counts[i] == 0,
          "failed read invented a count: " + outcomeText(failed) + "; " + where);
    }
  } else {
    fuzz::check(sameOutcome(failed, pieces), "a failure that never came changed the reading: " +
                                                 outcomeText(failed) + "; " + where);
  }
}

// The writer's line for a record read back: the same record, with a double quote in the name
// stored as an apostrophe. Names longer than an item or holding the byte 26 can't come back
// whole; they must still read without harm.
void checkRoundTrip(fuzz::FuzzBytes& bytes) {
  HistoryRecord record;
  const std::uint8_t length = bytes.byte();
  record.nodelistName = std::string(bytes.take(length));
  for (Count& c : record.counts) c = bytes.i64() % 1'000'000'000'000'000'000LL;
  const std::string line = historyLine(record);
  const Outcome back = readFrom(line, 1 + (length % 7));
  fuzz::check(!back.error || isOwnFailure(*back.error),
              "line " + fuzz::printable(line) + ": " + fuzz::errorText(back.error));
  if (record.nodelistName.find('\x1a') != std::string::npos) return;
  fuzz::check(startOf(line, 1 + (length % 7)) == HistoryStart::record,
              "the writer's line " + fuzz::printable(line) + " does not begin with a record");
  HistoryRecord expected = record;
  for (char& c : expected.nodelistName) {
    if (c == '"') c = '\'';
  }
  fuzz::check(!back.error && back.record == expected,
              "line " + fuzz::printable(line) + " read back as " + outcomeText(back));
  fuzz::check(line.size() >= 2 && line.substr(line.size() - 2) == "\r\n",
              "line without its line end: " + fuzz::printable(line));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzBytes bytes(data, size);
  const std::size_t chunk = 1 + bytes.byte() % 64;
  const int failAt = bytes.byte() % 8;
  checkReading(bytes.rest(), chunk, failAt);
  checkRoundTrip(bytes);
  return 0;
}
