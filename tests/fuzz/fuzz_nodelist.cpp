// Any bytes through the nodelist scan, over all zones and over the zone that the first byte
// names, each read in pieces whose size the second byte gives. The tally (and the zone error,
// if any) must be the plain reference's.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "common/tally.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/reference_scan.h"
#include "scan/nodelist_reader.h"

namespace {

using namespace hscompare;

std::string tallyText(const ProtocolTally& t) {
  const Count values[] = {t.flag9600Count, t.flag19200Count, t.v34Count, t.v32tCount,
                          t.zyxCount,      t.z19Count,       t.v32Count, t.v32bCount,
                          t.hstCount,      t.h14Count,       t.h16Count, t.pepCount,
                          t.cspCount,      t.h96Count,       t.maxCount, t.hstDualStandardCount,
                          t.totalSystems};
  std::string out;
  for (Count v : values) out += std::to_string(v) + " ";
  return out;
}

void compareWithReference(std::string_view data, std::size_t chunk, std::string_view zoneText,
                          std::int16_t zone) {
  fuzz::ChunkedInput input(data, chunk);
  ProtocolTally tally;
  std::optional<RunError> error;
  try {
    scanNodelist(input, zoneText, zone, tally);
  } catch (const RunError& e) {
    error = e;
  }
  const reference::ScanOutcome want = reference::scan(data, zoneText, zone);
  const std::string where = "zone " + std::string(zoneText) + ", chunk " + std::to_string(chunk) +
                            ", data " + fuzz::printable(data);
  fuzz::check(fuzz::sameError(error, want.error), "scan " + fuzz::errorText(error) +
                                                      ", reference " + fuzz::errorText(want.error) +
                                                      "; " + where);
  fuzz::check(tally == want.tally,
              "tally " + tallyText(tally) + "\nreference " + tallyText(want.tally) + "\n" + where);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzBytes bytes(data, size);
  const auto zone = static_cast<std::int16_t>(static_cast<std::int8_t>(bytes.byte()));
  const std::uint8_t chunkByte = bytes.byte();
  const std::size_t chunk = chunkByte == 0 ? std::size_t{1} << 30 : chunkByte;
  const std::string_view text = bytes.rest();

  compareWithReference(text, chunk, "ALL", 0);
  if (zone != 0) compareWithReference(text, chunk, std::to_string(zone), zone);
  return 0;
}
