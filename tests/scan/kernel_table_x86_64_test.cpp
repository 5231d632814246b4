// The kernels of an x86-64 build.
#include <gtest/gtest.h>

#include <string_view>

#include "scan/scan_kernel.h"

namespace hscompare {
namespace {

// The program asks the C library what the processor can do, the compiler's probe asks the
// processor itself: they agree on everything the AVX2 kernel uses.
TEST(ScanKernels, TheAvx2KernelIsTakenWhenTheProcessorRunsIt) {
  __builtin_cpu_init();
  const bool runs = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                    __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
  EXPECT_EQ(scan_detail::cpuRunsAvx2Kernel(), runs);
  ASSERT_EQ(scanKernels().size(), 3u);
  EXPECT_EQ(scanKernels()[0].name, "avx2");
  EXPECT_EQ(scanKernels()[0].available(), runs);
  EXPECT_EQ(scanKernels()[1].name, "sse2");
  EXPECT_TRUE(scanKernels()[1].available());
  EXPECT_EQ(automaticScanKernel().name, runs ? "avx2" : "sse2");
  EXPECT_EQ(&chooseScanKernel(""), &automaticScanKernel());
  EXPECT_EQ(runnableScanKernelNames(), runs ? "avx2, sse2, portable" : "sse2, portable");
  EXPECT_THROW(chooseScanKernel("neon"), ScanKernelRefused);  // another processor's
}

}  // namespace
}  // namespace hscompare
