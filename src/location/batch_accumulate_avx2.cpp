// The sums in 4-double vectors; this file is compiled for the instruction
// set it is named after and only called where the processor has it.
#include <immintrin.h>

#include "location/batch_kernel.hpp"

namespace tavrine::internal {

namespace {

struct Ops {
  using V = __m256d;
  static constexpr int kWidth = 4;
  static V load(const double* p) { return _mm256_loadu_pd(p); }
  static void store(double* p, V v) { _mm256_storeu_pd(p, v); }
  static V splat(double value) { return _mm256_set1_pd(value); }
  // To 32 bits and back: the rounding of every sum after each addition.
  static V load_floats(const float* p) { return _mm256_cvtps_pd(_mm_loadu_ps(p)); }
  static V truncate(V v) { return _mm256_round_pd(v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC); }
  static V round(V v) { return _mm256_cvtps_pd(_mm256_cvtpd_ps(v)); }
};

}  // namespace

void accumulate_batch_avx2(const BatchInput& input, BatchSums& sums) {
  accumulate_with<Ops>(input, sums);
}

void place_values_avx2(const float* z, std::int32_t count, const ProbabilityGrid& grid,
                       GridPlacement* out) {
  place_values_with<Ops>(z, count, grid, out);
}

}  // namespace tavrine::internal
