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

using Placer = void (*)(const float*, std::int32_t, const ProbabilityGrid&, GridPlacement*);

void place_values_scalar(const float* z, std::int32_t count, const ProbabilityGrid& grid,
                         GridPlacement* out) {
  for (std::int32_t i = 0; i < count; ++i) out[i] = place_on_grid(z[i], grid);
}

Placer choose_placer() {
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f")) return place_values_avx512;
  if (__builtin_cpu_supports("avx2")) return place_values_avx2;
  return place_values_scalar;
}

using RowInterpolator = void (*)(const GridPlacement*, std::int32_t, const float*, std::int32_t,
                                 std::int32_t, float*);

RowInterpolator choose_row_interpolator() {
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f")) return interpolate_rows_avx512;
  if (__builtin_cpu_supports("avx2")) return interpolate_rows_avx2;
  return interpolate_rows_sse2;
}

}  // namespace

void interpolate_rows(const GridPlacement* at, std::int32_t count, const float* by_position,
                      std::int32_t stride, std::int32_t width, float* out) {
  static const RowInterpolator interpolator = choose_row_interpolator();
  interpolator(at, count, by_position, stride, width, out);
}

void place_values(const float* z, std::int32_t count, const ProbabilityGrid& grid,
                  GridPlacement* out) {
  static const Placer placer = choose_placer();
  placer(z, count, grid, out);
}

void accumulate_batch(const BatchInput& input, BatchSums& sums) {
  static const Kernel kernel = choose_kernel();
  kernel(input, sums);
}

}  // namespace tavrine::internal
