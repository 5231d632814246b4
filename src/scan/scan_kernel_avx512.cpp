// The chunk kernel for x86-64 with AVX-512 (F, BW, VL, VBMI and VBMI2) and BMI1, BMI2 and
// POPCNT (this source alone is compiled for them). A window of 64 bytes is one vector register,
// and every form is matched exactly inside the vector registers, with no decoding of the bytes
// after a comma one by one: the three bytes after each comma select a slot of a small perfect
// hash (formSlots), whose expected bytes are fetched with byte permutes and compared, then the
// fourth and fifth bytes of the two forms that have them. The families of the forms are fetched
// the same way (a V.32 form's fourth byte adds V32t or V32b) and compressed into a stream in the
// order of the text (vpcompressb), from which they go straight to their line: the first pass
// over a chunk finds the families of every line, and the second only adds those of the line that
// was open when the chunk began. With a zone selected, the passes are the other way round (the
// first lists the line ends alone, the second matches the forms), so that a chunk outside the
// zone costs no more than its line ends. The kernel counts the lines itself, 64 at a time: the
// sets of families of 64 lines become one bit mask per family (byte permutes and bit tests),
// and the rules' counts are popcounts of those masks and of their combinations.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "scan/chunk_kernel.h"

namespace hscompare::scan_detail::avx512 {
namespace {

// The generic code, compiled here for this target alone (this kernel takes only the look-ups).
#include "scan/chunk_kernel.inc"

// The hash of the three bytes after a comma, as the vector code computes it byte by byte:
// first ^ 2 * second ^ third, modulo 256. Its lowest six bits are the slot.
constexpr unsigned formHash(unsigned char first, unsigned char second, unsigned char third) {
  return (first ^ ((2u * second) & 0xFFu) ^ third) & 0xFFu;
}

constexpr std::size_t formSlotCount = 64;

// A form's bytes after the third that decide it: the fourth, and for some the fifth, must be
// this byte.
constexpr char digitZero = '0';

// The tables of the match, one byte per slot (the permutes take them whole), and for the rare
// window with more forms than are taken at once, the families by the full hash of a match.
struct FormSlots {
  alignas(64) std::uint8_t first[formSlotCount]{};
  alignas(64) std::uint8_t second[formSlotCount]{};
  alignas(64) std::uint8_t third[formSlotCount]{};
  // All ones where the fourth byte must be '0', and where the fifth must be '0' too.
  alignas(64) std::uint8_t fourthZero[formSlotCount]{};
  alignas(64) std::uint8_t fifthZero[formSlotCount]{};
  // The families of the form of each slot, low and high byte.
  alignas(64) std::uint8_t familiesLow[formSlotCount]{};
  alignas(64) std::uint8_t familiesHigh[formSlotCount]{};
  // What a fourth byte adds to a V.32 form (V32t or V32b, in the low byte), by its lowest six
  // bits, and the byte that must be there for it.
  alignas(64) std::uint8_t fourthFamilies[formSlotCount]{};
  alignas(64) std::uint8_t fourthByte[formSlotCount]{};
  FamilySet families[256]{};   // by code; 0 for every code that is no form's
  FamilySet extended[256]{};   // by code: all ones for the V.32 forms, whose fourth byte adds
  FamilySet v32Fourth[256]{};  // what the fourth byte adds to a V.32 form: V32t or V32b
  bool perfect = true;         // no two forms share a slot, and none has the code 0
};

constexpr FormSlots makeFormSlots() {
  FormSlots t;
  for (const DecodeForm& form : decodeForms) {
    const auto a = static_cast<unsigned char>(form.text[0]);
    const auto b = static_cast<unsigned char>(form.text[1]);
    const auto c = static_cast<unsigned char>(form.text[2]);
    const unsigned code = formHash(a, b, c);
    const unsigned slot = code % formSlotCount;
    if (t.first[slot] != 0 || code == 0) t.perfect = false;
    t.first[slot] = a;
    t.second[slot] = b;
    t.third[slot] = c;
    // The bytes after the third, which only the two digit forms have, are all zero digits.
    for (std::size_t i = 3; i < form.text.size(); ++i) {
      if (form.text[i] != digitZero || i > 4) t.perfect = false;
      (i == 3 ? t.fourthZero : t.fifthZero)[slot] = 0xFF;
    }
    t.families[code] = form.families;
    t.familiesLow[slot] = static_cast<std::uint8_t>(form.families & 0xFFu);
    t.familiesHigh[slot] = static_cast<std::uint8_t>(form.families >> 8);
    if (form.families >> 16 != 0) t.perfect = false;
    t.extended[code] = form.v32 ? ~FamilySet{0} : 0;
  }
  // A plain array: a look-up in a std::array could call a function compiled for this target
  // that other sources share.
  for (std::size_t b = 0; b < 256; ++b) {
    t.v32Fourth[b] = v32FourthByte[b];
    if (v32FourthByte[b] == 0) continue;
    const std::size_t slot = b % formSlotCount;
    if (t.fourthByte[slot] != 0 || b == 0 || v32FourthByte[b] >= 256) t.perfect = false;
    t.fourthByte[slot] = static_cast<std::uint8_t>(b);
    t.fourthFamilies[slot] = static_cast<std::uint8_t>(v32FourthByte[b]);
  }
  return t;
}

constexpr FormSlots formSlots = makeFormSlots();
static_assert(family::v32 < 256 && family::v32t < 256 && family::v32b < 256);
static_assert(formSlots.perfect, "two forms share a slot of the AVX-512 kernel's hash");

// Nothing in a form is a first byte of zero: an empty slot holds no form.
static_assert([] {
  for (const DecodeForm& form : decodeForms) {
    if (form.text[0] == 0) return false;
  }
  return true;
}());

__m512i load(const char* p) {
  return _mm512_loadu_si512(p);
}

__m512i table(const std::uint8_t* t) {
  return _mm512_loadu_si512(t);
}

// The bytes of t at the slots of hash (an all-ones mask: the permute merges into nothing).
__m512i byTable(__m512i hash, __m512i t) {
  return _mm512_maskz_permutexvar_epi8(~__mmask64{0}, hash, t);
}

__m512i every(char c) {
  return _mm512_set1_epi8(c);
}

// The line ends of the window x, whose bytes after each are x1.
[[gnu::always_inline]] inline std::uint64_t lineEndsOf(__m512i x, __m512i x1) {
  // A carriage return followed by a line feed leaves the line end to the line feed.
  const __mmask64 notBeforeLineFeed = _mm512_cmpneq_epi8_mask(x1, every(lineFeed));
  return _mm512_cmpeq_epi8_mask(x, every(lineFeed)) |
         _mm512_mask_cmpeq_epi8_mask(notBeforeLineFeed, x, every(carriageReturn));
}

// What a window gives: its line ends, the commas that begin a form and the families of the first
// four forms (16 bits each, the first form's lowest).
struct WindowMatch {
  std::uint64_t ends = 0;
  std::uint64_t forms = 0;
  std::uint64_t families = 0;
};

// The window of 64 bytes at p, and the five bytes after it, which can be read (readAhead); only
// the line ends and forms of the bytes in `inside` count.
[[gnu::always_inline]] inline WindowMatch matchWindow(const char* p, std::uint64_t inside) {
  const __m512i x = load(p);
  const __m512i x1 = load(p + 1);
  const __m512i x2 = load(p + 2);
  const __m512i x3 = load(p + 3);
  const __m512i x4 = load(p + 4);
  const __m512i x5 = load(p + 5);
  WindowMatch m;
  m.ends = lineEndsOf(x, x1) & inside;

  // first ^ 2 * second ^ third (0x96: the exclusive or of three).
  const __m512i hash = _mm512_ternarylogic_epi32(x1, _mm512_add_epi8(x2, x2), x3, 0x96);
  // The bits in which the bytes after each byte differ from those of its slot's form, gathered
  // by or (0xF6: a | (b ^ c)); the fourth and fifth bytes only where the form has them, as '0'
  // (0xF8: a | (b & c)). A comma begins a form where nothing differs.
  __m512i differ = _mm512_xor_si512(x1, byTable(hash, table(formSlots.first)));
  differ = _mm512_ternarylogic_epi32(differ, x2, byTable(hash, table(formSlots.second)), 0xF6);
  differ = _mm512_ternarylogic_epi32(differ, x3, byTable(hash, table(formSlots.third)), 0xF6);
  differ = _mm512_ternarylogic_epi32(differ, _mm512_xor_si512(x4, every(digitZero)),
                                     byTable(hash, table(formSlots.fourthZero)), 0xF8);
  differ = _mm512_ternarylogic_epi32(differ, _mm512_xor_si512(x5, every(digitZero)),
                                     byTable(hash, table(formSlots.fifthZero)), 0xF8);
  const __mmask64 commas = _mm512_mask_cmpeq_epi8_mask(inside, x, every(','));
  m.forms = _mm512_mask_testn_epi8_mask(commas, differ, differ);
  // The families of each form; a V.32 form takes V32t or V32b from its fourth byte, where that
  // is the very byte of its slot.
  __m512i low = byTable(hash, table(formSlots.familiesLow));
  const __mmask64 v32 = _mm512_test_epi8_mask(low, every(static_cast<char>(family::v32)));
  const __mmask64 fourthAdds =
      _mm512_mask_cmpeq_epi8_mask(v32, x4, byTable(x4, table(formSlots.fourthByte)));
  low = _mm512_mask_blend_epi8(fourthAdds, low,
                               _mm512_or_si512(low, byTable(x4, table(formSlots.fourthFamilies))));
  const __m512i high = byTable(hash, table(formSlots.familiesHigh));
  // The low and high bytes of the forms' families in the order of the text, side by side.
  const __m512i paired = _mm512_unpacklo_epi8(_mm512_maskz_compress_epi8(m.forms, low),
                                              _mm512_maskz_compress_epi8(m.forms, high));
  m.families = static_cast<std::uint64_t>(
      _mm_cvtsi128_si64(_mm512_maskz_extracti32x4_epi32(0xF, paired, 0)));
  return m;
}

// The families of the form whose comma is at p, a match whose hash is `code`.
[[gnu::always_inline]] inline FamilySet familiesOf(const char* p, unsigned code) {
  return formSlots.families[code] |
         (formSlots.extended[code] & formSlots.v32Fourth[static_cast<unsigned char>(p[4])]);
}

// The families of the forms whose families are packed in x, 16 bits each.
[[gnu::always_inline]] inline FamilySet gathered(std::uint64_t x) {
  x |= x >> 32;
  x |= x >> 16;
  return static_cast<FamilySet>(x & 0xFFFF);
}

// Adds the families of the forms of the window at p to their lines: `forms` are the commas that
// begin one, `packed` the families of the first four, `ends` the window's line ends (endCount
// of them) and linesBefore the number of line ends before it. The lines from linesBefore + 1 on
// start with no families.
[[gnu::always_inline]] inline void addFamilies(const char* p, std::uint64_t ends,
                                               std::size_t endCount, std::uint64_t forms,
                                               std::uint64_t packed, std::size_t linesBefore,
                                               FamilySet* families) {
  // Nearly always the forms of a window lie on at most two lines, the one open before its line
  // end and the one after it, and there are at most four: their families, in the order of the
  // text, are then split at the line end and gathered with no branch, each line's in one step.
  const auto formCount = static_cast<unsigned>(_mm_popcnt_u64(forms));
  if (endCount <= 1 && formCount <= 4) [[likely]] {
    // The forms before the first line end (all of them when there is none).
    const auto before = static_cast<unsigned>(_mm_popcnt_u64(forms & _blsmsk_u64(ends)));
    const unsigned bitsBefore = 16 * before;  // 16 bits for each form's families
    const std::uint64_t first = _bzhi_u64(packed, bitsBefore);
    families[linesBefore] |= gathered(first);
    families[linesBefore + 1] |= gathered(packed ^ first);
    return;
  }
  // Otherwise form by form, each found again from its bytes.
  for (std::uint64_t f = forms; f != 0; f &= f - 1) {
    const auto byte = static_cast<unsigned>(_tzcnt_u64(f));
    const std::size_t line =
        linesBefore + static_cast<std::size_t>(_mm_popcnt_u64(_bzhi_u64(ends, byte)));
    const char* const comma = p + byte;
    const auto after = [comma](int i) { return static_cast<unsigned char>(comma[i]); };
    families[line] |= familiesOf(comma, formHash(after(1), after(2), after(3)));
  }
}

// Lists the line ends `ends` of the window at `offset` of the chunk after the lineEnds listed
// before it.
[[gnu::always_inline]] inline void listEnds(std::size_t offset, std::uint64_t ends, ChunkEvents& ev,
                                            std::size_t& lineEnds) {
  const auto at = static_cast<unsigned>(offset);
  const auto lowest = [at](std::uint64_t x) { return at + static_cast<unsigned>(_tzcnt_u64(x)); };
  // Nearly always at most two line ends in 64 bytes.
  const std::uint64_t e1 = ends & (ends - 1);
  std::uint64_t e = e1 & (e1 - 1);
  hideFromOptimiser(e);
  const std::uint32_t firstTwo = lowest(ends) | (lowest(e1) << 16);
  std::memcpy(ev.lineEnd + lineEnds, &firstTwo, sizeof firstTwo);  // two entries, in order
  std::size_t rest = lineEnds + 2;
  lineEnds += static_cast<std::size_t>(_mm_popcnt_u64(ends));
  for (; e != 0; e &= e - 1) ev.lineEnd[rest++] = static_cast<std::uint16_t>(lowest(e));
}

// Lists the line ends of the window at `offset` of the chunk and adds the families of its forms
// to their lines.
[[gnu::always_inline]] inline void takeWindow(const char* base, std::size_t offset,
                                              const WindowMatch& m, ChunkEvents& ev,
                                              std::size_t& lineEnds) {
  FamilySet* const families = ev.lineFamilies;
  const std::size_t linesBefore = lineEnds;
  // The places of the line ends, in order, as list entries; nearly always at most 16 line ends in
  // 64 bytes. The lines that begin in this window start with no families.
  alignas(64) static constexpr std::uint8_t places[windowBytes] = {
      0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
      22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43,
      44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63};
  const __m512i endPlaces = _mm512_maskz_compress_epi8(m.ends, _mm512_load_si512(places));
  const __m512i at = _mm512_set1_epi16(static_cast<short>(offset));
  const auto entries = [at](__m256i half) {
    return _mm512_add_epi16(_mm512_maskz_cvtepu8_epi16(~__mmask32{0}, half), at);
  };
  _mm512_storeu_si512(ev.lineEnd + lineEnds,
                      entries(_mm512_maskz_extracti64x4_epi64(0xF, endPlaces, 0)));
  _mm512_storeu_si512(families + lineEnds + 1, _mm512_setzero_si512());
  const auto count = static_cast<std::size_t>(_mm_popcnt_u64(m.ends));
  if (count > 16) [[unlikely]] {
    for (std::size_t i = 17; i <= count; ++i) families[lineEnds + i] = 0;
    if (count > 32) {
      _mm512_storeu_si512(ev.lineEnd + lineEnds + 32,
                          entries(_mm512_maskz_extracti64x4_epi64(0xF, endPlaces, 1)));
    }
  }
  lineEnds += count;
  addFamilies(base + offset, m.ends, lineEnds - linesBefore, m.forms, m.families, linesBefore,
              families);
}

// The first pass: the line ends of [base, base + bytes) and the families of each of its lines.
bool listLineEndsAndFamilies(const char* base, std::size_t bytes, ChunkEvents& ev) {
  std::size_t lineEnds = 0;
  // The bytes of the windows so far that are no byte 26, byte by byte over the windows.
  __mmask64 noDataEnd = ~__mmask64{0};
  ev.lineFamilies[0] = 0;
  const std::size_t whole = bytes - bytes % windowBytes;  // the bytes of the whole windows
  std::size_t offset = 0;
  for (; offset < whole; offset += windowBytes) {
    const WindowMatch m = matchWindow(base + offset, ~std::uint64_t{0});
    noDataEnd = _mm512_mask_cmpneq_epi8_mask(noDataEnd, load(base + offset), every(dataEndByte));
    takeWindow(base, offset, m, ev, lineEnds);
  }
  if (offset < bytes) {
    const std::uint64_t inside =
        _bzhi_u64(~std::uint64_t{0}, static_cast<unsigned>(bytes - offset));
    const WindowMatch m = matchWindow(base + offset, inside);
    // Bytes past the chunk too: then the caller looks again.
    noDataEnd = _mm512_mask_cmpneq_epi8_mask(noDataEnd, load(base + offset), every(dataEndByte));
    takeWindow(base, offset, m, ev, lineEnds);
  }
  ev.candidates = 0;
  ev.lineEnds = lineEnds;
  return noDataEnd != ~__mmask64{0};
}

// The second pass: the families of the line open at the chunk's start come first.
void addOpenFamilies(const char*, FamilySet openFamilies, ChunkEvents& ev) {
  ev.lineFamilies[0] |= openFamilies;
}

// How 16 lines begin: bit k for the line that begins after the line end at base + before[k].
struct LineStarts {
  std::uint64_t node = 0;  // with a comma
  std::uint64_t zone = 0;  // with "Zone"
};

[[gnu::always_inline]] inline LineStarts lineStarts(const char* base, __m256i before) {
  const __m512i at = _mm512_maskz_cvtepu16_epi32(0xFFFF, before);
  // Unoptimised, the compiler's gather is a macro that hands the mask on as a signed number.
  constexpr __mmask16 all = 0xFFFF;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsign-conversion"
  const __m512i firstBytes =
      _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), all, at, base + 1, 1);
#pragma GCC diagnostic pop
  constexpr std::uint32_t zoneKeyword = 'Z' | ('o' << 8) | ('n' << 16) | ('e' << 24);
  return {_mm512_cmpeq_epi32_mask(_mm512_and_si512(firstBytes, _mm512_set1_epi32(0xFF)),
                                  _mm512_set1_epi32(',')),
          _mm512_cmpeq_epi32_mask(firstBytes, _mm512_set1_epi32(static_cast<int>(zoneKeyword)))};
}

// The families of the piece [begin, begin + size) of a long line, size at most 255, which is a
// line of its own: the bytes after it are taken as zero bytes, which no form holds.
FamilySet pieceFamilies(const char* begin, std::size_t size) {
  alignas(64) char copy[longestLine + readAhead]{};
  std::memcpy(copy, begin, size);
  FamilySet families = 0;
  for (std::size_t offset = 0; offset < size; offset += windowBytes) {
    const std::uint64_t inside =
        size - offset >= windowBytes
            ? ~std::uint64_t{0}
            : _bzhi_u64(~std::uint64_t{0}, static_cast<unsigned>(size - offset));
    const WindowMatch m = matchWindow(copy + offset, inside);
    if (_mm_popcnt_u64(m.forms) <= 4) {
      families |= gathered(m.families);
      continue;
    }
    for (std::uint64_t f = m.forms; f != 0; f &= f - 1) {
      const char* const comma = copy + offset + _tzcnt_u64(f);
      const auto after = [comma](int i) { return static_cast<unsigned char>(comma[i]); };
      families |= familiesOf(comma, formHash(after(1), after(2), after(3)));
    }
  }
  return families;
}

// Counts the line [begin, end) of more than 255 bytes, whose line end is at `end`, as the lines
// of 255 bytes it is cut into and the rest after them.
void countLongLine(const char* begin, const char* end, FamilyLineCounts& counts) {
  if (end[-1] == carriageReturn) --end;  // it belongs to the line end
  const auto piece = [&counts](const char* at, std::size_t size) {
    if (size > 0 && *at == ',') addFamilyLine(pieceFamilies(at, size), counts);
  };
  for (; static_cast<std::size_t>(end - begin) >= longestLine; begin += longestLine) {
    piece(begin, longestLine);
  }
  piece(begin, static_cast<std::size_t>(end - begin));
}

// Whether a piece after the first of one of the long lines of a group (lines first + k for the
// bits k of `longer`) begins with "Zone".
bool piecesBeginZone(const char* base, const ChunkEvents& ev, std::size_t first,
                     std::uint64_t longer) {
  constexpr std::uint32_t zoneKeyword = 'Z' | ('o' << 8) | ('n' << 16) | ('e' << 24);
  for (; longer != 0; longer &= longer - 1) {
    const std::size_t line = first + _tzcnt_u64(longer);
    const char* const end = base + ev.lineEnd[line];
    // The four bytes from a piece's start can be read; a line end among them spoils the match.
    for (const char* piece = base + ev.lineEnd[line - 1] + 1 + longestLine; piece < end;
         piece += longestLine) {
      if (loadLittle32(piece) == zoneKeyword) return true;
    }
  }
  return false;
}

// The lines of a group of 64 that carry each family: bit k of with[i] for line k of the group
// when it is counted and its set has family 1 << i.
struct GroupFamilies {
  std::uint64_t with[family::bits];
};

// Counts the lines 1 to lineEnds - 1 of the chunk at base (see ChunkKernel::countNodeLines), 64
// at a time by bit masks; a line of more than 255 bytes is cut into its pieces here, with every
// zone selected.
std::size_t countNodeLines(const char* base, const ChunkEvents& ev, FamilyLineCounts& counts,
                           bool oneZone) {
  constexpr std::size_t group = 64;
  const std::size_t lines = ev.lineEnds;
  std::size_t counted = lines;  // the lines up to the first that is left
  std::uint64_t nodeLines = 0;
  std::uint64_t v32bRule = 0;
  std::uint64_t dualStandard = 0;
  std::uint64_t withFamily[family::bits]{};
  // Byte k of a line's set, for 32 lines of two registers of 16: the lowest bytes, then the
  // second ones.
  alignas(64) static constexpr std::uint8_t lowTwoBytes[64] = {
      0,  4,  8,  12, 16, 20, 24, 28, 32, 36,  40,  44,  48,  52,  56,  60,
      64, 68, 72, 76, 80, 84, 88, 92, 96, 100, 104, 108, 112, 116, 120, 124,
      1,  5,  9,  13, 17, 21, 25, 29, 33, 37,  41,  45,  49,  53,  57,  61,
      65, 69, 73, 77, 81, 85, 89, 93, 97, 101, 105, 109, 113, 117, 121, 125};
  const __m512i pick = _mm512_load_si512(lowTwoBytes);
  for (std::size_t first = 1; first < lines; first += group) {
    const std::size_t left = lines - first;
    const std::uint64_t valid = left >= group
                                    ? ~std::uint64_t{0}
                                    : _bzhi_u64(~std::uint64_t{0}, static_cast<unsigned>(left));
    const auto part = [valid](int i, int bits) {
      return static_cast<std::uint32_t>((valid >> (i * bits)) &
                                        _bzhi_u64(~std::uint64_t{0}, static_cast<unsigned>(bits)));
    };
    // The line end of each line, and of the line before it, where it begins.
    const std::uint16_t* const ends = ev.lineEnd + first;
    const __m512i end0 = _mm512_maskz_loadu_epi16(part(0, 32), ends);
    const __m512i end1 = _mm512_maskz_loadu_epi16(part(1, 32), ends + 32);
    const __m512i before0 = _mm512_maskz_loadu_epi16(part(0, 32), ends - 1);
    const __m512i before1 = _mm512_maskz_loadu_epi16(part(1, 32), ends + 31);
    // More than 255 bytes between the line end before and the line's own.
    const __m512i longest = _mm512_set1_epi16(static_cast<short>(longestLine + 1));
    const std::uint64_t longer =
        (std::uint64_t{_mm512_cmpgt_epu16_mask(_mm512_sub_epi16(end0, before0), longest)} |
         std::uint64_t{_mm512_cmpgt_epu16_mask(_mm512_sub_epi16(end1, before1), longest)} << 32) &
        valid;
    // The first four bytes of each line (a line past the group's last looks at the chunk's second).
    const LineStarts q0 = lineStarts(base, _mm512_maskz_extracti64x4_epi64(0xF, before0, 0));
    const LineStarts q1 = lineStarts(base, _mm512_maskz_extracti64x4_epi64(0xF, before0, 1));
    const LineStarts q2 = lineStarts(base, _mm512_maskz_extracti64x4_epi64(0xF, before1, 0));
    const LineStarts q3 = lineStarts(base, _mm512_maskz_extracti64x4_epi64(0xF, before1, 1));
    // With one zone selected, a zone line, or a line to be cut of which a piece is a zone line,
    // is left to the caller with the rest of the chunk.
    const std::uint64_t zone = (q0.zone | q1.zone << 16 | q2.zone << 32 | q3.zone << 48) & valid;
    if (oneZone && (zone != 0 || (longer != 0 && piecesBeginZone(base, ev, first, longer)))) {
      counted = first;
      break;
    }
    const std::uint64_t node = (q0.node | q1.node << 16 | q2.node << 32 | q3.node << 48) & valid;
    const std::uint64_t countedLines = node & ~longer;
    // The lowest byte and the second byte of each line's set.
    const FamilySet* const sets = ev.lineFamilies + first;
    const __m512i s0 = _mm512_maskz_loadu_epi32(static_cast<__mmask16>(part(0, 16)), sets);
    const __m512i s1 = _mm512_maskz_loadu_epi32(static_cast<__mmask16>(part(1, 16)), sets + 16);
    const __m512i s2 = _mm512_maskz_loadu_epi32(static_cast<__mmask16>(part(2, 16)), sets + 32);
    const __m512i s3 = _mm512_maskz_loadu_epi32(static_cast<__mmask16>(part(3, 16)), sets + 48);
    const __m512i firstHalf = _mm512_permutex2var_epi8(s0, pick, s1);
    const __m512i secondHalf = _mm512_permutex2var_epi8(s2, pick, s3);
    const __m512i low = _mm512_maskz_shuffle_i64x2(0xFF, firstHalf, secondHalf, 0x44);
    const __m512i high = _mm512_maskz_shuffle_i64x2(0xFF, firstHalf, secondHalf, 0xEE);
    GroupFamilies g{};
    for (int i = 0; i < family::bits; ++i) {
      g.with[i] = _mm512_mask_test_epi8_mask(countedLines, i < 8 ? low : high,
                                             _mm512_set1_epi8(static_cast<char>(1u << (i % 8))));
      withFamily[i] += static_cast<std::uint64_t>(_mm_popcnt_u64(g.with[i]));
    }
    const auto any = [&g](FamilySet families) {
      std::uint64_t carrying = 0;
      for (int i = 0; i < family::bits; ++i) {
        if (((families >> i) & 1u) != 0) carrying |= g.with[i];
      }
      return carrying;
    };
    nodeLines += static_cast<std::uint64_t>(_mm_popcnt_u64(countedLines));
    v32bRule += static_cast<std::uint64_t>(_mm_popcnt_u64(any(family::v32bRule)));
    dualStandard +=
        static_cast<std::uint64_t>(_mm_popcnt_u64(any(family::hstKind) & any(family::v32Kind)));
    for (std::uint64_t l = longer; l != 0; l &= l - 1) {
      const std::size_t line = first + _tzcnt_u64(l);
      countLongLine(base + ev.lineEnd[line - 1] + 1, base + ev.lineEnd[line], counts);
    }
  }
  counts.lines += static_cast<Count>(nodeLines);
  counts.v32bRule += static_cast<Count>(v32bRule);
  counts.dualStandard += static_cast<Count>(dualStandard);
  for (int i = 0; i < family::bits; ++i) counts.withFamily[i] += static_cast<Count>(withFamily[i]);
  return counted;
}

// With a zone selected, the driver skips the second pass of a chunk that lies outside the zone:
// there the first pass lists the line ends alone, and the second matches the forms.

// The first pass with a zone selected: the line ends of [base, base + bytes), and for each
// window its line ends and the number before it.
bool listLineEnds(const char* base, std::size_t bytes, ChunkEvents& ev) {
  std::size_t lineEnds = 0;
  std::uint64_t dataEnds = 0;
  std::size_t offset = 0;
  const auto take = [&](std::uint64_t inside) {
    const char* const p = base + offset;
    const __m512i x = load(p);
    dataEnds |= _mm512_cmpeq_epi8_mask(x, every(dataEndByte));
    const std::uint64_t ends = lineEndsOf(x, load(p + 1)) & inside;
    const std::size_t window = offset / windowBytes;
    ev.windowEnds[window] = ends;
    ev.windowLines[window] = static_cast<std::uint16_t>(lineEnds);
    listEnds(offset, ends, ev, lineEnds);
  };
  for (; bytes - offset >= windowBytes; offset += windowBytes) {
    // This pass is the first to look at a chunk's bytes, and it has little else to wait for: the
    // bytes of the next chunk are fetched while it runs.
    _mm_prefetch(base + offset + chunkBytes, _MM_HINT_T0);
    take(~std::uint64_t{0});
  }
  // Bytes 26 past the chunk are seen too: then the caller looks again.
  if (offset < bytes) take(_bzhi_u64(~std::uint64_t{0}, static_cast<unsigned>(bytes - offset)));
  ev.bytes = bytes;
  ev.candidates = 0;
  ev.lineEnds = lineEnds;
  return dataEnds != 0;
}

// The second pass with a zone selected: the forms of the chunk's windows and the families of
// each line, the first line's after those of the open line.
void gatherFamilies(const char* base, FamilySet openFamilies, ChunkEvents& ev) {
  const std::size_t bytes = ev.bytes;
  FamilySet* const families = ev.lineFamilies;
  families[0] = openFamilies;
  // And the line after the last line end, to which a window with no line end adds nothing.
  std::memset(families + 1, 0, (ev.lineEnds + 1) * sizeof(FamilySet));
  std::size_t offset = 0;
  const auto take = [&](std::uint64_t inside) {
    const std::size_t window = offset / windowBytes;
    const WindowMatch m = matchWindow(base + offset, inside);
    const std::uint64_t ends = ev.windowEnds[window];
    addFamilies(base + offset, ends, static_cast<std::size_t>(_mm_popcnt_u64(ends)), m.forms,
                m.families, ev.windowLines[window], families);
  };
  for (; bytes - offset >= windowBytes; offset += windowBytes) take(~std::uint64_t{0});
  if (offset < bytes) take(_bzhi_u64(~std::uint64_t{0}, static_cast<unsigned>(bytes - offset)));
}

}  // namespace

const ChunkKernel chunkKernel = {listLineEndsAndFamilies, addOpenFamilies, countNodeLines};
const ChunkKernel zoneChunkKernel = {listLineEnds, gatherFamilies, countNodeLines};

}  // namespace hscompare::scan_detail::avx512
