// The kernels of an x86-64 build: AVX2 where the processor has it (with BMI1, BMI2 and POPCNT),
// SSE2, which every such processor has, and the portable one, which HSCOMPARE_SCAN can pick.
#include <span>

#include "scan/cpu_probe.h"
#include "scan/nodelist_reader.h"
#include "scan/scan_context.h"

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
    {"avx2", avx2Runs, &scan_detail::avx2ChunkKernel},
    {"sse2", alwaysRuns, &scan_detail::sse2ChunkKernel},
    {"portable", alwaysRuns, &scan_detail::portableChunkKernel},
};

}  // namespace

std::span<const ScanKernel> scanKernels() {
  return kernels;
}

}  // namespace hscompare
