// Reading the nodelist line by line, keeping track of the zone, and handing every node line of
// the selected zone to the classifier.
//
// The scan reads the file in blocks of 256 KiB and holds one block and at most one unfinished
// line (under 255 bytes) carried over in front of the next block; memory does not grow with the
// file. A file that the system can show in place (a regular file) is looked at in windows of
// 2 MiB instead, each ending on a 2 MiB boundary of the file and starting at the unfinished line
// of the one before, which saves copying it.
// Within a block one of the kernels of scan_kernel.h finds the line ends and the flag forms.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/tally.h"
#include "common/text_limits.h"
#include "common/zone_selection.h"
#include "platform/file_system.h"
#include "scan/scan_kernel.h"

namespace hscompare {

inline constexpr std::size_t nodelistBlockSize = std::size_t{256} * 1024;

// The lines of a nodelist: a line ends at a carriage return, which takes every line feed directly
// after it along, at a line feed that does not follow a carriage return, at the data end (the
// physical end of the file or the first byte 26), or when it holds 255 bytes; in the last case
// the next line starts with the next byte. A line that begins with "," is a node line; one that
// begins with "Zone" is a zone line, whose number starts at its sixth byte.

// Reads the nodelist to its data end with the given kernel (one this processor does not run
// stands for the automatic choice) and block size, and classifies every node line inside the
// selected zone (with every zone selected, the zone lines are not looked at). Raises RunError on
// a read failure and on a zone number outside the 16-bit range; the tally then holds the lines
// counted before it. A scan keeps all it needs in itself and in the file: scans of different
// files can run in different threads at once.
void scanNodelist(InputFile& nodelist, const ZoneSelection& zone, ProtocolTally& tally,
                  const ScanKernel& kernel, std::size_t blockSize = nodelistBlockSize);
// The same with the automatic choice of kernel and the usual block size.
void scanNodelist(InputFile& nodelist, const ZoneSelection& zone, ProtocolTally& tally);

// Takes the memory of a scan's block (of the usual size or less) now, for the next scan of this
// thread, which then needs no memory of its own for it: the start-up check asks for the memory
// a run needs so. Raises std::bad_alloc when the memory can't be had.
void reserveScanBlock();

}  // namespace hscompare
