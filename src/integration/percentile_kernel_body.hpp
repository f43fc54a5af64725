#pragma once
// The body of the percentile kernels, written once in GCC vector
// extensions; each percentile_kernels_*.cpp compiles it for its
// instruction set. Included only there.
#if defined(__AVX512F__)
#include <immintrin.h>
#endif

#include "integration/normal_taylor.hpp"
#include "integration/percentile_kernels.hpp"
#include "integration/vector_lanes.hpp"

namespace tavrine::integration::percentile_kernel {
// Each file that includes this gets a copy of its own, compiled for its
// instruction set: nothing here may be shared between them.
namespace {

using lanes::load;
using lanes::splat;
using lanes::store;
using lanes::V;
static_assert(sizeof(V) == kRowLanes * sizeof(double));

// Φ's Taylor coefficients about the grid point nearest each row's u, and
// the distance t from it, as normal_taylor() takes them (0 or 1 beyond the
// grid, with t = 0): gathered row by row into `taylor` (one array of
// `count` per coefficient).
inline void gather_taylor(const double* u, double* taylor, double* t, std::size_t count) {
  static const NormalTaylorCoefficients kBeyond[2] = {{}, {1.0}};
  for (std::size_t i = 0; i < count; ++i) {
    const double v = u[i];
    const bool inside = v > -kTaylorReach && v < kTaylorReach;
    const int k = inside ? static_cast<int>((v + kTaylorReach) * (1.0 / kTaylorStep) + 0.5) : 0;
    const NormalTaylorCoefficients& from =
        inside ? kNormalTaylorTable[static_cast<std::size_t>(k)] : kBeyond[v > 0.0];
    for (std::size_t n = 0; n <= kTaylorDegree; ++n) taylor[n * count + i] = from[n];
    t[i] = inside ? v - (-kTaylorReach + k * kTaylorStep) : 0.0;
  }
}

#if defined(__AVX512F__)
// The same for one vector of rows, by the processor's gathers: the same
// values (loads), straight into the vectors.
inline void gather_taylor(const double* u, V taylor[kTaylorDegree + 1], V& t) {
  const __m512d v = _mm512_loadu_pd(u);
  const __mmask8 inside = _mm512_cmp_pd_mask(v, _mm512_set1_pd(-kTaylorReach), _CMP_GT_OQ) &
                          _mm512_cmp_pd_mask(v, _mm512_set1_pd(kTaylorReach), _CMP_LT_OQ);
  const __mmask8 above = _mm512_cmp_pd_mask(v, _mm512_setzero_pd(), _CMP_GT_OQ);
  const __m512d at = _mm512_add_pd(_mm512_mul_pd(_mm512_add_pd(v, _mm512_set1_pd(kTaylorReach)),
                                                 _mm512_set1_pd(1.0 / kTaylorStep)),
                                   _mm512_set1_pd(0.5));
  const __m256i k = _mm512_mask_cvttpd_epi32(_mm256_setzero_si256(), inside, at);
  const __m256i first = _mm256_mullo_epi32(k, _mm256_set1_epi32(kTaylorDegree + 1));
  const double* table = kNormalTaylorTable[0].data();
  for (int n = 0; n <= kTaylorDegree; ++n) {
    // Beyond the grid: 0 or 1, then 0.
    const __m512d beyond =
        n == 0 ? _mm512_mask_blend_pd(above, _mm512_setzero_pd(), _mm512_set1_pd(1.0))
               : _mm512_setzero_pd();
    const __m512d c = _mm512_mask_i32gather_pd(
        beyond, inside, _mm256_add_epi32(first, _mm256_set1_epi32(n)), table, 8);
    taylor[n] = reinterpret_cast<V>(c);
  }
  const __m512d from =
      _mm512_add_pd(_mm512_set1_pd(-kTaylorReach),
                    _mm512_mul_pd(_mm512_cvtepi32_pd(k), _mm512_set1_pd(kTaylorStep)));
  t = reinterpret_cast<V>(_mm512_maskz_sub_pd(inside, v, from));
}
#endif

// In three passes, so that the gathering, row by row, neither waits on the
// vectors before it nor makes the ones after it wait.
void row_parts(double* lanes, std::size_t count, double e, double s) {
  const auto array = [&](std::size_t which) { return lanes + which * count; };
  const double per_s = 1.0 / s, s2 = s * s;
  // The Gaussian value and dy/df (SegmentQuantiles::degree_nine), and u.
  for (std::size_t b = 0; b < count; b += kRowLanes) {
    const V x = load(array(kAtX) + b);
    V c[10];
    for (std::size_t n = 0; n < 10; ++n) c[n] = load(array(kCoefficient + n) + b);
    const V x2 = x * x, x4 = x2 * x2, x8 = x4 * x4;
    const V y = (c[0] + c[1] * x) + x2 * (c[2] + c[3] * x) +
                x4 * ((c[4] + c[5] * x) + x2 * (c[6] + c[7] * x)) + x8 * (c[8] + c[9] * x);
    const V slope_x = (c[1] + splat(2) * c[2] * x) + x2 * (splat(3) * c[3] + splat(4) * c[4] * x) +
                      x4 * ((splat(5) * c[5] + splat(6) * c[6] * x) +
                            x2 * (splat(7) * c[7] + splat(8) * c[8] * x)) +
                      x8 * (splat(9) * c[9]);
    store(array(kGaussian) + b, y);
    store(array(kGaussianSlope) + b, load(array(kSlopeScale) + b) * slope_x);
    store(array(kStandard) + b, load(array(kRowDirection) + b) * (y - e) * per_s);
  }
#if !defined(__AVX512F__)
  double* const taylor = array(kTaylorAt);
  gather_taylor(array(kStandard), taylor, array(kTaylorFrom), count);
#endif
  for (std::size_t b = 0; b < count; b += kRowLanes) {
    // Φ(u) and φ(u) (normal_taylor).
    V a[kTaylorDegree + 1], t;
#if defined(__AVX512F__)
    gather_taylor(array(kStandard) + b, a, t);
#else
    for (std::size_t n = 0; n <= kTaylorDegree; ++n) a[n] = load(taylor + n * count + b);
    t = load(array(kTaylorFrom) + b);
#endif
    const V t2 = t * t, t4 = t2 * t2;
    const V below = (a[0] + a[1] * t) + t2 * (a[2] + a[3] * t) +
                    t4 * ((a[4] + a[5] * t) + t2 * (a[6] + a[7] * t) + t4 * a[8]);
    const V density = (a[1] + splat(2) * a[2] * t) + t2 * (splat(3) * a[3] + splat(4) * a[4] * t) +
                      t4 * ((splat(5) * a[5] + splat(6) * a[6] * t) +
                            t2 * (splat(7) * a[7] + splat(8) * a[8] * t));
    // The row's parts (percentiles.cpp); none but Φ's where the density is
    // 0, as y may be infinite there.
    const V y = load(array(kGaussian) + b), u = load(array(kStandard) + b);
    const V direction = load(array(kRowDirection) + b);
    const V weight = load(array(kRowWeight) + b);
    const V rate = load(array(kGaussianSlope) + b) * load(array(kPerStep) + b) * per_s;
    const V part = weight * density * rate;
    const V big_y = direction * y * s;
    const V curvature = part * rate * (big_y - u);
    const V third = part * rate * rate *
                    ((splat(1.0) + splat(2.0) * y * y) * s2 - splat(3.0) * u * big_y + u * u - 1.0);
    // F_r^(n) = φ D^n Q_n with Q_{n+1} = (n Y - u) Q_n + dQ_n/du + s^2 dQ_n/dY
    // (du/dq = D, dY/dq = s^2 D, dD/dq = Y D^2): Q_3 as above, then Q_4 and
    // Q_5 for the Taylor polynomials near a full evaluation.
    const V q3 = (splat(1.0) + splat(2.0) * y * y) * s2 - splat(3.0) * u * big_y + u * u - 1.0;
    const V lead = splat(3.0) * big_y - u;
    const V q4 = lead * q3 + splat(2.0) * u - splat(3.0) * big_y +
                 s2 * (splat(4.0) * big_y - splat(3.0) * u);
    const V q4_u = lead * (splat(2.0) * u - splat(3.0) * big_y) - q3 + (2.0 - 3.0 * s2);
    const V q4_y =
        lead * (splat(4.0) * big_y - splat(3.0) * u) + splat(3.0) * q3 + (4.0 * s2 - 3.0);
    const V q5 = (splat(4.0) * big_y - u) * q4 + q4_u + s2 * q4_y;
    const V cube = part * rate * rate * rate;
    const V fifth = cube * rate * (q5 < splat(0.0) ? -q5 : q5) * (1.0 / 120.0);
    const auto live = density > splat(0.0);
    store(array(kPartBelow) + b, weight * below);
    store(array(kPartDensity) + b, live ? part : splat(0.0));
    store(array(kPartCurvature) + b, live ? curvature : splat(0.0));
    store(array(kPartThird) + b, live ? third : splat(0.0));
    store(array(kPartFourth) + b, live ? cube * q4 : splat(0.0));
    store(array(kPartFifth) + b, live ? fifth : splat(0.0));
  }
}

void normal_points(const double* u, double* cdf, double* density, std::size_t count) {
  for (std::size_t b = 0; b < count; b += kRowLanes) {
    V a[kTaylorDegree + 1], t;
#if defined(__AVX512F__)
    gather_taylor(u + b, a, t);
#else
    double taylor[(kTaylorDegree + 1) * kRowLanes], from[kRowLanes];
    gather_taylor(u + b, taylor, from, kRowLanes);
    for (std::size_t n = 0; n <= kTaylorDegree; ++n) a[n] = load(taylor + n * kRowLanes);
    t = load(from);
#endif
    const V t2 = t * t, t4 = t2 * t2;
    store(cdf + b, (a[0] + a[1] * t) + t2 * (a[2] + a[3] * t) +
                       t4 * ((a[4] + a[5] * t) + t2 * (a[6] + a[7] * t) + t4 * a[8]));
    store(density + b, (a[1] + splat(2) * a[2] * t) + t2 * (splat(3) * a[3] + splat(4) * a[4] * t) +
                           t4 * ((splat(5) * a[5] + splat(6) * a[6] * t) +
                                 t2 * (splat(7) * a[7] + splat(8) * a[8] * t)));
  }
}

inline PercentileKernels kernels() { return {row_parts, normal_points}; }

}  // namespace
}  // namespace tavrine::integration::percentile_kernel
