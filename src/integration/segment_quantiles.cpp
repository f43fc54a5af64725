#include "integration/segment_quantiles.hpp"

#include <cmath>

#include "integration/normal_distribution.hpp"
#include "integration/normal_taylor.hpp"
#include "normal/normal_quantile.hpp"

namespace tavrine::integration {

namespace {

constexpr double kAgreement = 1e-13;
// How far out the refinement is used: beyond |y| = 3.4 the density falls
// below 1.2e-3 and Φ's absolute error of 4e-16 would move y by more than
// 3e-13.
constexpr double kReach = 3.4;

// The quintic through y0, y1 with first derivatives d0, d1 and second
// derivatives c0, c1 (all in f) at f = 0 and 1, in powers of f.
std::array<double, 6> quintic(double y0, double d0, double c0, double y1, double d1, double c1) {
  const double a2 = 0.5 * c0;
  const double r0 = y1 - (y0 + d0 + a2);
  const double r1 = d1 - (d0 + 2.0 * a2);
  const double r2 = c1 - 2.0 * a2;
  return {y0, d0, a2, 10.0 * r0 - 4.0 * r1 + 0.5 * r2, -15.0 * r0 + 7.0 * r1 - r2,
          6.0 * r0 - 3.0 * r1 + 0.5 * r2};
}

}  // namespace

SegmentQuantiles::SegmentQuantiles(const ProbabilityPieces& pieces)
    : intervals_(pieces.segment_count()),
      width_(1.0 / intervals_),
      polynomial_(static_cast<std::size_t>(pieces.segment_count())),
      steps_(static_cast<std::size_t>(pieces.segment_count()), 0) {
  const double h = width_;
  for (int j = 0; j < pieces.segment_count(); ++j) {
    const double y0 = pieces.segment_start(j), y1 = pieces.segment_start(j + 1);
    if (!std::isfinite(y0) || !std::isfinite(y1)) continue;
    // dy/dt = 1 / φ(y), d2y/dt2 = y / φ(y)^2.
    const double g0 = h / normal_density(y0), g1 = h / normal_density(y1);
    std::array<double, 6>& p = polynomial_[static_cast<std::size_t>(j)];
    p = quintic(y0, g0, y0 * g0 * g0, y1, g1, y1 * g1 * g1);
    if (!(std::fmax(std::fabs(y0), std::fabs(y1)) <= kReach)) continue;
    for (int steps = 1; steps <= 2 && steps_[static_cast<std::size_t>(j)] == 0; ++steps) {
      bool agrees = true;
      for (double f : {0.1, 0.3, 0.5, 0.7, 0.9}) {
        agrees = agrees && std::fabs(refined(j, f, steps).y - exact_at(j, f).y) <= kAgreement;
      }
      if (agrees) steps_[static_cast<std::size_t>(j)] = static_cast<unsigned char>(steps);
    }
  }
}

QuantilePoint SegmentQuantiles::exact_at(int segment, double f) const {
  const double y = normal_quantile((segment + f) * width_);
  if (!std::isfinite(y)) return {y, 0.0};
  return {y, width_ / normal_density(y)};
}

}  // namespace tavrine::integration
