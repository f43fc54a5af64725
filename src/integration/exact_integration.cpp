#include "integration/exact_integration.hpp"

#include <algorithm>
#include <cmath>

#include "integration/class_probabilities.hpp"

namespace tavrine::integration {

namespace {

// A class whose probability is below this adds less than 1e-17 of the
// range to a mean: its row is not integrated.
constexpr double kNegligible = 1e-17;

// The values of rows [first, first + count) (from 0).
std::span<const float> rows_of(const TransformTable& table, std::size_t first, std::size_t count) {
  const std::size_t q = static_cast<std::size_t>(table.quantile_count);
  return {table.values.get() + first * q, count * q};
}

void write(double centre, const RowMoments& moments, float& mean, float& variance) {
  mean = static_cast<float>(centre + moments.first);
  variance = static_cast<float>(std::max(0.0, moments.second - moments.first * moments.first));
}

}  // namespace

ExactIntegration::ExactIntegration(std::int32_t variable_count, const TransformTable& table)
    : variable_count_(variable_count), table_(table) {
  if (table.quantile_count >= 2) {
    pieces_.emplace(table.quantile_count);
    node_sets_.emplace(*pieces_);
  }
  const std::size_t classes = static_cast<std::size_t>(table.class_count);
  const std::size_t first_rows[3] = {0, 1, 1 + classes};
  const std::size_t row_counts[3] = {1, classes, classes * classes};
  for (std::int32_t k = 0; k < std::min(variable_count, 3); ++k) {
    const auto values = rows_of(table, first_rows[k], row_counts[k]);
    rows_.emplace_back(values, table.quantile_count, centre_of(values));
  }
}

RowMoments ExactIntegration::variable_one(const LocationValues& location,
                                          Workspace& work) const {
  const double e = location.estimate[0];
  if (table_.first_variable_passthrough) {
    // Y(1) itself: mean e, variance v, relative to the row's centre.
    const double first = e - rows_[0].centre();
    return {first, first * first + static_cast<double>(location.variance[0])};
  }
  return rows_[0].integral(0, work.moments[0]);
}

RowMoments ExactIntegration::mixture(std::size_t first_row, std::span<const double> weights,
                                     std::size_t variable, const SegmentMoments& moments) const {
  RowMoments sum;
  for (std::size_t c = 0; c < weights.size(); ++c) {
    if (weights[c] < kNegligible) continue;
    const RowMoments row = rows_[variable].integral(first_row + c, moments);
    sum.first += weights[c] * row.first;
    sum.second += weights[c] * row.second;
  }
  return sum;
}

void ExactIntegration::transform(const LocationValues& location, Workspace& work) const {
  double e[3] = {};
  double s[3] = {};
  for (std::int32_t k = 0; k < variable_count_; ++k) {
    e[k] = location.estimate[static_cast<std::size_t>(k)];
    s[k] = std::sqrt(static_cast<double>(location.variance[static_cast<std::size_t>(k)]));
    if (pieces_ && !(k == 0 && table_.first_variable_passthrough)) {
      segment_moments(*pieces_, *node_sets_, e[k], s[k], work.moments[k]);
    }
  }
  write(rows_[0].centre(), variable_one(location, work), location.mean[0],
        location.result_variance[0]);
  if (variable_count_ < 2) return;

  class_probabilities(table_.class_limits[0], e[0], s[0], work.classes[0]);
  write(rows_[1].centre(), mixture(0, work.classes[0], 1, work.moments[1]), location.mean[1],
        location.result_variance[1]);
  if (variable_count_ < 3) return;

  class_probabilities(table_.class_limits[1], e[1], s[1], work.classes[1]);
  const std::size_t classes = work.classes[1].size();
  std::vector<double>& pair = work.classes[1];
  RowMoments sum;
  for (std::size_t c1 = 0; c1 < work.classes[0].size(); ++c1) {
    const double p1 = work.classes[0][c1];
    if (p1 < kNegligible) continue;
    const RowMoments part = mixture(c1 * classes, pair, 2, work.moments[2]);
    sum.first += p1 * part.first;
    sum.second += p1 * part.second;
  }
  write(rows_[2].centre(), sum, location.mean[2], location.result_variance[2]);
}

}  // namespace tavrine::integration
