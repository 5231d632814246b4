// The kernels of an x86-64 build.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

#include "scan/cpu_probe.h"
#include "scan/nodelist_reader.h"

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
  EXPECT_EQ(chooseScanKernel(nullptr).name, runs ? "avx2" : "sse2");
  if (std::getenv("HSCOMPARE_SCAN") == nullptr) {
    EXPECT_EQ(&automaticScanKernel(), &chooseScanKernel(nullptr));
  }
}

}  // namespace
}  // namespace hscompare
