// The answers the GNU C library got from the processor when the program started.
#include <sys/platform/x86.h>

#include "scan/scan_kernel.h"

namespace hscompare::scan_detail {

bool cpuRunsAvx2Kernel() {
  return CPU_FEATURE_ACTIVE(AVX2) && CPU_FEATURE_ACTIVE(BMI1) && CPU_FEATURE_ACTIVE(BMI2) &&
         CPU_FEATURE_ACTIVE(POPCNT);
}

}  // namespace hscompare::scan_detail
