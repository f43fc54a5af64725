#pragma once
// Sets of Gaussian values as sorted lists of disjoint intervals [lo, hi]
// (ends may be infinite): where a row reaches a cut-off, where a class
// lies, and their intersections; and their probability under Y = e + s U.
// An interval's ends have probability 0 unless s = 0, when the point e
// counts in (lo, hi] (as a class counts a value equal to its limit).
#include <limits>
#include <span>
#include <vector>

#include "integration/probability_pieces.hpp"

namespace tavrine::integration {

struct Interval {
  double lo = 0.0;
  double hi = 0.0;
};
using IntervalSet = std::vector<Interval>;

// Where a row of `quantile_count` values (linear in Φ(y) between values at
// probabilities j / (Q - 1)) is at or above c, or (below_set) at or below
// c. `pieces` is null for a row of one value.
IntervalSet above_set(const float* row, int quantile_count, const ProbabilityPieces* pieces,
                      double c);
IntervalSet below_set(const float* row, int quantile_count, const ProbabilityPieces* pieces,
                      double c);
// The same, with the derivative in c of P(Y in the set) for Y = e + s U
// in `density` (0 where s = 0).
IntervalSet below_set(const float* row, int quantile_count, const ProbabilityPieces* pieces,
                      double c, double e, double s, double& density);

// Class k (from 0) of a list of limits, as the program finds classes: the
// interval (highest of the limits before k, limit k], empty when limit k is
// not above all of them; the last class lies above every limit.
Interval class_interval(std::span<const float> limits, std::size_t k);

// P(Y in the interval), from Φ at its ends within 4e-16 absolute and
// 1.4e-9 relative (the fast Φ of normal_taylor.hpp, the C library's erfc
// more than 5 standard deviations out).
double interval_probability(const Interval& interval, double e, double s);
// P(Y in the set and in `within`), each interval clipped on the way.
double set_probability(const IntervalSet& set, double e, double s,
                       const Interval& within = {-std::numeric_limits<double>::infinity(),
                                                 std::numeric_limits<double>::infinity()});

}  // namespace tavrine::integration
