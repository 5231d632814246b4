// The kernels of a build for any other processor: the portable one alone.
#include <span>

#include "scan/scan_kernel.h"

namespace hscompare {
namespace {

bool alwaysRuns() {
  return true;
}

constexpr ScanKernel kernels[] = {
    {"portable", alwaysRuns, &scan_detail::portable::chunkKernel},
};

}  // namespace

std::span<const ScanKernel> scanKernels() {
  return kernels;
}

}  // namespace hscompare
