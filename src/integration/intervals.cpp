#include "integration/intervals.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "integration/normal_distribution.hpp"
#include "integration/normal_taylor.hpp"
#include "normal/normal_quantile.hpp"

namespace tavrine::integration {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
// Where Φ falls below 2.9e-7.
constexpr double kFastReach = 5.0;

void append(IntervalSet& set, double lo, double hi) {
  if (!set.empty() && set.back().hi >= lo) {
    set.back().hi = std::max(set.back().hi, hi);
  } else {
    set.push_back({lo, hi});
  }
}

// Where the row is at or above c (sign 1) or at or below it (sign -1).
IntervalSet reached_set(const float* row, int quantile_count, const ProbabilityPieces* pieces,
                        double c, double sign) {
  IntervalSet set;
  if (quantile_count < 2 || !pieces) {
    if (sign * row[0] >= sign * c) set.push_back({-kInfinity, kInfinity});
    return set;
  }
  const int segments = quantile_count - 1;
  for (int j = 0; j < segments; ++j) {
    const double v0 = row[j];
    const double v1 = row[j + 1];
    const double lo = pieces->segment_start(j);
    const double hi = pieces->segment_start(j + 1);
    const bool first_in = sign * v0 >= sign * c;
    const bool second_in = sign * v1 >= sign * c;
    if (first_in && second_in) {
      append(set, lo, hi);
    } else if (first_in || second_in) {
      // The row crosses c inside the segment, where Φ(y) = (j + f) / (Q - 1).
      const double f = (c - v0) / (v1 - v0);
      const double cross = std::clamp(normal_quantile((j + f) / segments), lo, hi);
      if (second_in) {
        append(set, cross, hi);
      } else {
        append(set, lo, cross);
      }
    }
  }
  return set;
}

}  // namespace

IntervalSet above_set(const float* row, int quantile_count, const ProbabilityPieces* pieces,
                      double c) {
  return reached_set(row, quantile_count, pieces, c, 1.0);
}

IntervalSet below_set(const float* row, int quantile_count, const ProbabilityPieces* pieces,
                      double c) {
  return reached_set(row, quantile_count, pieces, c, -1.0);
}

Interval class_interval(std::span<const float> limits, std::size_t k) {
  double floor = -kInfinity;
  for (std::size_t i = 0; i < k && i < limits.size(); ++i) {
    if (limits[i] > floor) floor = limits[i];
  }
  if (k >= limits.size()) return {floor, kInfinity};
  const double limit = limits[k];
  if (!(limit > floor)) return {0.0, 0.0};  // empty
  return {floor, limit};
}

namespace {

// Φ(x): the fast Φ (within 4e-16 absolute) where that is within 1.4e-9
// relative, erfc further out in the lower tail, where it keeps its digits.
double lower_probability(double x) {
  return x > -kFastReach ? normal_taylor(x).cdf : normal_cdf(x);
}

}  // namespace

double interval_probability(const Interval& interval, double e, double s) {
  if (!(interval.lo < interval.hi)) return 0.0;
  if (s == 0.0) return e > interval.lo && e <= interval.hi ? 1.0 : 0.0;
  const double a = (interval.lo - e) / s;
  const double b = (interval.hi - e) / s;
  // In the upper tail from the upper probabilities, which keep their digits.
  if (a > 0.0) return lower_probability(-a) - lower_probability(-b);
  return lower_probability(b) - lower_probability(a);
}

double set_probability(const IntervalSet& set, double e, double s, const Interval& within) {
  double sum = 0.0;
  for (const Interval& interval : set) {
    sum += interval_probability(
        {std::max(interval.lo, within.lo), std::min(interval.hi, within.hi)}, e, s);
  }
  return sum;
}

}  // namespace tavrine::integration
