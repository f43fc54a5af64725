#pragma once
// GCUM's density term, kDensityFactor exp(-z z / 2) rounded to 32 bits, for a
// whole vector of values at once.
//
// Calling the library exp one value at a time would dominate the placement
// of values on the grid, so exp is evaluated in the vector instead, to about
// 2^-46 relative error. The library's result is within 2^-52 of the true
// value, so whenever the product, widened by 2^-40 either way, still rounds
// to one 32-bit float, the library's product rounds to that float too (the
// rounding is monotonic). Only where the two ends round apart — about one
// value in 360,000, next to a rounding boundary — is the library exp called.
#include <cmath>

#include "location/float_rounding.hpp"
#include "normal/gcum_constants.hpp"

namespace tavrine::internal {

// exp(a) for a in [-20, 0]: a = k ln 2 + r with |r| <= ln 2 / 2, exp(r) by
// its Taylor series to degree 11 (truncation below 2^-46 there), evaluated
// in Estrin's order so that the chain of dependent operations is short,
// times 2^k.
template <class Ops>
typename Ops::V exp_near(typename Ops::V a) {
  using V = typename Ops::V;
  constexpr double kLog2e = 1.4426950408889634;
  constexpr double kShifter = 0x1.8p52;  // adding it rounds to an integer
  // ln 2 in two parts; the first has 21 trailing zero bits, so k times it is
  // exact for every k here.
  constexpr double kLn2High = 0x1.62e42feep-1;
  constexpr double kLn2Low = 0x1.a39ef35793c76p-33;
  const V k = (a * kLog2e + kShifter) - kShifter;
  const V r = (a - k * kLn2High) - k * kLn2Low;
  constexpr double c[12] = {
      1.0,         1.0,          0.5,           1.0 / 6.0,      1.0 / 24.0,      1.0 / 120.0,
      1.0 / 720.0, 1.0 / 5040.0, 1.0 / 40320.0, 1.0 / 362880.0, 1.0 / 3628800.0, 1.0 / 39916800.0};
  const V r2 = r * r;
  const V r4 = r2 * r2;
  const V r8 = r4 * r4;
  const V low = (c[0] + c[1] * r) + (c[2] + c[3] * r) * r2;
  const V middle = (c[4] + c[5] * r) + (c[6] + c[7] * r) * r2;
  const V high = (c[8] + c[9] * r) + (c[10] + c[11] * r) * r2;
  return ((low + middle * r4) + high * r8) * Ops::power_of_two(k);
}

// The density term of every lane of x (the values z as doubles), 0 beyond
// the cut-off, the same bits as GCUM's.
template <class Ops>
typename Ops::V density_term(typename Ops::V x, const float* z) {
  using namespace gcum_constants;
  using V = typename Ops::V;
  constexpr int kWidth = Ops::kWidth;
  const V zero = Ops::splat(0.0);
  const V magnitude = x < zero ? -x : x;
  V a = -magnitude * magnitude / 2.0;
  const V lowest = Ops::splat(-20.0);
  a = a < lowest ? lowest : a;  // beyond the cut-off anyway
  const V product = static_cast<double>(kDensityFactor) * exp_near<Ops>(a);
  // Above 2^-40 (a is at least -20), so inside the normal 32-bit range, where
  // round_to_float_bits gives the conversion's bits.
  const V low = round_to_float_bits(product * (1.0 - 0x1p-40));
  const V high = round_to_float_bits(product * (1.0 + 0x1p-40));
  const V density = magnitude > static_cast<double>(kDensityCutoff) ? zero : low;
  const unsigned uncertain = Ops::differ(low, high);
  if (uncertain == 0) [[likely]] {
    return density;
  }
  alignas(64) double lanes[kWidth];
  Ops::store(lanes, density);
  for (int l = 0; l < kWidth; ++l) {
    const double zz = std::fabs(z[l]);
    if ((uncertain >> l & 1u) != 0 && !(zz > kDensityCutoff)) {
      lanes[l] = static_cast<float>(static_cast<double>(kDensityFactor) * std::exp(-zz * zz / 2.0));
    }
  }
  return Ops::load(lanes);
}

}  // namespace tavrine::internal
