#include "scan/nodelist_reader.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "common/number_text.h"
#include "common/reason_text.h"
#include "scan/scan_context.h"
#include "scan/speed_flags.h"

namespace hscompare {

namespace scan_detail {

namespace {

// The end of the text of a line that ends at `end`: a carriage return there swallowed the line
// end byte. A line holds no carriage return but at its end.
const char* textEnd(const char* begin, const char* end) {
  return end > begin && end[-1] == carriageReturn ? end - 1 : end;
}

}  // namespace

void ScanContext::zoneLine(const char* begin, const char* end) {
  end = textEnd(begin, end);
  const std::string_view line(begin, static_cast<std::size_t>(end - begin));
  // The number starts at the sixth character: "Zone", one separator, then the number.
  const std::string_view number = line.size() > 5 ? line.substr(5) : std::string_view();
  try {
    currentZone_ = nearestInt16(leadingNumber(number), Location::zoneLine);
  } catch (RunError& error) {
    error.setReason("the nodelist has a zone line for zone " +
                    shownText(number.substr(0, number.find(','))) +
                    ", out of range (-32768 to 32767)");
    throw;
  }
  outsideSelectedZone_ = currentZone_ == selectedZone_ ? 0 : 1;
}

void ScanContext::line(const char* begin, const char* end) {
  const std::string_view text(begin, static_cast<std::size_t>(end - begin));
  if (!allZones_) {
    if (text.starts_with("Zone")) zoneLine(begin, end);
    if (outsideSelectedZone_ != 0) return;  // every line outside the zone is dropped
  }
  if (!text.empty() && text.front() == ',') countNodeLine(nodeLineFamilies(text));
}

const char* ScanContext::longRun(const char* begin, const char* end, bool ended) {
  if (ended) end = textEnd(begin, end);
  while (static_cast<std::size_t>(end - begin) >= longestLine) {
    line(begin, begin + longestLine);  // a full line; the next starts with the next byte
    begin += longestLine;
  }
  if (ended) line(begin, end);
  return begin;
}

void ScanContext::addTo(ProtocolTally& tally) const {
  for (std::size_t set = 0; set < interactingSets; ++set) {
    countFamilyLines(static_cast<FamilySet>(set), interacting_[set], tally);
  }
  for (std::size_t set = 0; set < independentSets; ++set) {
    countIndependentFamilyLines(static_cast<FamilySet>(set << family::interactingBits),
                                independent_[set], tally);
  }
  countFamilyLineCounts(familyLines_, tally);
}

}  // namespace scan_detail

namespace {

using scan_detail::ChunkEvents;
using scan_detail::ChunkKernel;
using scan_detail::ScanContext;

// Walks [begin, end), begin the start of a line, chunk by chunk. When a chunk holds a byte 26,
// the walk ends there: `end` is moved to it and dataEnded set. A dataEnded that comes in set
// tells that the data ends at `end`. The line still open at the end of the walk is cut into
// full lines of 255 bytes, which need nothing of what follows. At the data end, what is left is
// the last line, without a line end; otherwise the walk returns where it begins, to be walked
// again with what follows.
const char* walkBlock(ScanContext& ctx, const ChunkKernel& kernel, ChunkEvents& ev,
                      const char* begin, char*& end, bool& dataEnded) {
  const char* start = begin;  // of the open line
  FamilySet openFamilies = 0;
  for (const char* chunk = begin; chunk < end; chunk += scan_detail::chunkBytes) {
    auto bytes = std::min(scan_detail::chunkBytes, static_cast<std::size_t>(end - chunk));
    if (kernel.listLineEndsAndCandidates(chunk, bytes, ev)) {
      // The data ends at the first byte 26; nothing after it is looked at.
      if (const void* stop = std::memchr(chunk, dataEndByte, bytes)) {
        end -= end - static_cast<const char*>(stop);  // the block is ours to write
        *end = 0;  // not a line feed: a carriage return at the end of the data ends its line
        dataEnded = true;
        bytes = static_cast<std::size_t>(end - chunk);
      }
      kernel.listLineEndsAndCandidates(chunk, bytes, ev);  // no byte 26 in the bytes now
    }
    const std::uint16_t* const lineEnd = ev.lineEnd;
    const std::size_t lineEnds = ev.lineEnds;
    if (ctx.nothingCounts(chunk, lineEnd, lineEnds, start)) {
      // Outside the selected zone the flags are never looked at.
      if (lineEnds > 0) start = chunk + lineEnd[lineEnds - 1] + 1;
      openFamilies = 0;
      continue;
    }
    kernel.gatherLineFamilies(chunk, openFamilies, ev);
    const FamilySet* const families = ev.lineFamilies;
    const bool allZones = ctx.allZones();
    // Counts here the `count` lines from line `first` on, the first of them starting at `from`.
    const auto countHere = [&](std::size_t first, std::size_t count, const char* from) {
      return allZones
                 ? ctx.countLines<true>(chunk, lineEnd + first, count, families + first, from)
                 : ctx.countLines<false>(chunk, lineEnd + first, count, families + first, from);
    };
    if (kernel.countNodeLines == nullptr || lineEnds == 0) {
      start = countHere(0, lineEnds, start);
    } else {
      // The first line, which began before the chunk, here; the kernel counts the others, with
      // one zone selected only from inside it and up to a zone line; the rest here.
      countHere(0, 1, start);
      const std::size_t counted =
          allZones || ctx.insideSelectedZone()
              ? kernel.countNodeLines(chunk, ev, ctx.familyLines(), !allZones)
              : 1;
      start = chunk + lineEnd[counted - 1] + 1;
      if (counted < lineEnds) start = countHere(counted, lineEnds - counted, start);
    }
    openFamilies = families[lineEnds];
  }
  return ctx.longRun(start, end, dataEnded);
}

// Room in front of the block for the unfinished line of the previous one (under 255 bytes).
constexpr std::size_t carryRoom = 256;

constexpr std::size_t bufferBytesFor(std::size_t blockSize) {
  return carryRoom + blockSize + scan_detail::readAhead;
}

// The buffer of the usual block size that reserveScanBlock took for the next scan of its
// thread, if any.
thread_local std::unique_ptr<char[]> reservedBuffer;

// The buffer a scan reads into: the reserved one when it is big enough, else one of its own.
// Only what is read into it is looked at: a buffer cleared in advance would cost more than
// reading a short nodelist.
std::unique_ptr<char[]> scanBuffer(std::size_t blockSize) {
  if (reservedBuffer && blockSize <= nodelistBlockSize) return std::move(reservedBuffer);
  return std::make_unique_for_overwrite<char[]>(bufferBytesFor(blockSize));
}

void scanBlocks(InputFile& file, ScanContext& ctx, const ChunkKernel& kernel,
                std::size_t blockSize) {
  const std::unique_ptr<char[]> buffer = scanBuffer(blockSize);
  const auto events = std::make_unique_for_overwrite<ChunkEvents>();
  char* const data = buffer.get() + carryRoom;
  std::size_t carried = 0;  // bytes of the unfinished line, just before data
  for (;;) {
    const std::size_t n = file.read(std::span<char>(data, blockSize));  // a failure raises
    char* end = data + n;
    // The kernels read a little past the data: zero bytes. The first is not a line feed, so a
    // carriage return at the end of the data ends its line.
    std::memset(end, 0, scan_detail::readAhead);
    bool last = n == 0;  // the physical end
    const char* const open = walkBlock(ctx, kernel, *events, data - carried, end, last);
    if (last) return;
    carried = static_cast<std::size_t>(end - open);
    std::memmove(data - carried, open, carried);
  }
}

// A file seen in place is taken in windows of eight blocks (at least this many bytes).
constexpr std::size_t minimumWindow = 1024;

std::size_t windowLengthFor(std::size_t blockSize) {
  return std::max(8 * blockSize, minimumWindow);
}

// A window begins at the unfinished line of the one before: up to readAhead + a line earlier.
std::size_t longestWindowFor(std::size_t blockSize) {
  return windowLengthFor(blockSize) + scan_detail::readAhead + longestLine + 1;
}

// The same walk over a file seen in place. Window k ends at byte (k + 1) * windowLength of the
// file and starts at the unfinished line of the one before, a few hundred bytes earlier. With
// the usual 256 KiB blocks that is 2 MiB: a window then covers one whole 2 MiB piece of the
// file, and where the system caches the file in pieces of that size it maps each with a
// single entry, instead of faulting its pages in one group at a time.
// The kernels read a little past the bytes they are given, so a window is walked in place only
// up to readAhead bytes before its end, and the last bytes of the file (from the unfinished
// line on) are walked in a copy with room after it.
void scanWindows(FileWindows& file, ScanContext& ctx, const ChunkKernel& kernel,
                 std::size_t blockSize) {
  using scan_detail::readAhead;
  const std::size_t windowLength = windowLengthFor(blockSize);
  const std::uint64_t size = file.size();
  const auto events = std::make_unique_for_overwrite<ChunkEvents>();
  std::uint64_t lineAt = 0;  // where the unfinished line begins in the file
  for (std::uint64_t windowEnd = windowLength;; windowEnd += windowLength) {
    // The unfinished line begins less than readAhead + 255 bytes before the end of the window
    // before, so no window is much longer than windowLength.
    const std::span<char> window = file.window(lineAt, windowEnd - lineAt);
    char* const begin = window.data();
    const bool lastWindow = window.size() >= size - lineAt;
    const std::size_t inPlace = window.size() > readAhead ? window.size() - readAhead : 0;
    const char* open = begin;
    bool dataEnded = false;
    for (std::size_t at = 0; at < inPlace;) {
      const std::size_t n = std::min(blockSize, inPlace - at);
      char* end = begin + at + n;
      open = walkBlock(ctx, kernel, *events, open, end, dataEnded);
      if (dataEnded) {
        file.check();
        return;
      }
      at += n;
    }
    if (lastWindow) {
      const auto rest = static_cast<std::size_t>(begin + window.size() - open);
      const std::unique_ptr<char[]> copy(new char[rest + readAhead + 1]());
      if (rest > 0) std::memcpy(copy.get(), open, rest);
      file.check();
      char* end = copy.get() + rest;  // a zero byte after it, as at the end of a block
      bool physicalEnd = true;
      walkBlock(ctx, kernel, *events, copy.get(), end, physicalEnd);
      return;
    }
    file.check();
    lineAt += static_cast<std::uint64_t>(open - begin);
  }
}

}  // namespace

void reserveScanBlock() {
  if (reservedBuffer) return;
  reservedBuffer = std::make_unique_for_overwrite<char[]>(bufferBytesFor(nodelistBlockSize));
  // Both ends touched, so that the memory is really handed out, not merely promised.
  volatile char* const touch = reservedBuffer.get();
  touch[0] = 0;
  touch[bufferBytesFor(nodelistBlockSize) - 1] = 0;
}

const ScanKernel& automaticScanKernel() {
  const std::span<const ScanKernel> kernels = scanKernels();
  for (const ScanKernel& k : kernels) {
    if (k.available()) return k;
  }
  return kernels.back();  // the portable kernel, which every processor runs
}

std::string runnableScanKernelNames() {
  std::string names;
  for (const ScanKernel& k : scanKernels()) {
    if (!k.available()) continue;
    if (!names.empty()) names += ", ";
    names += k.name;
  }
  return names;
}

const ScanKernel& chooseScanKernel(std::string_view name) {
  if (name.empty()) return automaticScanKernel();
  for (const ScanKernel& k : scanKernels()) {
    if (k.name != name) continue;
    if (k.available()) return k;
    throw ScanKernelRefused(
        "HSCOMPARE_SCAN names " + quotedName(name) +
        ", a scan kernel this processor lacks; this processor runs: " + runnableScanKernelNames());
  }
  throw ScanKernelRefused("HSCOMPARE_SCAN names " + quotedName(name) +
                          ", which is no scan kernel of this program; this processor runs: " +
                          runnableScanKernelNames());
}

void scanNodelist(InputFile& nodelist, const ZoneSelection& zone, ProtocolTally& tally) {
  scanNodelist(nodelist, zone, tally, automaticScanKernel());
}

void scanNodelist(InputFile& nodelist, const ZoneSelection& zone, ProtocolTally& tally,
                  const ScanKernel& kernel, std::size_t blockSize) {
  const ScanKernel& taken = kernel.available() ? kernel : automaticScanKernel();
  const ChunkKernel& functions =
      !zone.all() && taken.zoneFunctions != nullptr ? *taken.zoneFunctions : *taken.functions;
  ScanContext ctx(zone);
  try {
    blockSize = std::max<std::size_t>(blockSize, 1);
    if (const std::unique_ptr<FileWindows> windows =
            nodelist.windows(longestWindowFor(blockSize))) {
      scanWindows(*windows, ctx, functions, blockSize);
    } else {
      scanBlocks(nodelist, ctx, functions, blockSize);
    }
  } catch (...) {
    ctx.addTo(tally);  // what was counted before the failure stays counted
    throw;
  }
  ctx.addTo(tally);
}

}  // namespace hscompare
