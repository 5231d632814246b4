// The kernels of a build for any other processor: the portable one alone.
#include <span>

#include "scan/nodelist_reader.h"
#include "scan/scan_context.h"

namespace hscompare {
namespace {

bool alwaysRuns() {
  return true;
}

constexpr ScanKernel kernels[] = {
    {"portable", alwaysRuns, &scan_detail::portableChunkKernel},
};

}  // namespace

std::span<const ScanKernel> scanKernels() {
  return kernels;
}

}  // namespace hscompare
