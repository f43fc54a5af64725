// The vector routines in 8-double vectors; this file is compiled
// for the instruction set it is named after and only called where the
// processor has it.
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
  // The first `valid` floats at p, the others not read.
  static V load_floats_partial(const float* p, int valid) {
    const __mmask16 mask = static_cast<__mmask16>((1u << valid) - 1);
    return _mm512_cvtps_pd(_mm512_castps512_ps256(_mm512_maskz_loadu_ps(mask, p)));
  }
  static void store_floats(float* p, V v) { _mm256_storeu_ps(p, _mm512_cvtpd_ps(v)); }
  static V truncate(V v) { return _mm512_roundscale_pd(v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC); }
  static V round(V v) { return _mm512_cvtps_pd(_mm512_cvtpd_ps(v)); }
  static constexpr bool kRoundsExactly = true;
  static V round_exact(V v) { return round_to_float_bits(v); }
  static V fma(V a, V b, V c) { return _mm512_fmadd_pd(a, b, c); }
  using Addresses = __m512i;
  static Addresses load_addresses(const std::int64_t* p) { return _mm512_loadu_si512(p); }
  // The floats at eight addresses.
  static V gather_floats(Addresses at) {
    return _mm512_cvtps_pd(_mm512_i64gather_ps(at, nullptr, 1));
  }
  // A bit per lane where a and b differ (or either is not a number).
  static unsigned differ(V a, V b) { return _mm512_cmp_pd_mask(a, b, _CMP_NEQ_UQ); }
  // 2^k for integer-valued k in the range of normal doubles, built in the bits.
  static V power_of_two(V k) {
    const V biased = k + splat(0x1p52 + 1023.0);  // k + 1023 in the low bits
    return _mm512_castsi512_pd(_mm512_slli_epi64(_mm512_castpd_si512(biased), 52));
  }
};

}  // namespace

Kernels avx512_kernels() {
  return {accumulate_with<Ops>, place_values_with<Ops>, interpolate_rows_with<Ops>};
}

}  // namespace tavrine::internal
