// Pass 1 for x86-64: SSE2, which every such processor has, and AVX2, chosen at run time when
// the processor has it. SSE2 finds the masks with vector compares and leaves the pair look-up to
// the common code; AVX2 also filters the commas with byte shuffles.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "scan/scan_context.h"

#if defined(HSCOMPARE_SCAN_X86)
#include <immintrin.h>

namespace hscompare::scan_detail {

struct WindowMasks {
  std::uint64_t ends = 0;
  std::uint64_t commas = 0;
};

namespace sse2 {
namespace {

inline __m128i equal(__m128i x, char c) {
  return _mm_cmpeq_epi8(x, _mm_set1_epi8(c));
}

inline std::uint64_t bits(__m128i x) {
  return static_cast<std::uint32_t>(_mm_movemask_epi8(x));
}

using DataEndWatch = SearchingDataEndWatch;

inline void windowMasks(const char* p, WindowMasks& m, DataEndWatch&) {
  for (int i = 0; i < 4; ++i) {
    const char* q = p + 16 * i;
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
}  // namespace sse2

namespace avx2 {
namespace {

#define HSC_KERNEL_TARGET __attribute__((target("avx2,bmi,bmi2,popcnt")))

struct WindowMasks {
  std::uint64_t ends = 0;
  std::uint64_t commas = 0;
};

// Gathers the bytes 26 of the windows, to be tested once at the end of the chunk. The last
// window may see bytes past the chunk: then the caller looks again.
struct DataEndWatch {
  __m256i seen;
  HSC_KERNEL_TARGET DataEndWatch() : seen(_mm256_setzero_si256()) {}
  HSC_KERNEL_TARGET static bool before(const char*, std::size_t) { return false; }
  HSC_KERNEL_TARGET bool after() const { return _mm256_testz_si256(seen, seen) == 0; }
};

HSC_KERNEL_TARGET inline __m256i load(const char* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

HSC_KERNEL_TARGET inline __m256i table(const std::array<std::uint8_t, 16>& t) {
  return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t.data())));
}

HSC_KERNEL_TARGET inline __m256i equal(__m256i x, char c) {
  return _mm256_cmpeq_epi8(x, _mm256_set1_epi8(c));
}

HSC_KERNEL_TARGET inline std::uint64_t bits(__m256i x) {
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(x));
}

// The masks of 32 bytes; candidates are the commas whose next two bytes begin a form.
HSC_KERNEL_TARGET inline __m256i halfMasks(const char* p, WindowMasks& m, int shift) {
  const __m256i slotFirst = table(pairFilter.slotFirst);
  const __m256i slotSecond = table(pairFilter.slotSecond);
  const __m256i x = load(p);
  const __m256i first = load(p + 1);
  const __m256i second = load(p + 2);
  // The slot of the pair after each byte: ((first >> 2) + (second >> 2)) & 15, byte by byte
  // (the bits that the 16-bit shifts bring in from the neighbour byte are masked off).
  const __m256i slot =
      _mm256_and_si256(_mm256_add_epi8(_mm256_srli_epi16(first, 2), _mm256_srli_epi16(second, 2)),
                       _mm256_set1_epi8(0x0F));
  const __m256i pair =
      _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_shuffle_epi8(slotFirst, slot), first),
                       _mm256_cmpeq_epi8(_mm256_shuffle_epi8(slotSecond, slot), second));
  // A carriage return followed by a line feed leaves the line end to the line feed.
  const __m256i end = _mm256_or_si256(
      equal(x, lineFeed), _mm256_andnot_si256(equal(first, lineFeed), equal(x, carriageReturn)));
  m.ends |= bits(end) << shift;
  m.commas |= bits(_mm256_and_si256(pair, equal(x, ','))) << shift;
  return equal(x, dataEndByte);
}

HSC_KERNEL_TARGET inline void windowMasks(const char* p, WindowMasks& m, DataEndWatch& watch) {
  const __m256i dataEnds = _mm256_or_si256(halfMasks(p, m, 0), halfMasks(p + 32, m, 32));
  watch.seen = _mm256_or_si256(watch.seen, dataEnds);
}

#define HSC_PASS1_NAME pass1
#define HSC_PASS2_NAME pass2
#define HSC_FILTERED 1
#define HSC_POPCNT 1
#include "scan/chunk_kernel.inc"
#undef HSC_KERNEL_TARGET
#undef HSC_PASS1_NAME
#undef HSC_PASS2_NAME
#undef HSC_FILTERED
#undef HSC_POPCNT

}  // namespace
}  // namespace avx2

const ChunkKernel sse2Kernel = {sse2::pass1, sse2::pass2};
const ChunkKernel avx2Kernel = {avx2::pass1, avx2::pass2};

}  // namespace hscompare::scan_detail

#endif  // HSCOMPARE_SCAN_X86
