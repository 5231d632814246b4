// The answers the GNU C library got from the processor when the program started. A feature is
// active when the processor has it and the system saves the registers it needs (for AVX-512 the
// mask registers and all 32 vector registers at their full width, as XGETBV tells).
#include <sys/platform/x86.h>

#include "scan/scan_kernel.h"

namespace hscompare::scan_detail {

bool cpuRunsAvx2Kernel() {
  return CPU_FEATURE_ACTIVE(AVX2) && CPU_FEATURE_ACTIVE(BMI1) && CPU_FEATURE_ACTIVE(BMI2) &&
         CPU_FEATURE_ACTIVE(POPCNT);
}

bool cpuRunsAvx512Kernel() {
  return CPU_FEATURE_ACTIVE(AVX512F) && CPU_FEATURE_ACTIVE(AVX512BW) &&
         CPU_FEATURE_ACTIVE(AVX512VL) && CPU_FEATURE_ACTIVE(AVX512_VBMI) &&
         CPU_FEATURE_ACTIVE(AVX512_VBMI2) && CPU_FEATURE_ACTIVE(BMI1) && CPU_FEATURE_ACTIVE(BMI2) &&
         CPU_FEATURE_ACTIVE(POPCNT);
}

}  // namespace hscompare::scan_detail
