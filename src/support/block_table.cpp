/*
 * Builds a row of block values at evenly spaced probabilities: each is the mean of the model's
 * block anamorphosis over the cell around its probability, and the row is then stretched about the
 * model's mean towards the given block variance.
 */
#include "support/block_table.hpp"

#include <cmath>

#include "integration/gauss_legendre.hpp"
#include "normal/normal_quantile.hpp"

namespace tavrine::support {

namespace {

// T_v's mean over p in [a, b], an inner cell.
double cell_mean(const DiscreteGaussianModel& model, double r, double a, double b) {
  const integration::QuadratureRule& rule = integration::kGaussLegendre[3];
  double sum = 0.0;
  for (int i = 0; i < rule.count; ++i) {
    // Maps the node from [-1, 1] to [a, b]. The weights sum to 2 there, so halving them gives a
    // mean.
    const double p = 0.5 * (a + b) + 0.5 * (b - a) * rule.node[i];
    sum += 0.5 * rule.weight[i] * model.block_anamorphosis(r, normal_quantile(p));
  }
  return sum;
}

}  // namespace

BlockRow block_row(const DiscreteGaussianModel& model, double r, double block_variance) {
  BlockRow row;
  if (r >= 1.0) {
    const auto point = model.row().values();
    row.values.assign(point.begin(), point.end());
    return row;
  }
  const int steps = kBlockQuantiles - 1;
  const double width = 1.0 / steps;
  std::vector<double> values(static_cast<std::size_t>(kBlockQuantiles));
  // End cells are half as wide, hence the factor 2. With 5 values the width is 0.25: this cell is
  // 0 .. 0.125, the next 0.125 .. 0.375.
  values.front() = 2.0 * model.end_integral(r, 0.5 * width, false) / width;
  values.back() = 2.0 * model.end_integral(r, 0.5 * width, true) / width;
  for (int k = 1; k < steps; ++k) {
    values[static_cast<std::size_t>(k)] = cell_mean(model, r, (k - 0.5) * width, (k + 0.5) * width);
  }
  // The row's variance as written (linear in p between the values), about
  // the model's mean, which the row keeps.
  const double m = model.mean();
  double variance = 0.0;
  for (std::size_t k = 0; k + 1 < values.size(); ++k) {
    const double a = values[k] - m;
    const double b = values[k + 1] - m;
    // The mean square of a line from a to b: 0 to 3 gives 3.
    variance += (a * a + a * b + b * b) / 3.0;
  }
  variance /= steps;
  // Variance grows with the square of the stretch: 0.64 brought to 1 needs 1.25. A flat row keeps
  // 1, avoiding a division by zero.
  row.stretch = variance > 0.0 ? std::sqrt(block_variance / variance) : 1.0;
  row.values.reserve(values.size());
  for (double value : values) row.values.push_back(static_cast<float>(m + row.stretch * (value - m)));
  return row;
}

}  // namespace tavrine::support
