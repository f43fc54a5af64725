/*
 * Picks one table of kernel functions by asking the processor, on the first call only, for its
 * widest supported instruction set.
 */
#include "integration/vector_kernels.hpp"

namespace tavrine::integration {

const NodeKernels& node_kernels() {
  static const NodeKernels chosen = [] {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f")) return avx512_node_kernels();
    if (__builtin_cpu_supports("avx2")) return avx2_node_kernels();
    return sse2_node_kernels();
  }();
  return chosen;
}

}  // namespace tavrine::integration
