#include "table/powint.hpp"

#include <cmath>

namespace tavrine {

namespace {

// Below this interval width the ratio would be meaningless.
constexpr float kNarrowestInterval = 1.0e-20f;

}  // namespace

float POWINT(float x_low, float x_high, float y_low, float y_high, float x, float power) {
  const double interval = static_cast<double>(x_high) - static_cast<double>(x_low);
  if (interval < static_cast<double>(kNarrowestInterval)) {
    return static_cast<float>((static_cast<double>(y_high) + static_cast<double>(y_low)) / 2.0);
  }
  // Ratio first, then the power, then scale and shift: this order is what
  // makes the result reproducible to the bit.
  const double ratio = (static_cast<double>(x) - static_cast<double>(x_low)) / interval;
  const double weight = std::pow(ratio, static_cast<double>(power));
  const double rise = static_cast<double>(y_high) - static_cast<double>(y_low);
  return static_cast<float>(static_cast<double>(y_low) + rise * weight);
}

}  // namespace tavrine
