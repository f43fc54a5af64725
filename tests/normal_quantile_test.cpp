/*
 * Checks normal_quantile, the inverse of the normal distribution function, against known deviates
 * and then for the properties callers can build on: exact symmetry about 0.5, strict rise, and
 * defined results at and beyond the ends of the probability range.
 */
#include "normal/normal_quantile.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

namespace tavrine {
namespace {

struct KnownQuantile {
  double p;
  double x;  // the deviate to 16 digits
};

// Well-known deviates: the usual two-sided levels, the quartile, deciles,
// and points deep in the tail where the first guess alone is too coarse.
constexpr std::array<KnownQuantile, 16> kKnown{{
    {0.5, 0.0},
    {0.6, 0.2533471031357997},
    {0.75, 0.6744897501960817},
    {0.8, 0.8416212335729143},
    {0.9, 1.2815515655446004},
    {0.975, 1.959963984540054},
    {0.99, 2.3263478740408408},
    {0.025, -1.9599639845400538},
    {0.02425, -1.9729610513118845},  // where the central and tail guesses meet
    {0.001, -3.090232306167813},
    {1e-05, -4.2648907939228256},
    {1e-10, -6.361340902404056},
    {1e-20, -9.262340089798405},
    {1e-100, -21.27345356096532},
    {1e-300, -37.0470962993612},
    {0.4999999, -2.506628274703107e-07},
}};

TEST(NormalQuantile, KnownDeviatesToFarBetterThan1e9) {
  for (const KnownQuantile& known : kKnown) {
    // The tolerance is absolute up to a deviate of 1 and relative beyond it, about 3.7e-12 at p =
    // 1e-300.
    EXPECT_NEAR(normal_quantile(known.p), known.x, 1e-13 * std::max(1.0, std::fabs(known.x)))
        << "p = " << known.p;
  }
}

TEST(NormalQuantile, UpperHalfMirrorsTheLowerExactly) {
  for (double p : {0.5000001, 0.6, 0.8, 0.9, 0.975, 0.999, 0.9999999999}) {
    // 1.0 - p is exact in double for p from 0.5 to 1, so exact equality is a fair demand.
    EXPECT_EQ(normal_quantile(p), -normal_quantile(1.0 - p)) << "p = " << p;
  }
}

TEST(NormalQuantile, RisesWithTheProbability) {
  double before = normal_quantile(1e-6);
  for (int k = 1; k < 100000; ++k) {
    // Computed from k rather than by adding steps, so rounding does not build up. The range
    // crosses the joins between the guesses, where a jump backwards would show.
    const double x = normal_quantile(1e-6 + k * (1.0 - 2e-6) / 100000);
    EXPECT_LT(before, x);
    before = x;
  }
}

TEST(NormalQuantile, EndsAndNotANumber) {
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  EXPECT_EQ(normal_quantile(0.5), 0.0);
  EXPECT_EQ(normal_quantile(0.0), -kInfinity);
  EXPECT_EQ(normal_quantile(-1.0), -kInfinity);
  EXPECT_EQ(normal_quantile(1.0), kInfinity);
  EXPECT_EQ(normal_quantile(2.0), kInfinity);
  EXPECT_TRUE(std::isnan(normal_quantile(std::numeric_limits<double>::quiet_NaN())));
  // The smallest positive double must not be taken for 0.
  EXPECT_TRUE(std::isfinite(normal_quantile(std::numeric_limits<double>::denorm_min())));
}

}  // namespace
}  // namespace tavrine
