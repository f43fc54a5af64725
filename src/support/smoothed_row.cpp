/*
 * Copies the row into a one-row transform table, which both the interpolation and the exact
 * integration read. The moments are closed sums over the linear segments, each of equal weight in
 * p, while smoothing goes to the integration object with the caller's scratch space.
 */
#include "support/smoothed_row.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

namespace tavrine::support {

namespace {

TransformTable one_row_table(std::span<const float> row) {
  TransformTable table;
  table.table_variable_count = 1;
  table.class_count = 1;
  table.quantile_count = static_cast<std::int32_t>(row.size());
  table.row_count = 1;
  table.value_count = table.quantile_count;
  // At least one element is requested: calloc may return null for zero bytes, which the check
  // below would take for exhausted memory.
  table.values.reset(
      static_cast<float*>(std::calloc(std::max<std::size_t>(row.size(), 1), sizeof(float))));
  if (!table.values) throw std::bad_alloc();
  std::copy(row.begin(), row.end(), table.values.get());
  return table;
}

}  // namespace

// The integration is built from table_, so table_ must stay declared ahead of integration_ in the
// class.
SmoothedRow::SmoothedRow(std::span<const float> row)
    : table_(one_row_table(row)),
      integration_(std::make_unique<integration::ExactIntegration>(1, table_)) {}

std::span<const float> SmoothedRow::values() const {
  return {table_.values.get(), static_cast<std::size_t>(table_.quantile_count)};
}

double SmoothedRow::at(double p, double q) const {
  const auto row = values();
  const std::size_t n = row.size();
  if (n == 1) return row[0];
  const double steps = static_cast<double>(n - 1);
  // Counted from the nearer end, so that a probability near 1 given by its
  // complement keeps its precision.
  if (p <= 0.5) {
    const double x = std::max(p, 0.0) * steps;
    const std::size_t j = std::min(static_cast<std::size_t>(x), n - 2);
    const double t = x - static_cast<double>(j);
    return row[j] + (static_cast<double>(row[j + 1]) - row[j]) * t;
  }
  // With n = 5 and q = 0.1, x = 0.4, k = 0 and j = 4: the result lies 0.4 of the way from the last
  // value down to the one before it.
  const double x = std::max(q, 0.0) * steps;  // steps below the last value
  const std::size_t k = std::min(static_cast<std::size_t>(x), n - 2);
  const double t = x - static_cast<double>(k);
  const std::size_t j = n - 1 - k;
  return row[j] + (static_cast<double>(row[j - 1]) - row[j]) * t;
}

double SmoothedRow::mean() const {
  const auto row = values();
  if (row.size() == 1) return row[0];
  double sum = 0.0;
  for (std::size_t j = 0; j + 1 < row.size(); ++j) sum += 0.5 * (double{row[j]} + row[j + 1]);
  return sum / static_cast<double>(row.size() - 1);
}

double SmoothedRow::second_moment() const {
  const auto row = values();
  if (row.size() == 1) return double{row[0]} * row[0];
  double sum = 0.0;
  for (std::size_t j = 0; j + 1 < row.size(); ++j) {
    const double a = row[j];
    const double b = row[j + 1];
    // The mean square of a line running from a to b; a = 0, b = 3 gives 3.
    sum += (a * a + a * b + b * b) / 3.0;
  }
  return sum / static_cast<double>(row.size() - 1);
}

double SmoothedRow::variance() const {
  // About the mean, so that a row far from 0 keeps its digits.
  const double m = mean();
  const auto row = values();
  if (row.size() == 1) return 0.0;
  double sum = 0.0;
  for (std::size_t j = 0; j + 1 < row.size(); ++j) {
    const double a = row[j] - m;
    const double b = row[j + 1] - m;
    // For the row {0, 3} the mean is 1.5, so a = -1.5 and b = 1.5 give 0.75.
    sum += (a * a + a * b + b * b) / 3.0;
  }
  return sum / static_cast<double>(row.size() - 1);
}

double SmoothedRow::smoothed(double e, double s,
                             integration::ExactIntegration::Workspace& work) const {
  const integration::RowMoments moments = integration_->row_one_moments(e, s, work);
  // The first moment is taken relative to the row's centre, which is added back here.
  return integration_->rows(0).centre() + moments.first;
}

}  // namespace tavrine::support
