// Whether the processor can run the AVX2 scan kernel: AVX2, BMI1, BMI2 and POPCNT, with the
// vector registers saved by the system.
#pragma once

namespace hscompare::scan_detail {

bool cpuRunsAvx2Kernel();

}  // namespace hscompare::scan_detail
