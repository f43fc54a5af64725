// The fast engine against the straightforward LOCTRANS, bit for bit.
#include "location/fast_loctrans.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <limits>
#include <random>

#include "location/batch_accumulate.hpp"
#include "location/loctrans.hpp"
#include "table/grid_placement.hpp"
#include "table/tabkelmor.hpp"

namespace tavrine {
namespace {

struct Shape {
  std::int32_t variables;
  std::int32_t classes;
  std::int32_t quantiles;
  std::int32_t discretization;
  bool passthrough;
  bool sorted_limits;
  int locations;
};

class RandomTable {
 public:
  explicit RandomTable(std::mt19937_64& random) : random_(random) {}

  float uniform(double low, double high) {
    return static_cast<float>(low + (high - low) * (random_() >> 11) * 0x1.0p-53);
  }

  TransformTable make(const Shape& shape) {
    TransformTable table;
    table.table_variable_count = shape.variables;
    table.class_count = shape.classes;
    table.quantile_count = shape.quantiles;
    std::int64_t rows = 0, power = 1;
    for (int k = 0; k < shape.variables; ++k, power *= shape.classes) rows += power;
    table.row_count = static_cast<std::int32_t>(rows);
    table.value_count = static_cast<std::int32_t>(rows * shape.quantiles);
    table.values.reset(static_cast<float*>(std::calloc(table.value_count, sizeof(float))));
    for (std::int64_t r = 0; r < rows; ++r) {
      float* row = table.values.get() + r * shape.quantiles;
      float value = uniform(-5.0, 5.0);
      for (int k = 0; k < shape.quantiles; ++k) row[k] = value += uniform(0.0, 3.0);
    }
    for (auto& limits : table.class_limits) {
      for (int k = 1; k < shape.classes; ++k) limits.push_back(uniform(-3.0, 3.0));
      if (shape.sorted_limits) std::sort(limits.begin(), limits.end());
    }
    table.first_variable_passthrough = shape.passthrough;
    return table;
  }

  // Mostly ordinary locations, some rejected, some with Gaussian values that
  // leave [-7, 7], some sitting exactly on a class limit.
  Location location(const Shape& shape, const TransformTable& table) {
    Location location;
    for (int k = 0; k < shape.variables; ++k) {
      const auto kind = random_() % 10;
      float e = uniform(-2.5, 2.5);
      float v = uniform(0.0, 1.2);
      if (kind == 0) e = uniform(-9.5, 9.5);
      if (kind == 1) v = uniform(-0.2, 2.2);
      if (kind == 2) e = uniform(6.0, 9.0), v = 2.0f;
      if (kind == 3 && !table.class_limits[0].empty()) {
        const float limit = table.class_limits[k % 2][random_() % table.class_limits[0].size()];
        if (!std::isnan(limit)) e = limit, v = 0.0f;
      }
      location.estimate[k] = e;
      location.variance[k] = v;
      location.mean[k] = kMissing;
      location.result_variance[k] = kMissing;
    }
    return location;
  }

 private:
  std::mt19937_64& random_;
};

std::uint32_t bits(float value) { return std::bit_cast<std::uint32_t>(value); }

// Runs `body` with every instruction set's version of the vector routines
// that this processor has, then goes back to the widest.
void for_each_instruction_set(const std::function<void()>& body) {
  using internal::InstructionSet;
  const InstructionSet widest = internal::widest_instruction_set();
  for (InstructionSet set : {InstructionSet::sse2, InstructionSet::avx2, InstructionSet::avx512}) {
    if (set > widest) break;
    SCOPED_TRACE(testing::Message() << "instruction set " << static_cast<int>(set));
    internal::use_instruction_set(set);
    body();
  }
  internal::use_instruction_set(widest);
}

// Every instruction set's fast engine gives, for `given`, the bits that
// LOCTRANS gives.
void expect_same_results(std::int32_t variables, const DiscretisationCounts& counts,
                         const TransformTable& table, const std::vector<Location>& given,
                         PointWeights weights) {
  std::vector<Location> reference = given;
  for (Location& location : reference) LOCTRANS(variables, counts, table, location, weights);
  for_each_instruction_set([&] {
    const FastLoctransPlan plan(variables, counts, table, weights);
    FastLoctrans engine(plan);
    std::vector<Location> locations = given;
    for (std::size_t first = 0; first < locations.size(); first += FastLoctrans::kLanes) {
      const std::size_t count =
          std::min<std::size_t>(FastLoctrans::kLanes, locations.size() - first);
      engine.transform(std::span(locations.data() + first, count));
    }
    for (std::size_t i = 0; i < locations.size(); ++i) {
      for (int k = 0; k < variables; ++k) {
        ASSERT_EQ(bits(locations[i].mean[k]), bits(reference[i].mean[k]))
            << "location " << i << " variable " << k + 1;
        ASSERT_EQ(bits(locations[i].result_variance[k]), bits(reference[i].result_variance[k]))
            << "location " << i << " variable " << k + 1;
      }
    }
  });
}

// The same random table and locations through LOCTRANS and the fast engine,
// with each kind of point weights.
void expect_same_results(const Shape& shape, std::mt19937_64& random,
                         const std::function<void(TransformTable&)>& adjust = {}) {
  RandomTable maker(random);
  TransformTable table = maker.make(shape);
  if (adjust) adjust(table);
  const DiscretisationCounts counts = discretisation_counts(shape.variables, shape.discretization);
  ASSERT_TRUE(FastLoctransPlan::serves(shape.variables, counts, table));
  std::vector<Location> given;
  for (int i = 0; i < shape.locations; ++i) given.push_back(maker.location(shape, table));
  for (PointWeights weights : {PointWeights::density, PointWeights::equal}) {
    SCOPED_TRACE(weights == PointWeights::density ? "density weights" : "equal weights");
    expect_same_results(shape.variables, counts, table, given, weights);
  }
}

TEST(FastLoctrans, MatchesTheReferenceOnRandomShapes) {
  std::mt19937_64 random(1216);
  for (int n = 0; n < 60; ++n) {
    Shape shape;
    shape.variables = 1 + static_cast<std::int32_t>(random() % 3);
    shape.classes = 1 + static_cast<std::int32_t>(random() % 8);
    shape.quantiles = 2 + static_cast<std::int32_t>(random() % 499);
    const std::int32_t most = shape.variables == 3 ? 14 : 40;
    shape.discretization = 1 + static_cast<std::int32_t>(random() % most);
    shape.passthrough = random() % 3 == 0;
    shape.sorted_limits = random() % 4 != 0;
    shape.locations = 1 + static_cast<int>(random() % 20);
    SCOPED_TRACE(testing::Message()
                 << "variables " << shape.variables << " classes " << shape.classes << " quantiles "
                 << shape.quantiles << " discretization " << shape.discretization);
    expect_same_results(shape, random);
  }
}

TEST(FastLoctrans, MatchesTheReferenceOnLargeGrids) {
  std::mt19937_64 random(40);
  const Shape shapes[] = {
      {3, 8, 500, 40, false, true, 3},
      {3, 5, 101, 10, true, false, 17},
      {2, 8, 201, 40, false, true, 9},
      // Floored weights at the corners.
      {1, 1, 1001, 1447, false, true, 2},
  };
  for (const Shape& shape : shapes) expect_same_results(shape, random);
}

// Many classes: limits searched by bisection, and locations whose classes
// span so many that their tables would not fit a lane (those go through
// LOCTRANS on their own).
TEST(FastLoctrans, MatchesTheReferenceWithManyClasses) {
  std::mt19937_64 random(300);
  const Shape shapes[] = {
      {2, 40, 51, 30, false, true, 30}, {3, 40, 7, 8, true, true, 20},
      {3, 300, 3, 14, false, true, 20}, {3, 300, 3, 14, false, false, 6},
      {3, 400, 3, 20, false, true, 40},
  };
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(testing::Message() << "classes " << shape.classes);
    expect_same_results(shape, random);
  }
}

// Rows of values at the edges of the range where the sums are rounded
// without conversions (2^-54 <= |x| < 2^50, zeros, -999.0), and in some
// tables rows beyond it (32-bit subnormals and values whose squares leave
// the 32-bit range), which send their batches through the conversions.
TEST(FastLoctrans, MatchesTheReferenceAtTheEdgesOfExactRounding) {
  std::mt19937_64 random(54);
  const std::vector<float> families[] = {
      {0x1p-54f, 0x1.8p-54f, 0x1.fffffep+49f, 1.0f, 7.0f},
      {-0x1p-54f, -0x1.000002p-54f, -0x1.fffffep+49f, -3.0f},
      {-999.0f},
      {0.0f, -0.0f},
      {1.0e-40f, 1.0e-30f, 0x1p50f, 3.0e37f, -3.0e37f, 0x1p-60f},
  };
  for (bool beyond : {false, true}) {
    SCOPED_TRACE(beyond ? "some rows beyond the range" : "every row inside the range");
    const auto fill = [&](TransformTable& table) {
      for (std::int32_t r = 0; r < table.row_count; ++r) {
        const std::vector<float>& family = families[random() % (beyond ? 5 : 4)];
        float* row = table.values.get() + std::int64_t{r} * table.quantile_count;
        for (std::int32_t k = 0; k < table.quantile_count; ++k) {
          row[k] = family[random() % family.size()];
        }
      }
    };
    for (const Shape& shape : {Shape{3, 3, 5, 9, false, true, 70}, Shape{2, 4, 4, 30, false, true, 70},
                               Shape{1, 1, 6, 25, false, true, 40}}) {
      expect_same_results(shape, random, fill);
    }
  }
}

// The weights come from one factor per dimension, so every grid size is
// served; three variables at 181 (beyond a table of every point's weight,
// and with the corners floored) against LOCTRANS.
TEST(FastLoctrans, ServesEveryGridSize) {
  std::mt19937_64 random(181);
  RandomTable maker(random);
  const TransformTable table = maker.make({3, 5, 101, 1, false, true, 0});
  for (std::int32_t discretization : {161, 162, 200, 1000, 100000}) {
    EXPECT_TRUE(FastLoctransPlan::serves(3, discretisation_counts(3, discretization), table))
        << discretization;
  }
  expect_same_results({3, 5, 101, 181, false, true, 2}, random);
}

// A not-a-number limit never qualifies a class, wherever it stands.
TEST(FastLoctrans, MatchesTheReferenceWithNotANumberLimits) {
  std::mt19937_64 random(17);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (std::size_t position : {0, 2, 6}) {
    SCOPED_TRACE(testing::Message() << "position " << position);
    expect_same_results({3, 8, 31, 9, false, true, 20}, random, [&](TransformTable& table) {
      table.class_limits[0][position] = nan;
      table.class_limits[1][position] = nan;
    });
  }
  expect_same_results({2, 2, 31, 20, false, true, 20}, random,
                      [&](TransformTable& table) { table.class_limits[0][0] = nan; });
}

// The closed forms of equal weights through the fast engine: one class and
// every variable's row the uniform distribution on 0 .. 10. Estimate 0 and
// variance 1 give mean 5 and variance 100 (1/12 - 1/(12 n^2)); estimate 8
// (-8) and variance 0 give the row's last (first) value and variance 0.
TEST(FastLoctrans, EqualWeightsGiveTheClosedFormsOfTheUniformRow) {
  struct Case {
    std::int32_t variables;
    std::int32_t discretization;
  };
  for (const Case c : {Case{1, 2}, Case{1, 10}, Case{1, 200}, Case{2, 2}, Case{2, 10}, Case{2, 200},
                       Case{3, 2}, Case{3, 10}, Case{3, 100}}) {
    SCOPED_TRACE(testing::Message()
                 << c.variables << " variables, discretization " << c.discretization);
    TransformTable table;
    table.table_variable_count = c.variables;
    table.class_count = 1;
    table.quantile_count = 2;
    table.row_count = c.variables;
    table.value_count = 2 * c.variables;
    table.values.reset(static_cast<float*>(std::calloc(table.value_count, sizeof(float))));
    for (int r = 0; r < c.variables; ++r) table.values[2 * r + 1] = 10.0f;
    const DiscretisationCounts counts = discretisation_counts(c.variables, c.discretization);
    ASSERT_TRUE(FastLoctransPlan::serves(c.variables, counts, table));

    std::vector<Location> given(3);
    const float estimates[3] = {0.0f, 8.0f, -8.0f};
    const float variances[3] = {1.0f, 0.0f, 0.0f};
    for (int i = 0; i < 3; ++i) {
      for (int k = 0; k < c.variables; ++k) {
        given[i].estimate[k] = estimates[i];
        given[i].variance[k] = variances[i];
      }
    }
    expect_same_results(c.variables, counts, table, given, PointWeights::equal);

    const FastLoctransPlan plan(c.variables, counts, table, PointWeights::equal);
    FastLoctrans engine(plan);
    std::vector<Location> locations = given;
    engine.transform(locations);
    const double n = c.discretization;
    const double variance = 100.0 * (1.0 / 12.0 - 1.0 / (12.0 * n * n));
    for (int k = 0; k < c.variables; ++k) {
      EXPECT_NEAR(locations[0].mean[k] / 5.0, 1.0, 1e-5) << "variable " << k + 1;
      EXPECT_NEAR(locations[0].result_variance[k] / variance, 1.0, 1e-5) << "variable " << k + 1;
      EXPECT_EQ(locations[1].mean[k], 10.0f) << "variable " << k + 1;
      EXPECT_EQ(bits(locations[1].result_variance[k]), 0u) << "variable " << k + 1;
      EXPECT_EQ(locations[2].mean[k], 0.0f) << "variable " << k + 1;
      EXPECT_EQ(bits(locations[2].result_variance[k]), 0u) << "variable " << k + 1;
    }
  }
}

TEST(GridPlacement, EveryRowGivesWhatTabkelmorGives) {
  std::mt19937_64 random(7);
  RandomTable maker(random);
  for (std::int32_t quantiles : {2, 3, 5, 101, 1001, 100000}) {
    const TransformTable table = maker.make({2, 3, quantiles, 1, false, true, 0});
    for (int n = 0; n < 2000; ++n) {
      const float y = n < 8
                          ? std::array{-7.0f, 7.0f, -7.0001f, 7.0001f, 0.0f, -0.0f, 6.0f, -6.5f}[n]
                          : maker.uniform(-7.5, 7.5);
      const GridPlacement at = place_on_grid(y, quantiles);
      for (std::int32_t r = 1; r <= table.row_count; ++r) {
        ASSERT_EQ(bits(interpolate_row(at, table.values.get() + (r - 1) * quantiles)),
                  bits(TABKELMOR(r, quantiles, y, table.values.get())))
            << "y " << y << " row " << r;
      }
    }
  }
}

// place_values places every value as place_on_grid does, on each grid.
void expect_placed_as_one_at_a_time(const std::vector<float>& ys,
                                    std::initializer_list<std::int32_t> quantile_counts) {
  for (std::int32_t quantiles : quantile_counts) {
    const ProbabilityGrid grid = probability_grid(quantiles);
    std::vector<GridPlacement> placed(ys.size());
    internal::place_values(ys.data(), static_cast<std::int32_t>(ys.size()), grid, placed.data());
    for (std::size_t i = 0; i < ys.size(); ++i) {
      const GridPlacement one = place_on_grid(ys[i], grid);
      ASSERT_EQ(placed[i].kind, one.kind) << ys[i];
      if (one.kind == GridPlacement::Kind::missing) continue;
      ASSERT_EQ(placed[i].cell, one.cell) << ys[i];
      if (one.kind == GridPlacement::Kind::interpolate) {
        ASSERT_EQ(std::bit_cast<std::uint64_t>(placed[i].weight),
                  std::bit_cast<std::uint64_t>(one.weight))
            << ys[i];
      }
    }
  }
}

TEST(GridPlacement, SeveralAtATimeAsOneAtATime) {
  for_each_instruction_set([&] {
    std::mt19937_64 random(11);
    RandomTable maker(random);
    std::vector<float> ys{-7.0f, 7.0f, -7.0001f, 7.0001f, 0.0f, -0.0f, 6.0f, -6.0f, 5.4204f, -9.0f};
    for (int n = 0; n < 20000; ++n) ys.push_back(maker.uniform(-7.5, 7.5));
    expect_placed_as_one_at_a_time(ys, {2, 3, 101, 1001, 100000, 2147483647});
  });
}

// The density term is worked out in the vector and checked against the
// library's where it could round the other way. The sweeps start at values
// where it does (about one value in 360,000 is so close to a rounding
// boundary). On a grid of 2^24 cells every probability a 32-bit float can
// hold has a cell and ratio of its own.
TEST(GridPlacement, SeveralAtATimeAsOneAtATimeOverLongSweeps) {
  for_each_instruction_set([&] {
    const ProbabilityGrid grid = probability_grid((1 << 24) + 1);
    std::vector<float> ys;
    for (float start : {0.0f, 0x1.1e97a8p-12f, 0x1.f065d2p-12f, 0x1.579dcap-10f, 0x1.b54b4cp-9f,
                        0x1.22e78ep-7f, 0x1.b0b2b6p-6f, 0x1.24f7bep-4f, 0x1.a85084p-3f,
                        0x1.29891ap-1f, 0x1.bba42p+0f, 2.9f, 5.99f}) {
      float y = start;
      for (int n = 0; n < 50000; ++n, y = std::nextafter(y, 7.0f)) {
        ys.push_back(y);
        ys.push_back(-y);
      }
    }
    std::vector<GridPlacement> placed(ys.size());
    internal::place_values(ys.data(), static_cast<std::int32_t>(ys.size()), grid, placed.data());
    for (std::size_t i = 0; i < ys.size(); ++i) {
      const GridPlacement one = place_on_grid(ys[i], grid);
      ASSERT_EQ(one.kind, GridPlacement::Kind::interpolate) << ys[i];
      ASSERT_EQ(placed[i].kind, one.kind) << ys[i];
      ASSERT_EQ(placed[i].cell, one.cell) << ys[i];
      ASSERT_EQ(std::bit_cast<std::uint64_t>(placed[i].weight),
                std::bit_cast<std::uint64_t>(one.weight))
          << ys[i];
    }
  });
}

// Values drawn from every binade up to 8, tiny ones included, where the
// vector placement rounds its quantities without conversions.
TEST(GridPlacement, SeveralAtATimeAsOneAtATimeFromEveryBinade) {
  for_each_instruction_set([&] {
    std::mt19937_64 random(24);
    std::vector<float> ys;
    for (int n = 0; n < 400000; ++n) {
      const auto magnitude = static_cast<std::uint32_t>(random() % 0x41000000u);  // up to 8
      ys.push_back(std::bit_cast<float>(magnitude | static_cast<std::uint32_t>(random() & 1) << 31));
    }
    expect_placed_as_one_at_a_time(ys, {101, (1 << 24) + 1});
  });
}

// Several rows stored by position at once, as each row on its own.
TEST(GridPlacement, RowsSideBySideAsOneRowAtATime) {
  for_each_instruction_set([&] {
    std::mt19937_64 random(5);
    RandomTable maker(random);
    const std::int32_t quantiles = 37;
    const std::int32_t rows = 21;
    std::vector<float> by_position(quantiles * rows);
    for (float& value : by_position) value = maker.uniform(-100.0, 100.0);
    std::vector<GridPlacement> at;
    for (int n = 0; n < 300; ++n) at.push_back(place_on_grid(maker.uniform(-7.2, 7.2), quantiles));
    at[3].kind = GridPlacement::Kind::midpoint;
    at[4].kind = GridPlacement::Kind::midpoint;
    at[4].cell = quantiles - 1;
    for (std::int32_t first : {0, 5, 13}) {
      for (std::int32_t width = 1; first + width <= rows; ++width) {
        std::vector<float> out(at.size() * width + 16);
        internal::interpolate_rows(at.data(), static_cast<std::int32_t>(at.size()),
                                   by_position.data() + first, rows, width, out.data());
        std::vector<float> row(quantiles);
        for (std::int32_t j = 0; j < width; ++j) {
          for (std::int32_t k = 0; k < quantiles; ++k) row[k] = by_position[k * rows + first + j];
          for (std::size_t i = 0; i < at.size(); ++i) {
            ASSERT_EQ(bits(out[j * at.size() + i]), bits(interpolate_row(at[i], row.data())))
                << "first " << first << " width " << width << " row " << j << " placement " << i;
          }
        }
      }
    }
  });
}

}  // namespace
}  // namespace tavrine
