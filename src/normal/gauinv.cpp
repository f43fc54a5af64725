#include "normal/gauinv.hpp"

#include <cmath>

namespace tavrine {

namespace {

using namespace gauinv_constants;

constexpr float kDeviateBelowRange = -1.0e10f;
constexpr float kDeviateAboveRange = 1.0e10f;

// Both polynomials in Horner order, which fixes the roundings.
double numerator(double y) { return (((kP4 * y + kP3) * y + kP2) * y + kP1) * y + kP0; }

double denominator(double y) { return (((kQ4 * y + kQ3) * y + kQ2) * y + kQ1) * y + kQ0; }

}  // namespace

void GAUINV(double p, float& deviate, std::int32_t& error_flag) {
  error_flag = 1;
  if (p < kLimit) {
    deviate = kDeviateBelowRange;
    return;
  }
  if (p > 1.0 - kLimit) {
    deviate = kDeviateAboveRange;
    return;
  }
  error_flag = 0;
  const double lower_tail = p > 0.5 ? 1.0 - p : p;
  deviate = 0.0f;
  if (p == 0.5) {
    return;
  }
  const double y = std::sqrt(std::log(1.0 / (lower_tail * lower_tail)));
  deviate = static_cast<float>(y + numerator(y) / denominator(y));
  // The sign comes from a 32-bit comparison, so a p just above 0.5 whose
  // float equals that of 1 - p is treated as a lower-tail p as well.
  if (static_cast<float>(p) == static_cast<float>(lower_tail)) {
    deviate = -deviate;
  }
}

}  // namespace tavrine
