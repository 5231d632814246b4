// The kernels of a 64-bit ARM build.
#include <gtest/gtest.h>

#include <string>

#include "scan/scan_kernel.h"

namespace hscompare {
namespace {

// NEON is part of every such processor: its kernel comes first and is the one a scan takes,
// with the portable one behind it for HSCOMPARE_SCAN=portable.
TEST(ScanKernels, TheNeonKernelIsTakenOnEveryProcessor) {
  ASSERT_EQ(scanKernels().size(), 2u);
  EXPECT_EQ(scanKernels()[0].name, "neon");
  EXPECT_TRUE(scanKernels()[0].available());
  EXPECT_EQ(scanKernels()[1].name, "portable");
  EXPECT_EQ(automaticScanKernel().name, "neon");
  EXPECT_EQ(chooseScanKernel("").name, "neon");
  EXPECT_EQ(chooseScanKernel("portable").name, "portable");
  EXPECT_EQ(runnableScanKernelNames(), "neon, portable");
  EXPECT_THROW(chooseScanKernel("sse2"), ScanKernelRefused);  // another processor's
}

}  // namespace
}  // namespace hscompare
