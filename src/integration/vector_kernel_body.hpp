#pragma once
// The body of the exact integration's vector kernels, written once in GCC
// vector extensions; each vector_kernels_*.cpp compiles it for its
// instruction set. Included only there.
#include <cstring>

#include "integration/vector_kernels.hpp"
#include "integration/vector_lanes.hpp"

namespace tavrine::integration::kernel {
// Each file that includes this gets a copy of its own, compiled for its
// instruction set: nothing here may be shared between them.
namespace {

using lanes::load;
using lanes::splat;
using lanes::store;
using lanes::V;
using I = long long __attribute__((vector_size(64)));

// x <= 0 (below -700 as at -700) as k ln 2 + r: k the integer nearest
// x / ln 2, r = x - k ln 2 in two parts, so |r| <= 0.347.
struct Reduced {
  V k, r;
};
inline Reduced reduce(V x) {
  x = x < splat(-700.0) ? splat(-700.0) : x;
  const V shifter = splat(0x1.8p52);
  const V t = x * splat(1.44269504088896338700) + shifter;
  const V k = t - shifter;
  return {k, (x - k * splat(6.93147180369123816490e-01)) - k * splat(1.90821492927058770002e-10)};
}

// p 2^k, for the k of reduce().
inline V times_power_of_two(V p, V k) {
  const V biased = k + splat(0x1p52 + 1023.0);  // k + 1023 in the low bits
  return p * reinterpret_cast<V>(reinterpret_cast<I>(biased) << 52);
}

// exp(x) for x <= 0 (below -700 as at -700): 2^k exp(r) (reduce()), exp(r)
// by its Taylor series to degree 9 (truncation below 7e-12), evaluated by
// Estrin's scheme so that the multiplications need not wait on each other.
// The quadrature weights need no more: within 1e-11 relative of the C
// library's exp over [-40, 0] (measured in exact_integration_test.cpp).
inline V exp_of_negative(V x) {
  const auto [k, r] = reduce(x);
  const V r2 = r * r;
  const V r4 = r2 * r2;
  const V r8 = r4 * r4;
  const V q0 = splat(1.0) + r;
  const V q1 = splat(1.0 / 2) + r * splat(1.0 / 6);
  const V q2 = splat(1.0 / 24) + r * splat(1.0 / 120);
  const V q3 = splat(1.0 / 720) + r * splat(1.0 / 5040);
  const V q4 = splat(1.0 / 40320) + r * splat(1.0 / 362880);
  const V low = (q0 + q1 * r2) + (q2 + q3 * r2) * r4;
  return times_power_of_two(low + q4 * r8, k);
}

inline void group_moments(const double* y, const double* weight, const double* offset,
                          const double* offset_square, std::size_t stride, int nodes,
                          std::size_t from, std::size_t to, double e, double inverse_s,
                          double factor, double* mass, double* offset_sum, double* square_sum) {
  const V centre = splat(e);
  const V exponent = splat(-0.5 * inverse_s * inverse_s);  // -u^2 / 2 = exponent (y - e)^2
  for (std::size_t i = from; i < to; i += kLanes) {
    V m = splat(0.0), d = splat(0.0), q = splat(0.0);
    for (int k = 0; k < nodes; ++k) {
      const std::size_t at = static_cast<std::size_t>(k) * stride + i;
      const V t = load(y + at) - centre;
      const V w = load(weight + at) * exp_of_negative((t * t) * exponent);
      m += w;
      d += w * load(offset + at);
      q += w * load(offset_square + at);
    }
    store(mass + i, load(mass + i) + m * splat(factor));
    store(offset_sum + i, load(offset_sum + i) + d * splat(factor));
    store(square_sum + i, load(square_sum + i) + q * splat(factor));
  }
}

// Y's density in p = Φ(y), g = φ_Y / φ, and its first three derivatives
// in p times h, h^2 and h^3, at the ends `at` .. `at` + 7 of a narrow run.
// With D = d/dp = (1 / φ) d/dy, D^k g = g P(k) / φ^k where P(0) = 1 and
// P(k + 1) = (slope + k y) P(k) + P(k)', slope = d log g / dy = y - (y - e) / s^2.
struct Ends {
  V g, first, second, third;
};

// `curvature` = d slope / dy = 1 - 1 / s^2.
inline Ends density_ends(const double* y, const double* inverse_density, std::size_t at, V centre,
                         V inverse_variance, V factor, V h, V curvature) {
  const V b = load(y + at);
  const V stretch = load(inverse_density + at);
  const V t = b - centre;
  const V g = factor * exp_of_negative(splat(-0.5) * inverse_variance * (t * t)) * stretch;
  const V slope = b - t * inverse_variance;
  const V sb = slope + b;
  const V p2 = sb * slope + curvature;
  const V p3 = (sb + b) * p2 + (curvature + splat(1.0)) * slope + sb * curvature;
  const V step = h * stretch;  // dy / dp times h
  const V g1 = g * step;
  const V g2 = g1 * step;
  return {g, g1 * slope, g2 * p2, g2 * step * p3};
}

// Lanes 1 .. 8 of the pair (a, b): the right ends of the segments whose left
// ends are a.
inline V next_lane(V a, V b) { return __builtin_shufflevector(a, b, 1, 2, 3, 4, 5, 6, 7, 8); }

inline void narrow_moments(const double* y, const double* inverse_density, std::size_t count,
                           std::size_t from, std::size_t to, double e, double inverse_s,
                           double factor, double h, double* mass, double* offset_sum,
                           double* square_sum) {
  const V centre = splat(e);
  const V inverse_variance = splat(inverse_s * inverse_s);
  const V f = splat(factor);
  const V width = splat(h);
  const V curvature = splat(1.0 - inverse_s * inverse_s);
  // The two-point Hermite rule of degree 7 on a segment, for the weights
  // 1, δ and δ^2 (δ from 0 to h): the weights of the value and of h, h^2
  // and h^3 times the first three derivatives at the left end, then at the
  // right end, times h, h^2 and h^3.
  const double h2 = h * h, h3 = h2 * h;
  const V m0 = splat(h / 2), m1 = splat(h * 3 / 28), m2 = splat(h / 84), m3 = splat(h / 1680);
  const V d0 = splat(h2 * 5 / 36), d1 = splat(h2 * 5 / 126), d2 = splat(h2 * 5 / 1008),
          d3 = splat(h2 / 3780), d4 = splat(h2 * 13 / 36), d5 = splat(h2 * 17 / 252),
          d6 = splat(h2 / 144), d7 = splat(h2 / 3024);
  const V q0 = splat(h3 / 18), q1 = splat(h3 / 56), q2 = splat(h3 / 420), q3 = splat(h3 / 7560),
          q4 = splat(h3 * 5 / 18), q5 = splat(h3 * 23 / 504), q6 = splat(h3 * 11 / 2520),
          q7 = splat(h3 / 5040);
  Ends left = density_ends(y, inverse_density, from, centre, inverse_variance, f, width, curvature);
  for (std::size_t i = from; i < to; i += kLanes) {
    const Ends next =
        density_ends(y, inverse_density, i + kLanes, centre, inverse_variance, f, width, curvature);
    const Ends right = {next_lane(left.g, next.g), next_lane(left.first, next.first),
                        next_lane(left.second, next.second), next_lane(left.third, next.third)};
    V m = ((left.g + right.g) * m0 + (left.first - right.first) * m1) +
          ((left.second + right.second) * m2 + (left.third - right.third) * m3);
    V d = ((left.g * d0 + left.first * d1) + (left.second * d2 + left.third * d3)) +
          ((right.g * d4 - right.first * d5) + (right.second * d6 - right.third * d7));
    V q = ((left.g * q0 + left.first * q1) + (left.second * q2 + left.third * q3)) +
          ((right.g * q4 - right.first * q5) + (right.second * q6 - right.third * q7));
    if (i + kLanes <= count) {
      // Every lane is a segment of the run: nothing else adds to it.
      store(mass + i, m);
      store(offset_sum + i, d);
      store(square_sum + i, q);
    } else {
      // Lanes past the run weigh nothing.
      V lane;
      for (std::size_t k = 0; k < kLanes; ++k) lane[k] = static_cast<double>(i + k);
      const V inside = lane < splat(static_cast<double>(count)) ? splat(1.0) : splat(0.0);
      store(mass + i, load(mass + i) + m * inside);
      store(offset_sum + i, load(offset_sum + i) + d * inside);
      store(square_sum + i, load(square_sum + i) + q * inside);
    }
    left = next;
  }
}

inline double lane_sum(V v);

inline void run_moments(const double* y, const double* weight, const double* offset,
                        const double* offset_square, std::size_t count, double e, double inverse_s,
                        double sums[3]) {
  const V centre = splat(e);
  const V exponent = splat(-0.5 * inverse_s * inverse_s);  // -u^2 / 2 = exponent (y - e)^2
  V m = splat(0.0), d = splat(0.0), q = splat(0.0);
  V lane;
  for (std::size_t i = 0; i < kLanes; ++i) lane[i] = static_cast<double>(i);
  for (std::size_t i = 0; i < count; i += kLanes) {
    // Lanes past the run weigh nothing.
    const V inside = lane < splat(static_cast<double>(count - i)) ? splat(1.0) : splat(0.0);
    const V t = load(y + i) - centre;
    const V w = inside * load(weight + i) * exp_of_negative((t * t) * exponent);
    m += w;
    d += w * load(offset + i);
    q += w * load(offset_square + i);
  }
  sums[0] = lane_sum(m);
  sums[1] = lane_sum(d);
  sums[2] = lane_sum(q);
}

// The lanes added pairwise, so that the additions need not wait on each
// other in a chain.
inline double lane_sum(V v) {
  using Half = double __attribute__((vector_size(32)));
  using Quarter = double __attribute__((vector_size(16)));
  const Half half =
      __builtin_shufflevector(v, v, 0, 1, 2, 3) + __builtin_shufflevector(v, v, 4, 5, 6, 7);
  const Quarter quarter =
      __builtin_shufflevector(half, half, 0, 1) + __builtin_shufflevector(half, half, 2, 3);
  return quarter[0] + quarter[1];
}

using F = float __attribute__((vector_size(32)));

inline V load_floats(const float* p) {
  F f;
  std::memcpy(&f, p, sizeof f);
  return __builtin_convertvector(f, V);
}

inline void row_sums(const float* values, double centre, double intervals, const double* const m[3],
                     std::size_t count, double& first, double& second) {
  V one = splat(0.0);
  V two = splat(0.0);
  const V c = splat(centre);
  const V n = splat(intervals);
  for (std::size_t j = 0; j < count; j += kLanes) {
    const V value = load_floats(values + j);
    const V a = value - c;
    const V b = (load_floats(values + j + 1) - value) * n;
    const V mass = load(m[0] + j);
    const V bd = b * load(m[1] + j);
    one += a * mass + bd;
    two += a * (a * mass + splat(2.0) * bd) + b * (b * load(m[2] + j));
  }
  first = lane_sum(one);
  second = lane_sum(two);
}

inline void rows_sums(const float* values, std::size_t stride, const double* weight,
                      std::size_t rows, double least, double centre, double intervals,
                      const double* const m[3], std::size_t count, double* first, double* second) {
  for (std::size_t r = 0; r < rows; ++r) {
    if (weight[r] < least) {
      first[r] = 0.0;
      second[r] = 0.0;
      continue;
    }
    row_sums(values + r * stride, centre, intervals, m, count, first[r], second[r]);
  }
}

// exp(x) for -745 < x <= 0 to about one unit in the last place: as
// exp_of_negative, with the Taylor series to degree 13 (|r| <= 0.347:
// truncation below 5e-18). For the cell rule, whose few densities carry
// the whole result.
inline V exp_accurate(V x) {
  const auto [k, r] = reduce(x);
  const V r2 = r * r;
  const V r4 = r2 * r2;
  const V r8 = r4 * r4;
  const V q0 = splat(1.0) + r;
  const V q1 = splat(1.0 / 2) + r * splat(1.0 / 6);
  const V q2 = splat(1.0 / 24) + r * splat(1.0 / 120);
  const V q3 = splat(1.0 / 720) + r * splat(1.0 / 5040);
  const V q4 = splat(1.0 / 40320) + r * splat(1.0 / 362880);
  const V q5 = splat(1.0 / 3628800) + r * splat(1.0 / 39916800);
  const V q6 = splat(1.0 / 479001600) + r * splat(1.0 / 6227020800);
  const V low = (q0 + q1 * r2) + (q2 + q3 * r2) * r4;
  const V high = (q4 + q5 * r2) + q6 * r4;
  return times_power_of_two(low + high * r8, k);
}

// With G_k = exp(-u^2 / 2) He_k(u) (-λ)^k, He_(k+1) = u He_k - k He_(k-1)
// becomes G_(k+1) = -λ u G_k - k λ^2 G_(k-1): three operations a term.
inline double cell_density(double u0, double step, const double* term_mass, std::size_t count,
                           std::size_t width, double* density) {
  V lane;
  for (std::size_t i = 0; i < kLanes; ++i) lane[i] = static_cast<double>(i);
  double pull[kCellTerms];  // k λ^2
  for (std::size_t k = 1; k < kCellTerms; ++k) pull[k] = static_cast<double>(k) * step * step;
  V mass[2] = {};
  for (std::size_t j = 0; j < width; j += kLanes) {
    const V index = lane + splat(static_cast<double>(j));
    const V u = splat(u0) + index * splat(step);
    const V inside = index < splat(static_cast<double>(count)) ? splat(1.0) : splat(0.0);
    const V push = u * splat(-step);
    V previous = inside * exp_accurate(splat(-0.5) * (u * u));
    V current = push * previous;
    store(density + j, previous);
    store(density + width + j, current);
    mass[0] += previous * splat(term_mass[0]);
    for (std::size_t k = 1; k + 1 < kCellTerms; ++k) {
      const V next = push * current - splat(pull[k]) * previous;
      previous = current;
      current = next;
      store(density + (k + 1) * width + j, next);
      if (k % 2 == 1) mass[(k / 2) % 2] += next * splat(term_mass[k + 1]);
    }
  }
  return lane_sum(mass[0] + mass[1]);
}

inline void cell_rows_sums(const double* moments, std::size_t row_stride, std::size_t term_stride,
                           const double* density, std::size_t width, const double* weight,
                           std::size_t rows, double least, double* first, double* second) {
  const std::size_t square_terms = kCellTerms * term_stride;
  for (std::size_t r = 0; r < rows; ++r) {
    if (weight[r] < least) {
      first[r] = 0.0;
      second[r] = 0.0;
      continue;
    }
    const double* row = moments + r * row_stride;
    // Four sums each, by the term's number modulo 4, so that the additions
    // need not wait on each other in one chain.
    V one[4] = {}, two[4] = {};
    for (std::size_t k = 0; k < kCellTerms; ++k) {
      const double* value = row + k * term_stride;
      const double* d = density + k * width;
      for (std::size_t j = 0; j < width; j += kLanes) {
        const V coefficient = load(d + j);
        one[k % 4] += coefficient * load(value + j);
        two[k % 4] += coefficient * load(value + square_terms + j);
      }
    }
    first[r] = lane_sum((one[0] + one[1]) + (one[2] + one[3]));
    second[r] = lane_sum((two[0] + two[1]) + (two[2] + two[3]));
  }
}

inline void cell_firsts(const double* moments, std::size_t term_stride, const double* density,
                        std::size_t width, double* cells) {
  for (std::size_t j = 0; j < width; j += kLanes) {
    V sum[2] = {};
    for (std::size_t k = 0; k < kCellTerms; ++k) {
      sum[k % 2] += load(density + k * width + j) * load(moments + k * term_stride + j);
    }
    store(cells + j, sum[0] + sum[1]);
  }
}

// One row's sums over the pieces, or two rows' (Rows = 2) with each
// piece's sums read once for both; each row's arithmetic the same either
// way.
inline void knot_sums(const double* moments, const int* segment, std::size_t count,
                      double intervals, int first_knot, int last_knot, double* knots) {
  static_assert(kCellSlots == 3 * kLanes);
  constexpr std::size_t kKnot = 3 * kCellSlots;
  const V scale = splat(intervals), square_scale = splat(intervals * intervals);
  // Each knot zeroed as the pieces first reach it (they run in order), so
  // that the block is written once.
  std::size_t ready = 0;
  const auto reach = [&](std::size_t knot) {
    for (; ready <= knot; ++ready) {
      for (std::size_t v = 0; v < kKnot; v += kLanes) store(knots + ready * kKnot + v, splat(0.0));
    }
  };
  for (std::size_t p = 0; p < count; ++p) {
    const double* m = moments + p * kKnot;
    if (segment[p] < 0) {
      const std::size_t at = static_cast<std::size_t>(last_knot - first_knot);
      reach(at);
      double* knot = knots + at * kKnot;
      for (std::size_t v = 0; v < 3; ++v) {
        const V mass = load(m + v * kLanes);
        store(knot + v * kLanes, load(knot + v * kLanes) + mass);
        store(knot + kCellSlots + v * kLanes, load(knot + kCellSlots + v * kLanes) + mass);
      }
      continue;
    }
    const std::size_t at = static_cast<std::size_t>(segment[p] - first_knot);
    reach(at + 1);
    double* here = knots + at * kKnot;
    double* next = here + kKnot;
    for (std::size_t v = 0; v < 3; ++v) {
      const std::size_t slot = v * kLanes;
      const V mass = load(m + slot);
      const V rising = scale * load(m + kCellSlots + slot);                    // σ
      const V falling = mass - rising;                                         // 1 - σ
      const V rising_square = square_scale * load(m + 2 * kCellSlots + slot);  // σ^2
      const V both = rising - rising_square;                                   // σ (1 - σ)
      const V falling_square = falling - both;                                 // (1 - σ)^2
      store(here + slot, load(here + slot) + falling);
      store(here + kCellSlots + slot, load(here + kCellSlots + slot) + falling_square);
      store(here + 2 * kCellSlots + slot, load(here + 2 * kCellSlots + slot) + both);
      store(next + slot, load(next + slot) + rising);
      store(next + kCellSlots + slot, load(next + kCellSlots + slot) + rising_square);
    }
  }
}

template <std::size_t Rows>
inline void knot_rows(const double* knots, const double* const* u, const double* const* square,
                      const double* const* cross, std::size_t count, double* const* sums) {
  constexpr std::size_t kKnot = 3 * kCellSlots;
  // Every loop but the knots' unrolled, so that the sums stay in registers.
  const double* row_u[Rows];
  const double* row_square[Rows];
  const double* row_cross[Rows];
  V one[Rows][3], two[Rows][3];
#pragma GCC unroll 4
  for (std::size_t r = 0; r < Rows; ++r) {
    row_u[r] = u[r];
    row_square[r] = square[r];
    row_cross[r] = cross[r];
#pragma GCC unroll 3
    for (std::size_t v = 0; v < 3; ++v) {
      one[r][v] = load(sums[r] + v * kLanes);
      two[r][v] = load(sums[r] + kCellSlots + v * kLanes);
    }
  }
  for (std::size_t i = 0; i < count; ++i) {
    const double* knot = knots + i * kKnot;
#pragma GCC unroll 4
    for (std::size_t r = 0; r < Rows; ++r) {
      const V value = splat(row_u[r][i]);
      const V value_square = splat(row_square[r][i]);
      const V value_cross = splat(row_cross[r][i]);
#pragma GCC unroll 3
      for (std::size_t v = 0; v < 3; ++v) {
        one[r][v] += value * load(knot + v * kLanes);
        two[r][v] += value_square * load(knot + kCellSlots + v * kLanes) +
                     value_cross * load(knot + 2 * kCellSlots + v * kLanes);
      }
    }
  }
#pragma GCC unroll 4
  for (std::size_t r = 0; r < Rows; ++r) {
#pragma GCC unroll 3
    for (std::size_t v = 0; v < 3; ++v) {
      store(sums[r] + v * kLanes, one[r][v]);
      store(sums[r] + kCellSlots + v * kLanes, two[r][v]);
    }
  }
}

inline void knot_rows_sums(const double* knots, const double* const* u, const double* const* square,
                           const double* const* cross, std::size_t rows, std::size_t count,
                           double* const* sums) {
  std::size_t r = 0;
  for (; r + 2 <= rows; r += 2) knot_rows<2>(knots, u + r, square + r, cross + r, count, sums + r);
  if (r < rows) knot_rows<1>(knots, u + r, square + r, cross + r, count, sums + r);
}

// near_start_sums() for a rule of `Nodes` nodes, from the pieces'
// middles, half widths, their middles' distances from their segments'
// starts and δ's Taylor coefficients there. Term by term, each node's
// power of t kept in a register, the nodes added in order.
template <std::size_t Nodes>
inline void near_start_sums_of(V mid, V half, V from, const V* coefficient, const double* node,
                               const double* weight, double centre, double h, double* const* out) {
  V t[Nodes], offset[Nodes], square[Nodes], power[Nodes];
#pragma GCC unroll 16
  for (std::size_t i = 0; i < Nodes; ++i) {
    const V d = half * splat(node[i]);
    t[i] = ((mid + d) - splat(centre)) / splat(h);
    const V x = from + d;
    V sum = coefficient[kOffsetDegree];
    for (std::size_t n = kOffsetDegree; n-- > 0;) sum = sum * x + coefficient[n];
    offset[i] = sum;
    square[i] = sum * sum;
    power[i] = half * splat(weight[i]);
  }
  for (std::size_t k = 0; k < kCellTerms; ++k) {
    V first = power[0], second = offset[0] * power[0], third = square[0] * power[0];
    power[0] *= t[0];
#pragma GCC unroll 16
    for (std::size_t i = 1; i < Nodes; ++i) {
      first += power[i];
      second += offset[i] * power[i];
      third += square[i] * power[i];
      power[i] *= t[i];
    }
    for (std::size_t l = 0; l < kLanes; ++l) {
      out[l][k] = first[l];
      out[l][kCellSlots + k] = second[l];
      out[l][2 * kCellSlots + k] = third[l];
    }
  }
  for (std::size_t l = 0; l < kLanes; ++l) {
    for (std::size_t m = 0; m < 3; ++m) {
      for (std::size_t k = kCellTerms; k < kCellSlots; ++k) out[l][m * kCellSlots + k] = 0.0;
    }
  }
}

inline void near_start_sums(const double* middle, const double* width, const double* start,
                            std::size_t nodes, const double* node, const double* weight,
                            double centre, double h, double* const* out) {
  const V b = load(start), mid = load(middle), half = splat(0.5) * load(width);
  // Φ^(n)(b) / n! = (-1)^(n-1) He_(n-1)(b) φ(b) / n!, n = 1 .. kOffsetDegree.
  V coefficient[kOffsetDegree + 1];
  coefficient[0] = splat(0.0);
  const V density = exp_accurate(splat(-0.5) * (b * b)) * splat(0.39894228040143267794);
  V he_before = splat(0.0), he = splat(1.0);  // He_(n-2), He_(n-1)
  double inverse_factorial = 1.0;
  for (std::size_t n = 1; n <= kOffsetDegree; ++n) {
    inverse_factorial /= static_cast<double>(n);
    coefficient[n] = (he * density) * splat(n % 2 == 1 ? inverse_factorial : -inverse_factorial);
    const V next = b * he - splat(static_cast<double>(n - 1)) * he_before;
    he_before = he;
    he = next;
  }
  const V from = mid - b;
  switch (nodes) {
    case 3:
      return near_start_sums_of<3>(mid, half, from, coefficient, node, weight, centre, h, out);
    case 4:
      return near_start_sums_of<4>(mid, half, from, coefficient, node, weight, centre, h, out);
    case 8:
      return near_start_sums_of<8>(mid, half, from, coefficient, node, weight, centre, h, out);
    default:
      return near_start_sums_of<16>(mid, half, from, coefficient, node, weight, centre, h, out);
  }
}

inline NodeKernels kernels() {
  return {group_moments,  narrow_moments, run_moments, row_sums,       rows_sums,      cell_density,
          cell_rows_sums, cell_firsts,    knot_sums,   knot_rows_sums, near_start_sums};
}

}  // namespace
}  // namespace tavrine::integration::kernel
