#include "location/batch_accumulate.hpp"

#include "location/batch_kernel.hpp"

namespace tavrine::internal {

namespace {

void place_values_scalar(const float* z, std::int32_t count, const ProbabilityGrid& grid,
                         GridPlacement* out) {
  for (std::int32_t i = 0; i < count; ++i) out[i] = place_on_grid(z[i], grid);
}

// The versions of the vector routines for one instruction set. Every
// version does the same IEEE operations in the same order, so the choice
// changes the speed only.
struct Kernels {
  void (*accumulate)(const BatchInput&, BatchSums&);
  void (*place)(const float*, std::int32_t, const ProbabilityGrid&, GridPlacement*);
  void (*interpolate)(const GridPlacement*, std::int32_t, const float*, std::int32_t, std::int32_t,
                      float*);
};

Kernels kernels_for(InstructionSet set) {
  switch (set) {
    case InstructionSet::avx512:
      return {accumulate_batch_avx512, place_values_avx512, interpolate_rows_avx512};
    case InstructionSet::avx2:
      return {accumulate_batch_avx2, place_values_avx2, interpolate_rows_avx2};
    case InstructionSet::sse2:
      break;
  }
  return {accumulate_batch_sse2, place_values_scalar, interpolate_rows_sse2};
}

Kernels& kernels() {
  static Kernels chosen = kernels_for(widest_instruction_set());
  return chosen;
}

}  // namespace

InstructionSet widest_instruction_set() {
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f")) return InstructionSet::avx512;
  if (__builtin_cpu_supports("avx2")) return InstructionSet::avx2;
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

void accumulate_batch(const BatchInput& input, BatchSums& sums) {
  kernels().accumulate(input, sums);
}

}  // namespace tavrine::internal
