/*
 * Turns a location's estimates and variances into means and variances by summing row integrals
 * weighted with class probabilities. The constructor splits the table into rows per variable and
 * sets up the cell rule where it is taken. For each location prepare() fills the workspace with
 * windows or segment moments and with class probabilities, and results() reads them, so the two
 * must run in that order on the same workspace. The object isn't changed after construction; what
 * varies by location lives in the workspace.
 */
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
  // Rows lie one after another, q values each: with q = 5, rows 1 to 3 are values 5 to 19.
  const std::size_t q = static_cast<std::size_t>(table.quantile_count);
  return {table.values.get() + first * q, count * q};
}

// The moments are about the row's centre, so only the mean gets it back: centre 10, first 2 and
// second 5 give mean 12 and variance 5 - 4 = 1. Rounding can take the difference just below zero,
// hence the max.
void write(double centre, const RowMoments& moments, float& mean, float& variance) {
  mean = static_cast<float>(centre + moments.first);
  variance = static_cast<float>(std::max(0.0, moments.second - moments.first * moments.first));
}

}  // namespace

ExactIntegration::ExactIntegration(std::int32_t variable_count, const TransformTable& table,
                                   int threads)
    : variable_count_(variable_count), table_(table) {
  if (table.quantile_count >= 2) {
    pieces_.emplace(table.quantile_count);
    node_sets_.emplace(*pieces_);
  }
  const std::size_t classes = static_cast<std::size_t>(table.class_count);
  // Row 0 serves variable 1, then come one row per class and one per pair of classes. With 3
  // classes, variable 2 has rows 1 to 3 and variable 3 rows 4 to 12.
  const std::size_t first_rows[3] = {0, 1, 1 + classes};
  const std::size_t row_counts[3] = {1, classes, classes * classes};
  // Reserved: a variable's rows may hold a copy of a long row, not to be
  // moved about.
  rows_.reserve(3);
  for (std::int32_t k = 0; k < std::min(variable_count, 3); ++k) {
    const auto values = rows_of(table, first_rows[k], row_counts[k]);
    rows_.emplace_back(values, table.quantile_count, centre_of(values));
  }
  if (!pieces_) return;
  // Made only once all the rows are in place, because CellMoments keeps references to its rows and
  // to the pieces.
  for (std::size_t k = 0; k < rows_.size(); ++k) {
    if (k == 0 && table.first_variable_passthrough) continue;
    cells_[k] = CellMoments::make(*pieces_, rows_[k], threads);
  }
}

RowMoments ExactIntegration::variable_one(const Workspace& work) const {
  if (table_.first_variable_passthrough) {
    // Y(1) itself: mean e, variance v, relative to the row's centre.
    const double first = work.e[0] - rows_[0].centre();
    return {first, first * first + static_cast<double>(work.v[0])};
  }
  if (work.by_cells[0]) {
    RowMoments row;
    const double one = 1.0;
    cells_[0]->integrals(0, std::span(&one, 1), 0.0, work.windows[0], &row.first, &row.second);
    return row;
  }
  return rows_[0].integral(0, work.moments[0]);
}

// Sums raw moments, not variances: all rows of a variable share one centre, so their first and
// second moments add up by weight, and the spread between rows is counted when write() forms the
// variance. `row_first` must already be sized for all the variable's rows, as this writes from
// first_row on.
RowMoments ExactIntegration::mixture(std::size_t first_row, std::span<const double> weights,
                                     std::size_t variable, const Workspace& work,
                                     std::vector<double>& row_first,
                                     std::vector<double>& row_second) const {
  // Resizing keeps what an earlier call left here, so the loop below skips the rows under the same
  // threshold that the integrals were given.
  row_second.resize(weights.size());
  if (work.by_cells[variable]) {
    cells_[variable]->integrals(first_row, weights, kNegligible, work.windows[variable],
                                row_first.data() + first_row, row_second.data());
  } else {
    rows_[variable].integrals(first_row, weights, kNegligible, work.moments[variable],
                              row_first.data() + first_row, row_second.data());
  }
  RowMoments sum;
  for (std::size_t c = 0; c < weights.size(); ++c) {
    if (weights[c] < kNegligible) continue;
    sum.first += weights[c] * row_first[first_row + c];
    sum.second += weights[c] * row_second[c];
  }
  return sum;
}

void ExactIntegration::prepare(std::span<const float> estimate, std::span<const float> variance,
                               Workspace& work) const {
  for (std::int32_t k = 0; k < variable_count_; ++k) {
    const std::size_t at = static_cast<std::size_t>(k);
    work.e[k] = estimate[at];
    work.v[k] = variance[at];
    work.s[k] = std::sqrt(static_cast<double>(variance[at]));
    // The choice is stored since later steps must read the same source. Where the window is
    // refused for a small s, the segment moments are computed instead.
    work.by_cells[k] = cells_[k] && cells_[k]->window(work.e[k], work.s[k], work.windows[k]);
    if (pieces_ && !work.by_cells[k] &&
        !(k == 0 && table_.first_variable_passthrough)) {
      segment_moments(*pieces_, *node_sets_, work.e[k], work.s[k], work.moments[k]);
    }
  }
  // Only a variable followed by another needs its classes: none for one variable, Y(1)'s for two,
  // Y(1)'s and Y(2)'s for three.
  for (std::int32_t list = 0; list + 1 < std::min(variable_count_, 3); ++list) {
    class_probabilities(table_.class_limits[list], work.e[list], work.s[list], work.classes[list]);
  }
}

void ExactIntegration::results(Workspace& work, std::span<float> mean,
                               std::span<float> result_variance) const {
  // The row integrals are kept for the local distributions.
  for (std::int32_t k = 0; k < variable_count_; ++k) {
    // Zeroed for each location, so that a row skipped for its weight reads 0 and not the previous
    // location's integral.
    work.row_first[k].assign(rows_[static_cast<std::size_t>(k)].row_count(), 0.0);
  }
  if (table_.first_variable_passthrough) {
    // Y(1) itself: the estimate and the variance as read, not moments
    // formed about the row's centre and taken apart again (which would
    // lose digits of a small variance).
    mean[0] = static_cast<float>(work.e[0]);
    result_variance[0] = static_cast<float>(work.v[0]);
  } else {
    const RowMoments one = variable_one(work);
    work.row_first[0][0] = one.first;
    write(rows_[0].centre(), one, mean[0], result_variance[0]);
  }
  if (variable_count_ < 2) return;

  write(rows_[1].centre(),
        mixture(0, work.classes[0], 1, work, work.row_first[1], work.row_second),
        mean[1], result_variance[1]);
  if (variable_count_ < 3) return;

  // The pair (c1, c2) has row c1 * classes + c2 within variable 3. Each c1 is thus one contiguous
  // block of rows, mixed by Y(2)'s probabilities and then weighted by p1; a negligible p1 saves
  // the whole block.
  const std::size_t classes = work.classes[1].size();
  RowMoments sum;
  for (std::size_t c1 = 0; c1 < work.classes[0].size(); ++c1) {
    const double p1 = work.classes[0][c1];
    if (p1 < kNegligible) continue;
    const RowMoments part =
        mixture(c1 * classes, work.classes[1], 2, work, work.row_first[2], work.row_second);
    sum.first += p1 * part.first;
    sum.second += p1 * part.second;
  }
  write(rows_[2].centre(), sum, mean[2], result_variance[2]);
}

void ExactIntegration::transform(const LocationValues& location, Workspace& work) const {
  prepare(location.estimate, location.variance, work);
  results(work, location.mean, location.result_variance);
}

void ExactIntegration::row_weights(std::size_t variable, const Workspace& work,
                                   std::vector<double>& weights) const {
  if (variable == 0) {
    weights.assign(1, 1.0);
  } else if (variable == 1) {
    weights = work.classes[0];
  } else {
    weights.clear();
    // Y(1)'s class runs slowest, to match the row order: with 3 classes, entry 5 is the product
    // for c1 = 1 and c2 = 2.
    for (double p1 : work.classes[0]) {
      for (double p2 : work.classes[1]) weights.push_back(p1 * p2);
    }
  }
}

RowMoments ExactIntegration::row_one_moments(double e, double s, Workspace& work) const {
  if (!pieces_) {
    // A row of one value is constant, so its second moment is the square of the first and the
    // variance is 0.
    const double first = static_cast<double>(table_.values[0]) - rows_[0].centre();
    return {first, first * first};
  }
  // Overwrites variable 1's part of the workspace but leaves by_cells and v as they were, so
  // prepare() must run again before results() uses this workspace.
  work.e[0] = e;
  work.s[0] = s;
  const CellMoments* cells = cells_[0] ? cells_[0].get() : nullptr;
  if (cells && cells->window(e, s, work.windows[0])) {
    RowMoments row;
    const double one = 1.0;
    cells->integrals(0, std::span(&one, 1), 0.0, work.windows[0], &row.first, &row.second);
    return row;
  }
  segment_moments(*pieces_, *node_sets_, e, s, work.moments[0]);
  return rows_[0].integral(0, work.moments[0]);
}

}  // namespace tavrine::integration
