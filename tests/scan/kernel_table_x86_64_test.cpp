// The kernels of an x86-64 build.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "scan/scan_kernel.h"

namespace hscompare {
namespace {

// The program asks the C library what the processor can do, the compiler's probe asks the
// processor itself: they agree on everything the AVX-512 and AVX2 kernels use. The fastest kernel
// the processor runs is taken: AVX-512, else AVX2, else SSE2.
TEST(ScanKernels, TheAvx512AndAvx2KernelsAreTakenWhenTheProcessorRunsThem) {
  __builtin_cpu_init();
  const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                    __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
  const bool avx512 = avx2 && __builtin_cpu_supports("avx512f") &&
                      __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
                      __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vbmi2");
  EXPECT_EQ(scan_detail::cpuRunsAvx2Kernel(), avx2);
  EXPECT_EQ(scan_detail::cpuRunsAvx512Kernel(), avx512);
  ASSERT_EQ(scanKernels().size(), 4u);
  EXPECT_EQ(scanKernels()[0].name, "avx512");
  EXPECT_EQ(scanKernels()[0].available(), avx512);
  EXPECT_EQ(scanKernels()[1].name, "avx2");
  EXPECT_EQ(scanKernels()[1].available(), avx2);
  EXPECT_EQ(scanKernels()[2].name, "sse2");
  EXPECT_TRUE(scanKernels()[2].available());
  EXPECT_EQ(automaticScanKernel().name, avx512 ? "avx512" : avx2 ? "avx2" : "sse2");
  EXPECT_EQ(&chooseScanKernel(""), &automaticScanKernel());
  EXPECT_EQ(runnableScanKernelNames(),
            std::string(avx512 ? "avx512, " : "") + (avx2 ? "avx2, " : "") + "sse2, portable");
  EXPECT_THROW(chooseScanKernel("neon"), ScanKernelRefused);  // another processor's
  if (avx512) {
    EXPECT_EQ(chooseScanKernel("avx512").name, "avx512");
  } else {
    EXPECT_THROW(chooseScanKernel("avx512"), ScanKernelRefused);
    GTEST_SKIP() << "this processor lacks AVX-512 F, BW, VL, VBMI or VBMI2 (or the system does "
                    "not save its registers): the avx512 kernel is refused, and not compared "
                    "with the reference here";
  }
}

}  // namespace
}  // namespace hscompare
