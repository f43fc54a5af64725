#pragma once
// The standard normal distribution in 64 bits, for the exact integration:
// the density and the cumulative probability from the C library's exp and
// erfc (both within a few units in the last place on glibc, so the
// cumulative probability is within about 1e-16 absolute everywhere and
// keeps its relative precision in the lower tail).
#include <cmath>

namespace tavrine::integration {

inline constexpr double kInverseSqrtTwoPi = 0.39894228040143267794;
inline constexpr double kSqrtHalf = 0.70710678118654752440;

inline double normal_density(double x) { return kInverseSqrtTwoPi * std::exp(-0.5 * x * x); }

// P(X <= x); 0 at -infinity and 1 at +infinity.
inline double normal_cdf(double x) { return 0.5 * std::erfc(-x * kSqrtHalf); }

}  // namespace tavrine::integration
