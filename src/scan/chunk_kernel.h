// The two fast passes over a chunk (see scan_context.h), written once for every instruction set.
// Each kernel source (scan_kernel_<target>.cpp) defines a target type and instantiates them,
// compiled for its instruction set (CMake sets the options of that source alone). The target
// type gives:
//   filtersCandidates  true when windowMasks gives only the commas that can begin a form,
//                      false when it gives every comma (the pair table then decides);
//   countsBits         true when the instruction set counts bits and cuts off high bits in one
//                      instruction each (bitCount, lowBits);
//   lowestBit(x)       the number of the lowest set bit of x, 64 for 0;
//   DataEndWatch       with watch.before(base, bytes) and watch.after(): whether the chunk may
//                      hold a byte 26, asked before and after its windows;
//   windowMasks(p, masks, watch)  the line ends and the commas (or candidates) of the 64 bytes
//                      from p, bit i for byte p[i]; it may note bytes 26 in `watch`.
//
// Everything here has internal linkage, and the kernel uses nothing else from outside its own
// source but what is always inlined (the flag decoder's look-up): a source compiled for AVX2
// defines no function that the linker could take for the one of the same name elsewhere, which
// would then run AVX2 instructions on any processor. A test checks its object file for that.
//
// The lists are written without a branch that depends on the text: a few entries are written
// for every window whether or not there are as many, and the count moves on only over the real
// ones; a loop takes the rare rest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "scan/scan_context.h"

namespace hscompare::scan_detail {
namespace {

struct WindowMasks {
  std::uint64_t ends = 0;
  std::uint64_t commas = 0;
};

// Hides the value of x from the optimiser, so that it does not turn the branch-free writing of
// the lists back into branches on whether the masks are empty.
[[gnu::always_inline]] inline void hideFromOptimiser(std::uint64_t& x) {
  __asm__("" : "+r"(x));
}

// 1 when x is not 0, in arithmetic.
[[gnu::always_inline]] inline unsigned isSet(std::uint64_t x) {
  return static_cast<unsigned>((x | (0 - x)) >> 63);
}

// The number of set bits of x below bit n (n below 64).
template <class Target>
[[gnu::always_inline]] inline unsigned bitsBelow(std::uint64_t x, unsigned n) {
  if constexpr (Target::countsBits) {
    return Target::bitCount(Target::lowBits(x, n));
  } else {
    // Nearly always at most two: counted in arithmetic, the rest in a loop.
    x &= (std::uint64_t{1} << n) - 1;
    const std::uint64_t afterFirst = x & (x - 1);
    unsigned count = isSet(x) + isSet(afterFirst);
    for (std::uint64_t rest = afterFirst & (afterFirst - 1); rest != 0; rest &= rest - 1) ++count;
    return count;
  }
}

// Lists the line ends and candidates of the window at `offset` of the chunk, whose masks are m.
template <class Target>
[[gnu::always_inline]] inline void listWindow([[maybe_unused]] const char* base, std::size_t offset,
                                              const WindowMasks& m, ChunkEvents& ev,
                                              std::size_t& candidates, std::size_t& lineEnds) {
  std::uint16_t* const candidate = ev.candidate;
  std::uint16_t* const lineEnd = ev.lineEnd;
  const auto at = static_cast<unsigned>(offset);
  const std::size_t window = offset / windowBytes;
  ev.windowEnds[window] = m.ends;
  ev.windowLines[window] = static_cast<std::uint16_t>(lineEnds);
  // The offset of the lowest bit of x, and the same as a list entry.
  const auto lowest = [at](std::uint64_t x) { return at + Target::lowestBit(x); };
  const auto entry = [at](std::uint64_t x) {
    return static_cast<std::uint16_t>(at + Target::lowestBit(x));
  };

  if constexpr (Target::filtersCandidates) {
    // Nearly always at most three candidates in 64 bytes.
    const std::uint64_t k1 = m.commas & (m.commas - 1);
    const std::uint64_t k2 = k1 & (k1 - 1);
    std::uint64_t k = k2 & (k2 - 1);
    hideFromOptimiser(k);
    candidate[candidates] = entry(m.commas);
    candidate[candidates + 1] = entry(k1);
    candidate[candidates + 2] = entry(k2);
    if constexpr (Target::countsBits) {
      // The count moves on over every candidate; the rest, if any, go after the first three.
      std::size_t rest = candidates + 3;
      candidates += Target::bitCount(m.commas);
      for (; k != 0; k &= k - 1) candidate[rest++] = entry(k);
    } else {
      candidates += isSet(m.commas) + isSet(k1) + isSet(k2);
      for (; k != 0; k &= k - 1) candidate[candidates++] = entry(k);
    }
  } else {
    // Every comma is looked at; one whose next two bytes begin no form is written over.
    // Nearly always at most nine commas in 64 bytes. A slot with no comma left looks at byte 63
    // of the window instead: the gathering of the families drops it when that byte is no comma,
    // and when it is one, it is listed already and listing it again changes nothing.
    const auto beginsForm = [base](unsigned comma) {
      const char* const after = base + comma + 1;
      return pairTable.passes(static_cast<unsigned char>(after[0]),
                              static_cast<unsigned char>(after[1]));
    };
    std::uint64_t k = m.commas;
    for (int i = 0; i < 9; ++i) {
      hideFromOptimiser(k);
      const unsigned comma = lowest(k | (std::uint64_t{1} << 63));
      candidate[candidates] = static_cast<std::uint16_t>(comma);
      candidates += beginsForm(comma);
      k &= k - 1;
    }
    for (; k != 0; k &= k - 1) {
      const unsigned comma = lowest(k);
      candidate[candidates] = static_cast<std::uint16_t>(comma);
      candidates += beginsForm(comma);
    }
  }

  // Nearly always at most two line ends in 64 bytes.
  const std::uint64_t e1 = m.ends & (m.ends - 1);
  std::uint64_t e = e1 & (e1 - 1);
  hideFromOptimiser(e);
  const std::uint32_t firstTwo = lowest(m.ends) | (lowest(e1) << 16);
  std::memcpy(lineEnd + lineEnds, &firstTwo, sizeof firstTwo);  // two entries, in order
  if constexpr (Target::countsBits) {
    std::size_t restEnd = lineEnds + 2;
    lineEnds += Target::bitCount(m.ends);
    for (; e != 0; e &= e - 1) lineEnd[restEnd++] = entry(e);
  } else {
    lineEnds += isSet(m.ends) + isSet(e1);
    for (; e != 0; e &= e - 1) lineEnd[lineEnds++] = entry(e);
  }
}

// The line ends and the candidates of [base, base + bytes): the whole windows, then the part of
// one at the end of a short chunk.
template <class Target>
bool listLineEndsAndCandidates(const char* base, std::size_t bytes, ChunkEvents& ev) {
  typename Target::DataEndWatch watch;
  if (watch.before(base, bytes)) return true;
  std::size_t candidates = 0;
  std::size_t lineEnds = 0;
  std::size_t offset = 0;
  for (; bytes - offset >= windowBytes; offset += windowBytes) {
    WindowMasks m;
    Target::windowMasks(base + offset, m, watch);
    listWindow<Target>(base, offset, m, ev, candidates, lineEnds);
  }
  if (offset < bytes) {
    WindowMasks m;
    Target::windowMasks(base + offset, m, watch);
    const std::uint64_t inside = (std::uint64_t{1} << (bytes - offset)) - 1;
    m.ends &= inside;
    m.commas &= inside;
    listWindow<Target>(base, offset, m, ev, candidates, lineEnds);
  }
  ev.candidates = candidates;
  ev.lineEnds = lineEnds;
  return watch.after();
}

// The families of each line: the line of a candidate is the number of line ends before it.
template <class Target>
void gatherLineFamilies(const char* base, FamilySet openFamilies, ChunkEvents& ev) {
  const std::uint16_t* const candidate = ev.candidate;
  const std::size_t candidates = ev.candidates;
  const std::size_t lineEnds = ev.lineEnds;
  FamilySet* const families = ev.lineFamilies;
  families[0] = openFamilies;
  for (std::size_t i = 1; i <= lineEnds; ++i) families[i] = 0;
  for (std::size_t i = 0; i < candidates; ++i) {
    const unsigned comma = candidate[i];
    const std::size_t window = comma / windowBytes;
    const std::size_t line =
        ev.windowLines[window] + bitsBelow<Target>(ev.windowEnds[window], comma % windowBytes);
    const FamilySet found = familiesAfterComma(loadLittle64(base + comma + 1));
    if constexpr (Target::filtersCandidates) {
      families[line] |= found;
    } else {
      families[line] |= base[comma] == ',' ? found : 0;  // a listed byte may be no comma
    }
  }
}

// The kernel of a target, for the table of kernels.
template <class Target>
constexpr ChunkKernel chunkKernelFor() {
  return {listLineEndsAndCandidates<Target>, gatherLineFamilies<Target>};
}

}  // namespace
}  // namespace hscompare::scan_detail
