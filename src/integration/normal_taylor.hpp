#pragma once
// The standard normal distribution function and density together, fast:
// Taylor polynomials of degree 8 about the points of a grid of step 1/16 on
// [-9, 9], made once from erfc and exp (Φ's derivatives are the density
// times Hermite polynomials). Φ within 4e-16 absolute of the C library's
// erfc, the density within 1e-15 of exp (measured by the tests); 0 and 1 beyond the grid, where Φ is
// within 1.2e-19 of them. For the percentile searches, which evaluate Φ
// many times per location.
#include <array>
#include <cstddef>

namespace tavrine::integration {

inline constexpr int kTaylorDegree = 8;
inline constexpr double kTaylorStep = 0.0625;
inline constexpr double kTaylorReach = 9.0;
inline constexpr int kTaylorPoints = static_cast<int>(2 * kTaylorReach / kTaylorStep) + 1;
using NormalTaylorCoefficients = std::array<double, kTaylorDegree + 1>;
// Per grid point from -9, Φ's Taylor coefficients there.
extern const NormalTaylorCoefficients* const kNormalTaylorTable;

struct NormalPoint {
  double cdf = 0.0;      // Φ(u)
  double density = 0.0;  // φ(u)
};

inline NormalPoint normal_taylor(double u) {
  if (!(u > -kTaylorReach)) return {0.0, 0.0};
  if (!(u < kTaylorReach)) return {1.0, 0.0};
  const int k = static_cast<int>((u + kTaylorReach) * (1.0 / kTaylorStep) + 0.5);
  const NormalTaylorCoefficients& c = kNormalTaylorTable[static_cast<std::size_t>(k)];
  const double t = u - (-kTaylorReach + k * kTaylorStep);
  // Estrin's scheme: short chains of dependent operations.
  const double t2 = t * t, t4 = t2 * t2;
  const double value = (c[0] + c[1] * t) + t2 * (c[2] + c[3] * t) +
                       t4 * ((c[4] + c[5] * t) + t2 * (c[6] + c[7] * t) + t4 * c[8]);
  const double slope = (c[1] + 2 * c[2] * t) + t2 * (3 * c[3] + 4 * c[4] * t) +
                       t4 * ((5 * c[5] + 6 * c[6] * t) + t2 * (7 * c[7] + 8 * c[8] * t));
  return {value, slope};
}


}  // namespace tavrine::integration
