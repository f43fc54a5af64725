// The vector routines in 4-double vectors; this file is compiled
// for the instruction set it is named after and only called where the
// processor has it.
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
  // The first `valid` floats at p, the others not read.
  static V load_floats_partial(const float* p, int valid) {
    const __m128i mask = _mm_cmpgt_epi32(_mm_set1_epi32(valid), _mm_setr_epi32(0, 1, 2, 3));
    return _mm256_cvtps_pd(_mm_maskload_ps(p, mask));
  }
  static void store_floats(float* p, V v) { _mm_storeu_ps(p, _mm256_cvtpd_ps(v)); }
  static V truncate(V v) { return _mm256_round_pd(v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC); }
  static V round(V v) { return _mm256_cvtps_pd(_mm256_cvtpd_ps(v)); }
  static constexpr bool kRoundsExactly = true;
  static V fma(V a, V b, V c) { return _mm256_fmadd_pd(a, b, c); }
  // Vectors of four floats, turned four at a time: after turn, f[k] holds
  // element k of each f[l] before, in place l.
  using F = __m128;
  // One vector of lanes at a time: side by side, the sums would not fit
  // the sixteen registers.
  static constexpr int kGroups = 1;
  static constexpr bool kTurns = true;
  static F to_floats(V v) { return _mm256_cvtpd_ps(v); }
  static F load_float_vector(const float* p) { return _mm_loadu_ps(p); }
  static void store_float_vector(float* p, F f) { _mm_storeu_ps(p, f); }
  static void turn(F* f) { _MM_TRANSPOSE4_PS(f[0], f[1], f[2], f[3]); }
  static V widen(F f) { return _mm256_cvtps_pd(f); }
  // A bit per lane where a and b differ (or either is not a number).
  static unsigned differ(V a, V b) {
    return static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(a, b, _CMP_NEQ_UQ)));
  }
  // 2^k for integer-valued k in the range of normal doubles, built in the bits.
  static V power_of_two(V k) {
    const V biased = k + splat(0x1p52 + 1023.0);  // k + 1023 in the low bits
    return _mm256_castsi256_pd(_mm256_slli_epi64(_mm256_castpd_si256(biased), 52));
  }
};

}  // namespace

Kernels avx2_kernels() {
  return {accumulate_with<Ops>, place_values_with<Ops>, interpolate_rows_with<Ops>};
}

}  // namespace tavrine::internal
