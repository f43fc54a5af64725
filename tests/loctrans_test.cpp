/*
 * Checks LOCTRANS, which turns the Gaussian estimates and variances of one location into means and
 * variances of the back-transformed values, against tables small enough to work out by hand. A
 * test builds a table with make_table or uniform_table and a location with location_of, lets
 * LOCTRANS write into that location, and compares the result. Both kinds of point weight are
 * covered, along with the bounds that reject a location. The later tests call the internal helpers
 * directly: the equal-weight sums, the class search, and the weight of a single point with its
 * floor.
 */
#include "location/loctrans.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>

#include "location/equal_weights.hpp"
#include "memory_table.hpp"
#include "normal/gauinv.hpp"
#include "table/tabkelmor.hpp"
#include "text/run_failure.hpp"

namespace tavrine {
namespace {

TransformTable make_table(std::int32_t variables, std::int32_t classes, std::int32_t quantiles,
                          const std::vector<float>& limits, const std::vector<float>& values) {
  // Inside tavrine this name finds tavrine::testing, not googletest's namespace, which is why the
  // googletest calls below are written ::testing. The limits given here serve variables 1 and 2
  // alike, and the row count follows from the number of values divided by the quantiles.
  return testing::memory_table(variables, classes, quantiles, limits, values);
}

// Each pair is the estimate and variance of one variable, in order. The results are preset to
// kMissing, so a test can tell a location that was skipped from one that was computed.
Location location_of(std::initializer_list<std::pair<float, float>> values) {
  Location location;
  int k = 0;
  for (auto [e, v] : values) {
    location.estimate[k] = e;
    location.variance[k] = v;
    location.mean[k] = kMissing;
    location.result_variance[k] = kMissing;
    ++k;
  }
  return location;
}

// With the row 0, 1 the back-transform is the cumulative probability itself.
TEST(Loctrans, WorkedCasesOfTheProbabilityRow) {
  const TransformTable table = make_table(1, 1, 2, {}, {0.0f, 1.0f});
  struct Case {
    std::int32_t discretization;
    double variance;
  };
  // Two points lie at probabilities 0.25 and 0.75, so the variance is 0.25 squared, 0.0625. Three
  // lie at 1/6, 1/2 and 5/6; the outer ones weigh about 0.626 of the middle one, which gives 2 *
  // 0.626 / 9 / 2.253 = 0.0618.
  for (const Case c : {Case{2, 0.0625}, Case{3, 0.06178}, Case{10, 0.05536}}) {
    SCOPED_TRACE(c.discretization);
    Location location = location_of({{0.0f, 1.0f}});
    // Leaving out the last argument selects density weights. Equal weights would give 1/12 - 1/108
    // = 0.0741 for three points, not 0.06178.
    LOCTRANS(1, discretisation_counts(1, c.discretization), table, location);
    EXPECT_NEAR(location.mean[0], 0.5, 5e-7);
    EXPECT_NEAR(location.result_variance[0] / c.variance, 1.0, 1e-4);
  }
}

// One variable out of bounds rejects the whole location: variable 1 is acceptable throughout, yet
// its results must stay missing too. The bounds hold for both kinds of weights.
TEST(Loctrans, RejectedLocationsKeepTheMissingValue) {
  const TransformTable table = make_table(2, 1, 2, {}, {0.0f, 1.0f, 0.0f, 1.0f});
  for (PointWeights weights : {PointWeights::density, PointWeights::equal}) {
    SCOPED_TRACE(static_cast<int>(weights));
    // Each pair breaks one bound: estimate above 9, estimate below -9, variance below 0, variance
    // above 2.
    for (auto [e2, v2] : {std::pair{9.5f, 1.0f}, {-9.01f, 1.0f}, {0.0f, -0.1f}, {0.0f, 2.01f}}) {
      Location location = location_of({{0.0f, 1.0f}, {e2, v2}});
      LOCTRANS(2, discretisation_counts(2, 3), table, location, weights);
      for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(location.mean[k], kMissing);
        EXPECT_EQ(location.result_variance[k], kMissing);
      }
    }
    // The bounds themselves are accepted, so the comparisons in LOCTRANS must stay strict.
    for (auto [e, v] : {std::pair{9.0f, 0.0f}, {-9.0f, 2.0f}}) {
      Location location = location_of({{0.0f, 1.0f}, {e, v}});
      LOCTRANS(2, discretisation_counts(2, 3), table, location, weights);
      EXPECT_NE(location.mean[0], kMissing);
    }
  }
}

// A single point sits at probability 0.5, where the deviate is 0, so the variance of 0.7 has no
// influence and the mean must equal one table lookup exactly.
TEST(Loctrans, SinglePointIsTheBackTransformOfTheEstimate) {
  const TransformTable table = make_table(1, 1, 5, {}, {10, 20, 30, 40, 50});
  Location location = location_of({{0.3f, 0.7f}});
  LOCTRANS(1, discretisation_counts(1, 1), table, location);
  EXPECT_EQ(location.mean[0], TABKELMOR(1, 5, 0.3f, table.values.get()));
  const double m = location.mean[0];
  // The variance is not forced to zero here. It is the rounding left when the 32-bit square of the
  // mean has the 64-bit square taken from it, so it can be a tiny value of either sign.
  EXPECT_EQ(location.result_variance[0], static_cast<float>(static_cast<float>(m * m) - m * m));
}

// With variance 0 all four points are 8.0, beyond the table, and density weights take -999.0 into
// the sums as an ordinary value. Equal weights treat the same input differently, see
// EqualWeightsTakeTheRowEndsBeyondTheTable.
TEST(Loctrans, OutOfRangeGaussianValuesEnterTheSums) {
  const TransformTable table = make_table(1, 1, 2, {}, {0.0f, 1.0f});
  Location location = location_of({{8.0f, 0.0f}});
  LOCTRANS(1, discretisation_counts(1, 4), table, location);
  EXPECT_NEAR(location.mean[0], -999.0, 1e-3);
  // Near zero next to the square of -999: the rounding of the sums only.
  EXPECT_NEAR(location.result_variance[0], 0.0, 1.0);
}

// With two points per dimension the density weights are all equal, so
// both kinds of weights give the same moments here.
TEST(Loctrans, PassthroughAveragesTheGaussianValues) {
  // Rows of variable 2: class 1 gives 1.0 everywhere, class 2 gives 2.0.
  TransformTable table = make_table(2, 2, 2, {0.0f}, {5, 5, 1, 1, 2, 2});
  // With the flag set, variable 1's row of 5s must not be used: its mean would be 5 instead of 0.
  // Its points are the deviates of 0.25 and 0.75, -0.6745 and 0.6745, hence the variance. Variable
  // 2 has half its points in each class, (1 + 2) / 2 = 1.5.
  table.first_variable_passthrough = true;
  for (PointWeights weights : {PointWeights::density, PointWeights::equal}) {
    SCOPED_TRACE(static_cast<int>(weights));
    Location location = location_of({{0.0f, 1.0f}, {0.0f, 1.0f}});
    LOCTRANS(2, discretisation_counts(2, 2), table, location, weights);
    EXPECT_NEAR(location.mean[0], 0.0, 1e-7);
    EXPECT_NEAR(location.result_variance[0], 0.6744898 * 0.6744898, 1e-6);
    EXPECT_NEAR(location.mean[1], 1.5, 1e-6);
  }
}

// Four variables raise the fault when a location passes the bounds, not at the start of the call.
// The bounds are therefore checked first, and a rejected location returns normally.
TEST(Loctrans, FourVariablesStopAtAnAcceptedLocation) {
  const TransformTable table = make_table(4, 1, 2, {}, std::vector<float>(8, 1.0f));
  for (PointWeights weights : {PointWeights::density, PointWeights::equal}) {
    SCOPED_TRACE(static_cast<int>(weights));
    Location location = location_of({{0, 1}, {0, 1}, {0, 1}, {0, 1}});
    EXPECT_THROW(LOCTRANS(4, discretisation_counts(4, 2), table, location, weights),
                 text::FaultMessage);
    Location rejected = location_of({{0, 1}, {0, 1}, {0, 1}, {9.5f, 1}});
    EXPECT_NO_THROW(LOCTRANS(4, discretisation_counts(4, 2), table, rejected, weights));
  }
}

// One class, and every variable's row the uniform distribution on 0 .. 10;
// pass-through clear.
TransformTable uniform_table(std::int32_t variables) {
  // Holds rows for three variables whatever the count asked for, so `variables` must not exceed 3.
  return make_table(variables, 1, 2, {}, std::vector<float>{0, 10, 0, 10, 0, 10});
}

// With equal weights the points at probabilities (i - 0.5) / n give the
// back-transformed values 10 (i - 0.5) / n (up to the 32-bit probability
// function): mean 5 and variance 100 (1/12 - 1/(12 n^2)), for every
// variable.
TEST(Loctrans, EqualWeightsGiveTheMomentsOfTheUniformRow) {
  for (std::int32_t variables : {1, 2, 3}) {
    const TransformTable table = uniform_table(variables);
    for (std::int32_t n : {2, 10, 200}) {
      SCOPED_TRACE(::testing::Message() << variables << " variables, discretization " << n);
      Location location = location_of({{0.0f, 1.0f}, {0.0f, 1.0f}, {0.0f, 1.0f}});
      LOCTRANS(variables, discretisation_counts(variables, n), table, location,
               PointWeights::equal);
      // For n = 2 the values are 2.5 and 7.5: mean 5 and variance 100 (1/12 - 1/48) = 6.25.
      const double variance = 100.0 * (1.0 / 12.0 - 1.0 / (12.0 * n * n));
      for (int k = 0; k < variables; ++k) {
        EXPECT_NEAR(location.mean[k] / 5.0, 1.0, 1e-5) << "variable " << k + 1;
        EXPECT_NEAR(location.result_variance[k] / variance, 1.0, 1e-5) << "variable " << k + 1;
      }
    }
  }
}

// Beyond [-7, 7] the row's end value, never -999.0, and values all alike
// have a variance of exactly zero.
TEST(Loctrans, EqualWeightsTakeTheRowEndsBeyondTheTable) {
  // Variance 0 puts all points on the estimate, so the expected mean is one end of the row: 10
  // above the table and 0 below it.
  struct Case {
    std::int32_t variables;
    float estimate;
    float variance;
    std::int32_t discretization;
    float mean;
  };
  const Case cases[] = {
      {1, 8.0f, 0.0f, 1, 10.0f}, {1, 8.0f, 0.0f, 4, 10.0f}, {1, -8.0f, 0.0f, 5, 0.0f},
      {2, 8.0f, 0.0f, 4, 10.0f}, {2, -7.5f, 0.0f, 3, 0.0f}, {3, 8.0f, 0.0f, 4, 10.0f},
      {3, -8.0f, 0.0f, 2, 0.0f}, {3, 9.0f, 0.0f, 7, 10.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.variables << " variables, estimate " << c.estimate
                                    << ", discretization " << c.discretization);
    const TransformTable table = uniform_table(c.variables);
    Location location =
        location_of({{c.estimate, c.variance}, {c.estimate, c.variance}, {c.estimate, c.variance}});
    LOCTRANS(c.variables, discretisation_counts(c.variables, c.discretization), table, location,
             PointWeights::equal);
    for (int k = 0; k < c.variables; ++k) {
      EXPECT_EQ(location.mean[k], c.mean) << "variable " << k + 1;
      // Compared as bits because -0.0 would pass as equal to 0.0.
      EXPECT_EQ(std::bit_cast<std::uint32_t>(location.result_variance[k]), 0u)
          << "variable " << k + 1;
    }
  }
}

// A small spread far from zero: 10^7 and 10^7 + 2 alternating, mean
// 10^7 + 1, variance 1. The squares of the deviations from the 32-bit mean
// keep every digit; the mean of the squares of the values themselves less
// the square of the mean, in double, gives -0.28 here.
TEST(EqualWeights, SmallSpreadFarFromZeroKeepsItsDigits) {
  constexpr int kCount = 1000;
  auto value = [](int i) { return i % 2 == 0 ? 1.0e7f : 1.0e7f + 2.0f; };
  internal::ValueSum total;
  for (int i = 0; i < kCount; ++i) total.add(value(i));
  const float mean = internal::equal_weight_mean(total, kCount);
  EXPECT_EQ(mean, 1.0e7f + 1.0f);
  // The deviations need the finished mean, so the values are passed through twice: first for the
  // mean, then for the spread around it.
  internal::DeviationSums spread{mean};
  for (int i = 0; i < kCount; ++i) spread.add(value(i));
  EXPECT_EQ(internal::equal_weight_variance(spread, kCount), 1.0f);
}

// Rounding can never leave the variance below zero, nor at minus zero.
TEST(EqualWeights, VarianceIsNeverBelowZero) {
  EXPECT_EQ(std::bit_cast<std::uint32_t>(internal::equal_weight_variance({0.0, 1e-30, 0.0}, 3)),
            0u);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(internal::equal_weight_variance({0.0, 0.0, -0.0}, 3)), 0u);
  // The third number is the sum of squared deviations: 6 over 3 values gives 2.
  EXPECT_EQ(internal::equal_weight_variance({0.0, 0.0, 6.0}, 3), 2.0f);
}

// Classes count from 1, and a value belongs to the first class whose limit is not below it. Past
// the last limit it falls in the last class, as 1.5 does, so there is one limit fewer than
// classes.
TEST(ClassSearch, AValueOnALimitFallsInTheLowerClass) {
  const std::vector<float> limits{-1.0f, 0.0f, 1.0f};
  EXPECT_EQ(internal::class_of(-2.0f, limits, 4), 1);
  EXPECT_EQ(internal::class_of(-1.0f, limits, 4), 1);
  EXPECT_EQ(internal::class_of(0.0f, limits, 4), 2);
  EXPECT_EQ(internal::class_of(0.5f, limits, 4), 3);
  EXPECT_EQ(internal::class_of(1.0f, limits, 4), 3);
  EXPECT_EQ(internal::class_of(1.5f, limits, 4), 4);
  EXPECT_EQ(internal::class_of(0.7f, {}, 1), 1);
  EXPECT_EQ(internal::class_of(0.5f, {1.0f, -1.0f}, 3), 1);  // the first that qualifies
}

// The deviate of the outermost of n points, whose probability is 0.5 / n. The flag is ignored
// because the counts used here stay far above the limit below which GAUINV rejects.
float corner_deviate(std::int32_t discretization) {
  float y = 0.0f;
  std::int32_t flag = 0;
  GAUINV(0.5 / discretization, y, flag);
  return y;
}

// A weight is the product of three density factors, held at 1e-5 from below. In three dimensions
// the corners reach that floor from 179 points per dimension. With the third deviate 0, whose
// factor is 1, as for two variables, they reach it from 1447.
TEST(PointWeight, FloorAppearsAtTheCornersFirst) {
  constexpr float kFloor = 1.0e-5f;
  EXPECT_EQ(std::bit_cast<std::uint32_t>(kFloor), 0x3727C5ACu);
  const float y178 = corner_deviate(178);
  const float y179 = corner_deviate(179);
  EXPECT_GT(internal::point_weight(y178, y178, y178), kFloor);
  EXPECT_EQ(internal::point_weight(y179, y179, y179), kFloor);
  // The next point in from a corner is not floored at 179.
  float inner = 0.0f;
  std::int32_t flag = 0;
  GAUINV(1.5 / 179, inner, flag);
  EXPECT_GT(internal::point_weight(inner, y179, y179), kFloor);

  const float y1446 = corner_deviate(1446);
  const float y1447 = corner_deviate(1447);
  EXPECT_GT(internal::point_weight(y1446, y1446, 0.0f), kFloor);
  EXPECT_EQ(internal::point_weight(y1447, y1447, 0.0f), kFloor);
  const float y200 = corner_deviate(200);
  // Rounded to 32 bits after each multiplication. At 200 points the corner product is about
  // 7.36e-6, so the floor does replace it there.
  const float product = static_cast<float>(static_cast<float>(internal::density_factor(y200)) *
                                           internal::density_factor(y200));
  EXPECT_NEAR(static_cast<float>(product * internal::density_factor(y200)), 7.36e-6, 0.01e-6);
}

}  // namespace
}  // namespace tavrine
