// The percentile search's row kernels: the same bits from every version,
// and the parts they make against the normal quantile and distribution.
#include "integration/percentile_kernels.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "integration/normal_distribution.hpp"
#include "integration/normal_taylor.hpp"
#include "integration/probability_pieces.hpp"
#include "integration/segment_quantiles.hpp"
#include "normal/normal_quantile.hpp"

namespace tavrine::testing {
namespace {

using namespace integration;

// Checks two sets of vector kernels, row_parts and normal_points, bit for bit between versions and
// against plain reference functions. The first test draws random rows, lays them out as parallel
// arrays in one buffer through lanes_of, runs each version the CPU supports on its own copy and
// compares the results with formulas. The second passes points straight to normal_points and needs
// no rows. The seeds are fixed, so a failure repeats.
struct Row {
  int segment;
  double f, weight, direction, per_step;
};

// The lanes of `rows` as the fast search lays them out: the segment's
// polynomial where it has one, else y and dy/df themselves.
std::vector<double> lanes_of(const std::vector<Row>& rows, const SegmentQuantiles& quantiles) {
  // Rounds the row count up to whole groups of kRowLanes; were that 8, 45 rows would take 48
  // lanes. Array a holds row l at a * n + l, and the lanes past the last row stay 0.
  const std::size_t n = (rows.size() + kRowLanes - 1) / kRowLanes * kRowLanes;
  std::vector<double> lanes(kRowArrays * n, 0.0);
  for (std::size_t l = 0; l < rows.size(); ++l) {
    const Row& row = rows[l];
    const SegmentQuantiles::Piece piece = quantiles.polynomial(row.segment, row.f);
    if (piece.coefficients) {
      lanes[kAtX * n + l] = piece.x;
      for (std::size_t k = 0; k < 10; ++k)
        lanes[(kCoefficient + k) * n + l] = piece.coefficients[k];
      lanes[kSlopeScale * n + l] = piece.scale;
    } else {
      // Without a polynomial the point itself is written as one: x keeps its 0, so the higher
      // terms vanish, coefficient 0 gives y, and coefficient 1 with a scale of 1 gives the slope.
      const QuantilePoint point = quantiles.at(row.segment, row.f);
      lanes[kCoefficient * n + l] = point.y;
      lanes[(kCoefficient + 1) * n + l] = point.slope;
      lanes[kSlopeScale * n + l] = 1.0;
    }
    lanes[kRowWeight * n + l] = row.weight;
    lanes[kRowDirection * n + l] = row.direction;
    lanes[kPerStep * n + l] = row.per_step;
  }
  return lanes;
}

TEST(PercentileKernels, EveryVersionTheSameBitsAndTheNormalDistribution) {
  const int q = 101;
  const ProbabilityPieces pieces(q);
  const SegmentQuantiles quantiles(pieces);
  std::mt19937 random(31);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::uniform_int_distribution<int> segment(0, q - 2);
  std::vector<Row> rows;
  for (int i = 0; i < 45; ++i) {
    // The first two rows sit on the outer ends, (0 + 0) / 100 = 0 and (99 + 1) / 100 = 1, where
    // the normal quantile is infinite.
    const double f = i == 0 ? 0.0 : i == 1 ? 1.0 : unit(random);
    rows.push_back({i == 0   ? 0
                    : i == 1 ? q - 2
                             : segment(random),
                    f, unit(random), i % 2 == 0 ? 1.0 : -1.0, 0.1 + 10.0 * unit(random)});
  }
  struct Location {
    double e, s;
  };
  std::vector<PercentileKernels> sets = {sse2_percentile_kernels()};
  // A version may run only where the CPU has its instructions; elsewhere it would end the test
  // with an illegal instruction.
  if (__builtin_cpu_supports("avx2")) sets.push_back(avx2_percentile_kernels());
  if (__builtin_cpu_supports("avx512f")) sets.push_back(avx512_percentile_kernels());
  for (const Location at : {Location{0.0, 1.0}, Location{1.3, 0.2}, Location{-2.0, 0.01}}) {
    const std::vector<double> inputs = lanes_of(rows, quantiles);
    const std::size_t n = inputs.size() / kRowArrays;
    // row_parts writes its results into the buffer that holds its inputs, so each version starts
    // from a fresh copy.
    std::vector<double> first = inputs;
    sets[0].row_parts(first.data(), n, at.e, at.s);
    for (std::size_t set = 1; set < sets.size(); ++set) {
      std::vector<double> lanes = inputs;
      sets[set].row_parts(lanes.data(), n, at.e, at.s);
      // The results begin at kPartBelow, and the padding lanes are compared too. memcmp tells 0.0
      // from -0.0 and accepts NaNs with equal bits.
      for (std::size_t i = kPartBelow * n; i < kRowArrays * n; ++i) {
        ASSERT_EQ(std::memcmp(&lanes[i], &first[i], sizeof(double)), 0) << set << " " << i;
      }
    }
    for (std::size_t l = 0; l < rows.size(); ++l) {
      const Row& row = rows[l];
      const double y = normal_quantile((row.segment + row.f) / (q - 1));
      const double u = row.direction * (y - at.e) / at.s;
      const double below = first[kPartBelow * n + l];
      EXPECT_NEAR(below, row.weight * normal_cdf(u), 1e-12) << l;
      // At an infinite y the normal density is 0, and the expected value below would divide by it;
      // the part below was still checked.
      if (!std::isfinite(y)) continue;
      // F_r' = φ(u) |dy/dq| / s, dy/df = h / φ(y).
      const double density = row.weight * normal_density(u) * (1.0 / (q - 1)) / normal_density(y) *
                             row.per_step / at.s;
      // (0 beyond the grid of normal_taylor, where φ is below 1.1e-18.)
      EXPECT_NEAR(first[kPartDensity * n + l], density,
                  1e-9 * density + 1e-17 * row.per_step / at.s)
          << l;
    }
  }
}

// The start's Φ and φ: the same bits from every version and as
// normal_taylor() gives them, across its grid, at its ends and beyond.
TEST(PercentileKernels, NormalPointsAsNormalTaylorOnEveryVersion) {
  std::vector<double> u{-kTaylorReach, kTaylorReach, -kTaylorReach - 1e-12, kTaylorReach + 1e-12,
                        0.0, -0.03125, 0.03125, 1e300, -1e300, std::nan("")};
  std::mt19937 random(7);
  std::uniform_real_distribution<double> anywhere(-10.0, 10.0);
  while (u.size() % kRowLanes != 0 || u.size() < 60) u.push_back(anywhere(random));
  std::vector<PercentileKernels> sets = {sse2_percentile_kernels()};
  if (__builtin_cpu_supports("avx2")) sets.push_back(avx2_percentile_kernels());
  if (__builtin_cpu_supports("avx512f")) sets.push_back(avx512_percentile_kernels());
  for (const PercentileKernels& set : sets) {
    std::vector<double> cdf(u.size()), density(u.size());
    set.normal_points(u.data(), cdf.data(), density.data(), u.size());
    for (std::size_t i = 0; i < u.size(); ++i) {
      // Here normal_taylor() is the reference for the SSE2 version too. The bytes are compared
      // because the result for the NaN input could fail a test with ==.
      const NormalPoint expected = normal_taylor(u[i]);
      ASSERT_EQ(std::memcmp(&cdf[i], &expected.cdf, sizeof(double)), 0) << u[i];
      ASSERT_EQ(std::memcmp(&density[i], &expected.density, sizeof(double)), 0) << u[i];
    }
  }
}

}  // namespace
}  // namespace tavrine::testing
