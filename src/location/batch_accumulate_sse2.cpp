// The vector routines in 2-double vectors; this file is compiled
// for the instruction set it is named after and only called where the
// processor has it.
#include <immintrin.h>

#include "location/batch_kernel.hpp"

namespace tavrine::internal {

namespace {

struct Ops {
  using V = __m128d;
  static constexpr int kWidth = 2;
  static V load(const double* p) { return _mm_loadu_pd(p); }
  static void store(double* p, V v) { _mm_storeu_pd(p, v); }
  static V splat(double value) { return _mm_set1_pd(value); }
  // The first `valid` floats at p, the others not read.
  static V load_floats_partial(const float* p, int valid) {
    return valid >= 2 ? _mm_setr_pd(p[0], p[1]) : _mm_setr_pd(p[0], 0.0);
  }
  static void store_floats(float* p, V v) {
    _mm_storel_pi(reinterpret_cast<__m64*>(p), _mm_cvtpd_ps(v));
  }
  // To 32 bits and back: the rounding of every sum after each addition.
  static V round(V v) { return _mm_cvtps_pd(_mm_cvtpd_ps(v)); }
  static constexpr bool kRoundsExactly = false;
  // Pairs of floats, kept in doubles: after turn, f[k] holds element k of
  // each f[l] before, in place l.
  using F = V;
  static constexpr int kGroups = 1;
  static constexpr bool kTurns = false;  // interpolate_rows stores value by value
  static F load_float_vector(const float* p) { return _mm_setr_pd(p[0], p[1]); }
  static void turn(F* f) {
    const V low = _mm_unpacklo_pd(f[0], f[1]);
    f[1] = _mm_unpackhi_pd(f[0], f[1]);
    f[0] = low;
  }
  static V widen(F f) { return f; }
};

// Without wider vectors, placement goes one value at a time.
void place_values_one_at_a_time(const float* z, std::int32_t count, const ProbabilityGrid& grid,
                                GridPlacement* out) {
  for (std::int32_t i = 0; i < count; ++i) out[i] = place_on_grid(z[i], grid);
}

}  // namespace

Kernels sse2_kernels() {
  return {accumulate_with<Ops>, place_values_one_at_a_time, interpolate_rows_with<Ops>};
}

}  // namespace tavrine::internal
