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
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "scan/speed_flags.h"

namespace hscompare::scan_detail {

// The run-time look-ups, for the code that is no kernel (the kernels have their own copies).
namespace lookup {
#include "scan/flag_lookup.inc"
}  // namespace lookup
using lookup::equalBytes;
using lookup::everyByte;
using lookup::loadLittle32;
using lookup::loadLittle64;

// The bytes of text in the lowest bits of a number, the first lowest.
constexpr std::uint64_t littleBytes(std::string_view text) {
  std::uint64_t v = 0;
  for (std::size_t i = text.size(); i-- > 0;) v = (v << 8) | static_cast<unsigned char>(text[i]);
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
  return lookup::decodeSlotIn<decodeSlotBits>(x, multiplier);
}

// A form as the decoder takes it: decided by its own bytes, or a V.32 form whose fourth byte
// may add V32t or V32b.
struct DecodeForm {
  std::string_view text;
  FamilySet families = 0;
  bool v32 = false;
};

// The V32t and V32b forms are a V.32 form and one more byte, in every case of both: the decoder
// takes them as their V.32 form and a look at the fourth byte.
constexpr bool extendsV32Form(const FlagForm& form) {
  return form.family == family::v32t || form.family == family::v32b;
}

inline constexpr std::size_t decodeFormCount = [] {
  std::size_t n = 0;
  for (const FlagForm& form : flagForms) n += extendsV32Form(form) ? 0u : 1u;
  return n;
}();

// One entry per distinct three-byte beginning of a form, taken from flagForms.
inline constexpr std::array<DecodeForm, decodeFormCount> decodeForms = [] {
  std::array<DecodeForm, decodeFormCount> forms{};
  std::size_t n = 0;
  for (const FlagForm& form : flagForms) {
    if (!extendsV32Form(form)) forms[n++] = {form.text, form.family, form.family == family::v32};
  }
  return forms;
}();

// The families that the fourth byte after a comma adds to a V.32 form (t/T: V32t, b/B: V32b).
inline constexpr std::array<FamilySet, 256> v32FourthByte = [] {
  std::array<FamilySet, 256> fourth{};
  for (const FlagForm& form : flagForms) {
    if (extendsV32Form(form)) fourth[static_cast<unsigned char>(form.text[3])] = form.family;
  }
  return fourth;
}();

// The decoder finds exactly the forms of flagForms: every V32t and V32b form is a V.32 form and
// a fourth byte, and every V.32 form with every such fourth byte is one of them.
constexpr bool decoderFindsExactlyTheForms() {
  const auto isForm = [](std::string_view text, FamilySet f) {
    for (const FlagForm& form : flagForms) {
      if (form.text == text && form.family == f) return true;
    }
    return false;
  };
  for (const FlagForm& form : flagForms) {
    if (!extendsV32Form(form)) continue;
    if (form.text.size() != 4 || !isForm(form.text.substr(0, 3), family::v32)) return false;
  }
  for (const DecodeForm& form : decodeForms) {
    if (form.text.size() < 3 || form.text.size() > 5) return false;
    if (!form.v32) continue;
    for (std::size_t b = 0; b < 256; ++b) {
      if (v32FourthByte[b] == 0) continue;
      const char text[4] = {form.text[0], form.text[1], form.text[2], static_cast<char>(b)};
      if (!isForm(std::string_view(text, 4), v32FourthByte[b])) return false;
    }
  }
  return true;
}
static_assert(decoderFindsExactlyTheForms(), "a V32t or V32b form the decoder cannot take");

constexpr bool isPerfect(std::uint32_t multiplier) {
  bool used[decodeSlots] = {};
  for (const DecodeForm& f : decodeForms) {
    const std::size_t slot = decodeSlotOf(littleBytes(f.text), multiplier);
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

// Plain arrays, so that the look-up calls nothing (see chunk_kernel.h).
struct DecodeTable {
  static constexpr int slotBits = decodeSlotBits;
  static constexpr std::uint32_t multiplier = decodeMultiplier;
  DecodeSlot slots[decodeSlots]{};
  FamilySet fourthByte[256]{};  // t/T: V32t, b/B: V32b
};

constexpr DecodeTable makeDecodeTable() {
  DecodeTable t;
  for (const DecodeForm& f : decodeForms) {
    DecodeSlot& s = t.slots[decodeSlotOf(littleBytes(f.text), decodeMultiplier)];
    s.key = littleBytes(f.text);
    s.mask = (std::uint64_t{1} << (8 * f.text.size())) - 1;
    s.families = f.families;
    s.fourthByte = f.v32 ? ~FamilySet{0} : 0;
  }
  for (std::size_t b = 0; b < 256; ++b) t.fourthByte[b] = v32FourthByte[b];
  return t;
}

alignas(64) inline constexpr DecodeTable decodeTable = makeDecodeTable();

// The families of the form that begins with the eight bytes x (those after a comma); 0 when
// they begin no form.
[[gnu::always_inline]] inline FamilySet familiesAfterComma(std::uint64_t x) {
  return lookup::familiesAfterCommaIn(decodeTable, x);
}

}  // namespace hscompare::scan_detail
