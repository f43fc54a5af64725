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

// Where the row is at or above c (sign 1) or at or below it (sign -1);
// `crossing` sees each place y where the row crosses c inside a segment,
// with the segment's end values and the count of segments.
template <class Crossing>
IntervalSet reached_set(const float* row, int quantile_count, const ProbabilityPieces* pieces,
                        double c, double sign, Crossing crossing) {
  IntervalSet set;
  if (quantile_count < 2 || !pieces) {
    if (sign * row[0] >= sign * c) set.push_back({-kInfinity, kInfinity});
    return set;
  }
  // The last interval stays here while the next ones touch it and join it,
  // and goes into the set once one does not.
  bool open = false;
  Interval last;
  const auto append = [&](double lo, double hi) {
    if (open && last.hi >= lo) {
      last.hi = std::max(last.hi, hi);
      return;
    }
    if (open) set.push_back(last);
    last = {lo, hi};
    open = true;
  };
  const int segments = quantile_count - 1;
  const auto in = [&](int j) { return sign * row[j] >= sign * c; };
  // Run by run of values on one side of c: the segments inside a run of
  // values in the set join it whole, the segment after a run crosses c.
  for (int j = 0; j < segments;) {
    const bool inside = in(j);
    int next = j + 1;
    while (next < quantile_count && in(next) == inside) ++next;
    if (inside && next - 1 > j) {
      append(pieces->segment_start(j), pieces->segment_start(next - 1));
    }
    if (next == quantile_count) break;
    // Segment k crosses c, where Φ(y) = (k + f) / (Q - 1).
    const int k = next - 1;
    const double v0 = row[k];
    const double v1 = row[k + 1];
    const double lo = pieces->segment_start(k);
    const double hi = pieces->segment_start(k + 1);
    const double f = (c - v0) / (v1 - v0);
    const double cross = std::clamp(normal_quantile((k + f) / segments), lo, hi);
    crossing(cross, v0, v1, segments);
    if (inside) {
      append(lo, cross);
    } else {
      append(cross, hi);
    }
    j = next;
  }
  if (open) set.push_back(last);
  return set;
}

}  // namespace

IntervalSet above_set(const float* row, int quantile_count, const ProbabilityPieces* pieces,
                      double c) {
  return reached_set(row, quantile_count, pieces, c, 1.0, [](double, double, double, int) {});
}

IntervalSet below_set(const float* row, int quantile_count, const ProbabilityPieces* pieces,
                      double c) {
  return reached_set(row, quantile_count, pieces, c, -1.0, [](double, double, double, int) {});
}

IntervalSet below_set(const float* row, int quantile_count, const ProbabilityPieces* pieces,
                      double c, double e, double s, double& density) {
  density = 0.0;
  // At a crossing y inside segment j, Φ(y) = (j + f) / (Q - 1) with f
  // linear in c: dy/dc = 1 / (φ(y) (Q - 1) (v1 - v0)); the set grows there
  // as c grows, by Y's density at y times |dy/dc|.
  const auto rate = [&](double y, double v0, double v1, int segments) {
    const double at_y = normal_density(y);
    if (!(at_y > 0.0) || !(s > 0.0)) return;  // y infinite, or Y a point
    density += normal_density((y - e) / s) / s / (at_y * segments * std::fabs(v1 - v0));
  };
  return reached_set(row, quantile_count, pieces, c, -1.0, rate);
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
