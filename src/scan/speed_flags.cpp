#include "scan/speed_flags.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "scan/flag_decoder.h"

namespace hscompare {
namespace {

bool has(FamilySet families, FamilySet f) {
  return (families & f) != 0;
}

}  // namespace

std::size_t flagPosition(std::string_view line, std::string_view pattern) {
  if (pattern.empty()) return 0;
  std::size_t p = line.find(pattern);
  return p == std::string_view::npos ? 0 : p + 1;
}

FamilySet nodeLineFamilies(std::string_view line) {
  // The decoder reads the eight bytes after a comma. Where they reach past the line, it reads
  // a copy of the line's end followed by zero bytes, which no form contains.
  constexpr std::size_t decodeBytes = 8;
  char tail[2 * decodeBytes] = {};
  const std::size_t size = line.size();
  const std::size_t tailStart = size > decodeBytes ? size - decodeBytes : 0;
  std::memcpy(tail, line.data() + tailStart, size - tailStart);
  const char* const begin = line.data();
  const auto familiesAfter = [&](std::size_t after) {
    const char* bytes = after + decodeBytes <= size ? begin + after : tail + (after - tailStart);
    return scan_detail::familiesAfterComma(scan_detail::loadLittle64(bytes));
  };

  FamilySet families = 0;
  // The commas of eight bytes at a time, then the rest one by one.
  using scan_detail::everyByte;
  std::size_t at = 0;
  for (; at + decodeBytes <= size; at += decodeBytes) {
    const std::uint64_t x = scan_detail::loadLittle64(begin + at);
    std::uint64_t commas = scan_detail::equalBytes(x & everyByte(0x7F), ~x & everyByte(0x80), ',');
    for (; commas != 0; commas &= commas - 1) {
      families |= familiesAfter(at + static_cast<std::size_t>(std::countr_zero(commas)) / 8 + 1);
    }
  }
  for (; at < size; ++at) {
    if (begin[at] == ',') families |= familiesAfter(at + 1);
  }
  return families;
}

void countIndependentFamilyLines(FamilySet families, Count lines, ProtocolTally& tally) {
  if (has(families, family::flag9600)) tally.flag9600Count += lines;
  if (has(families, family::flag19200)) tally.flag19200Count += lines;
  if (has(families, family::pep)) tally.pepCount += lines;
  if (has(families, family::csp)) tally.cspCount += lines;
  if (has(families, family::h96)) tally.h96Count += lines;
  if (has(families, family::maxFlag)) tally.maxCount += lines;
}

void countFamilyLines(FamilySet families, Count lines, ProtocolTally& tally) {
  if (lines == 0) return;
  countIndependentFamilyLines(families, lines, tally);

  // The rules of the interacting families, in their order; each adds `lines` where it adds 1
  // for a single line.
  LineMarkers markers;
  bool v32bRule = has(families, family::v32b);
  if (has(families, family::v34)) {
    tally.v34Count += lines;
    markers.v32FamilySeen = 1;
  }
  if (has(families, family::v32t)) {
    tally.v32tCount += lines;
    markers.v32FamilySeen = 1;
    tally.v32Count -= lines;  // the V32 rule also fires on the ",V32"/",v32" inside every V32t form
  }
  if (has(families, family::zyx)) {
    tally.zyxCount += lines;
    markers.v32FamilySeen = 1;
    v32bRule = true;  // a ZYX modem counts as a V32b modem too
  }
  if (has(families, family::z19)) {
    tally.z19Count += lines;
    markers.v32FamilySeen = 1;
    v32bRule = true;  // so does a Z19 modem
  }
  if (has(families, family::v32)) {
    tally.v32Count += lines;
    markers.v32FamilySeen = 1;
  }
  if (v32bRule) {
    tally.v32bCount += lines;
    markers.v32FamilySeen = 1;
    // Takes back what the V32 rule gave for the ",V32"/",v32" inside every V32b form. A ZYX or
    // Z19 line without any V.32 form has had nothing to take back, so it leaves v32Count lower:
    // the net count can become negative.
    tally.v32Count -= lines;
  }
  if (has(families, family::hst)) {
    tally.hstCount += lines;
    markers.hstFamilySeen = 1;
  }
  if (has(families, family::h14)) {
    tally.h14Count += lines;
    markers.hstFamilySeen = 1;
  }
  if (has(families, family::h16)) {
    tally.h16Count += lines;
    markers.hstFamilySeen = 1;
  }
  if (markers.hstFamilySeen > 0 && markers.v32FamilySeen > 0) {
    tally.hstDualStandardCount += lines;
  }
  tally.totalSystems += lines;
}

void addFamilyLine(FamilySet families, FamilyLineCounts& counts) {
  ++counts.lines;
  for (int i = 0; i < family::bits; ++i) counts.withFamily[i] += (families >> i) & 1u;
  counts.v32bRule += has(families, family::v32bRule) ? 1 : 0;
  counts.dualStandard += has(families, family::hstKind) && has(families, family::v32Kind) ? 1 : 0;
}

void countFamilyLineCounts(const FamilyLineCounts& counts, ProtocolTally& tally) {
  const auto with = [&counts](FamilySet f) { return counts.withFamily[std::countr_zero(f)]; };
  tally.flag9600Count += with(family::flag9600);
  tally.flag19200Count += with(family::flag19200);
  tally.pepCount += with(family::pep);
  tally.cspCount += with(family::csp);
  tally.h96Count += with(family::h96);
  tally.maxCount += with(family::maxFlag);
  tally.v34Count += with(family::v34);
  tally.v32tCount += with(family::v32t);
  tally.zyxCount += with(family::zyx);
  tally.z19Count += with(family::z19);
  // The V32 rule fires on the ",V32"/",v32" inside every V32t and V32b form too, which those
  // rules take back (see countFamilyLines).
  tally.v32Count += with(family::v32) - with(family::v32t) - counts.v32bRule;
  tally.v32bCount += counts.v32bRule;
  tally.hstCount += with(family::hst);
  tally.h14Count += with(family::h14);
  tally.h16Count += with(family::h16);
  tally.hstDualStandardCount += counts.dualStandard;
  tally.totalSystems += counts.lines;
}

void classifyNodeLine(std::string_view line, ProtocolTally& tally) {
  countFamilyLines(nodeLineFamilies(line), 1, tally);
}

}  // namespace hscompare
