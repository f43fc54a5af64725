// The sums in 8-double vectors; this file is compiled for the instruction
// set it is named after and only called where the processor has it.
#include <immintrin.h>

#include "location/batch_kernel.hpp"

namespace tavrine::internal {

namespace {

struct Ops {
  using V = __m512d;
  static constexpr int kWidth = 8;
  static V load(const double* p) { return _mm512_loadu_pd(p); }
  static void store(double* p, V v) { _mm512_storeu_pd(p, v); }
  static V splat(double value) { return _mm512_set1_pd(value); }
  // To 32 bits and back: the rounding of every sum after each addition.
  static V load_floats(const float* p) { return _mm512_cvtps_pd(_mm256_loadu_ps(p)); }
  static V truncate(V v) { return _mm512_roundscale_pd(v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC); }
  static V round(V v) { return _mm512_cvtps_pd(_mm512_cvtpd_ps(v)); }
};

}  // namespace

void accumulate_batch_avx512(const BatchInput& input, BatchSums& sums) {
  accumulate_with<Ops>(input, sums);
}

void place_values_avx512(const float* z, std::int32_t count, const ProbabilityGrid& grid,
                         GridPlacement* out) {
  place_values_with<Ops>(z, count, grid, out);
}

}  // namespace tavrine::internal
