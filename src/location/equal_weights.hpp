#pragma once
// The moments of a location with equal point weights, shared by LOCTRANS and
// the fast engine so that both do the same operations in the same order.
//
// Every discretisation point carries the same probability, so each
// variable's mean and variance are the plain mean and population variance
// of its back-transformed values. Variable k's value at a point depends on
// the point's first k indices only (its own deviate, and the classes of the
// variables before it), so along the later dimensions every value repeats
// n(k+1) ... n3 times; repeating every value equally often changes neither
// the mean nor the population variance, so variable k's moments are taken
// over the grid of its own k dimensions: n1 values for variable 1, n1 n2
// for variable 2, n1 n2 n3 for variable 3.
//
// The sums are nested: variable 3's values are added along i3 into one sum
// per (i1, i2), those along i2 into one sum per i1, and those along i1 into
// the total (variable 2's likewise from i2 up). Each inner sum starts at
// zero, and every addition is made in double in index order. The nesting
// lets a faster path form each inner sum once per class of z(1) (and z(2))
// instead of once per point, with the same bits.
//
// Two passes, in double: the mean m of the values, rounded to 32 bits (m32);
// then, with d = x - m32, the sums D of d and Q of d d, and
//   var = (Q - D D / N) / N,
// never below zero. This is stable: the squares are taken of deviations
// from a centre within a 32-bit rounding of the mean, so no large squares
// cancel as they would in Q / N - m m (which loses every digit when the
// spread is small against the mean); D D / N removes what the rounding of
// the centre adds to Q, and is itself tiny. Values that are all equal give
// m32 equal to them, d = 0 and a variance of exactly zero.
#include <cstdint>

namespace tavrine::internal {

// The first pass: the sum of the values.
struct ValueSum {
  double sum = 0.0;
  void add(float x) { sum += static_cast<double>(x); }
  void add(const ValueSum& inner) { sum += inner.sum; }
};

// The second pass: the sums of the deviations from `centre` and of their
// squares. An inner sum starts as a copy of an empty one with the centre.
struct DeviationSums {
  double centre = 0.0;
  double deviations = 0.0;
  double squares = 0.0;
  void add(float x) {
    const double d = static_cast<double>(x) - centre;
    deviations += d;
    squares += d * d;
  }
  void add(const DeviationSums& inner) {
    deviations += inner.deviations;
    squares += inner.squares;
  }
};

// How many values variable k (from 0) has on the grid of its own
// dimensions; 0 when a count is 0 or less (no point is visited).
inline double own_point_count(int k, const std::int32_t* counts) {
  double count = 1.0;
  for (int d = 0; d <= k; ++d) count *= counts[d] > 0 ? counts[d] : 0;
  return count;
}

// The mean of `count` values from their sum, rounded to 32 bits.
inline float equal_weight_mean(const ValueSum& values, double count) {
  return static_cast<float>(values.sum / count);
}

// The population variance of `count` values from the deviations from their
// 32-bit mean, rounded to 32 bits; zero where rounding would leave it below
// (or at minus) zero, a not-a-number value where the sums are not numbers.
inline float equal_weight_variance(const DeviationSums& spread, double count) {
  double variance = (spread.squares - spread.deviations * spread.deviations / count) / count;
  if (variance <= 0.0) variance = 0.0;
  return static_cast<float>(variance);
}

// A row's end values stand for Gaussian values beyond [-7, 7], which the
// table does not back-transform; 0 below, 1 above, -1 within.
inline int beyond_end(float z) {
  if (z < -7.0f) return 0;
  if (z > 7.0f) return 1;
  return -1;
}

// The first (end 0) or last (end 1) value of row `row` (from 1).
inline float row_end_value(const float* values, std::int32_t row, std::int32_t quantile_count,
                           int end) {
  const std::int64_t start = (std::int64_t{row} - 1) * quantile_count;
  return values[start + (end == 0 ? 0 : quantile_count - 1)];
}

}  // namespace tavrine::internal
