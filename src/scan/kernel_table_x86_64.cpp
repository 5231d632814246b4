// The kernels of an x86-64 build: AVX2 where the processor has it (with BMI1, BMI2 and POPCNT),
// SSE2, which every such processor has, and the portable one, which HSCOMPARE_SCAN can name.
#include <span>

#include "scan/scan_kernel.h"

namespace hscompare {
namespace {

bool avx2Runs() {
  static const bool runs = scan_detail::cpuRunsAvx2Kernel();
  return runs;
}

bool alwaysRuns() {
  return true;
}

constexpr ScanKernel kernels[] = {
    {"avx2", avx2Runs, &scan_detail::avx2::chunkKernel},
    {"sse2", alwaysRuns, &scan_detail::sse2::chunkKernel},
    {"portable", alwaysRuns, &scan_detail::portable::chunkKernel},
};

}  // namespace

std::span<const ScanKernel> scanKernels() {
  return kernels;
}

}  // namespace hscompare
