// Pass 1 for every processor: the masks of a window are found eight bytes at a time in ordinary
// 64-bit arithmetic, and every comma is checked against the pair filter on its own.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "scan/scan_context.h"

namespace hscompare::scan_detail {
namespace {

constexpr std::uint64_t everyByte(unsigned char b) {
  return 0x0101010101010101ull * b;
}

// One bit per byte: the 0x80 bits of h (and no other bits) gathered into bits 0 to 7, byte i
// to bit i. The product puts bit 8i + 7 at bit 56 + i, and nothing else reaches the top byte.
inline std::uint64_t gatherHighBits(std::uint64_t h) {
  return (h * 0x0002040810204081ull) >> 56;
}

struct WindowMasks {
  std::uint64_t ends = 0;
  std::uint64_t commas = 0;
};

// 0x80 in every byte of x that equals c (below 0x80), and nothing elsewhere. `low` is
// x & 0x7F.., `high` is ~x & 0x80..: a byte with its top bit set equals none of our bytes.
inline std::uint64_t equalBytes(std::uint64_t low, std::uint64_t high, unsigned char c) {
  return ~((low ^ everyByte(c)) + everyByte(0x7F)) & high;
}

using DataEndWatch = SearchingDataEndWatch;

inline void windowMasks(const char* p, WindowMasks& m, DataEndWatch&) {
  std::uint64_t carriageReturns = 0;
  std::uint64_t lineFeeds = 0;
  // Kept a loop: unrolled, the compiler runs out of registers for the words and constants.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC unroll 1
#endif
  for (int i = 0; i < 8; ++i) {
    const std::uint64_t x = loadLittle64(p + 8 * i);
    const std::uint64_t low = x & everyByte(0x7F);
    const std::uint64_t high = ~x & everyByte(0x80);
    const int shift = 8 * i;
    carriageReturns |= gatherHighBits(equalBytes(low, high, carriageReturn)) << shift;
    lineFeeds |= gatherHighBits(equalBytes(low, high, lineFeed)) << shift;
    m.commas |= gatherHighBits(equalBytes(low, high, ',')) << shift;
  }
  // A carriage return followed by a line feed leaves the line end to the line feed.
  const std::uint64_t lineFeedNext =
      (lineFeeds >> 1) | (std::uint64_t{p[windowBytes] == lineFeed} << 63);
  m.ends = lineFeeds | (carriageReturns & ~lineFeedNext);
}

#define HSC_KERNEL_TARGET
#define HSC_PASS1_NAME pass1
#define HSC_PASS2_NAME pass2
#define HSC_FILTERED 0
#define HSC_POPCNT 0
#include "scan/chunk_kernel.inc"
#undef HSC_KERNEL_TARGET
#undef HSC_PASS1_NAME
#undef HSC_PASS2_NAME
#undef HSC_FILTERED
#undef HSC_POPCNT

}  // namespace

const ChunkKernel portableKernel = {pass1, pass2};

}  // namespace hscompare::scan_detail
