#pragma once
// The stored constants of GCUM, shared with the vectorised placement of
// Gaussian values on a probability grid, which must round identically.

namespace tavrine::gcum_constants {

// The coefficients are 32-bit floats on purpose: the results are defined by
// these exact values, widened to double where they are used.
constexpr float kArgumentScale = 0.2316419f;
constexpr float kB1 = 0.31938153f;
constexpr float kB2 = -0.356563782f;
constexpr float kB3 = 1.781477937f;
constexpr float kB4 = -1.821255978f;
constexpr float kB5 = 1.330274429f;
constexpr float kDensityFactor = 0.39894228f;  // nearest float to 1/sqrt(2 pi)
constexpr float kDensityCutoff = 6.0f;         // beyond this the density term is 0

}  // namespace tavrine::gcum_constants
