// Probabilities and means above cut-offs and percentiles against closed
// forms and against the slow quadrature of the tests' own.
#include "integration/local_distribution.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "memory_table.hpp"
#include "slow_quadrature.hpp"
#include "table_file.hpp"

namespace tavrine::testing {
namespace {

using integration::CutoffList;
using integration::DistributionRequest;

// Runs one location through the integration and returns its columns. For each cut-off, in the
// request's order, there is the probability and then one mean above per variable; the percentiles
// follow, grouped by p with the variables inside. With three variables a cut-off so takes 4
// columns, and the tests below index by this layout.
std::vector<float> local_columns(const TransformTable& table, int variables,
                                 const std::vector<float>& e, const std::vector<float>& v,
                                 const DistributionRequest& request, bool reference = false) {
  const integration::ExactIntegration exact(variables, table);
  integration::LocalDistribution distribution(exact, request);
  if (reference) distribution.use_reference_percentiles();
  integration::ExactIntegration::Workspace work;
  std::vector<float> mean(e.size()), variance(e.size());
  // The workspace carries the location's state from prepare through results to compute, so it must
  // be the same object in all three calls. The mean and variance are not returned.
  exact.prepare(e, v, work);
  exact.results(work, mean, variance);
  std::vector<float> columns(distribution.column_count(), 0.0f);
  distribution.compute(work, columns);
  return columns;
}

// ---------------------------------------------------------------------------
// Closed forms on the uniform row 0 .. 10: P(Z >= c) = 1 - Φ((Φ^-1(c / 10) -
// e) / s), the percentile p is 10 Φ(e + s Φ^-1(p / 100)); on the row 10 .. 0,
// P(Z >= c) = Φ((Φ^-1(1 - c / 10) - e) / s), the percentile 10 (1 - Φ(e - s
// Φ^-1(p / 100))).

TEST(LocalDistribution, UniformRowClosedForms) {
  const std::vector<float> cutoffs = {-1.0f, 0.5f, 2.5f, 5.0f, 9.9f, 10.0f, 11.0f};
  const std::vector<float> percentiles = {0.1f, 10.0f, 50.0f, 90.0f, 99.9f};
  struct Case {
    float e, v;
  };
  for (const bool descending : {false, true}) {
    const std::vector<float> row = descending ? std::vector{10.0f, 0.0f} : std::vector{0.0f, 10.0f};
    const TransformTable table = memory_table(1, 1, 2, {}, row);
    // The last case has variance 0: Y is then the single point e, and a cut-off is reached with
    // probability 0 or 1.
    for (const Case c : {Case{0.0f, 1.0f}, Case{0.7f, 0.3f}, Case{-2.0f, 1.9f}, Case{1.5f, 0.0f}}) {
      SCOPED_TRACE(std::to_string(c.e) + " " + std::to_string(c.v) +
                   (descending ? ", descending" : ""));
      const auto columns = local_columns(table, 1, {c.e}, {c.v}, {{{1, cutoffs}}, percentiles});
      const double s = std::sqrt(double{c.v});
      for (std::size_t i = 0; i < cutoffs.size(); ++i) {
        const double cut = cutoffs[i];
        // Z reaches the cut-off where Y lies above y (below y, descending).
        const double y = cut <= 0.0    ? (descending ? INFINITY : -INFINITY)
                         : cut > 10.0 ? (descending ? -INFINITY : INFINITY)
                                      : normal_quantile(descending ? 1.0 - cut / 10.0 : cut / 10.0);
        // The set's side of y turns with the row: on the falling row large values of Z belong to
        // small Y.
        const auto reached = [&](double at) { return descending ? at < y : at > y; };
        // Variance 0 is handled apart, as the quotient would divide by zero. With e = 1.5 and
        // cut-off 5, y is 0, so nothing lies below it and the rising row gives probability 1.
        const double below_y = s == 0.0 ? (c.e < y ? 1.0 : 0.0) : reference_cdf((y - c.e) / s);
        // For an infinite y any finite point decides, here 0: on the rising row cut-off -1 gives y
        // = -infinity and probability 1, cut-off 11 gives +infinity and probability 0.
        const double probability =
            std::isinf(y) ? (reached(0.0) ? 1.0 : 0.0) : descending ? below_y : 1.0 - below_y;
        EXPECT_NEAR(columns[2 * i], probability, 2e-7) << "cut-off " << cut;
        // Where nothing reaches the cut-off there is no mean to compare, and the column must hold
        // the missing value -999 exactly.
        if (probability < 1e-9) {
          EXPECT_EQ(columns[2 * i + 1], -999.0f);
          continue;
        }
        // slow_set returns moments over the set without dividing by its probability, hence the
        // quotient below. The set's edge y is passed as a cut of the integration range.
        const SetMoments above = slow_set(row.data(), 2, c.e, s, {y}, reached);
        EXPECT_NEAR(columns[2 * i + 1], above.first / above.probability, 1e-5) << "cut-off " << cut;
      }
      for (std::size_t i = 0; i < percentiles.size(); ++i) {
        const double z = normal_quantile(percentiles[i] / 100.0);
        const double expected = descending ? 10.0 * (1.0 - reference_cdf(c.e - s * z))
                                           : 10.0 * reference_cdf(c.e + s * z);
        // One variable means two columns per cut-off, so the percentiles start at column 14, after
        // the seven cut-offs.
        EXPECT_NEAR(columns[2 * cutoffs.size() + i], expected, 1e-5)
            << "percentile " << percentiles[i];
      }
    }
  }
}

// Cut-offs below and above every value, and on variables 2 and 3 with the
// means of variable 1: shifted uniform rows, so that each class's part is
// known.
TEST(LocalDistribution, CutoffsBelowAndAboveEveryValueAndOnLaterVariables) {
  // Rows are laid out variable by variable: one for variable 1, one per class of Y(1) for variable
  // 2, one per pair of classes for variable 3. That makes 7 rows of 2 values.
  std::vector<float> values = {0.0f, 10.0f};
  for (int c = 0; c < 2; ++c) values.insert(values.end(), {20.0f * c, 20.0f * c + 10.0f});
  for (int pair = 0; pair < 4; ++pair) values.insert(values.end(), {40.0f * pair, 40.0f * pair + 10.0f});
  const TransformTable table = memory_table(3, 2, 2, {0.2f}, values, {-0.3f});
  const std::vector<float> e = {0.1f, -0.2f, 0.4f}, v = {0.8f, 0.5f, 1.2f};
  std::vector<float> mean(3), variance(3);
  {
    // The plain integration supplies the reference means: with a cut-off below every value, the
    // means above it have to be these.
    const integration::ExactIntegration exact(3, table);
    integration::ExactIntegration::Workspace work;
    exact.transform({e, v, mean, variance}, work);
  }
  DistributionRequest request;
  // Four cut-offs of 4 columns each, so their probabilities stand in columns 0, 4, 8 and 12.
  request.cutoffs = {{1, {-100.0f, 1000.0f}}, {2, {15.0f}}, {3, {45.0f}}};
  const auto columns = local_columns(table, 3, e, v, request);
  // Below every value: probability 1, the means above are the means.
  EXPECT_FLOAT_EQ(columns[0], 1.0f);
  for (int j = 0; j < 3; ++j) EXPECT_NEAR(columns[1 + j], mean[j], 1e-5 * (1 + std::fabs(mean[j])));
  // Above every value: probability 0, no means.
  EXPECT_EQ(columns[4], 0.0f);
  for (int j = 0; j < 3; ++j) EXPECT_EQ(columns[5 + j], -999.0f);
  // Z(2) >= 15 exactly when Y(1) is in class 2 (Z(2) in 20 .. 30): so the
  // probability is that class's, and variable 1's mean above is its mean
  // over Y(1) > 0.2.
  const double s1 = std::sqrt(double{v[0]});
  const double upper = 1.0 - reference_cdf((0.2 - e[0]) / s1);
  EXPECT_NEAR(columns[8], upper, 2e-7);
  const std::vector<float> row1 = {0.0f, 10.0f};
  const SetMoments z1 = slow_set(row1.data(), 2, e[0], s1, {0.2}, [](double y) { return y > 0.2; });
  EXPECT_NEAR(columns[9], z1.first / z1.probability, 1e-5);
  // Z(3) >= 45 exactly for the pairs (2, 1) and (2, 2): Y(1) above 0.2 and
  // Z(3) in pair (2, 1) = 80 .. 90 or (2, 2) = 120 .. 130; and also the
  // part of pair (1, 2) (40 .. 50) that reaches 45.
  const double s2 = std::sqrt(double{v[1]}), s3 = std::sqrt(double{v[2]});
  const double lower2 = reference_cdf((-0.3 - e[1]) / s2);
  // 45 is the middle of the row 40 .. 50, which is reached where Y(3) is above 0.
  const double half3 = 1.0 - reference_cdf((0.0 - e[2]) / s3);
  // The Y are independent, so the probabilities of the classes multiply. Here upper is about
  // 0.456, 1 - lower2 about 0.556 and half3 about 0.642, which gives 0.456 + 0.544 * 0.556 *
  // 0.642, about 0.650.
  const double expected3 = upper + (1.0 - upper) * (1.0 - lower2) * half3;
  EXPECT_NEAR(columns[12], expected3, 2e-7);
}

// ---------------------------------------------------------------------------
// Random tables against the slow quadrature.

struct Shape {
  int variables, classes, quantiles;
};

// A table and one location, as the slow quadrature sees them. Variables are counted from 0 here,
// while the request's cut-offs count them from 1. The table is held by reference and must outlive
// the model.
struct Model {
  const TransformTable& table;
  int variables;
  std::vector<float> e, v;

  int q() const { return table.quantile_count; }
  std::size_t classes() const { return static_cast<std::size_t>(table.class_count); }
  // Start of row r of variable k in the table's flat values. With 3 classes, row 4 of variable 3
  // (k = 2) is the pair (2, 2) and lies 1 + 3 + 4 = 8 rows in.
  const float* row(int k, std::size_t r) const {
    const std::size_t first[3] = {0, 1, 1 + classes()};
    return table.values.get() + (first[k] + r) * static_cast<std::size_t>(q());
  }
  std::size_t rows(int k) const { return k == 0 ? 1 : k == 1 ? classes() : classes() * classes(); }
  double s(int k) const { return std::sqrt(double{v[static_cast<std::size_t>(k)]}); }
  // Probability that each row of variable k is the one in use: variable 1 has a single row,
  // variable 2 one per class of Y(1), variable 3 one per pair. The pairs are pushed with the class
  // of Y(2) running fastest, which matches the row order c1 * C + c2.
  std::vector<double> weights(int k) const {
    const auto p1 = slow_classes(table.class_limits[0], e[0], s(0));
    if (k == 0) return {1.0};
    if (k == 1) return p1;
    const auto p2 = slow_classes(table.class_limits[1], e[1], s(1));
    std::vector<double> w;
    for (double a : p1) for (double b : p2) w.push_back(a * b);
    return w;
  }
  // Spread of the values over all rows of variable k, which scales the tolerances of the tests.
  double range(int k) const {
    const auto [low, high] = std::minmax_element(row(k, 0), row(k, 0) + rows(k) * q());
    return *high - *low;
  }
  // Moments of variable k through row r over the set where `above` (the row
  // at or above c, when asked) and class `c` of list `list` (when asked) hold.
  SetMoments part(int k, std::size_t r, const float* cut, int list, std::size_t c) const {
    std::vector<double> cuts;
    if (cut) cuts = slow_crossings(row(k, r), q(), *cut);
    // A negative list asks for no class; index 0 then only gives the reference something to bind
    // to, and the limits are not used.
    const std::vector<float>& limits = table.class_limits[list < 0 ? 0 : list];
    if (list >= 0) cuts.insert(cuts.end(), limits.begin(), limits.end());
    const float* values = row(k, r);
    const int count = q();
    // Both conditions are tested on the same y, so the result is their joint probability and
    // moment. Multiplying two separate ones would be wrong, because the value and the class depend
    // on the same Y.
    return slow_set(values, count, e[static_cast<std::size_t>(k)], s(k), cuts, [&](double y) {
      if (cut && row_value(values, count, y) < *cut) return false;
      return list < 0 || class_of(y, limits) == c;
    });
  }
};

struct CutoffExpected {
  double probability = 0.0;
  std::vector<double> above;  // E[Z(j) 1{Z(K) >= c}]
};

// Sums over the classes what a cut on variable k leaves of each variable. The cut restricts Y(k),
// and Y(k) may also choose the rows of later variables, so the three cases differ in which factors
// must be taken jointly. The results are not divided by the probability; the caller does that.
CutoffExpected slow_cutoff(const Model& m, int k, float cut) {
  CutoffExpected x;
  x.above.assign(static_cast<std::size_t>(m.variables), 0.0);
  const std::size_t C = m.classes();
  const auto p1 = m.weights(1);
  const auto p2 = m.variables >= 3 ? slow_classes(m.table.class_limits[1], m.e[1], m.s(1))
                                   : std::vector<double>{};
  const auto weights = m.weights(k);
  for (std::size_t r = 0; r < weights.size(); ++r) {
    // The cut variable itself needs no such care: each of its rows contributes its part above the
    // cut, weighted by the row's probability.
    const SetMoments a = m.part(k, r, &cut, -1, 0);
    x.probability += weights[r] * a.probability;
    x.above[static_cast<std::size_t>(k)] += weights[r] * a.first;
  }
  const auto mean_of = [&](int j, std::size_t r) { return m.part(j, r, nullptr, -1, 0).first; };
  if (k == 0) {
    for (std::size_t c1 = 0; c1 < C && m.variables >= 2; ++c1) {
      // Y(1) decides both whether the cut is reached and which rows variables 2 and 3 use, so cut
      // and class are taken together. Y(2) and Y(3) are independent of it and enter as plain
      // factors.
      const double part = m.part(0, 0, &cut, 0, c1).probability;
      x.above[1] += part * mean_of(1, c1);
      for (std::size_t c2 = 0; c2 < C && m.variables >= 3; ++c2) {
        x.above[2] += part * p2[c2] * mean_of(2, c1 * C + c2);
      }
    }
  } else if (k == 1) {
    for (std::size_t c1 = 0; c1 < C; ++c1) {
      // Variable 1 enters with its moment over class c1, not its whole mean, since the same Y(1)
      // picks the row of variable 2 on which the cut is tested.
      x.above[0] += m.part(1, c1, &cut, -1, 0).probability * m.part(0, 0, nullptr, 0, c1).first;
      for (std::size_t c2 = 0; c2 < C && m.variables >= 3; ++c2) {
        // Now Y(2) has the double part: it must reach the cut on row c1 and lie in class c2, which
        // picks the row of variable 3.
        x.above[2] += p1[c1] * m.part(1, c1, &cut, 1, c2).probability * mean_of(2, c1 * C + c2);
      }
    }
  } else {
    for (std::size_t c1 = 0; c1 < C; ++c1) {
      const double z1 = m.part(0, 0, nullptr, 0, c1).first;
      for (std::size_t c2 = 0; c2 < C; ++c2) {
        // Y(3) chooses no row, so its chance of reaching the cut depends on the pair alone and
        // multiplies the class moments of variables 1 and 2.
        const double reached = m.part(2, c1 * C + c2, &cut, -1, 0).probability;
        x.above[0] += reached * p2[c2] * z1;
        x.above[1] += reached * p1[c1] * m.part(1, c1, nullptr, 1, c2).first;
      }
    }
  }
  return x;
}

// P(Z(k) <= q) by the slow quadrature.
double slow_distribution(const Model& m, int k, double q) {
  const auto weights = m.weights(k);
  double sum = 0.0, total = 0.0;
  for (std::size_t r = 0; r < weights.size(); ++r) {
    // Rows of practically no weight are skipped to save their quadrature; total adds up the
    // weights that were kept, and the quotient at the end makes up for the rest.
    if (weights[r] < 1e-17) continue;
    const float* values = m.row(k, r);
    const int count = m.q();
    std::vector<double> cuts = slow_crossings(values, count, q);
    sum += weights[r] * slow_set(values, count, m.e[static_cast<std::size_t>(k)], m.s(k), cuts,
                                 [&](double y) { return row_value(values, count, y) <= q; })
                            .probability;
    total += weights[r];
  }
  return sum / total;
}

// Random class limits for both lists, the first sorted.
void random_limits(std::mt19937& random, const Shape& shape, std::vector<float>& limits1,
                   std::vector<float>& limits2) {
  std::uniform_real_distribution<double> limit(-2.0, 2.0);
  for (int c = 1; c < shape.classes; ++c) {
    limits1.push_back(static_cast<float>(limit(random)));
    // Left in the order drawn: with three or more classes this list may be unsorted, and
    // random_table passes it on as it is.
    limits2.push_back(static_cast<float>(limit(random)));
  }
  std::sort(limits1.begin(), limits1.end());
}

TransformTable random_table(std::mt19937& random, const Shape& shape) {
  std::uniform_real_distribution<double> unit(0.0, 1.0), base(-20.0, 20.0);
  std::vector<float> limits1, limits2;
  random_limits(random, shape, limits1, limits2);
  // The row count has to match the layout Model::row reads: three variables with 3 classes take 1
  // + 3 + 9 = 13 rows.
  int rows = 1;
  if (shape.variables >= 2) rows += shape.classes;
  if (shape.variables >= 3) rows += shape.classes * shape.classes;
  std::vector<float> values;
  for (int r = 0; r < rows; ++r) {
    const double low = base(random), width = 1.0 + 30.0 * unit(random);
    std::vector<float> row;
    for (int j = 0; j < shape.quantiles; ++j) row.push_back(static_cast<float>(low + width * unit(random)));
    // Rows take turns: rising, falling, and left as drawn. The last kind can cross a cut-off many
    // times, so the set above it is made of several pieces.
    const int kind = r % 3;
    if (kind == 0) std::sort(row.begin(), row.end());
    if (kind == 1) std::sort(row.rbegin(), row.rend());
    values.insert(values.end(), row.begin(), row.end());
  }
  return memory_table(shape.variables, shape.classes, shape.quantiles, limits1, values, limits2);
}

TEST(LocalDistribution, RandomTablesAgreeWithTheSlowQuadrature) {
  std::mt19937 random(1712);
  // Rows past 4097 values too: the cell rule's levels from its finest.
  const Shape shapes[] = {{1, 1, 2},   {1, 1, 101}, {1, 1, 1001}, {2, 3, 11},   {2, 5, 51},
                          {2, 2, 201}, {3, 2, 5},   {3, 3, 21},   {3, 2, 101}, {1, 1, 10001}};
  std::uniform_real_distribution<float> estimate(-3.0f, 3.0f), variance(0.0f, 2.0f);
  for (const Shape& shape : shapes) {
    for (int trial = 0; trial < 3; ++trial) {
      const TransformTable table = random_table(random, shape);
      Model m{table, shape.variables, {}, {}};
      for (int k = 0; k < shape.variables; ++k) {
        // Trial 2 puts Y(1) at 8.5, far above the class limits, which lie between -2 and 2, so
        // practically all the weight falls in one class and at the very end of the row.
        m.e.push_back(trial == 2 && k == 0 ? 8.5f : estimate(random));
        // Trial 1 makes variable 2 a single point, and trial 2 gives every variable a standard
        // deviation of 0.01.
        m.v.push_back(trial == 1 && k == 1 ? 0.0f : trial == 2 ? 1e-4f : variance(random));
      }
      DistributionRequest request;
      std::vector<float> cuts[3];
      // Trial 1 cuts variable 1 alone: the later variables' rows count
      // whole then.
      for (int k = 0; k < (trial == 1 ? 1 : shape.variables); ++k) {
        const float* row = m.row(k, 0);
        const auto [low, high] = std::minmax_element(row, row + m.rows(k) * m.q());
        // Placed at 10, 45 and 80 percent of the span of all the variable's rows, so a single row
        // may still lie wholly above or below a cut-off.
        for (double f : {0.1, 0.45, 0.8}) cuts[k].push_back(static_cast<float>(*low + f * (*high - *low)));
        request.cutoffs.push_back({k + 1, cuts[k]});
      }
      request.percentiles = {5.0f, 50.0f, 95.0f};
      SCOPED_TRACE(std::to_string(shape.variables) + " variables, " + std::to_string(shape.classes) +
                   " classes, " + std::to_string(shape.quantiles) + " values, trial " +
                   std::to_string(trial));
      const auto columns = local_columns(table, shape.variables, m.e, m.v, request);
      // Walks the columns in the order of the layout: first the cut-offs, then the percentiles.
      // Every cut-off and percentile has to move it on, also where a comparison is skipped.
      std::size_t at = 0;
      for (int k = 0; k < shape.variables; ++k) {
        for (float cut : cuts[k]) {
          SCOPED_TRACE("cut-off " + std::to_string(cut) + " on variable " + std::to_string(k + 1));
          const CutoffExpected x = slow_cutoff(m, k, cut);
          EXPECT_NEAR(columns[at], x.probability, 2e-7);
          for (int j = 0; j < shape.variables; ++j) {
            const float got = columns[at + 1 + static_cast<std::size_t>(j)];
            if (x.probability < 1e-6) continue;  // too small for the reference's own digits
            const double expected = x.above[static_cast<std::size_t>(j)] / x.probability;
            // The first term allows a millionth of the variable's range, the second the rounding
            // of a float at the size of the value.
            EXPECT_NEAR(got, expected, 1e-6 * m.range(j) + 2e-7 * std::fabs(expected))
                << "mean of variable " << j + 1;
          }
          at += 1 + static_cast<std::size_t>(shape.variables);
        }
      }
      for (float p : request.percentiles) {
        for (int k = 0; k < shape.variables; ++k) {
          // The definition itself: the distribution function reaches p at q
          // and not before (within the accuracy promised).
          const double q = columns[at++];
          const double step = 1e-6 * m.range(k) + 2e-7 * std::fabs(q);
          // Both sides are checked because the distribution function can jump: at an atom it may
          // pass p at once, and q is right if p lies between the values just below and just above
          // it.
          EXPECT_GE(slow_distribution(m, k, q + step), p / 100.0 - 1e-7)
              << "P" << p << " of variable " << k + 1;
          EXPECT_LE(slow_distribution(m, k, q - step), p / 100.0 + 1e-7)
              << "P" << p << " of variable " << k + 1;
        }
      }
    }
  }
}

// Tables whose rows are all monotone (the fast search's case), increasing
// and decreasing in turn, some with flat stretches (atoms of the
// distribution function).
TransformTable monotone_table(std::mt19937& random, const Shape& shape) {
  std::uniform_real_distribution<double> unit(0.0, 1.0), base(-20.0, 20.0);
  std::vector<float> limits1, limits2;
  random_limits(random, shape, limits1, limits2);
  std::sort(limits2.begin(), limits2.end());
  const int rows = 1 + shape.classes + shape.classes * shape.classes;
  std::vector<float> values;
  for (int r = 0; r < rows; ++r) {
    const double low = base(random), width = 1.0 + 30.0 * unit(random);
    std::vector<float> row;
    for (int j = 0; j < shape.quantiles; ++j) {
      // Only rows 3, 7, 11 and so on get flat stretches, each value repeating the one before with
      // probability 0.2. Sorting keeps equal values side by side, and as these rows have odd
      // numbers they end up falling.
      const bool flat = r % 4 == 3 && !row.empty() && unit(random) < 0.2;
      row.push_back(flat ? row.back() : static_cast<float>(low + width * unit(random)));
    }
    std::sort(row.begin(), row.end());
    if (r % 2 == 1) std::reverse(row.begin(), row.end());
    values.insert(values.end(), row.begin(), row.end());
  }
  return memory_table(shape.variables, shape.classes, shape.quantiles, limits1, values, limits2);
}

// The fast search (Halley's steps, the rows by vectors) against the
// straightforward one and against the definition, on monotone rows.
TEST(LocalDistribution, FastPercentilesAgreeWithTheReferenceSearch) {
  std::mt19937 random(2718);
  // Rows long enough to be searched among marks, and the grid's quantiles
  // for a row of more values than it has.
  const Shape shapes[] = {{2, 5, 101}, {3, 5, 101}, {3, 3, 21},      {2, 2, 1001},
                          {3, 2, 3},   {2, 2, 10001}};
  // The variance stays at 0.01 or more, apart from location 5 with its fixed 1e-4, so no variable
  // shrinks to a single point here.
  std::uniform_real_distribution<float> estimate(-3.0f, 3.0f), variance(0.01f, 2.0f);
  DistributionRequest request;
  request.percentiles = {0.5f, 10.0f, 50.0f, 90.0f, 99.5f};
  for (const Shape& shape : shapes) {
    const TransformTable table = monotone_table(random, shape);
    for (int location = 0; location < 6; ++location) {
      Model m{table, shape.variables, {}, {}};
      for (int k = 0; k < shape.variables; ++k) {
        m.e.push_back(estimate(random));
        m.v.push_back(location == 5 ? 1e-4f : variance(random));
      }
      SCOPED_TRACE(std::to_string(shape.variables) + " variables, " +
                   std::to_string(shape.classes) + " classes, " + std::to_string(shape.quantiles) +
                   " values, location " + std::to_string(location));
      const auto fast = local_columns(table, shape.variables, m.e, m.v, request);
      // Same location and request, with only the search changed, so a difference between the two
      // comes from the search alone.
      const auto reference = local_columns(table, shape.variables, m.e, m.v, request, true);
      std::size_t at = 0;
      for (float p : request.percentiles) {
        for (int k = 0; k < shape.variables; ++k, ++at) {
          const double q = fast[at];
          const double step = 1e-6 * m.range(k) + 2e-7 * std::fabs(q);
          EXPECT_NEAR(q, reference[at], step) << "P" << p << " of variable " << k + 1;
          // Agreement of the two searches would not show an error they share, so the fast result
          // is also held against the distribution function itself.
          EXPECT_GE(slow_distribution(m, k, q + step), p / 100.0 - 1e-7)
              << "P" << p << " of variable " << k + 1;
          EXPECT_LE(slow_distribution(m, k, q - step), p / 100.0 + 1e-7)
              << "P" << p << " of variable " << k + 1;
        }
      }
    }
  }
}

// A table of lognormal grades whose rows bend sharply at a few values: at
// this location two fast-shrinking Newton steps of the straightforward
// search crossed a row's kink and looked converged (3e-5 of the range
// off). Both searches meet the definition.
TEST(LocalDistribution, ASearchStepAcrossARowsKinkIsConfirmedBeforeItIsTaken) {
  const TransformTable table =
      load_table_file(std::string(TAVRINE_SOURCE_DIR) + "/tests/data/lognormal_three.trn", 3);
  // Written out rather than drawn, since the case depends on these very estimates and variances.
  const Model m{table, 3, {-0.4209f, -1.47932f, -2.09665f}, {0.59324f, 0.69828f, 0.76228f}};
  DistributionRequest request;
  request.percentiles = {10.0f};
  for (const bool reference : {false, true}) {
    SCOPED_TRACE(reference ? "straightforward search" : "fast search");
    const auto columns = local_columns(table, 3, m.e, m.v, request, reference);
    for (int k = 0; k < 3; ++k) {
      // Without cut-offs and with a single percentile, column k is simply that of variable k.
      const double q = columns[static_cast<std::size_t>(k)];
      const double step = 1e-6 * m.range(k) + 2e-7 * std::fabs(q);
      EXPECT_GE(slow_distribution(m, k, q + step), 0.1 - 1e-7) << "variable " << k + 1;
      EXPECT_LE(slow_distribution(m, k, q - step), 0.1 + 1e-7) << "variable " << k + 1;
    }
  }
}

// The probability never rises with the cut-off, percentiles never fall with p.
TEST(LocalDistribution, MonotoneInTheCutoffAndInP) {
  std::mt19937 random(99);
  const TransformTable table = random_table(random, {3, 4, 51});
  DistributionRequest request;
  std::vector<float> cuts;
  // 61 cut-offs from -25 to 35. random_table draws no value below -20, so the first few lie below
  // every value.
  for (int i = 0; i <= 60; ++i) cuts.push_back(-25.0f + i);
  for (int k = 1; k <= 3; ++k) request.cutoffs.push_back({k, cuts});
  for (int i = 1; i < 100; ++i) request.percentiles.push_back(static_cast<float>(i));
  std::uniform_real_distribution<float> estimate(-4.0f, 4.0f), variance(0.0f, 2.0f);
  for (int location = 0; location < 20; ++location) {
    const std::vector<float> e = {estimate(random), estimate(random), estimate(random)};
    // At every fifth location variable 3 is a single point, where its part of the distribution
    // function moves in jumps.
    const std::vector<float> v = {variance(random), variance(random), location % 5 == 0 ? 0.0f : variance(random)};
    const auto columns = local_columns(table, 3, e, v, request);
    for (std::size_t k = 0; k < 3; ++k) {
      for (std::size_t i = 1; i < cuts.size(); ++i) {
        // Compared without a tolerance: the order must hold exactly in the returned floats. The
        // factor 4 is the probability and three means of each cut-off, so k and i pick the
        // probability column.
        EXPECT_LE(columns[(k * cuts.size() + i) * 4], columns[(k * cuts.size() + i - 1) * 4]);
      }
    }
    // The percentiles begin after 3 * 61 * 4 = 732 columns, three to each p.
    const std::size_t first = 3 * cuts.size() * 4;
    for (std::size_t i = 1; i < request.percentiles.size(); ++i) {
      for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_GE(columns[first + i * 3 + k], columns[first + (i - 1) * 3 + k]);
      }
    }
  }
}

}  // namespace
}  // namespace tavrine::testing
