/*
 * Checks the table maker by calling it on small samples whose answers can be worked out by hand. A
 * test passes columns of floats, optional weights and options through a helper to make_table. It
 * then reads back the parts of the result: rows of values at equally spaced probabilities, normal
 * scores per sample and variable, class limits, and reports of which samples made which row. Later
 * tests build conditional rows and compare them with one-variable tables over the same subset of
 * samples. A few tests call the class lookup and the weighted set directly. No state passes from
 * one test to another.
 */
#include "tavrine/table_maker.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <utility>
#include <random>
#include <functional>
#include <string>
#include <vector>

#include "normal/normal_quantile.hpp"
#include "table_maker/class_sets.hpp"
#include "table_maker/weighted_set.hpp"

namespace tavrine {
namespace {

using Columns = std::vector<std::vector<float>>;

// Empty weights mean equal weight for each sample. A braced list of vectors can be written at the
// call site because this takes owned columns, where make_table takes spans.
MadeTable make(const Columns& columns, const std::vector<float>& weights,
               const TableMakerOptions& options) {
  // The spans only point into the columns, so the columns must outlive the call to make_table.
  std::vector<std::span<const float>> spans(columns.begin(), columns.end());
  return make_table(spans, weights, options);
}

std::vector<float> one_to(int n) {
  std::vector<float> values;
  for (int j = 1; j <= n; ++j) values.push_back(static_cast<float>(j));
  return values;
}

// Rows lie end to end, quantile_count values each: first the row of variable 1, then one per class
// of variable 1, then one per pair of classes. With two classes that is row 0, rows 1 and 2, and
// rows 3 to 6. The index r is not checked.
std::vector<float> row(const MadeTable& made, int r) {
  const auto begin = made.values.begin() + static_cast<std::ptrdiff_t>(r * made.quantile_count);
  return {begin, begin + made.quantile_count};
}

// Scores are interleaved by sample, so one variable's scores are variable_count apart. Variables
// count from 0 here: with two variables, variable 1 is read at 1, 3, 5 and so on. The result is in
// sample order, not sorted by value.
std::vector<double> scores_of(const MadeTable& made, int variable) {
  std::vector<double> scores;
  for (std::size_t i = static_cast<std::size_t>(variable); i < made.scores.size();
       i += static_cast<std::size_t>(made.variable_count)) {
    scores.push_back(made.scores[i]);
  }
  return scores;
}

// Leaves tails and trim limits at their defaults. A 0 for classes or quantiles asks for the
// default count.
TableMakerOptions with(int classes, int quantiles, int min_class) {
  TableMakerOptions options;
  options.classes = classes;
  options.quantiles = quantiles;
  options.min_class = min_class;
  return options;
}

// The mean and variance of a row's distribution: its values interpolated
// linearly between equally spaced probabilities, as the back-transform of a
// standard normal value gives them.
std::pair<double, double> row_moments(const std::vector<float>& values) {
  double mean = 0.0, square = 0.0;
  const double segments = static_cast<double>(values.size() - 1);
  for (std::size_t k = 0; k + 1 < values.size(); ++k) {
    const double a = values[k], b = values[k + 1];
    // Each segment carries probability 1 / segments. On a straight line from a to b the mean is
    // the midpoint and the mean square is (a² + ab + b²) / 3. From 0 to 1 these are 1/2 and 1/3,
    // which leaves a variance of 1/12.
    mean += (a + b) / 2.0 / segments;
    square += (a * a + a * b + b * b) / 3.0 / segments;
  }
  return {mean, square - mean * mean};
}

TEST(MakeTable, DefaultQuantileCountIsTwoPerUsedSample) {
  // Twice the samples plus one, held within 1001 .. 200001. The cases sit on both sides of the
  // lower bend: 500 gives 1001 either way, 501 gives 1003. At 100000 the upper bound is just
  // reached.
  const std::pair<std::int64_t, int> cases[] = {{2, 1001},       {200, 1001},      {500, 1001},
                                                {501, 1003},     {3000, 6001},     {100000, 200001},
                                                {1000000, 200001}};
  for (const auto& [samples, quantiles] : cases) {
    EXPECT_EQ(default_quantile_count(samples), quantiles) << samples;
  }
}

// About 80 used samples per class of variable 1 (two variables) or per pair
// of classes (three), within 5 .. 20 and 5 .. 10; 5 for one variable.
TEST(MakeTable, DefaultClassCountFollowsTheUsedSamples) {
  struct Case {
    std::int64_t samples;
    int variables;
    int classes;
  };
  // The cases straddle the steps of the rounding down. For two variables 479 / 80 is 5.99 and
  // gives 5, while 480 / 80 gives 6. For three variables the count is squared to get the pairs, so
  // 2880 / 80 = 36 gives 6 classes and 2879 still gives 5.
  const Case cases[] = {{100000, 1, 5}, {2, 2, 5},     {479, 2, 5},     {480, 2, 6},
                        {1000, 2, 12},  {1599, 2, 19}, {1600, 2, 20},   {100000, 2, 20},
                        {2, 3, 5},      {2879, 3, 5},  {2880, 3, 6},    {7999, 3, 9},
                        {8000, 3, 10},  {100000, 3, 10}};
  for (const Case& c : cases) {
    EXPECT_EQ(default_class_count(c.samples, c.variables), c.classes)
        << c.samples << " samples, " << c.variables << " variables";
  }
  // The default is the count made with: the same table as when given.
  std::vector<float> first, second;
  // Fixed arithmetic in place of random numbers. The first column has at most 205 different
  // values, half steps from 0 to 102, and the second 101, so 1000 samples hold many ties.
  for (int i = 0; i < 1000; ++i) {
    first.push_back(static_cast<float>(i % 97) + 0.5f * static_cast<float>(i % 13));
    second.push_back(static_cast<float>((i * 7) % 101));
  }
  const std::vector<std::span<const float>> columns{first, second};
  TableMakerOptions options;
  // Both tables use this count, so the number of classes is the only option that differs between
  // them.
  options.quantiles = 101;
  const MadeTable by_default = make_table(columns, {}, options);
  // 1000 / 80 is 12.5, rounded down to 12.
  options.classes = 12;
  const MadeTable given = make_table(columns, {}, options);
  EXPECT_EQ(by_default.class_count, 12);
  EXPECT_EQ(by_default.values, given.values);
  EXPECT_EQ(by_default.limits, given.limits);
}

// Skewed samples: with the default count the row gives back the data's mean
// and variance as closely as the method can (ever more values change them by
// less than 0.1 %); 101 values let the last step, straight up to the largest
// sample, inflate both.
TEST(MakeTable, DefaultQuantileCountGivesBackTheDataMeanAndVariance) {
  struct Case {
    int samples;
    double sigma;
    double variance_error;  // at most, against the data's, with the default
  };
  // The heavier the upper tail, the more of the variance hangs on the few largest samples, so
  // sigma 1.5 is allowed 5 % where the others get 1 %.
  const Case cases[] = {{200, 0.5, 0.01}, {3000, 1.0, 0.01}, {3000, 1.5, 0.05}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.samples) + " samples, sigma " + std::to_string(c.sigma));
    // The generator's sequence is fixed by the C++ standard, but how lognormal_distribution uses
    // it is left to the library. The samples can therefore differ between standard libraries, and
    // the bounds have to hold for each.
    std::mt19937_64 random(static_cast<std::uint64_t>(c.samples));
    std::lognormal_distribution<double> lognormal(0.0, c.sigma);
    std::vector<float> values(static_cast<std::size_t>(c.samples));
    for (float& value : values) value = static_cast<float>(lognormal(random));
    double data_mean = 0.0, data_square = 0.0;
    for (float value : values) data_mean += value / static_cast<double>(c.samples);
    for (float value : values) {
      // Despite its name this sums to the variance about the mean, divided by n and not n - 1, to
      // match what row_moments returns. It needs the finished mean, hence the second loop.
      data_square += (value - data_mean) * (value - data_mean) / static_cast<double>(c.samples);
    }
    // One class and one variable give a single row; the 0 asks for the default quantile count.
    const MadeTable made = make({values}, {}, with(1, 0, 20));
    EXPECT_EQ(made.quantile_count, default_quantile_count(c.samples));
    const auto [mean, variance] = row_moments(row(made, 0));
    // The finer row stands in for the limit of ever more values: 60000 steps against 6000 for 3000
    // samples, 4000 against 1000 for 200.
    const auto [finer_mean, finer_variance] =
        row_moments(row(make({values}, {}, with(1, 20 * c.samples + 1, 20)), 0));
    EXPECT_NEAR(mean / data_mean, 1.0, 0.001);
    EXPECT_NEAR(variance / data_square, 1.0, c.variance_error);
    EXPECT_NEAR(variance / finer_variance, 1.0, 0.001);
    EXPECT_NEAR(mean / finer_mean, 1.0, 0.0001);
    if (c.samples == 3000) {
      // With 101 values the last step runs from p = 0.99 to 1, so about 30 of the 3000 samples are
      // replaced by one straight line up to the largest.
      const auto [coarse_mean, coarse_variance] =
          row_moments(row(make({values}, {}, with(1, 101, 20)), 0));
      EXPECT_GT(coarse_variance / data_square, 1.05);
    }
  }
}

// Samples 1, 2, ..., 100 of equal weight sit at (j - 0.5) / 100: the row
// is the line 0.5 + 100 p, held at 1 below 0.005 and at 100 above 0.995.
TEST(MakeTable, EvenlySpacedSamplesGiveTheLineThroughThem) {
  const MadeTable made = make({one_to(100)}, {}, with(5, 100, 20));
  // One variable has no conditional rows, so five classes still give a single row of 100 values.
  ASSERT_EQ(made.values.size(), 100u);
  EXPECT_EQ(made.values[0], 1.0f);
  EXPECT_EQ(made.values[99], 100.0f);
  for (int k = 2; k <= 99; ++k) {
    // Here k counts from 1 and value k is at p = (k - 1) / 99. The two ends are left out because
    // they lie in the held parts.
    EXPECT_FLOAT_EQ(made.values[static_cast<std::size_t>(k - 1)], 0.5f + 100.0f * (k - 1) / 99.0f)
        << "k = " << k;
  }
  // Worked by hand: p = 1/99 is 0.5 + 100/99; p = 1/2 is 50.5.
  EXPECT_EQ(made.values[1], 1.5101010f);
  EXPECT_EQ(made.values[98], 99.4899f);
  for (int j = 1; j <= 100; ++j) {
    // Exact equality: the position must come out as the very same double as (j - 0.5) / 100. The
    // literals below then check normal_quantile itself.
    EXPECT_EQ(made.scores[static_cast<std::size_t>(j - 1)], normal_quantile((j - 0.5) / 100.0));
  }
  EXPECT_NEAR(made.scores[0], -2.5758293035489, 1e-12);
  EXPECT_NEAR(made.scores[49], -0.012533469508069278, 1e-12);
  EXPECT_NEAR(made.scores[99], 2.5758293035489, 1e-12);
  EXPECT_EQ(made.samples_used, 100);
}

// Samples 1 .. 100 sit at (j - 0.5) / 100: P_1 = 0.005 with x_1 = 1, P_m =
// 0.995 with x_m = 100. With 1001 values per row, value k (from 0) is at
// p = k / 1000; values 0 .. 4 lie in the lower tail, 996 .. 1000 in the
// upper one. Worked by hand from the tail models' closed forms: the power
// law with bound 0 and omega 2 gives (p / 0.005)^(1/2) = sqrt(k / 5), the
// hyperbola with omega 2 gives 100 (0.005 / (1 - p))^(1/2) =
// 100 sqrt(5 / (1000 - k)), cut at its bound.
TEST(MakeTable, TailModelsFollowTheirClosedForms) {
  TableMakerOptions options = with(1, 1001, 20);
  // Without tails the row stays at the smallest and largest sample beyond the outer positions. It
  // is the baseline for the values that tail models must leave alone.
  const MadeTable held = make({one_to(100)}, {}, options);
  options.lower_tail = TailModel{TailModel::Shape::power, 0.0, 2.0};
  options.upper_tail = TailModel{TailModel::Shape::hyperbolic, 1000.0, 2.0};
  const MadeTable tails = make({one_to(100)}, {}, options);
  for (int k = 0; k <= 4; ++k) {
    EXPECT_FLOAT_EQ(tails.values[static_cast<std::size_t>(k)], std::sqrt(k / 5.0)) << k;
  }
  for (int k = 996; k <= 999; ++k) {
    // At k = 996 this is 100 sqrt(5 / 4) = 111.8 and at k = 999 it is 223.6, both below the bound
    // of 1000, so the cut does not show yet.
    EXPECT_FLOAT_EQ(tails.values[static_cast<std::size_t>(k)], 100.0 * std::sqrt(5.0 / (1000 - k)))
        << k;
  }
  // At p = 1 the hyperbola has no finite value, so the row ends on the bound.
  EXPECT_EQ(tails.values[1000], 1000.0f);
  // Values 5 and 995 sit exactly at P_1 and P_m. The range includes both, so a tail may not move
  // the outermost samples themselves.
  for (int k = 5; k <= 995; ++k) {
    EXPECT_EQ(tails.values[static_cast<std::size_t>(k)], held.values[static_cast<std::size_t>(k)]);
  }
  // Scores come from the positions of the samples, which lie at or between P_1 and P_m, so tails
  // cannot change them.
  EXPECT_EQ(tails.scores, held.scores);

  // The hyperbola cut at a lower bound; omega 1 of the power law is the line.
  options.upper_tail = TailModel{TailModel::Shape::hyperbolic, 150.0, 2.0};
  options.lower_tail = TailModel{TailModel::Shape::power, 0.0, 1.0};
  const MadeTable cut = make({one_to(100)}, {}, options);
  EXPECT_FLOAT_EQ(cut.values[997], 100.0 * std::sqrt(5.0 / 3.0));  // 129.1
  EXPECT_EQ(cut.values[998], 150.0f);                             // 158.1 cut
  EXPECT_EQ(cut.values[999], 150.0f);
  options.tails = std::pair{0.0, 150.0};
  // The two ends and the tail models exclude each other and make_table refuses both at once, so
  // the models must be cleared before the next call.
  options.lower_tail.reset();
  options.upper_tail.reset();
  const MadeTable linear = make({one_to(100)}, {}, options);
  // Only the lower tail is compared, since the upper one is a hyperbola in one table and a line in
  // the other.
  for (int k = 0; k <= 4; ++k) {
    EXPECT_EQ(cut.values[static_cast<std::size_t>(k)], linear.values[static_cast<std::size_t>(k)]);
  }

  // The moments of the lower tail's power law, against its closed form: on
  // [0, P_1] the row's step k/1000 .. (k+1)/1000 is linear between the
  // values; over a fine row the tail's mean, P_1 x_1 omega / (omega + 1)
  // over P_1, is reached: 2/3 for omega 2.
  options.tails.reset();
  options.lower_tail = TailModel{TailModel::Shape::power, 0.0, 2.0};
  // Steps of 1 / 2000000 divide the tail up to p = 0.005 into 10000 parts, fine enough for the
  // trapezoid sum below to come within 1e-4 of the integral.
  options.quantiles = 2000001;
  const MadeTable fine = make({one_to(100)}, {}, options);
  double tail_sum = 0.0;
  const int tail_steps = 10000;  // p = 0 .. 0.005
  for (int k = 0; k < tail_steps; ++k) {
    tail_sum += (fine.values[static_cast<std::size_t>(k)] +
                 fine.values[static_cast<std::size_t>(k + 1)]) / 2.0;
  }
  EXPECT_NEAR(tail_sum / tail_steps, 2.0 / 3.0, 1e-4);
}

TEST(MakeTable, TailsDrawTheEndsToTheirValues) {
  // 401 values make steps of 0.0025, so value 1 falls half way into the lower tail and value 399
  // half way into the upper one: 0.5 between 0 and 1, 150 between 100 and 200.
  TableMakerOptions options = with(5, 401, 20);
  const MadeTable held = make({one_to(100)}, {}, options);
  options.tails = std::pair{0.0, 200.0};
  const MadeTable drawn = make({one_to(100)}, {}, options);
  // p = 0, 0.0025 (half way to P_1 = 0.005), 0.005, ..., 0.9975, 1.
  EXPECT_EQ(held.values[0], 1.0f);
  EXPECT_EQ(held.values[1], 1.0f);
  EXPECT_EQ(held.values[399], 100.0f);
  EXPECT_EQ(held.values[400], 100.0f);
  EXPECT_EQ(drawn.values[0], 0.0f);
  EXPECT_EQ(drawn.values[1], 0.5f);
  EXPECT_EQ(drawn.values[2], 1.0f);
  EXPECT_EQ(drawn.values[399], 150.0f);
  EXPECT_EQ(drawn.values[400], 200.0f);
  // k counts from 1, so this covers values 2 .. 398, from P_1 to P_m with both included.
  for (int k = 3; k <= 399; ++k) {
    EXPECT_EQ(drawn.values[static_cast<std::size_t>(k - 1)],
              held.values[static_cast<std::size_t>(k - 1)]);
  }
  EXPECT_EQ(drawn.scores, held.scores);
}

// 3, 1, 2, 2: the two 2s are one value of weight 2, so the positions of
// 1, 2, 3 are 1/8, 4/8, 7/8.
TEST(MakeTable, TiesAreOneValueWithTheirWeightsSummed) {
  const MadeTable made = make({{3.0f, 1.0f, 2.0f, 2.0f}}, {}, with(1, 5, 1));
  // p = 1/4 lies (1/4 - 1/8) / (4/8 - 1/8) = 1/3 of the way from 1 to 2; p = 3/4 lies 2/3 of the
  // way from 2 to 3.
  EXPECT_EQ(row(made, 0),
            (std::vector<float>{1.0f, 1.0f + 1.0f / 3.0f, 2.0f, 2.0f + 2.0f / 3.0f, 3.0f}));
  // Scores keep the order of the input: the first sample is the 3, at position 7/8, so it has the
  // highest score.
  EXPECT_NEAR(made.scores[0], 1.1503493803760079, 1e-12);
  EXPECT_NEAR(made.scores[1], -1.1503493803760079, 1e-12);
  EXPECT_EQ(made.scores[2], 0.0);
  EXPECT_EQ(made.scores[3], 0.0);
}

// 10, 20, 30 weighing 2, 1, 1: positions 1/4, 5/8, 7/8; p = 1/2 lies 1/3
// of the way from 10 to 20.
TEST(MakeTable, WeightsMovePositions) {
  const MadeTable made = make({{20.0f, 10.0f, 30.0f}}, {1.0f, 2.0f, 1.0f}, with(1, 3, 1));
  // The middle value is (1/2 - 1/4) / (5/8 - 1/4) = 2/3 of the way along the step from 10 to 20,
  // which is 16.67.
  EXPECT_EQ(row(made, 0), (std::vector<float>{10.0f, 10.0f + 10.0f / 1.5f, 30.0f}));
  EXPECT_EQ(row(made, 0)[1], 16.666666f);
  EXPECT_NEAR(made.scores[0], 0.31863936396437514, 1e-12);
  EXPECT_NEAR(made.scores[1], -0.6744897501960817, 1e-12);
  EXPECT_NEAR(made.scores[2], 1.1503493803760079, 1e-12);
  // Weights 2, 1, 1 are the same as the value 10 twice.
  const MadeTable twice = make({{20.0f, 10.0f, 30.0f, 10.0f}}, {}, with(1, 3, 1));
  EXPECT_EQ(row(twice, 0), row(made, 0));
}

TEST(MakeTable, ZeroOfEitherSignIsOneValue) {
  const MadeTable made = make({{-0.0f, 0.0f, 1.0f}}, {}, with(1, 2, 1));
  EXPECT_EQ(made.scores[0], made.scores[1]);
  // The two zeros together weigh 2 of 3, which puts them at position 1/3. A tolerance of 0.0 asks
  // for equality.
  EXPECT_NEAR(made.scores[0], normal_quantile(1.0 / 3.0), 0.0);
}

// Used: every variable strictly inside the trim limits and a weight above
// zero; the others get -999 for every score and take no part.
TEST(MakeTable, OnlyUsedSamplesCount) {
  TableMakerOptions options = with(1, 3, 1);
  options.trim_low = 0.0;
  options.trim_high = 100.0;
  // Samples 1 and 6 lie on a limit and so are out, samples 3 and 4 fail by weight, and sample 7
  // fails through variable 2 alone. That leaves 5 and 50 at positions 1/4 and 3/4, with 27.5 at p
  // = 1/2.
  const Columns columns{{0.0f, 5.0f, 7.0f, 9.0f, 50.0f, 100.0f, 6.0f},
                        {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 100.0f}};
  const std::vector<float> weights{1.0f, 1.0f, 0.0f, -2.0f, 1.0f, 1.0f, 1.0f};
  const MadeTable made = make(columns, weights, options);
  EXPECT_EQ(made.samples_used, 2);
  EXPECT_EQ(row(made, 0), (std::vector<float>{5.0f, 27.5f, 50.0f}));
  EXPECT_EQ(scores_of(made, 0), (std::vector<double>{-999, normal_quantile(0.25), -999, -999,
                                                     normal_quantile(0.75), -999, -999}));
}

TEST(MakeTable, ClassLimitsAreTheQuantilesOfEqualProbabilities) {
  EXPECT_TRUE(make({one_to(10)}, {}, with(1, 2, 1)).limits.empty());
  const MadeTable four = make({one_to(10)}, {}, with(4, 2, 1));
  // n classes need n - 1 limits, each the normal quantile of k / n in 32 bits: here at 1/4, 1/2
  // and 3/4.
  EXPECT_EQ(four.limits, (std::vector<float>{-0.6744897501960817f, 0.0f, 0.6744897501960817f}));
  const MadeTable ten = make({one_to(10)}, {}, with(10, 2, 1));
  ASSERT_EQ(ten.limits.size(), 9u);
  EXPECT_EQ(ten.limits[0], static_cast<float>(-1.2815515655446004));
  EXPECT_EQ(ten.limits[8], static_cast<float>(1.2815515655446004));
}

TEST(ClassOf, FirstLimitNotExceededByTheScoreIn32Bits) {
  const std::vector<float> limits{-1.0f, 0.0f, 1.0f};
  EXPECT_EQ(table_maker::class_of(-2.0, limits, 4), 1);
  // A score equal to a limit belongs to the class below it. This matters in practice, as a set
  // with a single value scores exactly 0, which is the limit between two classes.
  EXPECT_EQ(table_maker::class_of(-1.0, limits, 4), 1);
  EXPECT_EQ(table_maker::class_of(0.0, limits, 4), 2);
  EXPECT_EQ(table_maker::class_of(1e-50, limits, 4), 2);  // 0 in 32 bits
  // 1e-30 is still above zero as a float, so it passes the limit 0 and lands one class higher.
  EXPECT_EQ(table_maker::class_of(1e-30, limits, 4), 3);
  EXPECT_EQ(table_maker::class_of(5.0, limits, 4), 4);
  // With one class there are no limits to search and the answer is class 1.
  EXPECT_EQ(table_maker::class_of(0.5, {}, 1), 1);
}

// Variable 1 is 1 .. 40, so with two classes samples 1 .. 20 are class 1
// and 21 .. 40 class 2. Every conditional row, and the scores taken with
// it, must equal a one-variable table of the set that made it.
struct Fixture {
  Columns columns;
  std::vector<float> weights;
};

Fixture two_classes() {
  Fixture f;
  f.columns.resize(3);
  for (int j = 1; j <= 40; ++j) {
    f.columns[0].push_back(static_cast<float>(j));
    // Class 2 of variable 1 has one value of variable 2 only: its scores
    // are all 0, so every sample of class 2 is in pair (2, 1).
    f.columns[1].push_back(j <= 20 ? static_cast<float>((j * 7) % 13) : 7.0f);
    f.columns[2].push_back(static_cast<float>((j * j) % 17) + 0.25f * static_cast<float>(j % 3));
    // Any four weights in a row add up to 10, so samples 1 .. 20 weigh 100 of 200. Sample 20 sits
    // at 99.5 / 200 and sample 21 at 101 / 200, on either side of 1/2. Changing the weights can
    // move the split the tests below rely on.
    f.weights.push_back(1.0f + static_cast<float>(j % 4));
  }
  return f;
}

// Samples are given by index from 0. Their order is kept, so sample i of the result is samples[i]
// of the source, and its scores can be compared one by one.
Fixture subset(const Fixture& f, const std::vector<int>& samples) {
  Fixture s;
  s.columns.resize(f.columns.size());
  for (int i : samples) {
    for (std::size_t k = 0; k < f.columns.size(); ++k) {
      s.columns[k].push_back(f.columns[k][static_cast<std::size_t>(i)]);
    }
    s.weights.push_back(f.weights[static_cast<std::size_t>(i)]);
  }
  return s;
}

// Indices begin .. end - 1: range(0, 20) means the samples with values 1 .. 20 of variable 1.
std::vector<int> range(int begin, int end) {
  std::vector<int> samples;
  for (int i = begin; i < end; ++i) samples.push_back(i);
  return samples;
}

// The one-variable table of variable k over some samples.
MadeTable alone(const Fixture& f, std::size_t k, const std::vector<int>& samples, int quantiles) {
  const Fixture s = subset(f, samples);
  // One class and a min_class of 1 make sure the row comes from exactly these samples. Here k
  // counts from 0, so k = 1 is variable 2.
  return make({s.columns[k]}, s.weights, with(1, quantiles, 1));
}

std::vector<double> picked(const std::vector<double>& scores, const std::vector<int>& samples) {
  std::vector<double> result;
  for (int i : samples) result.push_back(scores[static_cast<std::size_t>(i)]);
  return result;
}

TEST(MakeTable, RowsOfClassesWithSamplesEnough) {
  const Fixture f = two_classes();
  // A min_class of 8 lets both classes of 20 samples make their own row.
  const MadeTable made = make(f.columns, f.weights, with(2, 11, 8));
  ASSERT_EQ(made.values.size(), (1u + 2u + 4u) * 11u);
  const std::vector<int> class1 = range(0, 20), class2 = range(20, 40);
  const std::vector<int> pair11 = {0, 2, 3, 5, 7, 9, 11, 12, 14, 16, 18};
  EXPECT_EQ(row(made, 0), row(alone(f, 0, range(0, 40), 11), 0));
  EXPECT_EQ(row(made, 1), row(alone(f, 1, class1, 11), 0));
  EXPECT_EQ(row(made, 2), row(alone(f, 1, class2, 11), 0));
  EXPECT_EQ(picked(scores_of(made, 1), class1), alone(f, 1, class1, 11).scores);
  // All of class 2 shares one value at position 1/2, so each score is 0.
  EXPECT_EQ(picked(scores_of(made, 1), class2), std::vector<double>(20, 0.0));

  // Pairs: (2, 2) is empty and takes the row of class 2 of variable 1.
  const std::vector<RowReport>& pairs = made.rows[2];
  ASSERT_EQ(pairs.size(), 4u);
  // Pairs are ordered by class of variable 1, then of variable 2, so index 3 is (2, 2). The field
  // samples counts the pair's own members, set_samples those of the set that made the row.
  EXPECT_EQ(pairs[3].set, RowSet::first_class);
  EXPECT_EQ(pairs[3].samples, 0);
  EXPECT_EQ(pairs[3].set_samples, 20);
  EXPECT_EQ(pairs[2].set, RowSet::own);
  EXPECT_EQ(pairs[2].samples, 20);
  // Pair (2, 1) holds all 20 samples of class 2, so its own row equals the one that (2, 2) borrows
  // from the class.
  EXPECT_EQ(row(made, 3 + 2), row(alone(f, 2, class2, 11), 0));
  EXPECT_EQ(row(made, 3 + 3), row(alone(f, 2, class2, 11), 0));
  EXPECT_EQ(picked(scores_of(made, 2), class2), alone(f, 2, class2, 11).scores);
  // Each sample of class 1 must land in one of its two pairs.
  EXPECT_EQ(pairs[0].samples + pairs[1].samples, 20);
}

TEST(MakeTable, ThinClassesTakeTheRowOfAllSamples) {
  const Fixture f = two_classes();
  const std::vector<int> all = range(0, 40);
  // 21 is one more than either class holds, and a pair cannot hold more than its class, so nothing
  // but the first row has samples enough.
  const MadeTable made = make(f.columns, f.weights, with(2, 11, 21));
  for (const RowReport& report : made.rows[1]) EXPECT_EQ(report.set, RowSet::all_samples);
  for (const RowReport& report : made.rows[2]) EXPECT_EQ(report.set, RowSet::all_samples);
  const MadeTable all2 = alone(f, 1, all, 11);
  const MadeTable all3 = alone(f, 2, all, 11);
  EXPECT_EQ(row(made, 1), row(all2, 0));
  EXPECT_EQ(row(made, 2), row(all2, 0));
  for (int r = 3; r < 7; ++r) EXPECT_EQ(row(made, r), row(all3, 0));
  EXPECT_EQ(scores_of(made, 1), all2.scores);
  EXPECT_EQ(scores_of(made, 2), all3.scores);
}

// A pair too thin whose class of variable 1 is also too thin goes to all
// samples; one whose class is big enough takes the class's row.
TEST(MakeTable, PairsFallBackToTheirClassThenToAllSamples) {
  // Samples 1 .. 20 weigh 1, 21 .. 26 weigh 10: of variable 1's positions
  // (W = 80) only those of 23 .. 26 pass 1/2, so class 2 holds 4 samples.
  Fixture f = subset(two_classes(), range(0, 26));
  // Sample 22 sits at (20 + 10 + 5) / 80 = 0.4375 and sample 23 at 45 / 80 = 0.5625, which puts
  // the split between them.
  for (std::size_t i = 0; i < 26; ++i) f.weights[i] = i < 20 ? 1.0f : 10.0f;
  const MadeTable made = make(f.columns, f.weights, with(2, 5, 11));
  const std::vector<RowReport>& classes = made.rows[1];
  EXPECT_EQ(classes[0].set, RowSet::own);
  EXPECT_EQ(classes[0].samples, 22);
  EXPECT_EQ(classes[1].set, RowSet::all_samples);
  EXPECT_EQ(classes[1].samples, 4);
  const std::vector<RowReport>& pairs = made.rows[2];
  std::vector<RowSet> sets;
  for (const RowReport& pair : pairs) {
    // The expected set follows from the reported counts; only class 1, with 22 samples, reaches
    // the minimum of 11. The literal list after the loop keeps this from passing on wrong counts.
    const RowSet expected = pair.samples >= 11 ? RowSet::own
                            : pair.class1 == 1 ? RowSet::first_class
                                               : RowSet::all_samples;
    EXPECT_EQ(pair.set, expected) << pair.class1 << "," << pair.class2;
    sets.push_back(pair.set);
  }
  // Pair (1, 1) holds 10 samples, (1, 2) 12.
  EXPECT_EQ(sets, (std::vector<RowSet>{RowSet::first_class, RowSet::own, RowSet::all_samples,
                                       RowSet::all_samples}));
  const std::vector<int> class1 = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                                   11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21};
  EXPECT_EQ(row(made, 3 + 0), row(alone(f, 2, class1, 5), 0));
  EXPECT_EQ(row(made, 3 + 2), row(alone(f, 2, range(0, 26), 5), 0));
  EXPECT_EQ(row(made, 3 + 3), row(alone(f, 2, range(0, 26), 5), 0));
  // Each sample's variable-3 score comes from the set that made its row.
  const MadeTable by_class = alone(f, 2, class1, 5);
  const MadeTable by_all = alone(f, 2, range(0, 26), 5);
  int from_class = 0;
  for (std::size_t i = 0; i < 26; ++i) {
    // The table does not list members, so each sample's classes are found again from its scores.
    // Three variables make three scores per sample.
    const int c1 = table_maker::class_of(made.scores[i * 3], made.limits, 2);
    const int c2 = table_maker::class_of(made.scores[i * 3 + 1], made.limits, 2);
    if (c1 == 2) {
      EXPECT_EQ(made.scores[i * 3 + 2], by_all.scores[i]) << i;
    } else if (c2 == 1) {
      // by_class can be indexed with i because class1 lists samples 0 .. 21 in order.
      EXPECT_EQ(made.scores[i * 3 + 2], by_class.scores[i]) << i;
      ++from_class;
    }
  }
  // Makes sure the branch above ran for all ten samples of pair (1, 1) and did not pass by being
  // skipped.
  EXPECT_EQ(from_class, 10);
}

TEST(MakeTable, MisuseIsRefusedWithAClearMessage) {
  const std::vector<float> ten = one_to(10);
  const std::vector<float> nine = one_to(9);
  struct Case {
    std::function<void()> call;
    std::string message;
  };
  // The inner lambda captures by copy, so each case owns its input and can run later, inside the
  // try block.
  auto call = [](Columns columns, std::vector<float> weights, TableMakerOptions options) {
    return [=] { make(columns, weights, options); };
  };
  TableMakerOptions tails_inside;
  tails_inside.tails = std::pair{2.0, 20.0};
  TableMakerOptions tails_below;
  tails_below.tails = std::pair{0.0, 9.5};
  TableMakerOptions trim_all;
  // The limit is strict, so of 1 .. 10 only the 10 is left, one short of the two samples needed.
  trim_all.trim_low = 9.0;
  TableMakerOptions infinite_tail;
  // Finite as a double but beyond the range of a float, in which the row's values are stored.
  infinite_tail.tails = std::pair{-1e300, 20.0};
  auto with_tails = [](std::optional<TailModel> lower, std::optional<TailModel> upper,
                       bool ends = false) {
    TableMakerOptions options;
    options.lower_tail = lower;
    options.upper_tail = upper;
    if (ends) options.tails = std::pair{0.0, 20.0};
    return options;
  };
  using Shape = TailModel::Shape;
  const std::vector<float> negative{-3.0f, -2.0f, -1.0f};
  // Messages are compared whole, so a change of wording must be made here too. The size case has 1
  // + 512 + 512 * 512 = 262657 rows of 8200 values, 2,153,787,400 in all, just over the limit; it
  // has to be refused before any such table is allocated.
  const std::vector<Case> cases{
      {call({}, {}, {}), "1 to 3 variables wanted, got 0"},
      {call({ten, ten, ten, ten}, {}, {}), "1 to 3 variables wanted, got 4"},
      {call({ten, nine}, {}, {}),
       "every variable needs the same number of samples: variable 1 has 10, variable 2 has 9"},
      {call({ten}, nine, {}), "one weight per sample wanted (10), got 9"},
      {call({ten}, {}, with(-1, 101, 20)),
       "classes must lie in 1 .. 512 (or be 0 for the default), got -1"},
      {call({ten}, {}, with(513, 101, 20)),
       "classes must lie in 1 .. 512 (or be 0 for the default), got 513"},
      {call({ten}, {}, with(5, 1, 20)), "quantiles must be 2 or more (or 0 for the default), got 1"},
      {call({ten}, {}, with(5, -3, 20)),
       "quantiles must be 2 or more (or 0 for the default), got -3"},
      {call({ten}, {}, with(5, 101, 0)), "min_class must be 1 or more, got 0"},
      {call({ten, ten, ten}, {}, with(512, 8200, 20)),
       "the table would hold more than 2,147,483,647 values"},
      {call({ten}, {}, tails_inside),
       "the low tail 2 lies above the smallest used value of variable 1, 1"},
      {call({ten}, {}, tails_below),
       "the high tail 9.5 lies below the largest used value of variable 1, 10"},
      {call({ten}, {}, infinite_tail), "a tail must be a finite 32-bit value, got -1e+300"},
      {call({ten}, {}, with_tails(TailModel{Shape::power, 0.0, 2.0}, std::nullopt, true)),
       "tails are given both as the two ends and as tail models; give one or the other"},
      {call({ten}, {}, with_tails(std::nullopt, TailModel{Shape::power, 20.0, 2.0})),
       "a power-law tail is a lower tail; the upper tail is linear or hyperbolic"},
      {call({ten}, {}, with_tails(TailModel{Shape::hyperbolic, 0.0, 2.0}, std::nullopt)),
       "a hyperbolic tail is an upper tail; the lower tail is linear or a power law"},
      {call({ten}, {}, with_tails(TailModel{Shape::power, 0.0, 0.0}, std::nullopt)),
       "a tail's omega must be a finite number above 0, got 0"},
      {call({ten}, {}, with_tails(std::nullopt, TailModel{Shape::hyperbolic, 1e40, 2.0})),
       "a tail must be a finite 32-bit value, got 1e+40"},
      {call({ten}, {}, with_tails(std::nullopt, TailModel{Shape::linear, 5.0, 1.0})),
       "the high tail 5 lies below the largest used value of variable 1, 10"},
      {call({negative}, {}, with_tails(std::nullopt, TailModel{Shape::hyperbolic, 5.0, 2.0})),
       "a hyperbolic upper tail needs the largest value of every row's samples above 0, not -1"},
      {call({ten}, {}, trim_all),
       "fewer than two used samples: 1 of 10 inside the trim limits with a weight above zero"},
      {call({ten}, std::vector<float>(10, 0.0f), {}),
       "fewer than two used samples: 0 of 10 inside the trim limits with a weight above zero"},
  };
  for (const Case& c : cases) {
    try {
      c.call();
      // Reached only when the call did not throw. The failure is not fatal, so the remaining cases
      // still run.
      ADD_FAILURE() << "no error for: " << c.message;
    } catch (const Error& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
}

TEST(WeightedSet, QuantileBetweenPositionsAndAtTheEnds) {
  const std::vector<float> column{4.0f, 2.0f, 8.0f};
  const std::vector<std::uint32_t> members{0, 1, 2};
  const table_maker::WeightedSet set = table_maker::weigh_set(column, {}, members);
  EXPECT_EQ(set.values, (std::vector<float>{2.0f, 4.0f, 8.0f}));
  EXPECT_EQ(set.positions, (std::vector<double>{0.5 / 3, 1.5 / 3, 2.5 / 3}));
  // The order holds the members sorted by value: 2 is member 1, 4 is member 0, 8 is member 2.
  EXPECT_EQ(set.order, (std::vector<std::uint32_t>{1, 0, 2}));
  const std::optional<table_maker::Tails> none;
  EXPECT_EQ(table_maker::quantile_at(set, 0.0, none), 2.0);
  EXPECT_EQ(table_maker::quantile_at(set, 0.5 / 3, none), 2.0);
  EXPECT_EQ(table_maker::quantile_at(set, 0.5, none), 4.0);
  // 2/3 is half way between the positions 1/2 and 5/6, so the result is half way between 4 and 8.
  EXPECT_DOUBLE_EQ(table_maker::quantile_at(set, 2.0 / 3, none), 6.0);
  EXPECT_EQ(table_maker::quantile_at(set, 1.0, none), 8.0);
  const table_maker::Tails tails{{table_maker::TailShape::linear, 0.0, 1.0},
                                 {table_maker::TailShape::linear, 9.0, 1.0}};
  // Half way between p = 0 and the first position the line from 0 to 2 gives 1; the mirrored point
  // at the top gives 8.5 between 8 and 9.
  EXPECT_DOUBLE_EQ(table_maker::quantile_at(set, 0.25 / 3, tails), 1.0);
  EXPECT_DOUBLE_EQ(table_maker::quantile_at(set, 1.0 - 0.25 / 3, tails), 8.5);
  EXPECT_EQ(table_maker::quantile_at(set, 1.0, tails), 9.0);
}

}  // namespace
}  // namespace tavrine
