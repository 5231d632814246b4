// The kernels of an x86-64 build: AVX2 where the processor has it (with BMI1, BMI2 and POPCNT),
// AVX-512 where it has that (F, BW, VL, VBMI and VBMI2, with the same three), SSE2, which every
// such processor has, and the portable one, which HSCOMPARE_SCAN can name. The AVX-512 kernel
// comes after the AVX2 one: on the processors it was measured on (AMD EPYC with AVX-512) it
// scans more slowly (see scan_kernel_avx512.cpp), so the automatic choice stays AVX2 and the
// AVX-512 kernel runs when HSCOMPARE_SCAN names it.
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
    {"avx2", avx2Runs, &scan_detail::avx2::chunkKernel},
    {"avx512", avx512Runs, &scan_detail::avx512::chunkKernel},
    {"sse2", alwaysRuns, &scan_detail::sse2::chunkKernel},
    {"portable", alwaysRuns, &scan_detail::portable::chunkKernel},
};

}  // namespace

std::span<const ScanKernel> scanKernels() {
  return kernels;
}

}  // namespace hscompare
