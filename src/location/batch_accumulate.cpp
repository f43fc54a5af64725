/*
 * Sends the batch sums, grid placement and row interpolation to one shared set of kernels. The set
 * is chosen at first use from what the processor supports, and use_instruction_set replaces it for
 * later calls. The range check on values is separate and uses no kernel; its result tells a caller
 * whether the batch may be marked exact.
 */
#include "location/batch_accumulate.hpp"

#include <bit>

#include "location/batch_kernel.hpp"

namespace tavrine::internal {

namespace {

// Every version does the same IEEE operations in the same order, so the
// choice changes the speed only.
Kernels kernels_for(InstructionSet set) {
  switch (set) {
    case InstructionSet::avx512:
      return avx512_kernels();
    case InstructionSet::avx2:
      return avx2_kernels();
    case InstructionSet::sse2:
      break;
  }
  return sse2_kernels();
}

// Returned by reference so that use_instruction_set can overwrite the static.
Kernels& kernels() {
  static Kernels chosen = kernels_for(widest_instruction_set());
  return chosen;
}

}  // namespace

InstructionSet widest_instruction_set() {
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f")) return InstructionSet::avx512;
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) return InstructionSet::avx2;
  return InstructionSet::sse2;
}

void use_instruction_set(InstructionSet set) { kernels() = kernels_for(set); }

void interpolate_rows(const GridPlacement* at, std::int32_t count, const float* by_position,
                      std::int32_t stride, std::int32_t width, float* out) {
  kernels().interpolate(at, count, by_position, stride, width, out);
}

void place_values(const float* z, std::int32_t count, const ProbabilityGrid& grid,
                  GridPlacement* out) {
  kernels().place(z, count, grid, out);
}

bool sums_round_exactly(const float* x, std::int64_t count) {
  constexpr std::uint32_t kLowest = 0x24800000;   // 2^-54
  constexpr std::uint32_t kHighest = 0x58800000;  // 2^50
  std::uint32_t outside = 0;  // branch-free, so that the loop runs in vectors
  for (std::int64_t i = 0; i < count; ++i) {
    const std::uint32_t magnitude = std::bit_cast<std::uint32_t>(x[i]) & 0x7FFFFFFF;
    // Unsigned subtraction tests both bounds at once: magnitudes below kLowest wrap to huge
    // numbers. For 1.0, 0x3F800000 less kLowest is 0x1B000000, under the span of 0x34000000, so it
    // passes.
    outside |= (magnitude != 0) & (magnitude - kLowest >= kHighest - kLowest);
  }
  return outside == 0;
}

void accumulate_batch(const BatchInput& input, BatchSums& sums) {
  kernels().accumulate(input, sums);
}

}  // namespace tavrine::internal
