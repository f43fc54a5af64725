#pragma once
// Means over a block's points of a function of the lag between two points:
// the block variance of Z (the mean of Cov(Z(x_i), Z(x_j))) and the mean
// covariance of the normal scores, over a regular grid of points at the
// centres of equal sub-cells, or over Gauss-Legendre points with their
// weights (as a kriging program discretizes a block).
#include <array>
#include <functional>

namespace tavrine::support {

struct BlockPoints {
  std::array<double, 3> size{0.0, 0.0, 0.0};
  std::array<int, 3> count{1, 1, 1};
  bool gauss = false;  // Gauss-Legendre points (at most 6 per axis), else regular
};

// Σ_ij w_i w_j f(x_i - x_j) with weights summing to 1; f receives the lag
// (dx, dy, dz) and is called once per distinct lag up to sign.
double block_mean(const BlockPoints& points,
                  const std::function<double(double, double, double)>& f);

}  // namespace tavrine::support
