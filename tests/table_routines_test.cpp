/*
 * Checks three numeric routines against worked values: GETINDX turns a value into a cell number
 * counted from 1, POWINT interpolates with a power, and TABKELMOR turns a Gaussian value into a
 * value from one row of a quantile table. The cases sit in small arrays that a loop walks,
 * printing the input that failed. Most float results are compared as bit patterns, so a change in
 * the last bit fails. For interior points the expected value is built from GCUM, so those tests
 * check the table lookup and not the accuracy of GCUM.
 */
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "normal/gcum.hpp"
#include "table/getindx.hpp"
#include "table/powint.hpp"
#include "table/tabkelmor.hpp"

namespace tavrine {
namespace {

std::uint32_t bits_of(float x) { return std::bit_cast<std::uint32_t>(x); }

constexpr float kMissing = -999.0f;
constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr float kNotANumber = std::numeric_limits<float>::quiet_NaN();

struct CellCase {
  float value;
  std::int32_t expected_index;
  bool expected_in_range;
};

TEST(Getindx, FourCellsOfAQuarter) {
  const std::array<CellCase, 12> cases{{
      {0.0f, 1, true},
      {0.2499f, 1, true},
      {0.25f, 2, true},  // a lower edge belongs to its cell
      {0.5f, 3, true},
      {0.999f, 4, true},
      {1.0f, 4, false},
      {-0.2f, 1, false},
      {-0.5f, 1, false},
      // Values that must not reach the integer conversion unclamped.
      {1.0e30f, 4, false},
      {-1.0e30f, 1, false},
      {kInfinity, 4, false},
      {kNotANumber, 1, false},
  }};
  for (const auto& c : cases) {
    // Both outputs start with a wrong value, so a call that left one of them unset would fail.
    std::int32_t index = -1;
    bool in_range = !c.expected_in_range;
    // The second argument is the centre of the first cell, not its edge: centre 0.125 and width
    // 0.25 make cells that start at 0, 0.25, 0.5 and 0.75. The value 1.0 is already outside and
    // gets the nearest cell, 4, with the flag false.
    GETINDX(4, 0.125f, 0.25f, c.value, index, in_range);
    EXPECT_EQ(index, c.expected_index) << "value = " << c.value;
    EXPECT_EQ(in_range, c.expected_in_range) << "value = " << c.value;
  }
}

TEST(Getindx, ZeroWidthStaysDefined) {
  const std::array<CellCase, 3> cases{{
      {1.0f, 4, false},    // +infinity
      {-1.0f, 1, false},   // -infinity
      {0.125f, 1, false},  // 0 / 0
  }};
  for (const auto& c : cases) {
    std::int32_t index = -1;
    bool in_range = true;
    GETINDX(4, 0.125f, 0.0f, c.value, index, in_range);
    EXPECT_EQ(index, c.expected_index) << "value = " << c.value;
    EXPECT_EQ(in_range, c.expected_in_range) << "value = " << c.value;
  }
}

// The largest 32-bit integer has no exact float; the nearest is 2147483648, one too many. Clamping
// in float and converting afterwards would therefore overflow, so the index must come from the
// integer count itself.
TEST(Getindx, LargestCountAtTheTop) {
  constexpr std::int32_t kLargest = std::numeric_limits<std::int32_t>::max();
  std::int32_t index = 0;
  bool in_range = true;
  GETINDX(kLargest, 0.5f, 1.0f, 1.0e30f, index, in_range);
  EXPECT_EQ(index, kLargest);
  EXPECT_FALSE(in_range);
}

struct InterpolationCase {
  float x_low, x_high, y_low, y_high, x, power;
  float expected;
};

TEST(Powint, KnownValuesToTheBit) {
  const std::array<InterpolationCase, 9> cases{{
      {0.0f, 1.0f, 10.0f, 20.0f, 0.25f, 1.0f, 12.5f},
      {0.0f, 1.0f, 10.0f, 20.0f, 0.25f, 2.0f, 10.625f},
      {0.0f, 1.0f, 10.0f, 20.0f, 0.25f, 0.5f, 15.0f},
      {0.5f, 0.5f, 10.0f, 20.0f, 0.25f, 1.0f, 15.0f},     // no interval: the mean
      {0.0f, 1.0e-21f, 10.0f, 20.0f, 0.0f, 1.0f, 15.0f},  // narrower than 1e-20
      {1.0f, 0.0f, 10.0f, 20.0f, 0.25f, 1.0f, 15.0f},     // reversed interval
      {0.0f, 1.0f, 10.0f, 20.0f, 2.0f, 1.0f, 30.0f},      // extrapolates above
      {0.0f, 1.0f, 10.0f, 20.0f, -0.5f, 1.0f, 5.0f},      // and below
      {0.0f, 1.0f, 50.0f, 10.0f, 0.75f, 1.0f, 20.0f},     // descending values
  }};
  for (const auto& c : cases) {
    const float y = POWINT(c.x_low, c.x_high, c.y_low, c.y_high, c.x, c.power);
    EXPECT_EQ(bits_of(y), bits_of(c.expected)) << "x = " << c.x << ", power = " << c.power;
  }
}

TEST(Powint, RoundsToThirtyTwoBitsOnce) {
  // 0.1 / 0.3 is not a float; the result is the double formula rounded once.
  const float y = POWINT(0.0f, 0.3f, 0.0f, 1.0f, 0.1f, 1.0f);
  // The inputs are widened from their float values, not written as double literals: 0.1f and 0.1
  // differ as doubles, and the last bit of the result could differ too.
  const double ratio = (static_cast<double>(0.1f) - 0.0) / (static_cast<double>(0.3f) - 0.0);
  EXPECT_EQ(bits_of(y), bits_of(static_cast<float>(0.0 + 1.0 * ratio)));
}

// Row 1 is the ascending row of the examples; row 2 checks the position arithmetic.
const std::vector<float> kFiveQuantileTable{10.0f, 20.0f, 30.0f, 40.0f, 50.0f,
                                            -1.0f, -2.0f, -3.0f, -4.0f, -5.0f};

struct BackTransformCase {
  std::int32_t row;
  float y;
  float expected;
};

TEST(Tabkelmor, FiveQuantileRow) {
  // The closest floats outside -7 and 7 pin the bounds exactly; a tolerance in the range check
  // would let them through.
  const float below_lowest = std::nextafter(-7.0f, -kInfinity);
  const float above_highest = std::nextafter(7.0f, kInfinity);
  const std::array<BackTransformCase, 14> cases{{
      {1, 6.5f, 50.0f},
      {1, -6.5f, 10.0f},
      {1, 6.0f, 50.0f},
      {1, -6.0f, 10.0f},
      {1, 7.0f, 50.0f},  // the bounds are in range
      {1, -7.0f, 10.0f},
      {1, -7.5f, kMissing},
      {1, 7.5f, kMissing},
      {1, below_lowest, kMissing},
      {1, above_highest, kMissing},
      {1, kInfinity, kMissing},
      {1, -kInfinity, kMissing},
      {2, 6.5f, -5.0f},
      {2, -6.5f, -1.0f},
  }};
  for (const auto& c : cases) {
    const float value = TABKELMOR(c.row, 5, c.y, kFiveQuantileTable.data());
    EXPECT_EQ(bits_of(value), bits_of(c.expected)) << "row " << c.row << ", y = " << c.y;
  }
}

TEST(Tabkelmor, InteriorValuesInterpolateLinearlyInProbability) {
  // Cell of p, its lower probability and its two row values, worked by hand.
  struct InteriorCase {
    std::int32_t row;
    float y;
    double p_low;
    double value_low;
    double value_high;
  };
  // Five quantiles make four cells of width 0.25. For y = 1, p is about 0.8413, in the cell from
  // 0.75, so row 1 gives 40 + 10 * (0.0913 / 0.25), about 43.65.
  const std::array<InteriorCase, 5> cases{{
      {1, 0.0f, 0.25, 20.0, 30.0},  // p = 0.49999994 stays in cell 2
      {1, 1.0f, 0.75, 40.0, 50.0},
      {1, -1.0f, 0.0, 10.0, 20.0},
      {1, 0.5f, 0.5, 30.0, 40.0},
      {2, 0.5f, 0.5, -3.0, -4.0},
  }};
  for (const auto& c : cases) {
    const double p = GCUM(c.y);
    const double expected = c.value_low + (c.value_high - c.value_low) * ((p - c.p_low) / 0.25);
    const float value = TABKELMOR(c.row, 5, c.y, kFiveQuantileTable.data());
    EXPECT_EQ(bits_of(value), bits_of(static_cast<float>(expected)))
        << "row " << c.row << ", y = " << c.y;
  }
}

// With two quantiles the single cell covers probabilities 0 to 1, so the result is a straight line
// in p. The second row starts at position 2 of the array, which checks the row offset for this
// count as well.
TEST(Tabkelmor, TwoQuantilesSpanTheWholeRange) {
  const std::array<float, 4> row{100.0f, 200.0f, 7.0f, 9.0f};
  const std::array<float, 9> gaussians{-7.0f, -6.5f, -2.0f, -0.3f, 0.0f, 0.7f, 3.0f, 6.5f, 7.0f};
  for (const float y : gaussians) {
    const double p = GCUM(y);
    EXPECT_EQ(bits_of(TABKELMOR(1, 2, y, row.data())),
              bits_of(static_cast<float>(100.0 + 100.0 * p)))
        << y;
    EXPECT_EQ(bits_of(TABKELMOR(2, 2, y, row.data())), bits_of(static_cast<float>(7.0 + 2.0 * p)))
        << y;
  }
}

TEST(Tabkelmor, TailsGiveTheRowEndsForInexactSpacings) {
  // The cell width is 1 / (count - 1). It is exact in binary for 3 but not for the others, such as
  // 1/3 for 4 or 1/999 for 1000.
  const std::array<std::int32_t, 6> quantile_counts{3, 4, 7, 10, 11, 1000};
  for (const std::int32_t count : quantile_counts) {
    std::vector<float> row(static_cast<std::size_t>(count));
    for (std::int32_t k = 0; k < count; ++k) {
      row[static_cast<std::size_t>(k)] = 10.0f * static_cast<float>(k + 1);
    }
    const float last = row.back();
    EXPECT_EQ(bits_of(TABKELMOR(1, count, -6.5f, row.data())), bits_of(10.0f)) << count;
    // The upper end gets a relative tolerance, 0.01 for the last value 10000 of 1000 quantiles,
    // while the lower end must match to the bit.
    EXPECT_NEAR(TABKELMOR(1, count, 6.5f, row.data()), last, last * 1.0e-6f) << count;
  }
}

// Interpolation needs two neighbouring quantiles, and a count of 1 would make the width 1 / (count
// - 1) a division by zero.
TEST(Tabkelmor, TooFewQuantilesGiveTheMissingValue) {
  const std::array<float, 2> row{1.0f, 2.0f};
  for (const std::int32_t count : {1, 0, -3}) {
    EXPECT_EQ(bits_of(TABKELMOR(1, count, 0.0f, row.data())), bits_of(kMissing)) << count;
  }
}

}  // namespace
}  // namespace tavrine
