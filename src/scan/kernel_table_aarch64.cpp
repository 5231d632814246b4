// The kernels of a 64-bit ARM build: NEON, which every such processor has, and the portable one,
// which HSCOMPARE_SCAN can pick.
#include <span>

#include "scan/nodelist_reader.h"
#include "scan/scan_context.h"

namespace hscompare {
namespace {

bool alwaysRuns() {
  return true;
}

constexpr ScanKernel kernels[] = {
    {"neon", alwaysRuns, &scan_detail::neonChunkKernel},
    {"portable", alwaysRuns, &scan_detail::portableChunkKernel},
};

}  // namespace

std::span<const ScanKernel> scanKernels() {
  return kernels;
}

}  // namespace hscompare
