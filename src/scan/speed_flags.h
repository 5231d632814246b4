// Classification of one node line by its speed flags.
//
// A node line's contribution to the tally depends only on which flag families it carries, so
// the classification is split in two: nodeLineFamilies finds the set of families on a line, and
// countFamilyLines applies the counting rules to a number of lines that carry the same set. The
// fast scan finds the sets its own way and counts lines per set (see scan_context.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/tally.h"

namespace hscompare {

// Per-line markers: whether the line carries an HST-family flag and a V.32-family flag.
struct LineMarkers {
  int hstFamilySeen = 0;
  int v32FamilySeen = 0;
};

// The flag families a node line carries, one bit each. The low nine bits are the families
// whose rules depend on each other (the V.32 and HST families and the dual standard); the six
// above them are counted each on its own.
using FamilySet = std::uint32_t;
namespace family {
inline constexpr FamilySet v34 = 1u << 0;
inline constexpr FamilySet v32t = 1u << 1;
inline constexpr FamilySet zyx = 1u << 2;
inline constexpr FamilySet z19 = 1u << 3;
inline constexpr FamilySet v32 = 1u << 4;
inline constexpr FamilySet v32b = 1u << 5;
inline constexpr FamilySet hst = 1u << 6;
inline constexpr FamilySet h14 = 1u << 7;
inline constexpr FamilySet h16 = 1u << 8;
inline constexpr FamilySet flag9600 = 1u << 9;
inline constexpr FamilySet flag19200 = 1u << 10;
inline constexpr FamilySet pep = 1u << 11;
inline constexpr FamilySet csp = 1u << 12;
inline constexpr FamilySet h96 = 1u << 13;
inline constexpr FamilySet maxFlag = 1u << 14;

inline constexpr int interactingBits = 9;
inline constexpr FamilySet interacting = (1u << interactingBits) - 1;
inline constexpr int independentBits = 6;
inline constexpr FamilySet all = (1u << (interactingBits + independentBits)) - 1;
inline constexpr int bits = interactingBits + independentBits;

// The families that the rules take together: a line with any of v32bRule counts as a V32b
// modem; one with a family of both hstKind and v32Kind counts as a dual standard modem.
inline constexpr FamilySet v32bRule = v32b | zyx | z19;
inline constexpr FamilySet hstKind = hst | h14 | h16;
inline constexpr FamilySet v32Kind = v34 | v32t | zyx | z19 | v32 | v32b;
}  // namespace family

// Node lines counted by what the rules ask of their families, for a scan that counts many lines
// at a time by bit masks: the sum of these over lines gives the same tally as countFamilyLines
// over each line's set. Plain arrays, so that a scan kernel adds to them without calling
// anything.
struct FamilyLineCounts {
  Count lines = 0;
  Count withFamily[family::bits]{};  // the lines that carry family 1 << i, by i
  Count v32bRule = 0;                // the lines that carry a family of family::v32bRule
  Count dualStandard = 0;            // the lines with families of hstKind and of v32Kind
};

// Adds one node line that carries `families` to counts.
void addFamilyLine(FamilySet families, FamilyLineCounts& counts);

// Applies the counting rules to the lines of counts.
void countFamilyLineCounts(const FamilyLineCounts& counts, ProtocolTally& tally);

// A flag form (the text after its comma) and the family it belongs to.
struct FlagForm {
  std::string_view text;
  FamilySet family;
};

// Every form that is recognised, family by family. Nothing else counts: the comparison is
// exact and case-sensitive. The fast scan's decoder (flag_decoder.h) is made from this table.
inline constexpr FlagForm flagForms[] = {
    {"V32t", family::v32t},   {"v32T", family::v32t},     {"v32t", family::v32t},
    {"V32T", family::v32t},   {"ZYX", family::zyx},       {"Z19", family::z19},
    {"V32b", family::v32b},   {"v32B", family::v32b},     {"v32b", family::v32b},
    {"V32B", family::v32b},   {"V32", family::v32},       {"v32", family::v32},
    {"HST", family::hst},     {"H14", family::h14},       {"H16", family::h16},
    {"PEP", family::pep},     {"CSP", family::csp},       {"H96", family::h96},
    {"MAX", family::maxFlag}, {"9600", family::flag9600}, {"19200", family::flag19200},
    {"V34", family::v34},
};

// 1-based position of the first occurrence of pattern in line; 0 when absent. Bytes are
// compared exactly (case-sensitive). An empty pattern is never found.
std::size_t flagPosition(std::string_view line, std::string_view pattern);

// The families whose forms occur in line, each form with its comma in front and wholly inside
// the line. A longer token that begins with a form counts as that form.
FamilySet nodeLineFamilies(std::string_view line);

// Applies the counting rules to `lines` node lines that each carry exactly `families`.
void countFamilyLines(FamilySet families, Count lines, ProtocolTally& tally);
// The part of the rules that concerns the independent families alone (9600, 19200, PEP, CSP,
// H96, MAX); countFamilyLines includes it.
void countIndependentFamilyLines(FamilySet families, Count lines, ProtocolTally& tally);

// Applies the counting rules for one node line (a line that begins with ",") to the tally.
// Every flag is searched as a comma-prefixed, case-sensitive substring of the whole line, so a
// longer token that begins with a flag counts as that flag. Cannot fail.
void classifyNodeLine(std::string_view line, ProtocolTally& tally);

}  // namespace hscompare
