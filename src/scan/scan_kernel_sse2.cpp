// The chunk kernel for x86-64 with SSE2, which every such processor has: the masks of a window
// are found with vector compares, and every comma is checked against the table of pairs
// (pairTable) on its own.
#include <emmintrin.h>

#include <bit>
#include <cstddef>
#include <cstdint>

#include "scan/chunk_kernel.h"

namespace hscompare::scan_detail::sse2 {
namespace {

// The generic passes, compiled here for this target alone.
#include "scan/chunk_kernel.inc"

struct Sse2Target {
  static constexpr bool filtersCandidates = false;
  static constexpr bool countsBits = false;
  using DataEndWatch = SearchingDataEndWatch;

  static unsigned lowestBit(std::uint64_t x) { return static_cast<unsigned>(std::countr_zero(x)); }

  static __m128i equal(__m128i x, char c) { return _mm_cmpeq_epi8(x, _mm_set1_epi8(c)); }

  static std::uint64_t bits(__m128i x) { return static_cast<std::uint32_t>(_mm_movemask_epi8(x)); }

  static void windowMasks(const char* p, WindowMasks& m, DataEndWatch&) {
    for (int i = 0; i < 4; ++i) {
      const char* q = p + std::ptrdiff_t{16} * i;
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
      const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 1));
      // A carriage return followed by a line feed leaves the line end to the line feed.
      const __m128i end = _mm_or_si128(
          equal(x, lineFeed), _mm_andnot_si128(equal(next, lineFeed), equal(x, carriageReturn)));
      const int shift = 16 * i;
      m.ends |= bits(end) << shift;
      m.commas |= bits(equal(x, ',')) << shift;
    }
  }
};

}  // namespace

const ChunkKernel chunkKernel = chunkKernelFor<Sse2Target>();

}  // namespace hscompare::scan_detail::sse2
