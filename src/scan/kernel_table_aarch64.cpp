// The kernels of a 64-bit ARM build: NEON, which every such processor has, and the portable one,
// which HSCOMPARE_SCAN can name.
#include <span>

#include "scan/scan_kernel.h"

namespace hscompare {
namespace {

bool alwaysRuns() {
  return true;
}

constexpr ScanKernel kernels[] = {
    {"neon", alwaysRuns, &scan_detail::neon::chunkKernel},
    {"portable", alwaysRuns, &scan_detail::portable::chunkKernel},
};

}  // namespace

std::span<const ScanKernel> scanKernels() {
  return kernels;
}

}  // namespace hscompare
