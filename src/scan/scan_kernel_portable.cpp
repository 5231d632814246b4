// The chunk kernel for every processor: the masks of a window are found eight bytes at a time in
// ordinary 64-bit arithmetic, and every comma is checked against the table of pairs (pairTable)
// on its own.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "scan/chunk_kernel.h"

namespace hscompare::scan_detail::portable {
namespace {

// The generic passes, compiled here for this target alone.
#include "scan/chunk_kernel.inc"

// One bit per byte: the 0x80 bits of h (and no other bits) gathered into bits 0 to 7, byte i
// to bit i. The product puts bit 8i + 7 at bit 56 + i, and nothing else reaches the top byte.
inline std::uint64_t gatherHighBits(std::uint64_t h) {
  return (h * 0x0002040810204081ull) >> 56;
}

// 0x80 in every byte of x below n (n at most 0x80), and nothing elsewhere: low + 0x80 - n
// reaches 0x80 exactly when low is at least n, and carries into no other byte.
inline std::uint64_t bytesBelow(std::uint64_t low, std::uint64_t high, unsigned char n) {
  return ~(low + everyByte(static_cast<unsigned char>(0x80 - n))) & high;
}

// 1 when the control byte at b ends a line: a line feed, or a carriage return that is not
// followed by one (a carriage return followed by a line feed leaves the line end to the line
// feed).
inline std::uint64_t endsLine(const char* b) {
  const auto bit = [](bool set) { return static_cast<std::uint64_t>(set); };
  return bit(b[0] == lineFeed) | (bit(b[0] == carriageReturn) & bit(b[1] != lineFeed));
}

struct PortableTarget {
  static constexpr bool filtersCandidates = false;
  static constexpr bool countsBits = false;
  using DataEndWatch = SearchingDataEndWatch;

  static unsigned lowestBit(std::uint64_t x) { return static_cast<unsigned>(std::countr_zero(x)); }

  static void windowMasks(const char* p, WindowMasks& m, DataEndWatch&) {
    // The line ends are among the control bytes (those below 14), which one test finds; each is
    // then looked at on its own. Nearly always a window holds at most two of them (a carriage
    // return and a line feed, or a line feed).
    // The control bytes are gathered in a transposed order, bit 8b + i for byte 8i + b of the
    // window, which takes one shift per word.
    std::uint64_t controls = 0;
    // Unrolled, the shifts are constants and the eight words are worked on side by side.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC unroll 8
#endif
    for (int i = 0; i < 8; ++i) {
      const std::uint64_t x = loadLittle64(p + std::ptrdiff_t{8} * i);
      const std::uint64_t low = x & everyByte(0x7F);
      const std::uint64_t high = ~x & everyByte(0x80);
      controls |= bytesBelow(low, high, carriageReturn + 1) >> (7 - i);
      m.commas |= gatherHighBits(equalBytes(low, high, ',')) << (8 * i);
    }
    // The byte of bit t of controls.
    const auto byteOf = [](unsigned t) { return ((t & 7) << 3) | (t >> 3); };
    // With no control byte left, the lowest bit of controls | 1 << 63 is byte 63, which then is
    // no control byte or one already looked at: its bit is set again, or not at all.
    std::uint64_t ends = 0;
    std::uint64_t c = controls;
    for (int i = 0; i < 2; ++i) {
      const unsigned at = byteOf(lowestBit(c | (std::uint64_t{1} << 63)));
      ends |= endsLine(p + at) << at;
      c &= c - 1;
    }
    for (; c != 0; c &= c - 1) {
      const unsigned at = byteOf(lowestBit(c));
      ends |= endsLine(p + at) << at;
    }
    m.ends = ends;
  }
};

}  // namespace

const ChunkKernel chunkKernel = chunkKernelFor<PortableTarget>();

}  // namespace hscompare::scan_detail::portable
