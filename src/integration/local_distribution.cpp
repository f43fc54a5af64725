#include "integration/local_distribution.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

#include "integration/normal_distribution.hpp"
#include "integration/partial_moments.hpp"
#include "normal/normal_quantile.hpp"

namespace tavrine::integration {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr Interval kEverywhere{-kInfinity, kInfinity};
// Rows of a mixture with a smaller weight add less than 1e-17 of the range.
constexpr double kNegligible = 1e-17;
constexpr float kMissing = -999.0f;
// The percentiles leave out rows of a smaller weight: together (at most
// 100 rows) they move the distribution function by less than 1e-8.
constexpr double kPercentileNegligible = 1e-10;

int monotony(const float* row, int count) {
  bool up = true, down = true;
  for (int j = 0; j + 1 < count; ++j) {
    up = up && row[j] <= row[j + 1];
    down = down && row[j] >= row[j + 1];
  }
  return up ? 1 : down ? -1 : 0;
}

}  // namespace

std::string shortest_text(float value) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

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
  const std::size_t k = static_cast<std::size_t>(std::max(variables, 0));
  for (const CutoffList& list : cutoffs) count += list.values.size() * (1 + k);
  return count + percentiles.size() * k;
}

namespace {

// P(T(Y) <= q) for a row, and its derivative in q where the row is
// monotone and strictly so at q (0 elsewhere): from the one crossing of a
// monotone row, else set by set.
struct Below {
  double probability = 0.0;
  double density = 0.0;
};

// Y's distribution function H(t) = P(Φ(Y) <= t) of one location, for the
// percentiles: at the segment ends from the segment masses, between them a
// cubic with the exact densities at both ends where the segment is narrow
// against the scale on which Y's density varies (an error below 1e-8 of
// the probability there), elsewhere from the normal quantile and erfc.
class SegmentDistribution {
 public:
  SegmentDistribution(const ProbabilityPieces& pieces, const SegmentMoments& moments, double e,
                      double s)
      : pieces_(pieces), moments_(moments), e_(e), s_(s),
        intervals_(static_cast<double>(pieces.segment_count())),
        narrow_(0.15 * std::fmin(s, 1.0)),
        at_start_(static_cast<std::size_t>(pieces.segment_count()) + 1, 0.0),
        density_(at_start_.size(), 0.0) {
    double sum = 0.0;
    for (std::size_t j = 0; j + 1 < at_start_.size(); ++j) {
      at_start_[j] = sum;
      if (j >= moments.begin && j < moments.end) sum += moments.mass[j] / moments.total_mass;
      const double b = pieces.segment_start(static_cast<int>(j));
      if (std::isfinite(b)) {
        // dH/dt at Φ(b): Y's density at b over the normal density there.
        const double u = (b - e) / s;
        density_[j] = std::exp(0.5 * (b * b - u * u)) / s;
      }
    }
    at_start_.back() = sum;
  }

  // H at t = (j + f) / (Q - 1) and its derivative in f.
  Below at(int j, double f) const {
    const std::size_t i = static_cast<std::size_t>(j);
    const double lo = pieces_.segment_start(j), hi = pieces_.segment_start(j + 1);
    if (!(hi - lo <= narrow_) || i < moments_.begin || i >= moments_.end) {
      const double cross = normal_quantile((j + f) / intervals_);
      const double slope = normal_density(cross);
      const double density = slope > 0.0 ? normal_density((cross - e_) / s_) / s_ / slope : 0.0;
      return {interval_probability({-kInfinity, cross}, e_, s_),
              std::isfinite(density) ? density / intervals_ : 0.0};
    }
    const double h = 1.0 / intervals_;
    const double y0 = at_start_[i], y1 = at_start_[i + 1];
    const double d0 = density_[i] * h, d1 = density_[i + 1] * h;
    const double f2 = f * f, f3 = f2 * f;
    const double value = (2 * f3 - 3 * f2 + 1) * y0 + (f3 - 2 * f2 + f) * d0 +
                         (3 * f2 - 2 * f3) * y1 + (f3 - f2) * d1;
    const double slope = (6 * f2 - 6 * f) * y0 + (3 * f2 - 4 * f + 1) * d0 +
                         (6 * f - 6 * f2) * y1 + (3 * f2 - 2 * f) * d1;
    return {std::clamp(value, y0, y1), std::max(slope, 0.0)};
  }

 private:
  const ProbabilityPieces& pieces_;
  const SegmentMoments& moments_;
  double e_, s_, intervals_, narrow_;
  std::vector<double> at_start_;  // H at each segment's start
  std::vector<double> density_;   // dH/dt there (0 at an infinite end)
};

}  // namespace

// What compute() works from: the workspace, the rows' weights per variable,
// and per variable whether Y is a point (s = 0) with the rows' values there.
struct LocalDistribution::Location {
  ExactIntegration::Workspace& work;
  std::vector<double> weights[3];
  // Y's distribution function per variable, made for the first percentile.
  std::optional<SegmentDistribution> distribution[3];
};

LocalDistribution::LocalDistribution(const ExactIntegration& exact,
                                     const DistributionRequest& request)
    : exact_(exact),
      variables_(static_cast<std::size_t>(exact.variable_count())),
      columns_(request.column_count(exact.variable_count())) {
  const TransformTable& table = exact.table();
  const int q = table.quantile_count;
  for (std::size_t k = 0; k < variables_; ++k) {
    const RowCoefficients& rows = exact.rows(k);
    for (std::size_t r = 0; r < rows.row_count(); ++r) {
      monotone_[k].push_back(monotony(rows.values(r), q));
      const auto [least, most] = std::minmax_element(rows.values(r), rows.values(r) + std::max(q, 1));
      row_range_[k].push_back({*least, *most});
    }
  }
  for (const CutoffList& list : request.cutoffs) {
    const std::size_t k = static_cast<std::size_t>(list.variable - 1);
    for (float value : list.values) {
      Cutoff cutoff{k, value, {}};
      const RowCoefficients& rows = exact.rows(k);
      for (std::size_t r = 0; r < rows.row_count(); ++r) {
        if (k == 0 && table.first_variable_passthrough) {
          cutoff.above.push_back({{static_cast<double>(value), kInfinity}});
        } else {
          cutoff.above.push_back(above_set(rows.values(r), q, exact.pieces(), value));
        }
      }
      cutoffs_.push_back(std::move(cutoff));
    }
  }
  for (float p : request.percentiles) percentiles_.push_back(static_cast<double>(p) / 100.0);
  for (std::size_t i = 0; i < percentiles_.size(); ++i) percentile_order_.push_back(i);
  std::stable_sort(percentile_order_.begin(), percentile_order_.end(),
                   [this](std::size_t a, std::size_t b) { return percentiles_[a] < percentiles_[b]; });
  const std::size_t classes = static_cast<std::size_t>(table.class_count);
  for (std::size_t list = 0; list < 2; ++list) {
    for (std::size_t c = 0; c < classes; ++c) {
      class_intervals_[list].push_back(class_interval(table.class_limits[list], c));
    }
  }
}

namespace {

// Z's value for a row when Y is the point e (s = 0).
double point_value(const ExactIntegration& exact, std::size_t k, std::size_t row,
                   const ExactIntegration::Workspace& work) {
  if (k == 0 && exact.table().first_variable_passthrough) return work.e[0];
  const RowCoefficients& rows = exact.rows(k);
  const SegmentMoments& moments = work.moments[k];
  if (!exact.pieces()) return rows.values(row)[0];
  return rows.centre() + rows.value(row, moments.point_segment, moments.point_offset);
}

bool in_interval(double e, const Interval& interval) {
  return e > interval.lo && e <= interval.hi;
}

}  // namespace

void LocalDistribution::cutoff_columns(const Cutoff& cutoff, const Location& at,
                                       float* out) const {
  const ExactIntegration::Workspace& work = at.work;
  const std::size_t k = cutoff.variable;
  const double e = work.e[k], s = work.s[k];
  const std::size_t classes = class_intervals_[0].size();
  // P(Y(k) reaches the cut-off through row r, and lies in `within`).
  const auto above = [&](std::size_t row, const Interval& within) {
    if (s == 0.0) {
      return point_value(exact_, k, row, work) >= cutoff.value && in_interval(e, within) ? 1.0
                                                                                         : 0.0;
    }
    return set_probability(cutoff.above[row], e, s, within);
  };
  // E[Z(j) 1{Y(j) in within}] through row r of variable j.
  const auto first_moment = [&](std::size_t j, std::size_t row, const Interval& within) {
    const RowCoefficients& rows = exact_.rows(j);
    const double p = interval_probability(within, work.e[j], work.s[j]);
    if (j == 0 && exact_.table().first_variable_passthrough) {
      return rows.centre() * p + identity_first_moment(rows.centre(), work.e[0], work.s[0], within);
    }
    return rows.centre() * p + partial_first_moment(rows, row, exact_.pieces(), work.moments[j],
                                                    work.e[j], work.s[j], within);
  };
  // E[Z(j)] through row r (the full integral, kept by results()).
  const auto row_mean = [&](std::size_t j, std::size_t row) {
    return exact_.rows(j).centre() + work.row_first[j][row];
  };

  double probability = 0.0;
  double above_sum[3] = {};  // E[Z(j) 1{Z(k) >= c}]
  const std::vector<double>& weights = at.weights[k];
  for (std::size_t r = 0; r < weights.size(); ++r) {
    if (weights[r] < kNegligible) continue;
    const double reached = above(r, kEverywhere);
    probability += weights[r] * reached;
    if (reached == 0.0) continue;
    // Variable k itself: E[Z(k) 1{Z(k) >= c}] through row r, set by set.
    double own = 0.0;
    if (s == 0.0) {
      own = point_value(exact_, k, r, work);
    } else {
      for (const Interval& interval : cutoff.above[r]) own += first_moment(k, r, interval);
    }
    above_sum[k] += weights[r] * own;
  }
  // The other variables, through the classes that tie them to variable k.
  const std::vector<double>& p1 = work.classes[0];
  const std::vector<double>& p2 = work.classes[1];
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
      above_sum[0] += above(c1, kEverywhere) * first_moment(0, 0, class_intervals_[0][c1]);
      for (std::size_t c2 = 0; c2 < classes && variables_ >= 3; ++c2) {
        if (p2[c2] < kNegligible) continue;
        above_sum[2] +=
            p1[c1] * above(c1, class_intervals_[1][c2]) * row_mean(2, c1 * classes + c2);
      }
    }
  } else {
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
  for (std::size_t j = 0; j < variables_; ++j) {
    *out++ = probability < kSmallestProbability ? kMissing
                                                : static_cast<float>(above_sum[j] / probability);
  }
}

namespace {

Below row_below(const float* row, int count, int monotone, const ProbabilityPieces* pieces,
                const SegmentDistribution* distribution, double q, double e, double s) {
  if (count < 2 || !pieces || monotone == 0 || !distribution) {
    return {set_probability(below_set(row, count, pieces, q), e, s), 0.0};
  }
  const double first = monotone > 0 ? row[0] : row[count - 1];
  const double last = monotone > 0 ? row[count - 1] : row[0];
  if (q < first) return {0.0, 0.0};
  if (q >= last) return {1.0, 0.0};
  // The segment where the row passes q, and the Gaussian value there.
  int j;
  if (monotone > 0) {
    j = static_cast<int>(std::upper_bound(row, row + count, static_cast<float>(q) ) - row) - 1;
    while (j > 0 && row[j] > q) --j;
    while (j + 2 < count && row[j + 1] <= q) ++j;
  } else {
    j = 0;
    while (j + 2 < count && row[j + 1] > q) ++j;
  }
  const double v0 = row[j], v1 = row[j + 1];
  const double f = v1 == v0 ? 1.0 : std::clamp((q - v0) / (v1 - v0), 0.0, 1.0);
  // H at the crossing; dP/dq = dH/df over |v1 - v0|.
  const Below h = distribution->at(j, f);
  const double density = v1 == v0 ? 0.0 : h.density / std::fabs(v1 - v0);
  return {monotone > 0 ? h.probability : 1.0 - h.probability, density};
}

// The row's value where Φ(y) = t: linear interpolation.
double row_value_at(const float* row, int count, double t) {
  if (count < 2) return row[0];
  const double x = t * (count - 1);
  const int j = std::clamp(static_cast<int>(x), 0, count - 2);
  return row[j] + (x - j) * (static_cast<double>(row[j + 1]) - row[j]);
}

}  // namespace

double LocalDistribution::percentile(std::size_t k, double p, Location& at) const {
  const ExactIntegration::Workspace& work = at.work;
  const double e = work.e[k], s = work.s[k];
  if (k == 0 && exact_.table().first_variable_passthrough) {
    return s == 0.0 ? e : e + s * normal_quantile(p);
  }
  const RowCoefficients& rows = exact_.rows(k);
  const int count = exact_.table().quantile_count;
  const std::vector<double>& weights = at.weights[k];
  double low = kInfinity, high = -kInfinity, total = 0.0;
  for (std::size_t r = 0; r < weights.size(); ++r) {
    if (weights[r] < kPercentileNegligible) continue;
    low = std::min(low, static_cast<double>(row_range_[k][r].first));
    high = std::max(high, static_cast<double>(row_range_[k][r].second));
    total += weights[r];
  }
  std::optional<SegmentDistribution>& distribution_of_y = at.distribution[k];
  if (!distribution_of_y && s > 0.0 && exact_.pieces()) {
    distribution_of_y.emplace(*exact_.pieces(), work.moments[k], e, s);
  }
  // The mixture's distribution function at q and its derivative.
  const auto distribution = [&](double q) {
    Below sum;
    for (std::size_t r = 0; r < weights.size(); ++r) {
      if (weights[r] < kPercentileNegligible) continue;
      const Below below = s == 0.0 ? Below{point_value(exact_, k, r, work) <= q ? 1.0 : 0.0, 0.0}
                                   : row_below(rows.values(r), count, monotone_[k][r],
                                               exact_.pieces(),
                                               distribution_of_y ? &*distribution_of_y : nullptr,
                                               q, e, s);
      sum.probability += weights[r] * below.probability;
      sum.density += weights[r] * below.density;
    }
    return Below{sum.probability / total, sum.density / total};
  };
  if (!(low < high)) return low;
  const double tolerance = 1e-9 * (high - low);
  // Each monotone row's own percentile: the mixture's lies between the
  // least and the greatest of them, and near their weighted mean.
  double a = kInfinity, b = -kInfinity, start = 0.0;
  bool bounded = s > 0.0;
  // Φ at Y's own percentile p (for increasing rows) and 1 - p (decreasing).
  const double z = normal_quantile(p);
  const double rising = normal_cdf(e + s * z), falling = normal_cdf(e - s * z);
  for (std::size_t r = 0; r < weights.size() && bounded; ++r) {
    if (weights[r] < kPercentileNegligible) continue;
    const int monotone = count < 2 ? 1 : monotone_[k][r];
    if (monotone == 0) bounded = false;
    const double own = row_value_at(rows.values(r), count, monotone > 0 ? rising : falling);
    a = std::min(a, own);
    b = std::max(b, own);
    start += weights[r] / total * own;
  }
  if (!bounded) {
    a = low;
    b = high;
    start = 0.5 * (low + high);
  }
  a = std::max(low, a - tolerance);
  b = std::min(high, b + tolerance);
  if (distribution(a).probability >= p) {
    if (a == low) return low;
    a = low;
    if (distribution(a).probability >= p) return low;
  }
  if (distribution(b).probability < p) b = high;
  // distribution(a) < p <= distribution(b): Newton steps from the start,
  // kept inside the bracket, and a halving whenever a step would leave it,
  // the function jumps (the atoms of flat rows) or two steps have not
  // halved the bracket, until the bracket is within 1e-9 of the range or
  // the value is found.
  double x = std::clamp(start, a, b);
  double step_before = b - a;
  for (int step = 0; step < 200 && b - a > tolerance; ++step) {
    const Below here = distribution(x);
    const double excess = here.probability - p;
    if (std::fabs(excess) <= 1e-11) return x;
    if (excess >= 0.0) {
      b = x;
    } else {
      a = x;
    }
    // Newton's step where it stays inside and shrinks at least half as
    // fast as the step before; else halving.
    const double newton = here.density > 0.0 ? x - excess / here.density : a;
    if (newton > a && newton < b && std::fabs(2.0 * excess) <= step_before * here.density) {
      step_before = std::fabs(newton - x);
      x = newton;
      if (step_before <= 0.5 * tolerance) return excess >= 0.0 ? std::min(x, b) : x;
    } else {
      step_before = 0.5 * (b - a);
      x = 0.5 * (a + b);
    }
  }
  return b;
}

void LocalDistribution::compute(ExactIntegration::Workspace& work,
                                std::span<float> columns) const {
  Location at{work, {}, {}};
  for (std::size_t k = 0; k < variables_; ++k) exact_.row_weights(k, work, at.weights[k]);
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
    for (std::size_t i : percentile_order_) {
      floor = std::max(floor, percentile(k, percentiles_[i], at));
      out[i * variables_ + k] = static_cast<float>(floor);
    }
  }
}

}  // namespace tavrine::integration
