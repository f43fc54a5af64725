/*
 * Turns the Gaussian estimate and variance of up to three variables at one location into the mean
 * and variance of their back-transformed values, by summing over a grid of normal deviates.
 * LOCTRANS has accept_location check the location and fill the standard deviations, then runs the
 * weighted grid itself or hands over to equal_weight_moments. On both paths a variable's table row
 * is chosen by the classes of the Gaussian values of the variables before it. A rejected location
 * returns early with its results untouched.
 */
#include "location/loctrans.hpp"

#include <cmath>
#include <vector>

#include "location/equal_weights.hpp"
#include "normal/gauinv.hpp"
#include "table/tabkelmor.hpp"
#include "text/run_failure.hpp"

namespace tavrine {
namespace internal {

bool location_in_range(std::int32_t variable_count, const Location& location) {
  for (std::int32_t k = 0; k < variable_count; ++k) {
    const float e = location.estimate[k];
    const float v = location.variance[k];
    // Written so that a NaN (which the library can be given, the program's
    // reading never) fails the test instead of passing it.
    if (!(e >= -9.0f && e <= 9.0f && v >= 0.0f && v <= 2.0f)) return false;
  }
  return true;
}

// The range check comes first, so the square root never meets a negative variance or a NaN, and
// `deviation` is left unwritten on rejection.
bool accept_location(std::int32_t variable_count, const Location& location, float* deviation) {
  if (!location_in_range(variable_count, location)) return false;
  for (std::int32_t k = 0; k < variable_count; ++k) {
    deviation[k] = static_cast<float>(std::sqrt(static_cast<double>(location.variance[k])));
  }
  return true;
}

// The first match wins, so the limits must ascend. With limits -0.5 and 0.5 and three classes, z =
// 0.5 gives class 2 and z = 0.6 gives class 3.
std::int32_t class_of(float z, const std::vector<float>& limits, std::int32_t class_count) {
  for (std::size_t k = 0; k < limits.size(); ++k) {
    if (z <= limits[k]) return static_cast<std::int32_t>(k) + 1;
  }
  return class_count;
}

double density_factor(float y) {
  const double yd = y;
  return std::exp(-yd * yd / 2.0);
}

float point_weight(float y1, float y2, float y3) {
  constexpr float kWeightFloor = 1.0e-5f;
  // The factors are multiplied in the order y2, y1, y3 and rounded to 32 bits after each step;
  // another order can change the last bit of the weight.
  float w = static_cast<float>(density_factor(y2));
  w = static_cast<float>(static_cast<double>(w) * density_factor(y1));
  w = static_cast<float>(static_cast<double>(w) * density_factor(y3));
  // Three deviates of 3 give exp(-13.5), about 1.4e-6, which is raised to 1e-5.
  return w < kWeightFloor ? kWeightFloor : w;
}

float deviate_at(std::int32_t index, std::int32_t count) {
  // The middle of slice `index` of `count` equal slices of probability: 4 points get 0.125, 0.375,
  // 0.625 and 0.875, so p stays between 0 and 1.
  const double p = (index - 0.5) / count;
  float deviate = 0.0f;
  std::int32_t error_flag = 0;
  GAUINV(p, deviate, error_flag);
  return deviate;
}
}  // namespace internal

namespace {

// The back-transform with equal weights: beyond [-7, 7] the row's end
// value, so that no missing-value code enters a mean.
float value_in_row(std::int32_t row, const TransformTable& table, float z) {
  const int end = internal::beyond_end(z);
  if (end >= 0 && table.quantile_count >= 2) {
    return internal::row_end_value(table.values.get(), row, table.quantile_count, end);
  }
  return TABKELMOR(row, table.quantile_count, z, table.values.get());
}

// The sums of variable k (from 0) over the grid of its own dimensions,
// nested innermost first as equal_weights.hpp describes; value(i1, i2, i3)
// (from 0) is its back-transformed value at a point.
template <class Sums, class Value>
Sums sum_over_own_dimensions(int k, const DiscretisationCounts& counts, const Sums& empty,
                             const Value& value) {
  // Variable k depends on the first k + 1 dimensions only, so deeper loops are skipped: with 10
  // points each way, k = 0 adds 10 values, k = 1 adds 100 and k = 2 adds 1000.
  Sums all = empty;
  for (std::int32_t i1 = 0; i1 < counts.n1; ++i1) {
    if (k == 0) {
      all.add(value(i1, 0, 0));
      continue;
    }
    Sums along_i2 = empty;
    for (std::int32_t i2 = 0; i2 < counts.n2; ++i2) {
      if (k == 1) {
        along_i2.add(value(i1, i2, 0));
        continue;
      }
      Sums along_i3 = empty;
      for (std::int32_t i3 = 0; i3 < counts.n3; ++i3) along_i3.add(value(i1, i2, i3));
      along_i2.add(along_i3);
    }
    all.add(along_i2);
  }
  return all;
}

// Every variable's mean and population variance over equally weighted
// points, for an accepted location with standard deviations s.
void equal_weight_moments(std::int32_t variable_count, const DiscretisationCounts& counts,
                          const TransformTable& table, Location& location, const float* s) {
  using namespace internal;
  const std::int32_t n[3] = {counts.n1, counts.n2, counts.n3};
  const int used = variable_count < 3 ? variable_count : 3;
  // Variable k's Gaussian values along its own dimension.
  std::vector<float> z[3];
  for (int k = 0; k < used; ++k) {
    // deviate_at counts points from 1, while z[k] is read from 0 by the lambda below.
    for (std::int32_t i = 1; i <= n[k]; ++i) {
      z[k].push_back(gaussian_value(deviate_at(i, n[k]), s[k], location.estimate[k]));
    }
  }
  // A dimension without points suppresses the fault, as in LOCTRANS's own loop, which throws only
  // from inside a grid point.
  if (variable_count >= 4 && counts.n1 > 0 && counts.n2 > 0 && counts.n3 > 0) {
    throw text::FaultMessage{" more than three not implemented "};
  }

  const std::int32_t cc = table.class_count;
  auto value = [&](int k, std::int32_t i1, std::int32_t i2, std::int32_t i3) -> float {
    if (k == 0) {
      return table.first_variable_passthrough ? z[0][i1] : value_in_row(1, table, z[0][i1]);
    }
    const std::int32_t c1 = class_of(z[0][i1], table.class_limits[0], cc);
    if (k == 1) return value_in_row(1 + c1, table, z[1][i2]);
    const std::int32_t c2 = class_of(z[1][i2], table.class_limits[1], cc);
    // Row 1 serves the first variable, the next cc rows the second by c1, and the cc * cc rows
    // after them the third by c1 and c2. With cc = 3, c1 = 2 and c2 = 1 this is row 1 + 3 + 3 + 1
    // = 8.
    return value_in_row(1 + cc + (c1 - 1) * cc + c2, table, z[2][i3]);
  };

  for (int k = 0; k < used; ++k) {
    auto x = [&](std::int32_t i1, std::int32_t i2, std::int32_t i3) {
      return value(k, i1, i2, i3);
    };
    const double count = own_point_count(k, n);
    const float mean = equal_weight_mean(sum_over_own_dimensions(k, counts, ValueSum{}, x), count);
    // A second pass over the same points, because the deviations are taken from the finished,
    // 32-bit mean.
    const DeviationSums spread = sum_over_own_dimensions(k, counts, DeviationSums{mean}, x);
    location.mean[k] = mean;
    location.result_variance[k] = equal_weight_variance(spread, count);
  }
}

}  // namespace

void LOCTRANS(std::int32_t variable_count, const DiscretisationCounts& counts,
              const TransformTable& table, Location& location, PointWeights weights) {
  using namespace internal;
  if (variable_count < 1) return;
  float s[kMaxVariables] = {};
  if (!accept_location(variable_count, location, s)) return;
  if (weights == PointWeights::equal) {
    equal_weight_moments(variable_count, counts, table, location, s);
    return;
  }

  const std::int32_t n = table.quantile_count;
  const std::int32_t cc = table.class_count;
  const float* values = table.values.get();
  float weight_sum = 0.0f;
  float sum[3] = {};
  float sum_of_squares[3] = {};
  const int used = variable_count < 3 ? variable_count : 3;

  // The sums are rounded to 32 bits at every point, so the order in which the points are visited
  // is part of the result.
  for (std::int32_t i1 = 1; i1 <= counts.n1; ++i1) {
    for (std::int32_t i2 = 1; i2 <= counts.n2; ++i2) {
      for (std::int32_t i3 = 1; i3 <= counts.n3; ++i3) {
        const float y1 = deviate_at(i1, counts.n1);
        const float y2 = deviate_at(i2, counts.n2);
        const float y3 = deviate_at(i3, counts.n3);
        const float w = point_weight(y1, y2, y3);

        float z[3] = {};
        float x[3] = {};
        z[0] = gaussian_value(y1, s[0], location.estimate[0]);
        if (variable_count >= 2) z[1] = gaussian_value(y2, s[1], location.estimate[1]);
        if (variable_count >= 3) z[2] = gaussian_value(y3, s[2], location.estimate[2]);

        x[0] = table.first_variable_passthrough ? z[0] : TABKELMOR(1, n, z[0], values);
        std::int32_t c1 = 0;
        if (variable_count >= 2) {
          c1 = class_of(z[0], table.class_limits[0], cc);
          x[1] = TABKELMOR(1 + c1, n, z[1], values);
        }
        if (variable_count >= 3) {
          const std::int32_t c2 = class_of(z[1], table.class_limits[1], cc);
          x[2] = TABKELMOR(1 + cc + (c1 - 1) * cc + c2, n, z[2], values);
        }
        if (variable_count >= 4) throw text::FaultMessage{" more than three not implemented "};

        weight_sum = add_rounded(weight_sum, w);
        for (int k = 0; k < used; ++k) {
          const double xk = x[k];
          sum[k] = add_rounded(sum[k], static_cast<double>(w) * xk);
          sum_of_squares[k] = add_rounded(sum_of_squares[k], xk * xk * w);
        }
      }
    }
  }

  for (int k = 0; k < used; ++k) {
    const float m = static_cast<float>(static_cast<double>(sum[k]) / weight_sum);
    location.mean[k] = m;
    // Mean square less squared mean, using the rounded m that was stored. Values 1 and 3 of equal
    // weight give 5 - 4 = 1.
    location.result_variance[k] = static_cast<float>(
        static_cast<double>(sum_of_squares[k]) / weight_sum - static_cast<double>(m) * m);
  }
}

}  // namespace tavrine
