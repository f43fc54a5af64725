#pragma once
// A slow, plain reference for the exact integration, shared by the tests
// and the fuzz target: every row integrated with 8-point Gauss-Legendre
// rules on sub-intervals at most min(s, 1) / 16 wide over e ± 10 s, split at
// every segment end, Φ from erfc at every node; classes found by cutting
// the axis at every limit. No pruning, no shared tables.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "normal/normal_quantile.hpp"
#include "table/transform_table.hpp"

namespace tavrine::testing {

// The 8-point Gauss-Legendre rule on [-1, 1].
inline constexpr double kNode[8] = {-0.9602898564975363, -0.7966664774136267, -0.5255324099163290,
                                    -0.1834346424956498, 0.1834346424956498,  0.5255324099163290,
                                    0.7966664774136267,  0.9602898564975363};
inline constexpr double kWeight[8] = {0.1012285362903763, 0.2223810344533745, 0.3137066458778873,
                                      0.3626837833783620, 0.3626837833783620, 0.3137066458778873,
                                      0.2223810344533745, 0.1012285362903763};

inline double reference_cdf(double x) { return 0.5 * std::erfc(-x / std::numbers::sqrt2); }
inline double reference_density(double x) {
  return std::exp(-0.5 * x * x) / std::sqrt(2.0 * std::numbers::pi);
}

// The row's value at y: linear interpolation in Φ(y).
inline double row_value(const float* row, int q, double y) {
  if (q == 1) return row[0];
  const double x = reference_cdf(y) * (q - 1);
  const int j = std::clamp(static_cast<int>(std::floor(x)), 0, q - 2);
  return row[j] + (x - j) * (static_cast<double>(row[j + 1]) - row[j]);
}

// E[T - centre] and E[(T - centre)^2] over Y = e + s U, Y in (from, to].
struct Sums {
  double first = 0.0, second = 0.0;
};

inline Sums slow_row(const float* row, int q, double centre, double e, double s, double from,
              double to) {
  Sums sums;
  if (s == 0.0) {
    if (e > from && e <= to) {
      const double t = row_value(row, q, e) - centre;
      sums = {t, t * t};
    }
    return sums;
  }
  const double lo = std::max(from, e - 10.0 * s);
  const double hi = std::min(to, e + 10.0 * s);
  std::vector<double> cuts{lo};
  for (int j = 1; j + 1 < q; ++j) {
    const double b = normal_quantile(static_cast<double>(j) / (q - 1));
    if (b > lo && b < hi) cuts.push_back(b);
  }
  cuts.push_back(hi);
  const double step = std::min(s, 1.0) / 16.0;
  for (std::size_t c = 0; c + 1 < cuts.size(); ++c) {
    if (!(cuts[c] < cuts[c + 1])) continue;
    const int parts = static_cast<int>(std::ceil((cuts[c + 1] - cuts[c]) / step));
    const double width = (cuts[c + 1] - cuts[c]) / parts;
    for (int p = 0; p < parts; ++p) {
      const double middle = cuts[c] + (p + 0.5) * width;
      for (int n = 0; n < 8; ++n) {
        const double y = middle + 0.5 * width * kNode[n];
        const double w = 0.5 * width * kWeight[n] * reference_density((y - e) / s) / s;
        const double t = row_value(row, q, y) - centre;
        sums.first += w * t;
        sums.second += w * t * t;
      }
    }
  }
  return sums;
}

// The class of y by the program's rule: the first limit not below it.
inline std::size_t class_of(double y, const std::vector<float>& limits) {
  for (std::size_t k = 0; k < limits.size(); ++k) {
    if (y <= limits[k]) return k;
  }
  return limits.size();
}

// Each class's probability: the axis cut at every limit, each interval's
// class found at its upper end (the class is constant on (l(i), l(i+1)]).
inline std::vector<double> slow_classes(const std::vector<float>& limits, double e, double s) {
  std::vector<double> cuts(limits.begin(), limits.end());
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  std::vector<double> probability(limits.size() + 1, 0.0);
  double lower = -INFINITY;
  for (std::size_t i = 0; i <= cuts.size(); ++i) {
    const double upper = i < cuts.size() ? cuts[i] : INFINITY;
    const std::size_t c = class_of(i < cuts.size() ? upper : lower + 1.0, limits);
    if (s == 0.0) {
      probability[c] += e > lower && e <= upper ? 1.0 : 0.0;
    } else {
      probability[c] += reference_cdf((upper - e) / s) - reference_cdf((lower - e) / s);
    }
    lower = upper;
  }
  return probability;
}

struct Expected {
  double mean = 0.0, variance = 0.0, range = 0.0;
};

// Variable k's expected results from the slow reference.
inline Expected slow_variable(const TransformTable& table, int k, const std::vector<float>& e,
                       const std::vector<float>& v) {
  const int q = table.quantile_count;
  const std::size_t classes = static_cast<std::size_t>(table.class_count);
  const std::size_t first_row[3] = {0, 1, 1 + classes};
  const std::size_t rows[3] = {1, classes, classes * classes};
  const float* values = table.values.get() + first_row[k] * static_cast<std::size_t>(q);
  const auto [low, high] = std::minmax_element(values, values + rows[k] * static_cast<std::size_t>(q));
  const double centre = *low;
  std::vector<double> weight(rows[k], 1.0);
  if (k >= 1) {
    const auto p1 = slow_classes(table.class_limits[0], e[0], std::sqrt(double{v[0]}));
    if (k == 1) weight = p1;
    if (k == 2) {
      const auto p2 = slow_classes(table.class_limits[1], e[1], std::sqrt(double{v[1]}));
      for (std::size_t c1 = 0; c1 < classes; ++c1) {
        for (std::size_t c2 = 0; c2 < classes; ++c2) weight[c1 * classes + c2] = p1[c1] * p2[c2];
      }
    }
  }
  Sums total;
  for (std::size_t r = 0; r < rows[k]; ++r) {
    if (weight[r] == 0.0) continue;
    const Sums row = slow_row(values + r * static_cast<std::size_t>(q), q, centre, e[k],
                              std::sqrt(double{v[k]}), -INFINITY, INFINITY);
    total.first += weight[r] * row.first;
    total.second += weight[r] * row.second;
  }
  return {centre + total.first, total.second - total.first * total.first, *high - *low};
}

// Where a row crosses the level c: in every segment where the row passes c,
// the point found by halving on the row's own values (not by inverting Φ).
inline std::vector<double> slow_crossings(const float* row, int q, double c) {
  std::vector<double> points;
  for (int j = 0; j + 1 < q; ++j) {
    if ((row[j] < c) == (row[j + 1] < c)) continue;
    double lo = j == 0 ? -40.0 : normal_quantile(static_cast<double>(j) / (q - 1));
    double hi = j + 2 == q ? 40.0 : normal_quantile(static_cast<double>(j + 1) / (q - 1));
    const bool rising = row[j] < c;
    for (int step = 0; step < 200 && hi - lo > 1e-15 * (1.0 + std::fabs(lo)); ++step) {
      const double middle = 0.5 * (lo + hi);
      ((row_value(row, q, middle) < c) == rising ? lo : hi) = middle;
    }
    points.push_back(0.5 * (lo + hi));
  }
  return points;
}

// P(Y in S) and E[T(Y) 1{Y in S}] for Y = e + s U, S the set where
// `inside(y)` holds, which changes only at the points `cuts`: the axis is
// cut there and at every segment end, and each part is in S or not as its
// middle is.
struct SetMoments {
  double probability = 0.0, first = 0.0;
};

template <class Inside>
SetMoments slow_set(const float* row, int q, double e, double s, std::vector<double> cuts,
                    const Inside& inside) {
  SetMoments sums;
  if (s == 0.0) {
    if (inside(e)) sums = {1.0, row_value(row, q, e)};
    return sums;
  }
  const double lo = e - 10.0 * s, hi = e + 10.0 * s;
  for (int j = 1; j + 1 < q; ++j) cuts.push_back(normal_quantile(static_cast<double>(j) / (q - 1)));
  cuts.push_back(lo);
  cuts.push_back(hi);
  std::sort(cuts.begin(), cuts.end());
  const double step = std::min(s, 1.0) / 16.0;
  for (std::size_t c = 0; c + 1 < cuts.size(); ++c) {
    const double a = std::max(cuts[c], lo), b = std::min(cuts[c + 1], hi);
    if (!(a < b) || !inside(0.5 * (a + b))) continue;
    const int parts = static_cast<int>(std::ceil((b - a) / step));
    const double width = (b - a) / parts;
    for (int p = 0; p < parts; ++p) {
      for (int n = 0; n < 8; ++n) {
        const double y = a + (p + 0.5) * width + 0.5 * width * kNode[n];
        const double w = 0.5 * width * kWeight[n] * reference_density((y - e) / s) / s;
        sums.probability += w;
        sums.first += w * row_value(row, q, y);
      }
    }
  }
  return sums;
}

}  // namespace tavrine::testing
