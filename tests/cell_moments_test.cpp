// The cell rule against the segment moments, row by row in 64 bits, on
// rows of many values and over the whole spread of s that it serves,
// level edges included.
#include "integration/cell_moments.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "integration/cell_partials.hpp"
#include "integration/node_sets.hpp"
#include "integration/partial_moments.hpp"
#include "integration/segment_moments.hpp"

namespace tavrine::testing {
namespace {

using namespace integration;

// Rows of random values: ascending, descending, as they come, and smooth,
// rising and falling, with flat stretches.
std::vector<float> random_rows(std::mt19937& random, int rows, int q) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<float> values;
  for (int r = 0; r < rows; ++r) {
    const double low = -50.0 + 100.0 * unit(random), width = 0.1 + 100.0 * unit(random);
    std::vector<float> row(static_cast<std::size_t>(q));
    if (r % 4 == 3) {
      const double turns = 1.0 + 4.0 * unit(random);
      for (int j = 0; j < q; ++j) {
        const double wave = std::sin(turns * 3.14159 * j / (q - 1));
        row[static_cast<std::size_t>(j)] =
            static_cast<float>(low + width * 0.5 * (1.0 + std::clamp(1.3 * wave, -1.0, 1.0)));
      }
    } else {
      for (float& x : row) x = static_cast<float>(low + width * unit(random));
      if (r % 4 == 0) std::sort(row.begin(), row.end());
      if (r % 4 == 1) std::sort(row.rbegin(), row.rend());
    }
    values.insert(values.end(), row.begin(), row.end());
  }
  return values;
}

// Random rows of q values, with what both ways of integrating them need.
// Its parts refer to each other: made in place, never copied.
struct RandomRows {
  RandomRows(std::mt19937& random, int row_count, int q)
      : values(random_rows(random, row_count, q)),
        rows(values, q, centre_of(values)),
        pieces(q),
        sets(pieces),
        cells(CellMoments::make(pieces, rows)) {
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    range = static_cast<double>(*high) - *low;
  }
  RandomRows(const RandomRows&) = delete;
  RandomRows& operator=(const RandomRows&) = delete;

  std::vector<float> values;
  RowCoefficients rows;
  ProbabilityPieces pieces;
  NodeSets sets;
  std::unique_ptr<CellMoments> cells;
  double range = 0.0;
};

TEST(CellMoments, AgreeWithTheSegmentMomentsRowByRow) {
  std::mt19937 random(20261216);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  double worst_first = 0.0, worst_second = 0.0;
  int served = 0;
  // Rows past 4,097 values too (their levels made from the two finest):
  // the cell rule serves rows of any length.
  for (int q : {51, 201, 1001, 4097, 30001, 200001}) {
    const int row_count = 4;
    const RandomRows t(random, row_count, q);
    ASSERT_NE(t.cells, nullptr) << q;
    const std::vector<double> weights(row_count, 1.0);
    std::vector<double> first(row_count), second(row_count), first2(row_count), second2(row_count);
    for (int trial = 0; trial < 400; ++trial) {
      // s log-uniform over [1e-3, sqrt 2] (the variances accepted), now and
      // then at a level's edge or a hair below it; e over the accepted
      // [-9, 9], its ends included.
      double s = std::exp(std::log(1e-3) + unit(random) * std::log(1.4142e3));
      if (trial % 5 == 0) s = std::sqrt(2.0) * std::pow(0.5, (trial / 5 % 20) / 2.0);
      if (trial % 10 == 5) s = std::nextafter(s, 0.0);
      const double e = trial % 7 == 0 ? (trial % 2 ? 9.0 : -9.0) : -9.0 + 18.0 * unit(random);
      CellWindow window;
      if (!t.cells->window(e, s, window)) continue;
      ++served;
      SegmentMoments moments;
      segment_moments(t.pieces, t.sets, e, s, moments);
      t.cells->integrals(0, weights, 0.0, window, first.data(), second.data());
      t.rows.integrals(0, weights, 0.0, moments, first2.data(), second2.data());
      for (int r = 0; r < row_count; ++r) {
        SCOPED_TRACE("Q " + std::to_string(q) + ", row " + std::to_string(r) + ", e " +
                     std::to_string(e) + ", s " + std::to_string(s));
        const double variance = second[r] - first[r] * first[r];
        const double variance2 = second2[r] - first2[r] * first2[r];
        worst_first = std::max(worst_first, std::fabs(first[r] - first2[r]) / t.range);
        const double variance_error =
            std::fabs(variance - variance2) / std::max(variance2, 1e-6 * t.range * t.range);
        worst_second = std::max(worst_second, variance_error);
        EXPECT_NEAR(first[r], first2[r], 2e-11 * t.range);
        EXPECT_LE(variance_error, 1e-6);
      }
    }
  }
  EXPECT_GT(served, 800);
  std::printf("cells against segments: means within %.2g of the range, variances %.2g relative\n",
              worst_first, worst_second);
}

// The bases of long rows take δ as 0 at a segment's start (δ's Taylor
// polynomial there): the starts lie where their probabilities say, within
// a few units in the last place of Φ.
TEST(CellMoments, SegmentStartsLieAtTheirProbabilities) {
  for (int q : {4098, 200001, 1000001}) {
    const ProbabilityPieces pieces(q);
    double worst = 0.0;
    for (int j = 1; j < pieces.segment_count(); ++j) {
      worst = std::max(worst, std::fabs(pieces.exact_offset(pieces.segment_start(j), j)));
    }
    EXPECT_LT(worst, 3e-16) << q;
  }
}

// Parts of the axis by the cell rule against the segment moments' partial
// integrals: random break points, infinite ends, ends past ±8 and on the
// cells' edges.
TEST(CellPartials, AgreeWithTheSegmentMomentsOverParts) {
  std::mt19937 random(1217);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  double worst = 0.0;
  int served = 0;
  for (int q : {51, 201, 1001, 30001}) {
    const int row_count = 4;
    const RandomRows t(random, row_count, q);
    ASSERT_NE(t.cells, nullptr) << q;
    std::vector<double> ends = {-kInfinity, kInfinity, -8.5, -8.0, 0.0, 0.5, 8.0, 8.25, 9.5};
    for (int i = 0; i < 12; ++i) ends.push_back(-4.0 + 8.0 * unit(random));
    CellPartials partials(*t.cells);
    for (int r = 0; r < row_count; ++r) {
      for (double y : ends) partials.add(static_cast<std::size_t>(r), y);
    }
    std::vector<double> running;
    for (int trial = 0; trial < 200; ++trial) {
      const double s = std::exp(std::log(1e-3) + unit(random) * std::log(1.4142e3));
      const double e = trial % 9 == 0 ? (trial % 2 ? 9.0 : -9.0) : -9.0 + 18.0 * unit(random);
      CellWindow window;
      if (!t.cells->window(e, s, window)) continue;
      ++served;
      SegmentMoments moments;
      segment_moments(t.pieces, t.sets, e, s, moments);
      for (std::size_t r = 0; r < row_count; ++r) {
        t.cells->running_firsts(window, r, running);
        for (int pair = 0; pair < 6; ++pair) {
          double lo = ends[random() % ends.size()], hi = ends[random() % ends.size()];
          if (lo > hi) std::swap(lo, hi);
          const double by_cells = partials.between(window, e, s, running, r, lo, hi);
          const double by_segments =
              partial_first_moment(t.rows, r, &t.pieces, moments, e, s, {lo, hi});
          worst = std::max(worst, std::fabs(by_cells - by_segments) / t.range);
          EXPECT_NEAR(by_cells, by_segments, 2e-11 * t.range)
              << "Q " << q << ", row " << r << ", e " << e << ", s " << s << ", (" << lo << ", "
              << hi << ")";
        }
      }
    }
  }
  EXPECT_GT(served, 300);
  std::printf("parts by cells against segments: within %.2g of the range\n", worst);
}

// The means above a cut-off in the far tails, where the probability is
// small (down to 1e-9, below which no mean is given): the part by cells
// over the probability against the same by the segment moments, within the
// 1e-6 of the range promised (the cells' error is absolute: 2e-7 of the
// range measured at a probability of 1e-9).
TEST(CellPartials, KeepTheirDigitsInTheTails) {
  std::mt19937 random(1218);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  double worst = 0.0;
  for (int q : {51, 201, 1001, 30001}) {
    const RandomRows t(random, 4, q);
    ASSERT_NE(t.cells, nullptr) << q;
    std::vector<double> running;
    for (int trial = 0; trial < 100; ++trial) {
      const double s = std::exp(std::log(0.05) + unit(random) * std::log(1.4142 / 0.05));
      const double e = -3.0 + 6.0 * unit(random);
      // P(Y > y) from 1e-9 to 1e-3, on either side.
      const double z = 3.1 + 2.9 * unit(random);
      const double y = trial % 2 ? e + z * s : e - z * s;
      const Interval tail = trial % 2 ? Interval{y, kInfinity} : Interval{-kInfinity, y};
      CellPartials partials(*t.cells);
      CellWindow window;
      if (!t.cells->window(e, s, window)) continue;
      SegmentMoments moments;
      segment_moments(t.pieces, t.sets, e, s, moments);
      const double probability = interval_probability(tail, e, s);
      for (std::size_t r = 0; r < 4; ++r) {
        partials.add(r, tail.lo);
        partials.add(r, tail.hi);
      }
      for (std::size_t r = 0; r < 4; ++r) {
        t.cells->running_firsts(window, r, running);
        const double by_cells = partials.between(window, e, s, running, r, tail.lo, tail.hi);
        const double by_segments = partial_first_moment(t.rows, r, &t.pieces, moments, e, s, tail);
        const double error = std::fabs(by_cells - by_segments) / probability / t.range;
        worst = std::max(worst, error);
        EXPECT_LE(error, 1e-6) << "Q " << q << ", row " << r << ", e " << e << ", s " << s
                               << ", z " << z << ", P " << probability;
      }
    }
  }
  std::printf("means above in the tails by cells against segments: within %.2g of the range\n",
              worst);
}

}  // namespace
}  // namespace tavrine::testing
