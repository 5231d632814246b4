// The scanner's decoding of the bytes that follow a comma into flag families: one table look-up
// per comma, with no branch.
//
// Every form is decided by at most five bytes after its comma. The first three select a slot of
// a small table through a perfect hash; the slot holds the bytes the form must have (3, 4 or 5
// of them, under a mask) and its family. The V.32 slots also look at the fourth byte, which
// makes a V32t form of t/T and a V32b form of b/B, whatever the case of the V.
//
// The caller guarantees that the eight bytes after the comma can be read. A form only counts
// when all its bytes belong to the line; the scanner ensures this by ending every line at a
// line end byte, which no form contains, and by leaving cut lines to nodeLineFamilies.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "scan/speed_flags.h"

namespace hscompare::scan_detail {

// Eight bytes from p, the first in the lowest bits, on any byte order.
inline std::uint64_t loadLittle64(const char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) {
    std::uint64_t r = 0;
    for (int i = 0; i < 8; ++i) r = (r << 8) | ((v >> (8 * i)) & 0xFF);
    v = r;
  }
  return v;
}

inline std::uint32_t loadLittle32(const char* p) {
  return static_cast<std::uint32_t>(loadLittle64(p));
}

// Byte tests on eight bytes at once, in ordinary 64-bit arithmetic.
constexpr std::uint64_t everyByte(unsigned char b) {
  return 0x0101010101010101ull * b;
}

// 0x80 in every byte of x that equals c (below 0x80), and nothing elsewhere. `low` is
// x & 0x7F.., `high` is ~x & 0x80..: a byte with its top bit set equals none of our bytes.
inline std::uint64_t equalBytes(std::uint64_t low, std::uint64_t high, unsigned char c) {
  return ~((low ^ everyByte(c)) + everyByte(0x7F)) & high;
}

// The bytes of text in the lowest bits of a number, the first lowest.
constexpr std::uint64_t littleBytes(const char* text, int length) {
  std::uint64_t v = 0;
  for (int i = length - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(text[i]);
  return v;
}

struct DecodeSlot {
  std::uint64_t key = 1;   // the form's bytes; 1 with mask 0 never matches
  std::uint64_t mask = 0;  // which bytes of the eight after the comma the form has
  FamilySet families = 0;
  FamilySet fourthByte = 0;  // all ones in the V.32 slots: the fourth byte adds V32t or V32b
  std::uint64_t unused = 0;  // a slot is 32 bytes
};

inline constexpr int decodeSlotBits = 6;
inline constexpr std::size_t decodeSlots = std::size_t{1} << decodeSlotBits;

// The slot of the three bytes after a comma (x holds the eight bytes after it).
constexpr std::size_t decodeSlotOf(std::uint64_t x, std::uint32_t multiplier) {
  const std::uint32_t three = static_cast<std::uint32_t>(x << 8);  // the fourth byte drops out
  return static_cast<std::size_t>((three * multiplier) >> (32 - decodeSlotBits));
}

struct DecodeForm {
  const char* text;
  int length;
  FamilySet families;
  bool v32;
};

// One entry per distinct three-byte beginning of a form.
inline constexpr DecodeForm decodeForms[] = {
    {"ZYX", 3, family::zyx, false},         {"Z19", 3, family::z19, false},
    {"V32", 3, family::v32, true},          {"v32", 3, family::v32, true},
    {"HST", 3, family::hst, false},         {"H14", 3, family::h14, false},
    {"H16", 3, family::h16, false},         {"PEP", 3, family::pep, false},
    {"CSP", 3, family::csp, false},         {"H96", 3, family::h96, false},
    {"MAX", 3, family::maxFlag, false},     {"9600", 4, family::flag9600, false},
    {"19200", 5, family::flag19200, false}, {"V34", 3, family::v34, false},
};

constexpr bool isPerfect(std::uint32_t multiplier) {
  bool used[decodeSlots] = {};
  for (const DecodeForm& f : decodeForms) {
    const std::size_t slot = decodeSlotOf(littleBytes(f.text, f.length), multiplier);
    if (used[slot]) return false;
    used[slot] = true;
  }
  return true;
}

constexpr std::uint32_t findMultiplier() {
  std::uint32_t m = 0x9E3779B1u;
  while (!isPerfect(m)) m += 2;
  return m;
}

inline constexpr std::uint32_t decodeMultiplier = findMultiplier();

struct DecodeTable {
  std::array<DecodeSlot, decodeSlots> slots{};
  std::array<FamilySet, 256> fourthByte{};  // t/T: V32t, b/B: V32b
};

constexpr DecodeTable makeDecodeTable() {
  DecodeTable t;
  for (const DecodeForm& f : decodeForms) {
    DecodeSlot& s = t.slots[decodeSlotOf(littleBytes(f.text, f.length), decodeMultiplier)];
    s.key = littleBytes(f.text, f.length);
    s.mask = (std::uint64_t{1} << (8 * f.length)) - 1;
    s.families = f.families;
    s.fourthByte = f.v32 ? ~FamilySet{0} : 0;
  }
  t.fourthByte['t'] = t.fourthByte['T'] = family::v32t;
  t.fourthByte['b'] = t.fourthByte['B'] = family::v32b;
  return t;
}

alignas(64) inline constexpr DecodeTable decodeTable = makeDecodeTable();

// The families of the form that begins with the eight bytes x (those after a comma); 0 when
// they begin no form.
inline FamilySet familiesAfterComma(std::uint64_t x) {
  const DecodeSlot& s = decodeTable.slots[decodeSlotOf(x, decodeMultiplier)];
  const FamilySet found = s.families | (decodeTable.fourthByte[(x >> 24) & 0xFF] & s.fourthByte);
  return (x & s.mask) == s.key ? found : 0;
}

}  // namespace hscompare::scan_detail
