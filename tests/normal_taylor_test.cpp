// The fast normal distribution function and the segments' quantile
// polynomials (of a row's own segments, and of the grid that serves rows
// of any length) against the C library and the normal quantile.
#include "integration/normal_taylor.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "integration/normal_distribution.hpp"
#include "integration/probability_pieces.hpp"
#include "integration/quantile_grid.hpp"
#include "integration/segment_quantiles.hpp"
#include "normal/normal_quantile.hpp"

namespace tavrine::testing {
namespace {

TEST(NormalTaylor, AgreesWithErfcAndExp) {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> anywhere(-10.0, 10.0);
  for (int i = 0; i < 200000; ++i) {
    const double u = i < 100 ? -9.5 + 0.19 * i : anywhere(random);
    const integration::NormalPoint point = integration::normal_taylor(u);
    ASSERT_NEAR(point.cdf, integration::normal_cdf(u), 4e-16) << u;
    ASSERT_NEAR(point.density, integration::normal_density(u), 1e-15) << u;
  }
  EXPECT_EQ(integration::normal_taylor(-INFINITY).cdf, 0.0);
  EXPECT_EQ(integration::normal_taylor(INFINITY).cdf, 1.0);
}

TEST(SegmentQuantiles, FittedSegmentsAgreeWithTheNormalQuantile) {
  for (int q : {2, 3, 11, 101, 1001, 20001}) {
    const integration::ProbabilityPieces pieces(q);
    const integration::SegmentQuantiles quantiles(pieces);
    int fitted = 0;
    for (int j = 0; j < pieces.segment_count(); ++j) {
      fitted += quantiles.fitted(j);
      for (double f : {0.0, 1e-20, 1e-9, 0.05, 0.25, 0.42, 0.61, 0.83, 0.97, 1.0 - 1e-9, 1.0}) {
        const integration::QuantilePoint fast = quantiles.at(j, f);
        integration::QuantilePoint exact = quantiles.exact_at(j, f);
        if (j + 1 == pieces.segment_count() && j > 0) {
          // Near 1, t itself is rounded: Φ^-1 from 1 - t is the truth.
          exact.y = -normal_quantile((1.0 - f) / (q - 1));
          exact.slope = 1.0 / (q - 1) / integration::normal_density(exact.y);
        }
        if (std::isinf(exact.y)) {
          ASSERT_EQ(fast.y, exact.y);
          continue;
        }
        ASSERT_NEAR(fast.y, exact.y, 1e-13) << q << " " << j << " " << f;
        ASSERT_NEAR(fast.slope, exact.slope, 1e-8 * exact.slope) << q << " " << j << " " << f;
      }
    }
    // Every segment from 11 to 1001 values a row (fewer values: outer
    // segments too wide for the tail's pieces, from the normal quantile).
    if (q >= 11 && q <= 1001) {
      EXPECT_EQ(fitted, pieces.segment_count()) << q;
    }
  }
}

// y = sign P(x), dy/df = sign P'(x) scale from a grid's polynomial.
integration::QuantilePoint from_polynomial(const integration::QuantileGrid::Piece& grid) {
  double y = 0.0, slope = 0.0;
  for (int k = 9; k >= 0; --k) {
    if (k > 0) slope = slope * grid.piece.x + k * grid.piece.coefficients[k];
    y = y * grid.piece.x + grid.piece.coefficients[k];
  }
  return {grid.sign * y, grid.sign * slope * grid.piece.scale};
}

TEST(QuantileGrid, RowsOfAnyLengthAgreeWithTheNormalQuantile) {
  for (int q : {1001, 4097, 4099, 20001, 200001}) {
    const integration::QuantileGrid grid(q);
    const int segments = q - 1;
    for (int j = 0; j < segments; j += (j < 40 || j > segments - 40) ? 1 : 97) {
      for (double f : {0.0, 1e-20, 1e-9, 0.05, 0.25, 0.5, 0.61, 0.83, 0.97, 1.0 - 1e-9, 1.0}) {
        // The truth from the side of the middle t is on, as precise as
        // the row's own segment and f give it.
        const bool lower = 2 * j < segments;
        const double g = lower ? (j + f) / segments : ((segments - 1 - j) + (1.0 - f)) / segments;
        const double y = (lower ? 1.0 : -1.0) * normal_quantile(g);
        const integration::QuantilePoint fast = grid.at(j, f);
        if (std::isinf(y)) {
          ASSERT_EQ(fast.y, y) << q << " " << j << " " << f;
          continue;
        }
        const double slope = 1.0 / segments / integration::normal_density(y);
        ASSERT_NEAR(fast.y, y, 1e-13) << q << " " << j << " " << f;
        ASSERT_NEAR(fast.slope, slope, 1e-8 * slope) << q << " " << j << " " << f;
        const integration::QuantileGrid::Piece piece = grid.polynomial(j, f);
        if (!piece.piece.coefficients) continue;
        const integration::QuantilePoint polynomial = from_polynomial(piece);
        ASSERT_NEAR(polynomial.y, y, 1e-13) << q << " " << j << " " << f;
        ASSERT_NEAR(polynomial.slope, slope, 1e-8 * slope) << q << " " << j << " " << f;
      }
    }
  }
}

}  // namespace
}  // namespace tavrine::testing
