/*
 * Turns a location's prepared Gaussian parameters, class probabilities and moments into its output
 * columns: cut-off probabilities, the means above them, and percentiles. The constructor works out
 * what depends on the rows and the request alone, and compute() reads that for one location after
 * another without changing it. compute() first refreshes the scratch's row weights and marks its
 * running sums stale; the cut-offs then fill those sums on demand and share them. Percentiles come
 * last, in closed form for a single monotone row, otherwise by a search over the mixture of rows.
 */
#include "integration/local_distribution.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>

#include "integration/normal_distribution.hpp"
#include "integration/normal_taylor.hpp"
#include "integration/partial_moments.hpp"
#include "normal/normal_quantile.hpp"

namespace tavrine::integration {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr Interval kEverywhere{-kInfinity, kInfinity};
// Rows of a mixture with a smaller weight add less than 1e-17 of the range.
constexpr double kNegligible = 1e-17;
constexpr float kMissing = -999.0f;

// Flat steps keep both flags, so 1 means "never falls": {1, 1, 3} gives 1, {3, 1, 1} gives -1, {1,
// 3, 2} gives 0. A constant row or a single value gives 1, so callers that need a rise must check
// the range too.
int monotony(const float* row, int count) {
  bool up = true, down = true;
  for (int j = 0; j + 1 < count; ++j) {
    up = up && row[j] <= row[j + 1];
    down = down && row[j] >= row[j + 1];
  }
  return up ? 1 : down ? -1 : 0;
}

}  // namespace

// The float overload matters: 0.1f gives "0.1", while the same value widened to double would give
// 0.10000000149011612. The shortest text of any float fits well within 32 characters.
std::string shortest_text(float value) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

// The order must match what compute() writes and the number must match column_count(). With 3
// variables, one cut-off and two percentiles: 1 + 3 columns, then 2 * 3, so 10 names.
std::vector<std::string> column_names(const DistributionRequest& request, int variables) {
  std::vector<std::string> names;
  for (const CutoffList& list : request.cutoffs) {
    const std::string variable = std::to_string(list.variable);
    for (float value : list.values) {
      const std::string reached = variable + " >= " + shortest_text(value);
      names.push_back("TAVRINE Prob: " + reached);
      for (int j = 1; j <= variables; ++j) {
        names.push_back("TAVRINE Mean: " + std::to_string(j) + " | " + reached);
      }
    }
  }
  for (float p : request.percentiles) {
    for (int j = 1; j <= variables; ++j) {
      names.push_back("TAVRINE P" + shortest_text(p) + ": " + std::to_string(j));
    }
  }
  return names;
}

std::size_t DistributionRequest::column_count(int variables) const {
  std::size_t count = 0;
  // Clamped before use as a size, since a negative count would wrap to a huge one.
  const std::size_t k = static_cast<std::size_t>(std::max(variables, 0));
  for (const CutoffList& list : cutoffs) count += list.values.size() * (1 + k);
  return count + percentiles.size() * k;
}

LocalDistribution::LocalDistribution(const ExactIntegration& exact,
                                     const DistributionRequest& request)
    : exact_(exact),
      variables_(static_cast<std::size_t>(exact.variable_count())),
      columns_(request.column_count(exact.variable_count())) {
  const TransformTable& table = exact.table();
  const int q = table.quantile_count;
  // The per-variable member arrays have three entries, so the run may have at most 3 variables.
  for (std::size_t k = 0; k < variables_; ++k) {
    const RowCoefficients& rows = exact.rows(k);
    for (std::size_t r = 0; r < rows.row_count(); ++r) {
      monotone_[k].push_back(monotony(rows.values(r), q));
      const auto [least, most] =
          std::minmax_element(rows.values(r), rows.values(r) + std::max(q, 1));
      row_range_[k].push_back({*least, *most});
    }
  }
  for (const CutoffList& list : request.cutoffs) {
    // Requests count variables from 1, the arrays from 0; a variable of 0 would wrap to a huge
    // index.
    const std::size_t k = static_cast<std::size_t>(list.variable - 1);
    for (float value : list.values) {
      Cutoff cutoff{k, value, {}};
      const RowCoefficients& rows = exact.rows(k);
      for (std::size_t r = 0; r < rows.row_count(); ++r) {
        // A passed-through first variable is its own Gaussian value, so it reaches the cut-off on
        // [c, infinity) whatever its row holds.
        if (k == 0 && table.first_variable_passthrough) {
          cutoff.above.push_back({{static_cast<double>(value), kInfinity}});
        } else {
          cutoff.above.push_back(above_set(rows.values(r), q, exact.pieces(), value));
        }
      }
      cutoffs_.push_back(std::move(cutoff));
    }
  }
  // What only the percentile searches read.
  if (!request.percentiles.empty()) {
    if (exact.pieces()) quantiles_.emplace(q);
    for (std::size_t k = 0; k < variables_; ++k) row_search_.emplace_back(exact.rows(k), q, monotone_[k]);
  }
  for (float p : request.percentiles) {
    percentiles_.push_back(static_cast<double>(p) / 100.0);
    percentile_deviates_.push_back(normal_quantile(percentiles_.back()));
    percentile_densities_.push_back(normal_density(percentile_deviates_.back()));
  }
  // Sorted through indices, so that the results can go back to the request's order: percentiles
  // 90, 10, 50 give the order 1, 2, 0.
  for (std::size_t i = 0; i < percentiles_.size(); ++i) percentile_order_.push_back(i);
  std::stable_sort(
      percentile_order_.begin(), percentile_order_.end(),
      [this](std::size_t a, std::size_t b) { return percentiles_[a] < percentiles_[b]; });
  const std::size_t classes = static_cast<std::size_t>(table.class_count);
  for (std::size_t list = 0; list < 2; ++list) {
    for (std::size_t c = 0; c < classes; ++c) {
      class_intervals_[list].push_back(class_interval(table.class_limits[list], c));
    }
  }
  for (const Cutoff& cutoff : cutoffs_) {
    // cutoff_columns() takes whole-row means just for variables after the cut-off's own; earlier
    // ones go through partial moments over classes. With 3 variables, a cut-off on the third
    // therefore needs none.
    reads_row_means_ = reads_row_means_ || cutoff.variable + 1 < variables_;
  }
  // Comes last because it reads both cutoffs_ and class_intervals_.
  if (!cutoffs_.empty()) add_break_points();
}

// The ends of every set a cut-off's mean above integrates a row over: the
// sets above the cut-off, and the classes of Y(1) (row 1 of variable 1) and
// of Y(2) (every row of variable 2).
void LocalDistribution::add_break_points() {
  // A variable without cells keeps a null entry here, and part_first_moment() then falls back on
  // the segment moments.
  for (std::size_t k = 0; k < variables_; ++k) {
    if (const CellMoments* cells = exact_.cells(k))
      partials_[k] = std::make_unique<CellPartials>(*cells);
  }
  const auto add = [](CellPartials& partials, std::size_t row, const Interval& interval) {
    partials.add(row, interval.lo);
    partials.add(row, interval.hi);
  };
  for (const Cutoff& cutoff : cutoffs_) {
    if (!partials_[cutoff.variable]) continue;
    for (std::size_t r = 0; r < cutoff.above.size(); ++r) {
      for (const Interval& interval : cutoff.above[r])
        add(*partials_[cutoff.variable], r, interval);
    }
  }
  // The third variable selects no further rows, so it has no classes to add. The rows and
  // intervals added must cover those that cutoff_columns() passes to part_first_moment().
  for (std::size_t list = 0; list < 2 && list < variables_; ++list) {
    if (!partials_[list]) continue;
    for (std::size_t r = 0; r < exact_.rows(list).row_count(); ++r) {
      for (const Interval& interval : class_intervals_[list]) add(*partials_[list], r, interval);
    }
  }
}

double LocalDistribution::point_value(std::size_t k, std::size_t row,
                                      const ExactIntegration::Workspace& work) const {
  // Tested first, since a passed-through value does not come from the row. Below, value() is
  // relative to the rows' centre, which is added back, while values() holds the plain values.
  if (k == 0 && exact_.table().first_variable_passthrough) return work.e[0];
  const RowCoefficients& rows = exact_.rows(k);
  const SegmentMoments& moments = work.moments[k];
  if (!exact_.pieces()) return rows.values(row)[0];
  return rows.centre() + rows.value(row, moments.point_segment, moments.point_offset);
}

namespace {

// Half open so that a point on a limit falls in one class: with limit 0.5, e = 0.5 lies in the
// class below and not in the one above.
bool in_interval(double e, const Interval& interval) { return e > interval.lo && e <= interval.hi; }

}  // namespace

double LocalDistribution::part_first_moment(std::size_t j, std::size_t row, const Interval& within,
                                            const Location& at) const {
  const ExactIntegration::Workspace& work = at.work;
  const RowCoefficients& rows = exact_.rows(j);
  std::vector<double>& running = at.scratch.running[j][row];
  const bool by_cells = work.by_cells[j] && partials_[j];
  // The sums are made once per row and location and reused by later cut-offs. Their layout, by
  // cells or by segments, follows by_cells, so both uses of that flag here must agree.
  if (!at.scratch.running_made[j][row]) {
    if (by_cells) {
      exact_.cells(j)->running_firsts(work.windows[j], row, running);
    } else {
      running_first_moments(rows, row, work.moments[j], running);
    }
    at.scratch.running_made[j][row] = 1;
  }
  if (by_cells) {
    return partials_[j]->between(work.windows[j], work.e[j], work.s[j], running, row, within.lo,
                                 within.hi);
  }
  return partial_first_moment(rows, row, exact_.pieces(), work.moments[j], work.e[j], work.s[j],
                              within, running);
}

void LocalDistribution::cutoff_columns(const Cutoff& cutoff, const Location& at, float* out) const {
  const ExactIntegration::Workspace& work = at.work;
  const std::size_t k = cutoff.variable;
  const double e = work.e[k], s = work.s[k];
  const std::size_t classes = class_intervals_[0].size();
  // P(Y(k) reaches the cut-off through row r, and lies in `within`).
  const auto above = [&](std::size_t row, const Interval& within) {
    // At a point the value itself is compared with the cut-off. The sets would lose a point on
    // their lower end, such as a passed-through e equal to c, because (lo, hi] leaves lo out.
    if (s == 0.0) {
      return point_value(k, row, work) >= cutoff.value && in_interval(e, within) ? 1.0 : 0.0;
    }
    return set_probability(cutoff.above[row], e, s, within);
  };
  // E[Z(j) 1{Y(j) in within}] through row r of variable j, p = P(Y(j) in
  // within).
  const auto first_moment_with = [&](std::size_t j, std::size_t row, const Interval& within,
                                     double p) {
    // Moments are kept about the centre, so the centre's share is added back: centre 2, p = 0.25
    // and a centred part of 0.1 give 2 * 0.25 + 0.1 = 0.6.
    const RowCoefficients& rows = exact_.rows(j);
    if (j == 0 && exact_.table().first_variable_passthrough) {
      return rows.centre() * p + identity_first_moment(rows.centre(), work.e[0], work.s[0], within);
    }
    return rows.centre() * p + part_first_moment(j, row, within, at);
  };
  const auto first_moment = [&](std::size_t j, std::size_t row, const Interval& within) {
    return first_moment_with(j, row, within, interval_probability(within, work.e[j], work.s[j]));
  };
  // E[Z(j)] through row r (the full integral, kept by results()).
  const auto row_mean = [&](std::size_t j, std::size_t row) {
    return exact_.rows(j).centre() + work.row_first[j][row];
  };

  double probability = 0.0;
  double above_sum[3] = {};  // E[Z(j) 1{Z(k) >= c}]
  const std::vector<double>& weights = at.scratch.weights[k];
  for (std::size_t r = 0; r < weights.size(); ++r) {
    if (weights[r] < kNegligible) continue;
    // P(reaching c) and variable k's own E[Z(k) 1{Z(k) >= c}] through row
    // r, set by set.
    double reached = 0.0, own = 0.0;
    // As in above(), a point cannot go through the sets; its moment is its probability, 0 or 1,
    // times its value.
    if (s == 0.0) {
      reached = above(r, kEverywhere);
      own = reached * point_value(k, r, work);
    } else {
      for (const Interval& interval : cutoff.above[r]) {
        const double part = interval_probability(interval, e, s);
        reached += part;
        if (part > 0.0) own += first_moment_with(k, r, interval, part);
      }
    }
    probability += weights[r] * reached;
    above_sum[k] += weights[r] * own;
  }
  // The other variables, through the classes that tie them to variable k.
  const std::vector<double>& p1 = work.classes[0];
  const std::vector<double>& p2 = work.classes[1];
  // Y(1) is tied to the cut-off here, so its probability is split by class c1, which selects row
  // c1 of variable 2 and, with c2, row c1 * classes + c2 of variable 3. A part of 0.2 with a row
  // mean of 5 adds 1.0 to the sum.
  if (k == 0) {
    for (std::size_t c1 = 0; c1 < classes && variables_ >= 2; ++c1) {
      const double part = above(0, class_intervals_[0][c1]);
      if (part < kNegligible) continue;
      above_sum[1] += part * row_mean(1, c1);
      for (std::size_t c2 = 0; c2 < classes && variables_ >= 3; ++c2) {
        above_sum[2] += part * p2[c2] * row_mean(2, c1 * classes + c2);
      }
    }
  } else if (k == 1) {
    for (std::size_t c1 = 0; c1 < classes; ++c1) {
      if (p1[c1] < kNegligible) continue;
      // The first moment over class c1 already contains that class's probability; a factor p1[c1]
      // would count it twice. The sum for variable 3 below uses a whole-row mean and does need it.
      above_sum[0] += above(c1, kEverywhere) * first_moment(0, 0, class_intervals_[0][c1]);
      for (std::size_t c2 = 0; c2 < classes && variables_ >= 3; ++c2) {
        if (p2[c2] < kNegligible) continue;
        above_sum[2] +=
            p1[c1] * above(c1, class_intervals_[1][c2]) * row_mean(2, c1 * classes + c2);
      }
    }
  } else {
    // The row of variable 3 depends on both classes: with 4 classes, c1 = 2 and c2 = 1 select row
    // 9. Each moment carries its own class's probability, so z1 is multiplied by p2 and variable
    // 2's moment by p1.
    for (std::size_t c1 = 0; c1 < classes; ++c1) {
      if (p1[c1] < kNegligible) continue;
      const double z1 = first_moment(0, 0, class_intervals_[0][c1]);
      for (std::size_t c2 = 0; c2 < classes; ++c2) {
        if (p2[c2] < kNegligible) continue;
        const double reached = above(c1 * classes + c2, kEverywhere);
        if (reached == 0.0) continue;
        above_sum[0] += reached * p2[c2] * z1;
        above_sum[1] += reached * p1[c1] * first_moment(1, c1, class_intervals_[1][c2]);
      }
    }
  }
  *out++ = static_cast<float>(probability);
  // The sums are joint moments, E[Z(j) 1{Z(k) >= c}], and dividing by the probability makes them
  // conditional means. Below the smallest probability the quotient would be 0 / 0 or mostly
  // rounding error.
  for (std::size_t j = 0; j < variables_; ++j) {
    *out++ = probability < kSmallestProbability ? kMissing
                                                : static_cast<float>(above_sum[j] / probability);
  }
}

bool LocalDistribution::own_percentiles(std::size_t k,
                                        const ExactIntegration::Workspace& work) const {
  // The closed form needs one row that moves in one direction, is not constant, and is read at a Y
  // that is not a point. Anything else, a passed-through variable included, goes to the search.
  return exact_.rows(k).row_count() == 1 && monotone_[k][0] != 0 && work.s[k] > 0.0 &&
         quantiles_.has_value() && !(k == 0 && exact_.table().first_variable_passthrough) &&
         row_range_[k][0].first < row_range_[k][0].second;
}

// The row's value where Y stands at its own percentile p (1 - p for a
// decreasing row): the same value the search starts from and returns at
// once for one row.
double LocalDistribution::own_percentile(std::size_t k, std::size_t which,
                                         const ExactIntegration::Workspace& work) const {
  const int count = exact_.table().quantile_count;
  const double z = percentile_deviates_[which];
  // On a decreasing row, Z <= q means Y at or above some y, so the percentile sits at Y's 1 - p,
  // whose deviate is -z.
  const double y = monotone_[k][0] > 0 ? work.e[k] + work.s[k] * z : work.e[k] - work.s[k] * z;
  const double x = normal_taylor(y).cdf * (count - 1);
  // Row {0, 10, 20, 40, 80} with Φ(y) = 0.65 gives x = 2.6, j = 2 and the value 20 + 0.6 * 20 =
  // 32. Where Φ(y) rounds to 1, the clamp keeps j + 1 inside the row and the result is the last
  // value.
  const int j = std::clamp(static_cast<int>(x), 0, count - 2);
  const float* row = exact_.rows(k).values(0);
  return row[j] + (x - j) * (static_cast<double>(row[j + 1]) - row[j]);
}

void LocalDistribution::compute(ExactIntegration::Workspace& work, Workspace& scratch,
                                std::span<float> columns) const {
  Location at{work, scratch};
  for (std::size_t k = 0; k < variables_; ++k) {
    exact_.row_weights(k, work, scratch.weights[k]);
    const std::size_t rows = exact_.rows(k).row_count();
    // The buffers only grow, to save allocations between locations, so the flags must be cleared
    // each time or sums of the previous location would be read.
    if (scratch.running[k].size() < rows) scratch.running[k].resize(rows);
    scratch.running_made[k].assign(rows, 0);
  }
  // `columns` must have room for column_count() values; nothing here checks it. After the
  // cut-offs, `out` stands at the first percentile column.
  float* out = columns.data();
  for (const Cutoff& cutoff : cutoffs_) {
    cutoff_columns(cutoff, at, out);
    out += 1 + variables_;
  }
  // Percentiles in increasing p, each at least the one before: within the
  // search's tolerance a jump of the distribution function could otherwise
  // put a higher p a hair below a lower one.
  for (std::size_t k = 0; k < variables_; ++k) {
    double floor = -kInfinity;
    const bool one_row = own_percentiles(k, work);
    // The rows are gathered once per variable and shared by its percentiles, so this must run
    // before percentile().
    if (!one_row && !percentile_order_.empty()) mixture_rows(k, at);
    for (std::size_t i : percentile_order_) {
      floor = std::max(floor, one_row ? own_percentile(k, i, work) : percentile(k, i, at));
      // i is the place in the request, not in the sorted order: with 2 variables, request 1 of
      // variable 0 lands in out[2].
      out[i * variables_ + k] = static_cast<float>(floor);
    }
  }
}

}  // namespace tavrine::integration
