// Any bytes through the nodelist scan, over all zones and over the zone that the first byte
// names, each read in pieces whose size the second byte gives (255: seen in windows), with the
// block kernel and block size that the third byte picks. The tally (and the zone error, if any)
// must be that of the reference scan of the tests, read in the same pieces.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "common/tally.h"
#include "fuzz/fuzz_support.h"
#include "scan/nodelist_reader.h"
#include "support/memory_input.h"
#include "support/reference_scan.h"
#include "support/run_error_of.h"
#include "support/tally_text.h"

namespace {

using namespace hscompare;
using testing::tallyText;

struct Outcome {
  ProtocolTally tally;
  std::optional<RunError> error;
};

template <typename Scan>
Outcome outcomeOf(Scan&& scan) {
  Outcome out;
  out.error = testing::runErrorOf([&] { scan(out.tally); });
  return out;
}

void compareWithReference(std::string_view data, std::size_t chunk, const ZoneSelection& zone,
                          const ScanKernel& kernel, std::size_t blockSize) {
  // A chunk of 255 stands for a file seen in windows instead of read.
  const bool inWindows = chunk == 255;
  const Outcome got = outcomeOf([&](ProtocolTally& tally) {
    testing::MemoryInput input{std::string(data), chunk};
    if (inWindows) input.showWindows();
    scanNodelist(input, zone, tally, kernel, blockSize);
  });
  const std::string where = "zone " + std::string(zone.text()) + ", kernel " +
                            std::string(kernel.name) + ", block " + std::to_string(blockSize) +
                            (inWindows ? ", in windows" : ", chunk " + std::to_string(chunk)) +
                            ", data " + fuzz::printable(data);

  const Outcome want = outcomeOf([&](ProtocolTally& tally) {
    testing::MemoryInput input{std::string(data), chunk};
    reference::scanNodelist(input, zone, tally, blockSize);
  });
  fuzz::check(fuzz::sameError(got.error, want.error),
              "scan " + fuzz::errorText(got.error) + ", reference " + fuzz::errorText(want.error) +
                  "; " + where);
  fuzz::check(got.tally == want.tally, "tally " + tallyText(got.tally) + "\nreference " +
                                           tallyText(want.tally) + "\n" + where);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzBytes bytes(data, size);
  const auto zone = static_cast<std::int16_t>(static_cast<std::int8_t>(bytes.byte()));
  const std::uint8_t chunkByte = bytes.byte();
  const std::size_t chunk = chunkByte == 0 ? std::size_t{1} << 30 : chunkByte;
  // A kernel the processor lacks stands for the automatic choice.
  const std::uint8_t pick = bytes.byte();
  const std::span<const ScanKernel> kernels = scanKernels();
  const ScanKernel& kernel = kernels[pick % kernels.size()];
  const std::size_t blockSize = pick / kernels.size() == 0
                                    ? nodelistBlockSize
                                    : static_cast<std::size_t>(pick / kernels.size()) * 7;
  const std::string_view text = bytes.rest();

  compareWithReference(text, chunk, ZoneSelection::allZones(), kernel, blockSize);
  if (zone != 0) {
    compareWithReference(text, chunk, ZoneSelection::oneZone(zone, std::to_string(zone)), kernel,
                         blockSize);
  }
  return 0;
}
