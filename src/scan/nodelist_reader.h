// Reading the nodelist line by line, keeping track of the zone, and handing every node line of
// the selected zone to the classifier.
//
// The scan reads the file in blocks of 256 KiB and holds one block and at most one unfinished
// line (under 255 bytes) carried over in front of the next block; memory does not grow with the
// file. A file that the system can show in place (a regular file) is looked at in windows of
// 2 MiB instead, each ending on a 2 MiB boundary of the file and starting at the unfinished line
// of the one before, which saves copying it.
// Within a block a kernel finds the line ends and the commas with vector instructions where the
// processor has them (AVX2 or SSE2 on x86-64, chosen at run time; NEON on 64-bit ARM) or eight
// bytes at a time in plain arithmetic elsewhere, and decides the flag forms from the bytes after
// each comma of a node line. Every kernel gives the same counts as classifyNodeLine on every line.
//
// The environment variable HSCOMPARE_SCAN ("avx2", "sse2", "neon" or "portable") picks a kernel
// for measurements; a kernel the processor lacks or the build leaves out, or any other value, is
// ignored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "common/tally.h"
#include "common/text_limits.h"
#include "platform/file_system.h"

namespace hscompare {

inline constexpr std::size_t nodelistBlockSize = std::size_t{256} * 1024;

// The lines of a nodelist: a line ends at a carriage return, which takes every line feed directly
// after it along, at a line feed that does not follow a carriage return, at the data end (the
// physical end of the file or the first byte 26), or when it holds 255 bytes; in the last case
// the next line starts with the next byte. A line that begins with "," is a node line; one that
// begins with "Zone" is a zone line, whose number starts at its sixth byte.

namespace scan_detail {
struct ChunkKernel;
}

// One way of finding the line ends and flag forms of a block, for one instruction set.
struct ScanKernel {
  std::string_view name;  // as HSCOMPARE_SCAN names it
  bool (*available)();    // whether this processor runs it
  const scan_detail::ChunkKernel* functions;
};

// The kernels built into the program, the fastest first.
std::span<const ScanKernel> scanKernels();
// The kernel named `chosen` when this processor runs it, else the first of scanKernels() that it
// runs; chosen may be null.
const ScanKernel& chooseScanKernel(const char* chosen);
// The kernel a scan uses unless told otherwise: chooseScanKernel of HSCOMPARE_SCAN.
const ScanKernel& automaticScanKernel();

// Reads the nodelist to its data end and classifies every node line inside the selected zone.
// selectedZone 0 (zoneText "ALL") selects every zone. Raises RunError on a read failure and on
// a zone number outside the 16-bit range; the tally then holds the lines counted before it.
void scanNodelist(InputFile& nodelist, std::string_view zoneText, std::int16_t selectedZone,
                  ProtocolTally& tally);
// The same with a chosen kernel (one this processor does not run stands for the automatic
// choice) and block size.
void scanNodelist(InputFile& nodelist, std::string_view zoneText, std::int16_t selectedZone,
                  ProtocolTally& tally, const ScanKernel& kernel,
                  std::size_t blockSize = nodelistBlockSize);

}  // namespace hscompare
