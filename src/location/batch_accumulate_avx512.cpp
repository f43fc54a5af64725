// The vector routines in 8-double vectors; this file is compiled
// for the instruction set it is named after and only called where the
// processor has it.
#include <immintrin.h>

#include <cstddef>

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
  static V fma(V a, V b, V c) { return _mm512_fmadd_pd(a, b, c); }
  // Vectors of eight floats, turned eight at a time: after turn, f[k]
  // holds element k of each f[l] before, in place l.
  using F = __m256;
  // The sums of two vectors of lanes side by side (see accumulate_lanes).
  static constexpr int kGroups = 2;
  static constexpr bool kTurns = true;
  static F to_floats(V v) { return _mm512_cvtpd_ps(v); }
  static F load_float_vector(const float* p) { return _mm256_loadu_ps(p); }
  static void store_float_vector(float* p, F f) { _mm256_storeu_ps(p, f); }
  static void turn(F* f) {
    F t[8];
#pragma GCC unroll 8
    for (int l = 0; l < 8; l += 2) {
      t[l] = _mm256_unpacklo_ps(f[l], f[l + 1]);
      t[l + 1] = _mm256_unpackhi_ps(f[l], f[l + 1]);
    }
    F u[8];
#pragma GCC unroll 8
    for (int h = 0; h < 8; h += 4) {
      u[h] = _mm256_shuffle_ps(t[h], t[h + 2], _MM_SHUFFLE(1, 0, 1, 0));
      u[h + 1] = _mm256_shuffle_ps(t[h], t[h + 2], _MM_SHUFFLE(3, 2, 3, 2));
      u[h + 2] = _mm256_shuffle_ps(t[h + 1], t[h + 3], _MM_SHUFFLE(1, 0, 1, 0));
      u[h + 3] = _mm256_shuffle_ps(t[h + 1], t[h + 3], _MM_SHUFFLE(3, 2, 3, 2));
    }
#pragma GCC unroll 8
    for (int k = 0; k < 4; ++k) {
      f[k] = _mm256_permute2f128_ps(u[k], u[k + 4], 0x20);
      f[k + 4] = _mm256_permute2f128_ps(u[k], u[k + 4], 0x31);
    }
  }
  // turn of the first four values of eight runs from `at`: f[k] (k < 4)
  // holds value at + k of each run, in place l. Only those values are read.
  static void turn_half(const float* const* runs, std::int32_t at, F* f) {
    F a[4];
#pragma GCC unroll 4
    for (int l = 0; l < 4; ++l) {
      a[l] = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(runs[l] + at)),
                                  _mm_loadu_ps(runs[l + 4] + at), 1);
    }
    const F t0 = _mm256_unpacklo_ps(a[0], a[1]);
    const F t1 = _mm256_unpackhi_ps(a[0], a[1]);
    const F t2 = _mm256_unpacklo_ps(a[2], a[3]);
    const F t3 = _mm256_unpackhi_ps(a[2], a[3]);
    f[0] = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
    f[1] = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
    f[2] = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
    f[3] = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
  }
  static V widen(F f) { return _mm512_cvtps_pd(f); }
  // low[j] + (high[j] - low[j]) weight for the first `valid` (at most four)
  // j, in 4-double vectors, as floats in the low half.
  static F half_interpolate(const float* low, const float* high, int valid, double weight) {
    const __m128i mask = _mm_cmpgt_epi32(_mm_set1_epi32(valid), _mm_setr_epi32(0, 1, 2, 3));
    const __m256d x_low = _mm256_cvtps_pd(_mm_maskload_ps(low, mask));
    const __m256d x_high = _mm256_cvtps_pd(_mm_maskload_ps(high, mask));
    return _mm256_zextps128_ps256(
        _mm256_cvtpd_ps(x_low + (x_high - x_low) * _mm256_set1_pd(weight)));
  }
  // The placements of the first `count` lanes at out, as place_chunk's
  // loop value by value makes them: cell the truncated cell (all whole
  // numbers), weight the ratio, kind by the interval; beyond [-7, 7] (z
  // being each lane's value) the missing placement.
  static void store_placements(V cell, V interval, V ratio, V z, int count, GridPlacement* out) {
    static_assert(sizeof(GridPlacement) == 16 && offsetof(GridPlacement, cell) == 4 &&
                  offsetof(GridPlacement, weight) == 8);
    const __mmask8 missing = _mm512_cmp_pd_mask(z, splat(-7.0), _CMP_LT_OQ) |
                             _mm512_cmp_pd_mask(z, splat(7.0), _CMP_GT_OQ);
    const __mmask8 narrow =
        _mm512_cmp_pd_mask(interval, splat(static_cast<double>(1.0e-20f)), _CMP_LT_OQ);
    const auto kind_of = [](GridPlacement::Kind kind) {
      return _mm512_set1_epi64(static_cast<long long>(kind));
    };
    __m512i kind = _mm512_mask_blend_epi64(narrow, kind_of(GridPlacement::Kind::interpolate),
                                           kind_of(GridPlacement::Kind::midpoint));
    kind = _mm512_mask_blend_epi64(missing, kind, kind_of(GridPlacement::Kind::missing));
    const __m512i cells = _mm512_mask_blend_epi64(
        missing, _mm512_cvtepi32_epi64(_mm512_cvttpd_epi32(cell)), _mm512_set1_epi64(1));
    const __m512i first = _mm512_or_si512(kind, _mm512_slli_epi64(cells, 32));
    const __m512i weights =
        _mm512_castpd_si512(_mm512_maskz_mov_pd(static_cast<__mmask8>(~missing), ratio));
    const __m512i low =
        _mm512_permutex2var_epi64(first, _mm512_setr_epi64(0, 8, 1, 9, 2, 10, 3, 11), weights);
    const __m512i high =
        _mm512_permutex2var_epi64(first, _mm512_setr_epi64(4, 12, 5, 13, 6, 14, 7, 15), weights);
    const int in_low = count < 4 ? count : 4;
    const int in_high = count - in_low;
    _mm512_mask_storeu_epi64(out, static_cast<__mmask8>((1u << (2 * in_low)) - 1), low);
    _mm512_mask_storeu_epi64(out + 4, static_cast<__mmask8>((1u << (2 * in_high)) - 1), high);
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
