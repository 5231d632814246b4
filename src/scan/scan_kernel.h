// The scan's kernels: what a kernel is (the two fast passes over a chunk of a block, for one
// instruction set), what it finds in a chunk (ChunkEvents), the table of the kernels built into
// the program, and the choice among them by name.
//
// A kernel finds the line ends and the commas with vector instructions where the processor has
// them (AVX-512, AVX2 or SSE2 on x86-64, NEON on 64-bit ARM) or eight bytes at a time in plain
// arithmetic elsewhere. Every kernel gives the same counts as classifyNodeLine on every line. The
// program takes the fastest one the processor runs, unless the environment variable HSCOMPARE_SCAN
// names one ("avx512", "avx2", "sse2", "neon" or "portable"), for measurements; the program reads
// it once at its start and refuses a name that is no kernel of this build or one this processor
// does not run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "scan/speed_flags.h"

namespace hscompare {

namespace scan_detail {

inline constexpr std::size_t windowBytes = 64;
inline constexpr std::size_t chunkBytes = 4096;

// A kernel reads whole windows and a few bytes after each: this many bytes past the data must
// be readable.
inline constexpr std::size_t readAhead = windowBytes + 16;

// What the kernel finds in a chunk. Offsets are from the chunk's first byte. The lists have
// room for a few entries past their counts, which the kernels may write. Nothing is read that
// the passes of the same chunk have not written, so the lists start out as they come (made with
// std::make_unique_for_overwrite): clearing them would cost a run more than its first chunks.
// Plain arrays, so that a kernel reaches them without calling anything (see chunk_kernel.h).
// The events start on a page of their own: then the first entries of each list, which every
// chunk writes and reads again, lie inside one page. Where the memory allocator happened to put
// them (which hung on what was allocated before: the length of a file's name, say), a list's
// first entries could straddle two pages, and every access across the boundary cost the AVX-512
// kernel a split; that made whole runs 10-20 % slower.
struct alignas(4096) ChunkEvents {  // NOLINT(cppcoreguidelines-pro-type-member-init): as above
  static constexpr std::size_t room = chunkBytes + windowBytes;
  static constexpr std::size_t windows = chunkBytes / windowBytes;
  // What every chunk writes comes first, then the lists, whose ends are rarely reached.
  std::size_t candidates = 0;
  std::size_t lineEnds = 0;
  std::size_t bytes = 0;               // of the chunk, where a kernel's second pass needs it
  std::uint64_t windowEnds[windows];   // the line ends of each window
  std::uint16_t windowLines[windows];  // the line ends before each window
  std::uint16_t candidate[room];       // offset of the comma
  std::uint16_t lineEnd[room];         // offset of the line end byte
  FamilySet lineFamilies[room + 1];    // per line; the last is the open one
};

// The two passes of a kernel over a chunk. listLineEndsAndCandidates takes [base, base + bytes),
// bytes at most chunkBytes, and lists its line ends and candidates; it returns true when the
// bytes may hold a byte 26, and then the lists may be incomplete. gatherLineFamilies after it
// finds the families of each line (the first line continues the open one, whose families so far
// are openFamilies). A kernel that finds the forms in its first pass already (the AVX-512 one)
// lists no candidates but the families of every line there, the first line's without those of
// the open line, and its second pass adds openFamilies to the first line; it has passes of the
// usual kind for a selected zone too (ScanKernel::zoneFunctions), whose first lists the line
// ends alone (with the chunk's size in `bytes`) and whose second finds the forms.
// A kernel may count the lines of a chunk itself after its two passes (countNodeLines, where it
// is not nullptr): every line of the chunk but the first, which began before it, whose families
// are in events.lineFamilies; it adds the node lines to counts as ScanContext::countLines would
// with every zone selected (a line of more than 255 bytes cut into pieces). With oneZone it is
// called only where the lines count, and it stops before a zone line and before a long line of
// which a piece is one. It returns the number of the first line it left, lineEnds when none.
struct ChunkKernel {
  bool (*listLineEndsAndCandidates)(const char* base, std::size_t bytes,
                                    ChunkEvents& events) = nullptr;
  void (*gatherLineFamilies)(const char* base, FamilySet openFamilies,
                             ChunkEvents& events) = nullptr;
  std::size_t (*countNodeLines)(const char* base, const ChunkEvents& events,
                                FamilyLineCounts& counts, bool oneZone) = nullptr;
};

// One per kernel source (scan_kernel_<target>.cpp), each in the namespace of its target; the
// table of kernels (kernel_table_*.cpp) lists those that are built.
namespace avx512 {
extern const ChunkKernel chunkKernel;
extern const ChunkKernel zoneChunkKernel;
}  // namespace avx512
namespace avx2 {
extern const ChunkKernel chunkKernel;
}
namespace sse2 {
extern const ChunkKernel chunkKernel;
}
namespace neon {
extern const ChunkKernel chunkKernel;
}
namespace portable {
extern const ChunkKernel chunkKernel;
}

// Whether the processor can run the AVX2 kernel: AVX2, BMI1, BMI2 and POPCNT, with the vector
// registers saved by the system (cpu_probe_*.cpp).
bool cpuRunsAvx2Kernel();
// Whether the processor can run the AVX-512 kernel: AVX-512 F, BW, VL, VBMI and VBMI2, BMI1,
// BMI2 and POPCNT, with the vector and mask registers saved by the system.
bool cpuRunsAvx512Kernel();

}  // namespace scan_detail

// One way of finding the line ends and flag forms of a block, for one instruction set.
struct ScanKernel {
  std::string_view name;  // as HSCOMPARE_SCAN names it
  bool (*available)();    // whether this processor runs it
  const scan_detail::ChunkKernel* functions;
  // The passes to take with a zone selected, when they differ: a kernel whose first pass finds
  // the families too lists the line ends alone there, and the driver then skips its second pass
  // in a chunk outside the zone (see scan_context.h).
  const scan_detail::ChunkKernel* zoneFunctions = nullptr;
};

// The kernels built into the program, the fastest first; the portable one, which every
// processor runs, last.
std::span<const ScanKernel> scanKernels();

// The fastest kernel of scanKernels() that this processor runs.
const ScanKernel& automaticScanKernel();

// The names of the kernels of scanKernels() that this processor runs, fastest first, separated
// by a comma and a blank: "avx512, avx2, sse2, portable".
std::string runnableScanKernelNames();

// A name of HSCOMPARE_SCAN that gives no kernel; what() is the reason, without the program's
// name in front.
class ScanKernelRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The kernel that HSCOMPARE_SCAN's value `name` picks: the automatic choice when it is empty
// (as when the variable is not set), else the kernel of that name. Raises ScanKernelRefused
// when this build has no kernel of that name, or this processor does not run it.
const ScanKernel& chooseScanKernel(std::string_view name);

}  // namespace hscompare
