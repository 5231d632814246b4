// The state of one fast scan, shared by the chunk kernels (chunk_kernel.h, scan_kernel_*.cpp)
// and the driver in nodelist_reader.cpp; the kernels themselves are in scan_kernel.h.
//
// A block is taken in chunks of 4 KiB, each in three passes with no branch that depends on the
// text in their inner loops:
//  1. a kernel lists the offsets of the line ends and of the candidate commas of the chunk,
//     64 bytes at a time (listLineEndsAndCandidates);
//  2. the bytes after every candidate are decoded into flag families (flag_decoder.h), which
//     are gathered per line (gatherLineFamilies, the kernel's too, with its instruction set);
//  3. the lines are taken in order (ScanContext::countLines): zone lines set the zone, and every
//     node line inside the selected zone is counted under its set of families; a kernel may
//     count many lines at a time itself instead (ChunkKernel::countNodeLines).
// With a zone selected, a chunk that lies wholly outside it (no zone line ends in it) skips
// passes 2 and 3. The counting rules are applied once per set of families at the end
// (countFamilyLines), to the number of lines that carried it.
// A candidate is a comma followed by two bytes that can begin a form; the others begin none.
// Every line feed ends a line, and so does every carriage return that is not directly followed
// by a line feed. A carriage return followed by line feeds swallows them; the passes let the
// first of them end the line instead, with the carriage return as the line's last byte (only
// the zone number and the cutting of long lines look at a line's end, and they leave it out),
// and let the others end empty lines, which have no effect. Pass 1 tells when a chunk holds
// the byte 26; the chunk is then cut there and taken again. Lines of more than 255 bytes are
// cut into pieces here, outside the fast passes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "common/tally.h"
#include "common/text_limits.h"
#include "common/zone_selection.h"
#include "scan/flag_decoder.h"
#include "scan/scan_kernel.h"
#include "scan/speed_flags.h"

namespace hscompare::scan_detail {

inline constexpr char carriageReturn = 13;
inline constexpr char lineFeed = 10;

// The first two bytes after a comma decide whether it can begin a form: a comma is a candidate
// when they are the first two bytes of a form. Two ways to tell, both exact:
//  - by a table of every pair, for byte-wise code: entry first | second << 8 is 1 for the
//    first two bytes of every form, 0 for every other pair;
//  - by a hash of the pair into 16 slots, each holding the one pair that may be there, for
//    vector shuffles: slot ((first >> 2) + (second >> 2)) & 15.
struct PairTable {
  std::array<std::uint8_t, 65536> entries{};

  static constexpr std::size_t entryOf(unsigned char a, unsigned char b) {
    return a | (std::size_t{b} << 8);
  }
  [[nodiscard]] constexpr unsigned passes(unsigned char a, unsigned char b) const {
    return entries[entryOf(a, b)];
  }
};

constexpr PairTable makePairTable() {
  PairTable t;
  for (const DecodeForm& form : decodeForms) {
    t.entries[PairTable::entryOf(static_cast<unsigned char>(form.text[0]),
                                 static_cast<unsigned char>(form.text[1]))] = 1;
  }
  return t;
}

inline constexpr PairTable pairTable = makePairTable();

struct PairFilter {
  std::uint8_t slotFirst[16]{};
  std::uint8_t slotSecond[16]{};
  bool perfect = true;  // no two pairs share a slot

  static constexpr unsigned slotOf(unsigned char a, unsigned char b) {
    return ((a >> 2) + (b >> 2)) & 15u;
  }
  [[nodiscard]] constexpr bool passesSlots(unsigned char a, unsigned char b) const {
    const unsigned slot = slotOf(a, b);
    return slotFirst[slot] == a && slotSecond[slot] == b;
  }
};

constexpr PairFilter makePairFilter() {
  PairFilter f;
  for (const DecodeForm& form : decodeForms) {
    const auto a = static_cast<unsigned char>(form.text[0]);
    const auto b = static_cast<unsigned char>(form.text[1]);
    const unsigned slot = PairFilter::slotOf(a, b);
    if (f.slotFirst[slot] != 0 && (f.slotFirst[slot] != a || f.slotSecond[slot] != b)) {
      f.perfect = false;
    }
    f.slotFirst[slot] = a;
    f.slotSecond[slot] = b;
  }
  return f;
}

inline constexpr PairFilter pairFilter = makePairFilter();
static_assert(pairFilter.perfect, "two form beginnings share a slot of the pair hash");

// Zone, counts and the cutting of long lines: everything of pass 3.
class ScanContext {
 public:
  explicit ScanContext(const ZoneSelection& zone)
      : allZones_(zone.all()),
        selectedZone_(zone.number()),
        outsideSelectedZone_(allZones_ || selectedZone_ == 0 ? 0 : 1) {}

  // Pass 3: counts the `count` lines that end at chunk + lineEnd[i], the first starting at
  // `start`, whose commas gave families[i]. A carriage return just before a line end belongs to
  // it. Returns the start of the line after them. AllZones tells whether every zone is selected.
  template <bool AllZones>
  const char* countLines(const char* chunk, const std::uint16_t* lineEnd, std::size_t count,
                         const FamilySet* families, const char* start) {
    Count* const interacting = interacting_.data();
    Count* const independent = independent_.data();
    for (std::size_t i = 0; i < count; ++i) {
      const char* const end = chunk + lineEnd[i];
      if (static_cast<std::size_t>(end - start) > longestLine) [[unlikely]] {
        longRun(start, end, true);
      } else {
        std::size_t dropped = *start == ',' ? 0 : 1;
        if constexpr (!AllZones) {
          // The four bytes from start can be read; a line end among them spoils the match.
          if (loadLittle32(start) == zoneKeyword) [[unlikely]]
            zoneLine(start, end);
          dropped |= outsideSelectedZone_;
        }
        // A line that does not count goes, without a branch, to the upper half of the tables,
        // which is never read.
        const FamilySet families_i = families[i];
        ++interacting[(families_i & family::interacting) | (dropped << family::interactingBits)];
        ++independent[(families_i >> family::interactingBits) |
                      (dropped << family::independentBits)];
      }
      start = end + 1;
    }
    return start;
  }
  [[nodiscard]] bool allZones() const { return allZones_; }

  // Whether the current line lies inside the selected zone (or every zone is selected).
  [[nodiscard]] bool insideSelectedZone() const { return outsideSelectedZone_ == 0; }

  // The node lines that a kernel counts itself (ChunkKernel::countNodeLines).
  FamilyLineCounts& familyLines() { return familyLines_; }

  // With a zone selected: whether none of the lines that end in the chunk can count, that is
  // the current line lies outside the zone and no line up to the last line end can change it
  // (none is a zone line, none is long enough to be cut into pieces).
  [[nodiscard]] bool nothingCounts(const char* chunk, const std::uint16_t* lineEnd,
                                   std::size_t count, const char* start) const {
    if (allZones_ || outsideSelectedZone_ == 0) return false;
    for (std::size_t i = 0; i < count; ++i) {
      const char* const end = chunk + lineEnd[i];
      if (static_cast<std::size_t>(end - start) > longestLine ||
          loadLittle32(start) == zoneKeyword) {
        return false;
      }
      start = end + 1;
    }
    return true;
  }

  // Counts one node line inside the selected zone.
  void countNodeLine(FamilySet families) {
    ++interacting_[families & family::interacting];
    ++independent_[families >> family::interactingBits];
  }

  // The zone line [begin, end) sets the current zone (a carriage return at end - 1 belongs to
  // the line end). Raises RunError outside the 16-bit range.
  void zoneLine(const char* begin, const char* end);
  // One line [begin, end) of at most 255 bytes, with nothing known about it yet.
  void line(const char* begin, const char* end);
  // A run of bytes [begin, end) up to a line end (a carriage return at end - 1 belongs to it),
  // cut into lines of 255 bytes. With `ended` false the run goes on in the next block, and the
  // piece of fewer than 255 bytes at its end is left; the return value is where it begins.
  const char* longRun(const char* begin, const char* end, bool ended);

  // Adds what the scan has counted to the tally.
  void addTo(ProtocolTally& tally) const;

 private:
  static constexpr std::uint32_t zoneKeyword = 'Z' | ('o' << 8) | ('n' << 16) | ('e' << 24);
  static constexpr std::size_t interactingSets = std::size_t{1} << family::interactingBits;
  static constexpr std::size_t independentSets = std::size_t{1} << family::independentBits;

  bool allZones_;
  std::int16_t selectedZone_;
  std::int16_t currentZone_ = 0;
  std::size_t outsideSelectedZone_ = 0;  // 1 when the current line lies outside the zone
  // Node lines counted by the set of interacting families they carry, and separately by the set
  // of independent families: the rules of the two sets do not meet. The upper half of each
  // takes the lines that are not counted.
  std::array<Count, 2 * interactingSets> interacting_{};
  std::array<Count, 2 * independentSets> independent_{};
  FamilyLineCounts familyLines_;
};

}  // namespace hscompare::scan_detail
