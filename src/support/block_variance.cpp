#include "support/block_variance.hpp"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "integration/gauss_legendre.hpp"

namespace tavrine::support {

namespace {

// One axis's points (offsets from the block's centre) and weights.
struct AxisPoints {
  std::vector<double> offset;
  std::vector<double> weight;
};

AxisPoints axis_points(double size, int count, bool gauss) {
  AxisPoints axis;
  if (gauss && count >= 3 && count <= 6) {
    const integration::QuadratureRule& rule = integration::kGaussLegendre[count - 3];
    for (int i = 0; i < count; ++i) {
      axis.offset.push_back(0.5 * size * rule.node[i]);
      axis.weight.push_back(0.5 * rule.weight[i]);
    }
    return axis;
  }
  for (int i = 0; i < count; ++i) {
    axis.offset.push_back(size * ((i + 0.5) / count - 0.5));
    axis.weight.push_back(1.0 / count);
  }
  return axis;
}

}  // namespace

double block_mean(const BlockPoints& points,
                  const std::function<double(double, double, double)>& f) {
  AxisPoints axes[3];
  for (int a = 0; a < 3; ++a) axes[a] = axis_points(points.size[a], points.count[a], points.gauss);
  // Gauss points are not evenly spaced: their lags are not one per index
  // difference, so those blocks sum over every pair.
  if (points.gauss) {
    double sum = 0.0;
    const AxisPoints& x = axes[0];
    const AxisPoints& y = axes[1];
    const AxisPoints& z = axes[2];
    for (std::size_t i = 0; i < x.offset.size(); ++i)
      for (std::size_t j = 0; j < y.offset.size(); ++j)
        for (std::size_t k = 0; k < z.offset.size(); ++k)
          for (std::size_t i2 = 0; i2 < x.offset.size(); ++i2)
            for (std::size_t j2 = 0; j2 < y.offset.size(); ++j2)
              for (std::size_t k2 = 0; k2 < z.offset.size(); ++k2) {
                const double w = x.weight[i] * y.weight[j] * z.weight[k] * x.weight[i2] *
                                 y.weight[j2] * z.weight[k2];
                sum += w * f(std::fabs(x.offset[i] - x.offset[i2]),
                             std::fabs(y.offset[j] - y.offset[j2]),
                             std::fabs(z.offset[k] - z.offset[k2]));
              }
    return sum;
  }
  // The weight of each lag along each axis: Σ w_i w_j over the pairs with
  // that difference of indices (both signs, which f cannot tell apart when
  // the lag's other components are 0 or come in both signs too).
  std::vector<double> lag_weight[3];
  for (int a = 0; a < 3; ++a) {
    const int n = static_cast<int>(axes[a].offset.size());
    lag_weight[a].assign(static_cast<std::size_t>(n), 0.0);
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) {
        const std::size_t d = static_cast<std::size_t>(std::abs(i - j));
        lag_weight[a][d] += axes[a].weight[i] * axes[a].weight[j];
      }
    }
  }
  double sum = 0.0;
  const double step[3] = {points.size[0] / points.count[0], points.size[1] / points.count[1],
                          points.size[2] / points.count[2]};
  for (std::size_t a = 0; a < lag_weight[0].size(); ++a)
    for (std::size_t b = 0; b < lag_weight[1].size(); ++b)
      for (std::size_t c = 0; c < lag_weight[2].size(); ++c) {
        sum += lag_weight[0][a] * lag_weight[1][b] * lag_weight[2][c] *
               f(static_cast<double>(a) * step[0], static_cast<double>(b) * step[1],
                 static_cast<double>(c) * step[2]);
      }
  return sum;
}

}  // namespace tavrine::support
