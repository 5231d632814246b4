// The kernels of an x86-64 build: AVX-512 where the processor has it (F, BW, VL, VBMI and VBMI2,
// with BMI1, BMI2 and POPCNT), AVX2 where it has that (with the same three), SSE2, which every
// such processor has, and the portable one, which HSCOMPARE_SCAN can name.
#include <span>

#include "scan/scan_kernel.h"

namespace hscompare {
namespace {

bool avx2Runs() {
  static const bool runs = scan_detail::cpuRunsAvx2Kernel();
  return runs;
}

bool avx512Runs() {
  static const bool runs = scan_detail::cpuRunsAvx512Kernel();
  return runs;
}

bool alwaysRuns() {
  return true;
}

constexpr ScanKernel kernels[] = {
    {"avx512", avx512Runs, &scan_detail::avx512::chunkKernel,
     &scan_detail::avx512::zoneChunkKernel},
    {"avx2", avx2Runs, &scan_detail::avx2::chunkKernel},
    {"sse2", alwaysRuns, &scan_detail::sse2::chunkKernel},
    {"portable", alwaysRuns, &scan_detail::portable::chunkKernel},
};

}  // namespace

std::span<const ScanKernel> scanKernels() {
  return kernels;
}

}  // namespace hscompare
