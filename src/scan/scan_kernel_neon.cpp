// The chunk kernel for 64-bit ARM with NEON (Advanced SIMD), which every such processor has: the
// masks of a window are found with vector compares, and the commas are filtered with table
// look-ups (pairFilter), so that only those that can begin a form are listed.
#include <arm_neon.h>

#include <bit>
#include <cstddef>
#include <cstdint>

#include "scan/chunk_kernel.h"

namespace hscompare::scan_detail::neon {
namespace {

// The generic passes, compiled here for this target alone.
#include "scan/chunk_kernel.inc"

struct NeonTarget {
  static constexpr bool filtersCandidates = true;
  static constexpr bool countsBits = true;

  static unsigned lowestBit(std::uint64_t x) { return static_cast<unsigned>(std::countr_zero(x)); }
  static unsigned bitCount(std::uint64_t x) { return static_cast<unsigned>(std::popcount(x)); }
  // The bits of x below bit n (n below 64).
  static std::uint64_t lowBits(std::uint64_t x, unsigned n) {
    return x & ((std::uint64_t{1} << n) - 1);
  }

  // Gathers the bytes 26 of the windows, to be tested once at the end of the chunk. The last
  // window may see bytes past the chunk: then the caller looks again.
  struct DataEndWatch {
    uint8x16_t seen = vdupq_n_u8(0);
    static bool before(const char*, std::size_t) { return false; }
    [[nodiscard]] bool after() const { return vmaxvq_u8(seen) != 0; }
  };

  static uint8x16_t load(const char* p) {
    return vld1q_u8(reinterpret_cast<const std::uint8_t*>(p));
  }

  static uint8x16_t equal(uint8x16_t x, char c) {
    return vceqq_u8(x, vdupq_n_u8(static_cast<std::uint8_t>(c)));
  }

  // One bit per byte of four compare results (each byte 0 or 0xFF), bit 16k + i for byte i of
  // q[k]. Each byte keeps its own bit of the eight, and three rounds of pairwise additions put
  // the bits of every eight bytes together into one byte, in order.
  static std::uint64_t bits(const uint8x16_t (&q)[4]) {
    static constexpr std::uint8_t weights[16] = {1, 2, 4, 8, 16, 32, 64, 128,
                                                 1, 2, 4, 8, 16, 32, 64, 128};
    const uint8x16_t w = vld1q_u8(weights);
    const uint8x16_t pairs01 = vpaddq_u8(vandq_u8(q[0], w), vandq_u8(q[1], w));
    const uint8x16_t pairs23 = vpaddq_u8(vandq_u8(q[2], w), vandq_u8(q[3], w));
    const uint8x16_t quads = vpaddq_u8(pairs01, pairs23);
    const uint8x16_t bytes = vpaddq_u8(quads, quads);
    return vgetq_lane_u64(vreinterpretq_u64_u8(bytes), 0);
  }

  static void windowMasks(const char* p, WindowMasks& m, DataEndWatch& watch) {
    const uint8x16_t slotFirst = vld1q_u8(pairFilter.slotFirst);
    const uint8x16_t slotSecond = vld1q_u8(pairFilter.slotSecond);
    uint8x16_t ends[4];
    uint8x16_t commas[4];
    uint8x16_t dataEnds = watch.seen;
    for (int i = 0; i < 4; ++i) {
      const char* q = p + std::ptrdiff_t{16} * i;
      const uint8x16_t x = load(q);
      const uint8x16_t first = load(q + 1);
      const uint8x16_t second = load(q + 2);
      // The slot of the pair after each byte: ((first >> 2) + (second >> 2)) & 15.
      const uint8x16_t slot =
          vandq_u8(vaddq_u8(vshrq_n_u8(first, 2), vshrq_n_u8(second, 2)), vdupq_n_u8(0x0F));
      const uint8x16_t pair = vandq_u8(vceqq_u8(vqtbl1q_u8(slotFirst, slot), first),
                                       vceqq_u8(vqtbl1q_u8(slotSecond, slot), second));
      // A carriage return followed by a line feed leaves the line end to the line feed.
      ends[i] =
          vorrq_u8(equal(x, lineFeed), vbicq_u8(equal(x, carriageReturn), equal(first, lineFeed)));
      commas[i] = vandq_u8(pair, equal(x, ','));
      dataEnds = vorrq_u8(dataEnds, equal(x, dataEndByte));
    }
    m.ends = bits(ends);
    m.commas = bits(commas);
    watch.seen = dataEnds;
  }
};

}  // namespace

const ChunkKernel chunkKernel = chunkKernelFor<NeonTarget>();

}  // namespace hscompare::scan_detail::neon
