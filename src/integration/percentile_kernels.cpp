/*
 * Tests the processor once, on the first call, and hands every caller the same kernels.
 */
#include "integration/percentile_kernels.hpp"

namespace tavrine::integration {

const PercentileKernels& percentile_kernels() {
  static const PercentileKernels chosen = [] {
    __builtin_cpu_init();
    // Widest first, since processors with AVX-512 also pass the AVX2 test below.
    if (__builtin_cpu_supports("avx512f")) return avx512_percentile_kernels();
    if (__builtin_cpu_supports("avx2")) return avx2_percentile_kernels();
    return sse2_percentile_kernels();
  }();
  return chosen;
}

}  // namespace tavrine::integration
