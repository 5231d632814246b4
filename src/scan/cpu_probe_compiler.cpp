// The compiler's probe of the processor, for C libraries that keep no answers of their own.
#include <cpuid.h>

#include <cstdint>

#include "scan/scan_kernel.h"

namespace hscompare::scan_detail {
namespace {

// Whether the system saves the state that AVX-512 adds (XCR0 bits 5 to 7: the mask registers,
// the upper halves of vector registers 0 to 15 and registers 16 to 31) beside the SSE and AVX
// state (bits 1 and 2). XGETBV may only be asked when CPUID tells that the system uses it.
bool systemSavesAvx512State() {
  unsigned eax = 0;
  unsigned ebx = 0;
  unsigned ecx = 0;
  unsigned edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0 || (ecx & bit_OSXSAVE) == 0) return false;
  std::uint32_t low = 0;
  std::uint32_t high = 0;
  __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  constexpr std::uint32_t saved = 0xE6;
  return (low & saved) == saved;
}

}  // namespace

bool cpuRunsAvx2Kernel() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
         __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
}

bool cpuRunsAvx512Kernel() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi") &&
         __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("bmi") &&
         __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt") &&
         systemSavesAvx512State();
}

}  // namespace hscompare::scan_detail
