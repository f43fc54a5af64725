// Where a row reaches a value: the sets found run by run against the
// straightforward walk over every segment, and the set's density for the
// percentile search against its probability's differences.
#include "integration/intervals.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "integration/probability_pieces.hpp"
#include "normal/normal_quantile.hpp"

namespace tavrine::integration {
namespace {

// The set segment by segment, each part joining the last interval when
// they touch.
IntervalSet walked_set(const float* row, int count, const ProbabilityPieces& pieces, double c,
                       double sign) {
  // Built from left to right, so the intervals come out in ascending order and only the last one
  // can touch a new part.
  IntervalSet set;
  const auto append = [&](double lo, double hi) {
    // An exact comparison is enough: a segment's end and the next one's start are the same
    // segment_start value, so neighbours that are both inside join without a tolerance.
    if (!set.empty() && set.back().hi >= lo) {
      set.back().hi = std::max(set.back().hi, hi);
    } else {
      set.push_back({lo, hi});
    }
  };
  const int segments = count - 1;
  for (int j = 0; j < segments; ++j) {
    const double v0 = row[j], v1 = row[j + 1];
    const double lo = pieces.segment_start(j), hi = pieces.segment_start(j + 1);
    // A sign of -1 turns the comparison round, so one walk serves both sets: values at or above c,
    // or at or below it. A value equal to c belongs to both.
    const bool first_in = sign * v0 >= sign * c, second_in = sign * v1 >= sign * c;
    if (first_in && second_in) {
      append(lo, hi);
    } else if (first_in || second_in) {
      // Just one end is inside, so v0 and v1 differ and the division is never by zero. With v0 =
      // 0, v1 = 2 and c = 0.5, f is 0.25; in segment 1 of 4 the crossing lies at probability 1.25
      // / 4 = 0.3125.
      const double f = (c - v0) / (v1 - v0);
      // The clamp keeps rounding in the quantile from moving the crossing out of its own segment.
      const double cross = std::clamp(normal_quantile((j + f) / segments), lo, hi);
      if (second_in) {
        append(cross, hi);
      } else {
        append(lo, cross);
      }
    }
  }
  return set;
}

// Rows that turn, with flat stretches, and a monotone one.
std::vector<float> turning_row(int count, std::mt19937_64& random) {
  std::vector<float> row(static_cast<std::size_t>(count));
  std::uniform_real_distribution<double> value(-2.0, 2.0);
  std::bernoulli_distribution repeat(0.3);
  for (std::size_t j = 0; j < row.size(); ++j) {
    // The first value is always drawn. A repeat copies the float, so the ends of a flat stretch
    // are exactly equal.
    row[j] = j > 0 && repeat(random) ? row[j - 1] : static_cast<float>(value(random));
  }
  return row;
}

TEST(Intervals, SetsFoundRunByRunAreThoseOfTheWalkOverEverySegment) {
  // A fixed seed, so a failure comes back with the same rows.
  std::mt19937_64 random(29);
  for (int count : {2, 3, 5, 17, 101}) {
    const ProbabilityPieces pieces(count);
    for (int trial = 0; trial < 200; ++trial) {
      std::vector<float> row = turning_row(count, random);
      // One trial in ten, 20 of the 200, has a rising row.
      if (trial % 10 == 0) std::sort(row.begin(), row.end());
      // -3 and 3 lie outside every row and give the whole line or nothing; the row's own first and
      // last values test a c that meets a value exactly.
      std::vector<double> cs{-3.0, 3.0, row[0], row.back()};
      std::uniform_real_distribution<double> anywhere(-2.2, 2.2);
      for (int i = 0; i < 5; ++i) cs.push_back(anywhere(random));
      for (double c : cs) {
        for (double sign : {1.0, -1.0}) {
          const IntervalSet found = sign > 0 ? above_set(row.data(), count, &pieces, c)
                                             : below_set(row.data(), count, &pieces, c);
          const IntervalSet walked = walked_set(row.data(), count, pieces, c, sign);
          // Ends the test on a difference, because the loop below indexes both sets by the size of
          // one.
          ASSERT_EQ(found.size(), walked.size()) << "count " << count << " c " << c;
          for (std::size_t i = 0; i < found.size(); ++i) {
            // No tolerance: the ends must be the same doubles as the walk's.
            EXPECT_EQ(found[i].lo, walked[i].lo);
            EXPECT_EQ(found[i].hi, walked[i].hi);
          }
        }
      }
    }
  }
}

TEST(Intervals, TheDensityOfTheSetBelowIsTheDerivativeOfItsProbability) {
  std::mt19937_64 random(31);
  std::uniform_real_distribution<double> estimate(-1.5, 1.5), deviation(0.2, 1.4);
  double worst = 0.0;
  for (int count : {3, 11, 101}) {
    const ProbabilityPieces pieces(count);
    for (int trial = 0; trial < 100; ++trial) {
      const std::vector<float> row = turning_row(count, random);
      const double e = estimate(random), s = deviation(random);
      std::uniform_real_distribution<double> anywhere(-1.9, 1.9);
      const double c = anywhere(random);
      double density = 0.0;
      // This overload also sets density, passed by reference, for the normal distribution with
      // mean e and deviation s.
      const IntervalSet at = below_set(row.data(), count, &pieces, c, e, s, density);
      EXPECT_EQ(set_probability(at, e, s),
                set_probability(below_set(row.data(), count, &pieces, c), e, s));
      // Central differences, where no row value lies within the step.
      const double h = 1e-5;
      // At a row value the slope can change, and at a flat stretch the probability itself jumps,
      // so a difference across it says nothing about the density. The margin of 2 h is wider than
      // the step h.
      if (std::any_of(row.begin(), row.end(), [&](float v) { return std::fabs(v - c) <= 2 * h; })) {
        continue;
      }
      const double up = set_probability(below_set(row.data(), count, &pieces, c + h), e, s);
      const double down = set_probability(below_set(row.data(), count, &pieces, c - h), e, s);
      const double difference = (up - down) / (2 * h);
      // Relative above a density of 1 and absolute below: 4 against 4.0002 counts as 0.00005, but
      // 0.5 against 0.5002 as 0.0002.
      worst = std::max(worst, std::fabs(density - difference) / std::max(1.0, density));
    }
  }
  EXPECT_LT(worst, 1e-4);
  std::printf("worst density against central differences: %.2g\n", worst);
}

}  // namespace
}  // namespace tavrine::integration
