// The compiler's probe of the processor, for C libraries that keep no answers of their own.
#include "scan/scan_kernel.h"

namespace hscompare::scan_detail {

bool cpuRunsAvx2Kernel() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
         __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
}

}  // namespace hscompare::scan_detail
