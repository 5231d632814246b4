// The chunk kernel for x86-64 with AVX2, BMI1, BMI2 and POPCNT (this source alone is compiled
// for them): the masks of a window are found with vector compares, and the commas are filtered
// with byte shuffles (pairFilter), so that only those that can begin a form are listed.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "scan/chunk_kernel.h"

namespace hscompare::scan_detail::avx2 {
namespace {

// The generic passes, compiled here for this target alone.
#include "scan/chunk_kernel.inc"

struct Avx2Target {
  static constexpr bool filtersCandidates = true;
  static constexpr bool countsBits = true;

  static unsigned lowestBit(std::uint64_t x) { return static_cast<unsigned>(_tzcnt_u64(x)); }
  static unsigned bitCount(std::uint64_t x) { return static_cast<unsigned>(_mm_popcnt_u64(x)); }
  // The bits of x below bit n.
  static std::uint64_t lowBits(std::uint64_t x, unsigned n) { return _bzhi_u64(x, n); }

  // Gathers the bytes 26 of the windows, to be tested once at the end of the chunk. The last
  // window may see bytes past the chunk: then the caller looks again.
  struct DataEndWatch {
    __m256i seen = _mm256_setzero_si256();
    static bool before(const char*, std::size_t) { return false; }
    [[nodiscard]] bool after() const { return _mm256_testz_si256(seen, seen) == 0; }
  };

  static __m256i load(const char* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  }

  static __m256i table(const std::uint8_t* t) {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t)));
  }

  static __m256i equal(__m256i x, char c) { return _mm256_cmpeq_epi8(x, _mm256_set1_epi8(c)); }

  static std::uint64_t bits(__m256i x) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(x));
  }

  // The masks of 32 bytes; candidates are the commas whose next two bytes begin a form. Returns
  // the bytes 26 among them.
  static __m256i halfMasks(const char* p, WindowMasks& m, int shift) {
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

  static void windowMasks(const char* p, WindowMasks& m, DataEndWatch& watch) {
    const __m256i dataEnds = _mm256_or_si256(halfMasks(p, m, 0), halfMasks(p + 32, m, 32));
    watch.seen = _mm256_or_si256(watch.seen, dataEnds);
  }
};

}  // namespace

const ChunkKernel chunkKernel = chunkKernelFor<Avx2Target>();

}  // namespace hscompare::scan_detail::avx2
