#pragma once
// The discrete Gaussian model of a change of support, for one row T.
//
// A point value is Z = T(Y); a block value is Z(v) = T_v(Y_v), Y_v standard
// normal, with the block anamorphosis T_v(y) = E[T(r y + sqrt(1 - r^2) U)]
// = M(r y, sqrt(1 - r^2)), r in (0, 1] the support coefficient. The
// covariance of T(Y1) and T(Y2), (Y1, Y2) standard bivariate normal of
// correlation rho, is E[T(Y1) M(rho Y1, sqrt(1 - rho^2))] - m^2, and the
// block variance is that covariance at rho = r^2.
//
// The covariance at rho is the product rule's sum over the points of a
// rule whose pieces are no wider in y than the smoothing s / rho of M
// (finer rules made on first use, down to 1/2048 wide, which serves rho up
// to 0.9999998).
//
// Accuracy: M within 1e-9 of the row's range; the covariance within 1e-9 of
// the point variance against slow quadrature, rows of 2 to 21 values and
// rho up to 0.9999 (support_test.cpp; 0.999 in the everyday run). Not for use by several threads at
// once (one scratch space, rules made on first use).
#include <memory>
#include <span>
#include <vector>

#include "support/product_rule.hpp"
#include "support/smoothed_row.hpp"

namespace tavrine::support {

// T_v(y) = M(r y, sqrt(1 - r^2)) of `row`; y infinite gives the row's end,
// r = 1 the row itself.
double block_anamorphosis(const SmoothedRow& row, double r, double y,
                          integration::ExactIntegration::Workspace& work);

class DiscreteGaussianModel {
 public:
  explicit DiscreteGaussianModel(std::span<const float> row);

  const SmoothedRow& row() const { return row_; }
  double mean() const { return mean_; }
  double point_variance() const { return point_variance_; }

  // Cov(T(Y1), T(Y2)) at correlation rho in [0, 1].
  double covariance(double rho) const;
  // Var T_v(Y) = covariance(r^2).
  double block_variance(double r) const { return covariance(r * r); }
  // The r in (0, 1] whose block variance is `variance`, to 1e-10; the caller
  // has checked 0 < variance <= point_variance().
  double support_coefficient(double variance) const;

  // T_v(y); y infinite gives the row's end.
  double block_anamorphosis(double r, double y) const;
  // E[T_v(Y)] by the product rule: the point mean, within its accuracy.
  double block_mean(double r) const;

  // ∫ T_v dp over p in [0, width] (or over [1 - width, 1] when `from_top`):
  // the end segments of a tabulated T_v.
  double end_integral(double r, double width, bool from_top) const;

 private:
  // The product rule whose pieces are at most kWidestPiece 2^-level wide in
  // y, with its weights about the mean (weighted - m plain); made on first
  // use.
  struct LevelRule {
    ProductRule rule;
    std::vector<double> centred;
  };
  const LevelRule& level_rule(std::size_t level) const;

  SmoothedRow row_;
  mutable std::vector<std::unique_ptr<LevelRule>> levels_;
  double mean_;
  double point_variance_;
  mutable integration::ExactIntegration::Workspace work_;
};

}  // namespace tavrine::support
