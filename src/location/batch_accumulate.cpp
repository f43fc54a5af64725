#include "location/batch_accumulate.hpp"

#include "location/batch_kernel.hpp"

namespace tavrine::internal {

namespace {

using Kernel = void (*)(const BatchInput&, BatchSums&);

// The widest vectors this processor has. Every version does the same IEEE
// operations in the same order, so the choice changes the speed only.
Kernel choose_kernel() {
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f")) return accumulate_batch_avx512;
  if (__builtin_cpu_supports("avx2")) return accumulate_batch_avx2;
  return accumulate_batch_sse2;
}

}  // namespace

void accumulate_batch(const BatchInput& input, BatchSums& sums) {
  static const Kernel kernel = choose_kernel();
  kernel(input, sums);
}

}  // namespace tavrine::internal
