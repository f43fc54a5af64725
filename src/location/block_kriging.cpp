#include "location/block_kriging.hpp"

#include <algorithm>
#include <cmath>

namespace tavrine {

namespace {

// Kriging programs write 7 or so digits: a variance this far beyond its
// bounds is rounding.
constexpr double kRounding = 1e-6;
// Rejected by LOCTRANS's range check.
constexpr float kRejectedVariance = -1.0f;

}  // namespace

void BlockKrigingConversion::convert(float& estimate, float& variance) const {
  const double explained = covariance_ - static_cast<double>(variance);  // Var(ȳ)
  double block_variance = 1.0 - explained / (r_ * r_);
  if (!(explained >= -kRounding) || !(block_variance >= -kRounding)) {
    // Missing values (-999.0) of the kriging are rejected without a count.
    if (variance != -999.0f && estimate != -999.0f) rejected_.fetch_add(1, std::memory_order_relaxed);
    variance = kRejectedVariance;
    return;
  }
  block_variance = std::min(std::max(block_variance, 0.0), 1.0);
  estimate = static_cast<float>(static_cast<double>(estimate) / r_);
  variance = static_cast<float>(block_variance);
}

}  // namespace tavrine
