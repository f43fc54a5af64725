#include "support/discrete_gaussian.hpp"

#include <algorithm>
#include <cmath>

#include "integration/normal_distribution.hpp"


namespace tavrine::support {

namespace {

constexpr double kCoefficientTolerance = 1e-10;
// The widest piece in y of the coarsest product rule, and the number of
// rules, each with pieces half as wide as the one before.
constexpr double kWidestPiece = 0.5;
constexpr std::size_t kLevels = 11;

}  // namespace

DiscreteGaussianModel::DiscreteGaussianModel(std::span<const float> row)
    : row_(row), levels_(kLevels), mean_(row_.mean()), point_variance_(row_.variance()) {}

const DiscreteGaussianModel::LevelRule& DiscreteGaussianModel::level_rule(std::size_t level) const {
  std::unique_ptr<LevelRule>& made = levels_[level];
  if (!made) {
    made = std::make_unique<LevelRule>();
    made->rule = product_rule(row_, std::ldexp(kWidestPiece, -static_cast<int>(level)));
    const ProductRule& rule = made->rule;
    made->centred.resize(rule.y.size());
    for (std::size_t i = 0; i < rule.y.size(); ++i) {
      made->centred[i] = rule.weighted[i] - mean_ * rule.plain[i];
    }
  }
  return *made;
}

double DiscreteGaussianModel::covariance(double rho) const {
  if (rho >= 1.0) return point_variance_;
  if (rho <= 0.0) return 0.0;
  const double s = std::sqrt((1.0 - rho) * (1.0 + rho));
  // The level whose pieces are at most s / rho wide.
  const double levels = std::ceil(std::log2(kWidestPiece * rho / s));
  const std::size_t level = static_cast<std::size_t>(std::clamp(levels, 0.0, kLevels - 1.0));
  const LevelRule& at = level_rule(level);
  double sum = 0.0;
  for (std::size_t i = 0; i < at.centred.size(); ++i) {
    sum += at.centred[i] * (row_.smoothed(rho * at.rule.y[i], s, work_) - mean_);
  }
  return sum;
}

double DiscreteGaussianModel::support_coefficient(double variance) const {
  // The block variance grows with r from 0 at r = 0 to the point variance
  // at r = 1: regula falsi (Illinois), each step kept inside the bracket.
  double low = 0.0, high = 1.0;
  double f_low = -variance, f_high = point_variance_ - variance;
  if (f_high <= 0.0) return 1.0;
  int side = 0;
  double r = 0.5;
  while (high - low > kCoefficientTolerance) {
    r = (low * f_high - high * f_low) / (f_high - f_low);
    // Clear of both ends of the bracket, or halve it.
    const double guard = 1e-5 * (high - low);
    if (!(r > low + guard && r < high - guard)) r = 0.5 * (low + high);
    const double f = block_variance(r) - variance;
    if (f == 0.0) return r;
    if ((f < 0.0) == (f_low < 0.0)) {
      low = r;
      f_low = f;
      if (side == -1) f_high *= 0.5;
      side = -1;
    } else {
      high = r;
      f_high = f;
      if (side == 1) f_low *= 0.5;
      side = 1;
    }
  }
  return 0.5 * (low + high);
}

double block_anamorphosis(const SmoothedRow& row, double r, double y,
                          integration::ExactIntegration::Workspace& work) {
  const auto values = row.values();
  if (std::isinf(y)) return y < 0 ? values.front() : values.back();
  if (r >= 1.0) return row.at(integration::normal_cdf(y), integration::normal_cdf(-y));
  return row.smoothed(r * y, std::sqrt((1.0 - r) * (1.0 + r)), work);
}

double DiscreteGaussianModel::block_anamorphosis(double r, double y) const {
  return support::block_anamorphosis(row_, r, y, work_);
}

double DiscreteGaussianModel::block_mean(double r) const {
  const ProductRule& rule = level_rule(0).rule;
  double sum = 0.0;
  for (std::size_t i = 0; i < rule.y.size(); ++i) {
    sum += rule.plain[i] * block_anamorphosis(r, rule.y[i]);
  }
  return sum;
}

double DiscreteGaussianModel::end_integral(double r, double width, bool from_top) const {
  const ProductRule rule = end_rule(row_, width, from_top);
  double sum = 0.0;
  for (std::size_t i = 0; i < rule.y.size(); ++i) {
    sum += rule.plain[i] * block_anamorphosis(r, rule.y[i]);
  }
  const double b = std::ldexp(width, -kEndHalvings);
  // What lies beyond the last halving, at the row's end value.
  const auto values = row_.values();
  sum += b * (from_top ? values.back() : values.front());
  return sum;
}

}  // namespace tavrine::support
